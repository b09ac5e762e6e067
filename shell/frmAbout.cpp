/*
 * Builds the about dialog and the two actions it offers. The contact and notice texts come from
 * the configuration file, captions from the message catalogue, and the constructor lays both out
 * at fixed positions. The mail label behaves as a link through an event filter that recolours it
 * under the mouse and opens a mail on a left-button release. The system information button starts
 * an external program, looked up at each press, and shows a message when that fails.
 */
#include "frmAbout.h"

#include "AppContext.h"
#include "AppUtilities.h"
#include "IniFile.h"
#include "OnlineServices.h"
#include "Prompt.h"
#include "TextHelpers.h"
#include "modLanguage.h"
#include "modPublic.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QUrl>

namespace {

const QString kSection = QStringLiteral("About");

// Positions and sizes in this dialog are given in twips and converted here; values passed without
// px, such as the line heights below, are pixels.
int px(double twips) { return TwipsToPixels(twips); }

QString message(const char *key)
{
    return modLanguage::GetMessageText(QStringLiteral("frmAbout"), QLatin1String(key));
}

QLabel *label(QWidget *parent, const char *name, const QString &text, int x, int y, int w, int h)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(px(x), px(y), px(w), px(h));
    return l;
}

// An etched line: a dark line with a white one just under it.
void etchedLine(QWidget *parent, const char *name, int x1, int x2, int y)
{
    auto *dark = new QFrame(parent);
    dark->setObjectName(QLatin1String(name) + QStringLiteral("_0"));
    // Each line is one pixel high whatever the scale, and the white one lies exactly one pixel
    // lower.
    dark->setGeometry(px(x1), px(y), px(x2 - x1), 1);
    dark->setStyleSheet(QStringLiteral("background: #808080;"));
    auto *light = new QFrame(parent);
    light->setObjectName(QLatin1String(name) + QStringLiteral("_1"));
    light->setGeometry(px(x1), px(y) + 1, px(x2 - x1), 1);
    light->setStyleSheet(QStringLiteral("background: #ffffff;"));
}

} // namespace

AboutTexts AboutTexts::fromConfig()
{
    IniFile ini = IniFile::config();
    ini.load();
    AboutTexts t;
    // Trimming makes an entry of blanks count as empty, which the telephone line and the mail
    // check depend on.
    t.eMail = ini.value(kSection, QStringLiteral("EMail")).trimmed();
    t.telephone = ini.value(kSection, QStringLiteral("Telephone")).trimmed();
    t.community = ini.value(kSection, QStringLiteral("Community")).trimmed();
    t.notice1 = ini.value(kSection, QStringLiteral("Notice1")).trimmed();
    t.notice2 = ini.value(kSection, QStringLiteral("Notice2")).trimmed();
    return t;
}

namespace SystemInformation {

QString FindTool()
{
    const QString configured = IniFile::read(AppContext::path(QStringLiteral("Config.ini")), kSection,
                                             QStringLiteral("SysInfoProgram")).trimmed();
    // A configured program settles the matter: if it is not an executable file the result is
    // empty, and the search below is not tried as a substitute.
    if (!configured.isEmpty()) {
        const QFileInfo info(configured);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    // Searched on the executable path in this order, so hardinfo2 wins when both are installed.
    for (const char *name : {"hardinfo2", "hardinfo"})
        if (const QString found = QStandardPaths::findExecutable(QLatin1String(name)); !found.isEmpty())
            return found;
    return {};
}

bool Start()
{
    const QString tool = FindTool();
    // An empty result short-circuits, so StartProgram is not called without a program.
    return !tool.isEmpty() && modPublic::StartProgram(tool);
}

} // namespace SystemInformation

frmAbout::frmAbout(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_texts(AboutTexts::fromConfig())
{
    setObjectName(QStringLiteral("frmAbout"));
    setFixedSize(px(6060), px(4020));

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("imgIcon"));
    icon->setGeometry(px(1290), px(30), px(480), px(480));
    QIcon appIcon = QApplication::windowIcon();
    // An application without an icon of its own gets the style's computer icon, so the place is
    // not left blank.
    if (appIcon.isNull())
        appIcon = style()->standardIcon(QStyle::SP_ComputerIcon);
    icon->setPixmap(appIcon.pixmap(px(480), px(480)));

    QLabel *title = label(this, "lblTitle", g_AppTitle, 1890, 60, 4000, 450);
    QFont titleFont(QStringLiteral("宋体"));
    titleFont.setPointSizeF(15.75);
    title->setFont(titleFont);

    etchedLine(this, "linLine", 96, 5963, 540);

    label(this, "lblEMailCaption", message("EMailCaption"), 600, 720, 1100, 300);
    m_tdbcEMail = new QFrame(this);
    m_tdbcEMail->setObjectName(QStringLiteral("tdbcEMail"));
    m_tdbcEMail->setGeometry(px(1700), px(700), px(3600), px(330));
    m_tdbcEMail->setCursor(Qt::PointingHandCursor);
    // The label is a child of the frame and fills it completely, so the mouse normally meets the
    // label first. Both get the event filter below, and eventFilter treats them as one link.
    m_lblEMail = new QLabel(m_texts.eMail, m_tdbcEMail);
    m_lblEMail->setObjectName(QStringLiteral("lblEMail"));
    m_lblEMail->setGeometry(0, 0, px(3600), px(330));
    QFont linkFont(QStringLiteral("Times New Roman"));
    linkFont.setPointSizeF(10.5);
    linkFont.setUnderline(true);
    m_lblEMail->setFont(linkFont);
    m_tdbcEMail->installEventFilter(this);
    m_lblEMail->installEventFilter(this);

    // Without a number the caption is dropped too, so no bare caption is left standing.
    label(this, "lblTelephone",
          m_texts.telephone.isEmpty() ? QString() : message("TelephoneCaption") + m_texts.telephone,
          600, 1080, 5200, 300);
    label(this, "lblCommunity", m_texts.community, 600, 1440, 5200, 300);
    label(this, "lblVersion", message("VersionCaption") + OnlineServices::RunningVersion(), 600, 1800, 5200, 300);
    QLabel *n1 = label(this, "lblNotice1", m_texts.notice1, 600, 2220, 5200, 450);
    QLabel *n2 = label(this, "lblNotice2", m_texts.notice2, 600, 2700, 5200, 450);
    // The notices can be longer than one line; their labels are taller than the other text lines
    // to take the wrapped text.
    n1->setWordWrap(true);
    n2->setWordWrap(true);

    etchedLine(this, "linLine2", 90, 5963, 3240);

    auto *ok = new QPushButton(message("OKButton"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setGeometry(px(1530), px(3510), px(1485), px(345));
    ok->setDefault(true);
    auto *info = new QPushButton(message("SysInfoButton"), this);
    info->setObjectName(QStringLiteral("cmdSysInfo"));
    info->setGeometry(px(3240), px(3510), px(1485), px(345));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(info, &QPushButton::clicked, this, &frmAbout::showSystemInformation);

    setWindowTitle(message("Caption"));
    setLinkColour(Qt::blue);

    // Subtracting the dialog's own centre gives its top left corner. On a free area of 1920 by
    // 1080 starting at 0,0, a dialog of 400 by 260 lands at 959 - 199 = 760 and 539 - 129 = 410.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QColor frmAbout::linkColour() const
{
    // The label's palette is the one place where the link colour is kept, so this reports what is
    // really drawn.
    return m_lblEMail->palette().color(QPalette::WindowText);
}

void frmAbout::setLinkColour(const QColor &colour)
{
    QPalette palette = m_lblEMail->palette();
    palette.setColor(QPalette::WindowText, colour);
    m_lblEMail->setPalette(palette);
}

bool frmAbout::eventFilter(QObject *watched, QEvent *event)
{
    // The filter can be called for other objects too; those fall through to the base class
    // unchanged.
    if (watched == m_tdbcEMail || watched == m_lblEMail) {
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::MouseMove:
            setLinkColour(Qt::red);
            break;
        case QEvent::Leave:
            // Moving from the frame onto the link inside it is no leaving.
            if (!m_tdbcEMail->underMouse())
                setLinkColour(Qt::blue);
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
                openMail();
                // Consumed here, because a plain label ignores the release and Qt would hand it on
                // to the frame, whose filter would open the mail a second time.
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmAbout::openMail()
{
    // An address that fails these checks makes the click do nothing, with no message. That
    // includes the case of no configured address, where the label is empty as well.
    const QString address = m_texts.eMail;
    // Only an address: no blanks, no further mail fields.
    if (address.isEmpty() || address.contains(QLatin1Char(' ')) || address.contains(QLatin1Char('?'))
        || !address.contains(QLatin1Char('@')))
        return;
    AppUtilities::openUrl(QUrl(QStringLiteral("mailto:") + address));
}

void frmAbout::showSystemInformation()
{
    // Start answers false both when no program is found and when starting it fails, so the two
    // cases share one message.
    if (!SystemInformation::Start())
        Prompt::message(message("SysInfoUnavailable"), g_AppTitle, Prompt::Icon::None, Prompt::Ok, this);
}
