/*
 * Shows local HTML help pages in a text browser under a tool bar. A clicked link reaches follow(),
 * which resolves it against the current page and sends local targets to showPage(), other targets
 * to the desktop. showPage() tests the file before it touches the browser, so a failure leaves the
 * current page in place. Back and forward act on the browser's own history, whose change signal
 * keeps the two buttons enabled or disabled to match.
 */
#include "frmHelp.h"

#include "AppUtilities.h"
#include "Prompt.h"
#include "StyleIcons.h"
#include "modLanguage.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// Serves both as the window's object name and as the key under which its texts are looked up.
const QString kName = QStringLiteral("frmHelp");

QString text(const char *key) { return modLanguage::GetMessageText(kName, QString::fromLatin1(key)); }

void tellCannotOpen(const QString &what, QWidget *parent)
{
    Prompt::information(modLanguage::GetMessageText(QString(), QStringLiteral("HelpCannotOpen")).arg(what),
                        modLanguage::GetMessageText(QString(), QStringLiteral("InformationFormCaption")), parent);
}
} // namespace

frmHelp::frmHelp(QWidget *parent) : QWidget(parent)
{
    setObjectName(kName);
    // Closing destroys the object, so create it with new and don't keep a plain pointer to it past
    // the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(modLanguage::GetFormCaption(kName));

    m_bar = new QToolBar(this);
    m_bar->setObjectName(QStringLiteral("Toolbar"));
    m_bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_bar->setIconSize(QSize(16, 16));
    m_back = m_bar->addAction(StyleIcons::themed("go-previous", QStyle::SP_ArrowBack), text("Back"));
    m_back->setObjectName(QStringLiteral("Back"));
    m_back->setShortcut(QKeySequence::Back);
    m_forward = m_bar->addAction(StyleIcons::themed("go-next", QStyle::SP_ArrowForward), text("Forward"));
    m_forward->setObjectName(QStringLiteral("Forward"));
    m_forward->setShortcut(QKeySequence::Forward);
    m_contents = m_bar->addAction(StyleIcons::themed("go-home", QStyle::SP_DirHomeIcon), text("Contents"));
    m_contents->setObjectName(QStringLiteral("Contents"));
    // The window's own close button (Esc too), as every window has.
    QAction *close = m_bar->addAction(StyleIcons::themed("window-close", QStyle::SP_DialogCloseButton), text("Close"));
    close->setObjectName(QStringLiteral("Close"));
    close->setShortcut(QKeySequence(Qt::Key_Escape));
    close->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The shortcut's context covers the widgets the action belongs to and their children. On the
    // tool bar alone, Esc would not work while the focus is in the text.
    addAction(close);
    m_bar->widgetForAction(close)->setObjectName(QStringLiteral("cmdClose"));
    connect(close, &QAction::triggered, this, &QWidget::close);

    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("txtHelp"));
    // Every link goes through follow(): a page that is missing is told, not shown blank.
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(m_browser, 1);
    // Wide enough for a page's lines, high enough for a screenful of them.
    resize(720, 520);

    connect(m_browser, &QTextBrowser::anchorClicked, this, &frmHelp::follow);
    connect(m_back, &QAction::triggered, m_browser, &QTextBrowser::backward);
    connect(m_forward, &QAction::triggered, m_browser, &QTextBrowser::forward);
    connect(m_contents, &QAction::triggered, this, [this] {
        // The contents page is the index.html beside the page shown, so /help/en/a.html leads to
        // /help/en/index.html. Before the first page there is no folder to go by, and helpPage()
        // supplies the file.
        const QString file = m_browser->source().toLocalFile();
        const QString contents = file.isEmpty() ? AppUtilities::helpPage() : QFileInfo(file).dir().filePath(QStringLiteral("index.html"));
        if (!contents.isEmpty())
            showPage(QUrl::fromLocalFile(contents));
    });
    connect(m_browser, &QTextBrowser::historyChanged, this, &frmHelp::updateActions);
    updateActions();
}

QUrl frmHelp::page() const
{
    return m_browser->source();
}

bool frmHelp::showPage(const QUrl &page)
{
    const QString file = page.toLocalFile();
    // toLocalFile() drops the anchor, so for a.html#x the file a.html is tested, while setSource()
    // below gets the whole address and scrolls to x.
    QFile probe(file);
    if (!page.isLocalFile() || !QFileInfo(file).isFile() || !probe.open(QIODevice::ReadOnly)) {
        tellCannotOpen(QDir::toNativeSeparators(page.isLocalFile() ? file : page.toString()), this);
        return false;
    }
    m_browser->setSource(page, QTextDocument::HtmlResource);
    updateActions();
    return true;
}

void frmHelp::follow(const QUrl &link)
{
    const QUrl target = m_browser->source().resolved(link);
    // With no page shown, a relative link stays without a scheme. It goes to showPage() too, which
    // reports it as not being a local file.
    if (target.isLocalFile() || target.scheme().isEmpty()) {
        showPage(target);
        return;
    }
    // A page on the web or a mail address: the desktop's programs open them.
    if (!AppUtilities::openUrl(target))
        tellCannotOpen(target.toString(), this);
}

void frmHelp::updateActions()
{
    m_back->setEnabled(m_browser->isBackwardAvailable());
    m_forward->setEnabled(m_browser->isForwardAvailable());
}
