/*
 * Runs the program from start-up through log-in to the main window, and handles re-login and exit.
 * Main creates the shared g_InitDataTier when there is none, and ExitApplication deletes it. A
 * re-login waits for the old main window's destruction and then runs Main again in the same
 * process, so the steps in Main must bear repetition. The program starter and the restart
 * procedure are replaceable functions, and an empty one selects the built-in behaviour.
 */
#include "modPublic.h"

#include "AppContext.h"
#include "CatalogueWindows.h"
#include "MDIMainForm.h"
#include "FormRegistry.h"
#include "clsInitDataTier.h"
#include "frmAbout.h"
#include "frmBrowser.h"
#include "frmConnectionSetting.h"
#include "frmLogin.h"
#include "modLanguage.h"
#include "DbError.h"
#include "Prompt.h"
#include "ProgramSchema.h"
#include "QuestionBankWindows.h"
#include "UsersWindows.h"
#include "TestPaperWindows.h"
#include "clsDataBR.h"
#include "frmDataBR.h"
#include "frmImport.h"
#include "frmNewTestPaper.h"
#include "frmEditTestPaper.h"
#include "frmQuestion.h"
#include "frmExport.h"

#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QFileInfo>
#include <QLineEdit>
#include <QGuiApplication>
#include <QProcess>
#include <QPointer>
#include <QTimer>
#include <utility>

namespace modPublic {

void RegisterSchema()
{
    registerProgramSchema();
}


namespace {
ProgramStarter &programStarter()
{
    static ProgramStarter starter;
    return starter;
}
} // namespace

void setProgramStarter(ProgramStarter starter) { programStarter() = std::move(starter); }

bool StartProgram(const QString &program)
{
    if (programStarter())
        return programStarter()(program);
    // The working folder is the program's own: "/opt/app/tool" runs in "/opt/app". The result
    // tells only whether the process started, not how it ended.
    return QProcess::startDetached(program, {}, QFileInfo(program).absolutePath());
}

void RegisterWindows()
{
    FormRegistry &registry = FormRegistry::instance();
    // The lambda builds a window only when it is called, so registering opens nothing.
    registry.registerClass(QStringLiteral("frmAbout"), [] { return new frmAbout(); });
    registry.registerClass(QStringLiteral("frmBrowser"), [] { return new frmBrowser(); });
    registerExchangeWindows();
    registerImportWindow();
    registerQuestionBankWindows();
    registerUsersWindows();
    registerCatalogueWindows();
    registerNewTestPaperWindow();
    registerTestPaperWindows();
    // The paper editor edits a paper's question as a copy in the question editor.
    frmEditTestPaper::setQuestionCopyEditor(
        [](QWidget *, const clsEditTestPaper::QuestionRef &question, frmEditTestPaper::CopiedHandler copied) {
            // The type number arrives as text: " 3 " becomes 3, and text that is no number becomes
            // 0.
            frmQuestion::OpenPaperQuestionAsCopy(question.testPaperNo, question.parentNode, question.questionNo,
                                                 question.typeNo.trimmed().toInt(), std::move(copied));
        });
    registerPaperExportWindows();
}

QIcon ProgramIcon()
{
    // Built at the first call and shared afterwards; Main makes that call once the application
    // object exists.
    static const QIcon icon(QStringLiteral(":/quorin/quorin.svg"));
    return icon;
}

void Main()
{
    // The program's own icon on its windows and dialogs, never the toolkit's.
    QApplication::setWindowIcon(ProgramIcon());
    g_AppPath = AppContext::programFolder();
    // The language comes before the data tier and the log-in, because their dialogs and messages
    // take their texts from it.
    modLanguage::InitLanguage();
    modLanguage::InstallMessageSource();
    RegisterSchema();
    RegisterWindows();
    // At a re-login the object from the first start is still there and is used again.
    if (!g_InitDataTier)
        g_InitDataTier = new clsInitDataTier();
    g_InitDataTier->InitDataTier(g_AppTitle);

    bool confirmed = false;
    QString initialPassword;
    {
        // The block destroys the dialog before the main window is made, so the results are copied
        // out first.
        frmLogin login;
        login.exec();
        confirmed = login.OK;
        if (login.UsesInitialPassword)
            initialPassword = login.InitialPassword;
    }
    if (!confirmed) {
        ExitApplication();
        // Without a confirmed log-in, nothing below may run.
        return;
    }
    // A restore killed half way leaves a database of full size on the server: an administrator's
    // start removes it and says so.
    if (g_CurrentUserLevel == 1 || g_CurrentUserLevel == 2)
        clsDataBR::RemoveLeftovers();
    // The exchange leaves the local string null, so the typed password is not kept in it while the
    // change dialog is open. Cancelling that dialog does not stop the start-up.
    if (!initialPassword.isNull())
        ChangeInitialPassword(std::exchange(initialPassword, QString()));
    auto *main = new MDIMainForm();
    // Closing the window must delete it, since RestartAfterReLogin waits for its destroyed signal.
    main->setAttribute(Qt::WA_DeleteOnClose);
    main->showMaximized();
}

void ChangeInitialPassword(const QString &typedPassword)
{
    Prompt::information(modLanguage::GetMessageText(QString(), QStringLiteral("ChangeInitialPassword")),
                        modLanguage::GetMessageText(QString(), QStringLiteral("InformationFormCaption")));
    auto *dialog = qobject_cast<QDialog *>(FormRegistry::instance().load(QStringLiteral("frmEditPW")));
    // If the window is not there or is no dialog, the change is skipped and the start-up goes on.
    if (!dialog)
        return;
    if (auto *old = dialog->findChild<QLineEdit *>(QStringLiteral("TxtOldPassword"))) {
        old->setText(typedPassword);
        // The old password is already filled in, so the focus goes straight to the new one.
        if (auto *next = dialog->findChild<QLineEdit *>(QStringLiteral("txtPassword1")))
            next->setFocus();
    }
    // The dialog may be deleted while exec() runs; the guard is null then, and unload is not
    // called with a dangling pointer.
    QPointer<QDialog> guard(dialog);
    dialog->exec();
    if (guard)
        FormRegistry::instance().unload(guard);
}

namespace {
std::function<void()> &restartProcedure()
{
    static std::function<void()> procedure;
    return procedure;
}
} // namespace

void setRestartProcedure(std::function<void()> procedure)
{
    restartProcedure() = std::move(procedure);
}

void RestartAfterReLogin(QObject *oldMainWindow, bool quitOnLastWindowClosed)
{
    // The flag is captured by value, because this runs after RestartAfterReLogin has returned.
    auto restart = [quitOnLastWindowClosed] {
        bool started = false;
        try {
            if (restartProcedure())
                restartProcedure()();
            else
                Main();
            // Returning without an exception is not enough: Main also returns when no log-in was
            // confirmed.
            started = MDIMainForm::current() != nullptr;
        } catch (const DbError &e) {
            modLanguage::ShowErrorMessage(QStringLiteral("ReLogin"), e.source(), e.description(), int(e.number()));
        } catch (const std::exception &e) {
            modLanguage::ShowErrorMessage(QStringLiteral("ReLogin"), QString(), QString::fromLocal8Bit(e.what()), 0);
        }
        // Reached after a caught error too, so the setting is restored on either path, and only
        // once the log-in window has closed.
        QGuiApplication::setQuitOnLastWindowClosed(quitOnLastWindowClosed);
        // No window to go on with: the program ends rather than run on invisibly.
        if (!started && !MDIMainForm::current())
            ExitApplication();
    };
    if (!oldMainWindow) {
        // With no old window to wait for, the restart is still queued, so the caller finishes
        // first.
        QTimer::singleShot(0, qApp, restart);
        return;
    }
    // destroyed is sent from inside the old window's destructor; the zero timer puts the restart
    // off until that destructor has finished.
    QObject::connect(oldMainWindow, &QObject::destroyed, qApp,
                     [restart] { QTimer::singleShot(0, qApp, restart); });
}

void ExitApplication()
{
    delete g_InitDataTier;
    // Cleared so that neither a second call nor the test in Main meets a deleted object.
    g_InitDataTier = nullptr;
    AppContext::exitProcess(0);
}

} // namespace modPublic
