/*
 * Shows the window for backing up, restoring, creating and attaching the database, and for
 * changing the data source. The button slots collect paths and show progress, while m_logic does
 * the database work and reports success or failure. After a change of database the slots tell the
 * other windows through FormRegistry. The user level is checked when the window is built, when
 * exec is called and whenever a path changes. The connection settings are opened through a handler
 * set from outside and shared by all instances.
 */
#include "frmDataBR.h"
#include "frmExportQuestion.h"

#include "AppContext.h"
#include "FormRegistry.h"
#include "Prompt.h"
#include "clsInitDataTier.h"
#include "modLanguage.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using modLanguage::GetMessageText;

namespace {

// A static inside the function is created on first use, so the handler can be set before any
// window exists. The reference lets the setter replace the shared object itself.
std::function<void()> &connectionSettingHandler()
{
    static std::function<void()> handler;
    return handler;
}

// Places and sizes are kept in twips, 15 to a pixel.
QRect twips(int left, int top, int width, int height)
{
    // Whole-number division drops the remainder: 5475 twips give 365 pixels, and a position of
    // 1100 gives 73.
    return QRect(left / 15, top / 15, width / 15, height / 15);
}

QPushButton *chooserButton(QWidget *parent, const char *name, QRect place)
{
    auto *b = new QPushButton(QStringLiteral("..."), parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(place);
    b->setToolTip(GetMessageText("frmDataBR", "SelectFileTip"));
    return b;
}

QLabel *stateLabel(QWidget *parent, const char *name, QPoint place)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->move(place);
    // Without this the label would not paint the background colour set below. It starts hidden and
    // without a fixed size, so whoever shows it also calls adjustSize.
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xC0));
    l->setPalette(p);
    l->hide();
    return l;
}

} // namespace

void frmDataBR::setConnectionSettingHandler(std::function<void()> handler)
{
    connectionSettingHandler() = std::move(handler);
}

frmDataBR::frmDataBR(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmDataBR"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    setFixedSize(5595 / 15, 5445 / 15);

    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(twips(60, 0, 5475, 1485));
    m_labelBackup = new QLabel(Frame1);
    m_labelBackup->setObjectName(QStringLiteral("Label1_11"));
    m_labelBackup->move(180 / 15, 360 / 15);
    txtBackup = new QLineEdit(Frame1);
    txtBackup->setObjectName(QStringLiteral("txtBackup"));
    txtBackup->setGeometry(twips(120, 630, 4860, 345));
    CmdSelectBackup = chooserButton(Frame1, "CmdSelectBackup", twips(5010, 660, 285, 285));
    cmdBackup = new QPushButton(Frame1);
    cmdBackup->setObjectName(QStringLiteral("cmdBackup"));
    cmdBackup->setGeometry(twips(3660, 1050, 1665, 315));
    lblBackup = stateLabel(Frame1, "lblBackup", QPoint(150 / 15, 1100 / 15));

    Frame2 = new QGroupBox(this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Frame2->setGeometry(twips(60, 1590, 5475, 1755));
    m_labelRestore = new QLabel(Frame2);
    m_labelRestore->setObjectName(QStringLiteral("Label1_0"));
    m_labelRestore->move(180 / 15, 360 / 15);
    txtRestore = new QLineEdit(Frame2);
    txtRestore->setObjectName(QStringLiteral("txtRestore"));
    // Places inside a group box count from the box, not the window: 630 here, with Frame2 at 1590,
    // is 2220 twips or 148 pixels down the window.
    txtRestore->setGeometry(twips(120, 630, 4860, 345));
    cmdSelectRestore = chooserButton(Frame2, "cmdSelectRestore", twips(5010, 660, 285, 285));
    cmdsource = new QPushButton(Frame2);
    cmdsource->setObjectName(QStringLiteral("cmdsource"));
    cmdsource->setGeometry(twips(750, 1050, 1305, 315));
    cmdCreateDB = new QPushButton(Frame2);
    cmdCreateDB->setObjectName(QStringLiteral("cmdCreateDB"));
    cmdCreateDB->setGeometry(twips(2070, 1050, 1575, 315));
    cmdCreateDB->setToolTip(GetMessageText("frmDataBR", "CreateDatabaseTip"));
    cmdRestore = new QPushButton(Frame2);
    cmdRestore->setObjectName(QStringLiteral("cmdRestore"));
    cmdRestore->setGeometry(twips(3660, 1050, 1665, 315));
    lblRestore = stateLabel(Frame2, "lblRestore", QPoint(120 / 15, 1440 / 15));

    txtReadme = new QPlainTextEdit(this);
    txtReadme->setObjectName(QStringLiteral("txtReadme"));
    txtReadme->setGeometry(twips(60, 3450, 5445, 1125));
    txtReadme->setReadOnly(true);
    QPalette readme = txtReadme->palette();
    readme.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xC0));
    readme.setColor(QPalette::Text, QColor(0x00, 0x00, 0xFF));
    txtReadme->setPalette(readme);

    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(twips(150, 4680, 4830, 345));
    // Unlike the two path boxes above, this one cannot be typed into; its path comes from
    // Command1.
    Text1->setReadOnly(true);
    Command1 = chooserButton(this, "Command1", twips(5010, 4710, 285, 285));
    cmdStart = new QPushButton(this);
    cmdStart->setObjectName(QStringLiteral("cmdStart"));
    cmdStart->setGeometry(twips(4200, 5070, 1065, 315));

    // These four widgets report their events to eventFilter, which changes the help text as the
    // mouse enters them.
    for (QWidget *w : {static_cast<QWidget *>(Frame1), static_cast<QWidget *>(cmdBackup),
                       static_cast<QWidget *>(Frame2), static_cast<QWidget *>(cmdRestore)})
        w->installEventFilter(this);

    connect(txtBackup, &QLineEdit::textChanged, this, &frmDataBR::updateButtons);
    connect(txtRestore, &QLineEdit::textChanged, this, &frmDataBR::updateButtons);
    connect(CmdSelectBackup, &QPushButton::clicked, this, &frmDataBR::chooseBackupFile);
    connect(cmdSelectRestore, &QPushButton::clicked, this, &frmDataBR::chooseRestoreFile);
    connect(Command1, &QPushButton::clicked, this, &frmDataBR::chooseAttachFile);
    connect(cmdBackup, &QPushButton::clicked, this, &frmDataBR::startBackup);
    connect(cmdRestore, &QPushButton::clicked, this, &frmDataBR::startRestore);
    connect(cmdsource, &QPushButton::clicked, this, &frmDataBR::changeDataSource);
    // The tree and the open windows show the database in use once it has been created or loaded.
    connect(cmdCreateDB, &QPushButton::clicked, this, [this] {
        if (m_logic.CreateDatabase())
            FormRegistry::instance().notifyDatabaseChanged();
    });
    connect(cmdStart, &QPushButton::clicked, this, [this] {
        if (m_logic.AttachDatabase(Text1->text()))
            FormRegistry::instance().notifyDatabaseChanged();
    });

    // Runs after all controls exist, because the texts are applied to the finished children. With
    // both path boxes still empty, updateButtons then starts with backup and restore switched off.
    applyTexts();
    updateButtons();
    // Below the administrators' levels nothing here may run, whoever opens the window.
    if (g_CurrentUserLevel != 1 && g_CurrentUserLevel != 2) {
        // findChildren also searches inside the group boxes, so the file choosers, cmdsource and
        // cmdCreateDB are switched off along with cmdStart.
        for (QPushButton *b : findChildren<QPushButton *>())
            b->setEnabled(false);
    }
}

int frmDataBR::exec()
{
    // A refusal returns before anything is shown. A window opened with show() does not pass
    // through here, which is why the constructor disables the buttons as well.
    if (!clsDataBR::CheckRight())
        return QDialog::Rejected;
    return QDialog::exec();
}

void frmDataBR::applyTexts()
{
    const QString caption = modLanguage::GetFormCaption(objectName());
    if (!caption.isEmpty())
        setWindowTitle(caption);
    modLanguage::ApplyFrameTexts(this);
    modLanguage::ApplyLabelTexts(this);
    modLanguage::ApplyButtonTexts(this);
    // The labels were only moved when built, so they get their size here, once their text is
    // known.
    m_labelBackup->adjustSize();
    m_labelRestore->adjustSize();
}

void frmDataBR::updateButtons()
{
    // The level has to be tested again: otherwise typing a path would re-enable the two buttons
    // that the constructor switched off.
    const bool allowed = g_CurrentUserLevel == 1 || g_CurrentUserLevel == 2;
    cmdBackup->setEnabled(allowed && !txtBackup->text().trimmed().isEmpty());
    cmdRestore->setEnabled(allowed && !txtRestore->text().trimmed().isEmpty());
}

bool frmDataBR::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Enter) {
        if (watched == Frame1)
            txtReadme->setPlainText(GetMessageText("frmDataBR", "BackupGroupHelp"));
        else if (watched == cmdBackup)
            txtReadme->setPlainText(GetMessageText("frmDataBR", "BackupHelp"));
        else if (watched == Frame2 || watched == cmdRestore)
            txtReadme->setPlainText(GetMessageText("frmDataBR", "RestoreHelp"));
    }
    // The event is only observed above and then goes on to the base class.
    return QDialog::eventFilter(watched, event);
}

void frmDataBR::chooseBackupFile()
{
    QString name = Prompt::saveFile(QString(), AppContext::programFolder(), clsDataBR::BackupFilter(), this);
    // The ending is compared without regard to case: "a.DAT" stays as it is, while "a.bak" becomes
    // "a.bak.dat". A blank name is put into the box unchanged, which switches the backup button
    // off.
    if (!name.trimmed().isEmpty() && !name.trimmed().endsWith(QLatin1String(".dat"), Qt::CaseInsensitive))
        name = name.trimmed() + ".dat";
    txtBackup->setText(name);
    updateButtons();
}

void frmDataBR::chooseRestoreFile()
{
    QString name = Prompt::openFile(QString(), AppContext::programFolder(), clsDataBR::BackupFilter(), this);
    if (!name.trimmed().isEmpty() && !name.trimmed().endsWith(QLatin1String(".dat"), Qt::CaseInsensitive))
        name = name.trimmed() + ".dat";
    txtRestore->setText(name);
    updateButtons();
}

void frmDataBR::chooseAttachFile()
{
    Text1->setText(Prompt::openFile(QString(), AppContext::programFolder(), clsDataBR::AttachFilter(), this));
}

void frmDataBR::startBackup()
{
    QString box = txtBackup->text();
    const bool go = m_logic.PrepareBackup(box);
    // PrepareBackup may alter the path it is given. The box is updated before the result is
    // tested, so the user sees the altered path even when the backup does not go ahead.
    if (box != txtBackup->text())
        txtBackup->setText(box);
    if (!go)
        return;
    lblBackup->setText(GetMessageText("frmDataBR", "BackupRunning"));
    lblBackup->adjustSize();
    lblBackup->show();
    // The backup runs inside this slot and keeps the event loop waiting, so the label is painted
    // at once instead of when the slot returns.
    lblBackup->repaint();
    if (m_logic.BackupDatabase(box)) {
        lblBackup->setText(GetMessageText("frmDataBR", "OperationDone"));
    } else {
        lblBackup->setText(GetMessageText("frmDataBR", "OperationFailed"));
        txtReadme->setPlainText(GetMessageText("frmDataBR", "BackupFailedHelp"));
    }
    lblBackup->adjustSize();
}

void frmDataBR::startRestore()
{
    QString file;
    // The path to restore from comes back in file, and that value is used below instead of the
    // box's text.
    if (!m_logic.PrepareRestore(txtRestore->text(), file))
        return;
    lblRestore->setText(GetMessageText("frmDataBR", "RestoreRunning"));
    lblRestore->adjustSize();
    lblRestore->show();
    lblRestore->repaint();
    if (m_logic.RestoreDatabase(file)) {
        lblRestore->setText(GetMessageText("frmDataBR", "OperationDone"));
        // Sent after a successful restore only; startBackup has no such call, since a backup
        // leaves the database in use as it was.
        FormRegistry::instance().notifyDatabaseChanged();
    } else {
        lblRestore->setText(GetMessageText("frmDataBR", "OperationFailed"));
        txtReadme->setPlainText(GetMessageText("frmDataBR", "RestoreFailedHelp"));
    }
    lblRestore->adjustSize();
}

void frmDataBR::changeDataSource()
{
    clsInitDataTier::ShowConnectionSettingVia(connectionSettingHandler());
    // Sent after every visit to the connection settings, whatever came of it.
    FormRegistry::instance().notifyDatabaseChanged();
}

void registerExchangeWindows()
{
    // Each call of the factory makes a new dialog without a parent, so Qt's parent ownership will
    // not delete it.
    FormRegistry::instance().registerClass(QStringLiteral("frmDataBR"), [] { return new frmDataBR(); });
    registerExportQuestionWindow();
}
