/*
 * Checks the registry that keeps one window per class name, and the program helpers for help
 * pages, embedded resources and closing all windows. Test windows record the modes they were shown
 * in and write their names to a shared log when asked to close, so the tests can compare the order
 * of closing. Destruction of closed windows is deferred, so tests flush it before looking at what
 * is really gone. The registry tests use a registry of their own, while the utility tests touch
 * program-wide state and have to put it back.
 */
#include "AppContext.h"
#include "AppUtilities.h"
#include "CodePage.h"
#include "Prompt.h"
#include "FormRegistry.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Shared by all test windows and outliving each test, so RegistryTest clears it in SetUp before
// relying on its contents.
QStringList closeLog;

class TestWindow : public QWidget, public ChildWindow {
public:
    explicit TestWindow(QString name) : m_name(std::move(name)) {}
    // Only the exact word "Delete" gives false. A false answer to a request for "delete" therefore
    // proves both that the registry corrected the spelling and that it passed the window's answer
    // on.
    bool ShowMe(const QString &status, const QVariantList &params) override
    {
        statuses << status;
        lastParams = params;
        show();
        return status != "Delete";
    }
    // While true, the close event is ignored, so QWidget::close() returns false and the window
    // stays.
    bool refuse = false;
    QStringList statuses;
    QVariantList lastParams;

protected:
    void closeEvent(QCloseEvent *e) override
    {
        // Logged before the decision, so a refused request appears in the log as well.
        closeLog << m_name;
        if (refuse)
            e->ignore();
        else
            e->accept();
    }

private:
    QString m_name;
};

void flushDeletes()
{
    // deleteLater only queues an event, and these tests run no event loop that would deliver it.
    // The null receiver means the queued deletions of all objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        closeLog.clear();
        for (const char *name : {"frmUser", "frmUserGroup", "frmQuestion", "frmShowTestPaper"}) {
            const QString n = name;
            // The factory keeps its own copy of the name because it runs later, when ShowMe first
            // needs the window.
            registry.registerClass(n, [n] { return new TestWindow(n); });
        }
    }
    void TearDown() override
    {
        registry.UnloadAllForms(true);
        // A refusing window stays registered even after a forced unload, so what is left is
        // deleted directly. The flush then destroys the windows that were closed and are still
        // waiting for deletion.
        for (QWidget *w : registry.forms())
            delete w;
        flushDeletes();
    }
    // The cast gives null for a widget that is not a TestWindow, and the callers use the result
    // unchecked, so the named window must be loaded first.
    TestWindow *window(const QString &name) { return dynamic_cast<TestWindow *>(registry.form(name)); }
    FormRegistry registry;
};

TEST_F(RegistryTest, OneWindowPerClassOpenedInItsMode)
{
    int hooked = 0;
    // The hook runs when a window is created, not each time it is shown: four successful lookups
    // of frmUser leave the counter at 1. It refers to a local variable, so no window may be
    // created after the test body ends.
    registry.setLoadHook([&](QWidget *, const QString &) { ++hooked; });
    EXPECT_FALSE(registry.isLoaded("frmUser"));
    EXPECT_TRUE(registry.ShowMe("frmuser", "list", {QString("0001")}));
    QWidget *first = registry.form("FRMUSER");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(registry.isLoaded("frmUser"));
    EXPECT_TRUE(registry.ShowMe("frmUser", "IMPORTQUESTION"));
    EXPECT_FALSE(registry.ShowMe("frmUser", "delete"));   // the window's own answer
    EXPECT_TRUE(registry.ShowMe("frmUser", "Custom"));
    EXPECT_EQ(registry.form("frmUser"), first);
    // Known mode words arrive in their fixed spelling whatever the caller's case, "IMPORTQUESTION"
    // as "ImportQuestion" for example.
    EXPECT_EQ(window("frmUser")->statuses, QStringList({"List", "ImportQuestion", "Delete", "Custom"}));
    EXPECT_EQ(hooked, 1);
    EXPECT_EQ(first->objectName(), QString("frmuser"));   // named as the router asked for it
    // An unregistered class answers false and leaves no entry behind, so the count stays at 1.
    EXPECT_FALSE(registry.ShowMe("frmMissing", "List"));
    EXPECT_EQ(registry.count(), 1);

    registry.ShowMe("frmQuestion", "New");
    // The list keeps the order of loading, on which the closing order in the tests below depends.
    EXPECT_EQ(registry.forms(), QList<QWidget *>({first, registry.form("frmQuestion")}));
}

TEST_F(RegistryTest, UnloadAllStopsAtTheFirstRefusal)
{
    for (const char *name : {"frmUser", "frmUserGroup", "frmQuestion"})
        registry.ShowMe(name, "List");
    window("frmUserGroup")->refuse = true;

    // Closing goes from the newest window to the oldest: frmQuestion closes, frmUserGroup refuses,
    // and frmUser is never reached.
    EXPECT_FALSE(registry.UnloadAllForms(false));
    EXPECT_EQ(closeLog, QStringList({"frmQuestion", "frmUserGroup"}));   // the first one not asked
    EXPECT_TRUE(registry.isLoaded("frmUser"));
    EXPECT_TRUE(registry.isLoaded("frmUserGroup"));
    EXPECT_FALSE(registry.isLoaded("frmQuestion"));
    EXPECT_EQ(registry.count(), 2);
    flushDeletes();
    // The closed window left the registry at once, so its later destruction must not take away a
    // second entry.
    EXPECT_EQ(registry.count(), 2);
}

TEST_F(RegistryTest, ForcedUnloadPassesOverARefusal)
{
    for (const char *name : {"frmUser", "frmUserGroup", "frmQuestion"})
        registry.ShowMe(name, "List");
    window("frmUserGroup")->refuse = true;
    // Forced unloading answers true even though the refusing window is still open and registered;
    // the older frmUser is still asked after it.
    EXPECT_TRUE(registry.UnloadAllForms(true));
    EXPECT_EQ(closeLog, QStringList({"frmQuestion", "frmUserGroup", "frmUser"}));
    EXPECT_EQ(registry.forms(), QList<QWidget *>({registry.form("frmUserGroup")}));
    flushDeletes();
    EXPECT_EQ(registry.count(), 1);
    window("frmUserGroup")->refuse = false;
}

TEST_F(RegistryTest, NoWindowsMeansDone)
{
    EXPECT_TRUE(registry.UnloadAllForms(false));
    EXPECT_TRUE(closeLog.isEmpty());
}

TEST_F(RegistryTest, AWindowClosedByTheUserLeavesTheRegistry)
{
    registry.ShowMe("frmUser", "List");
    registry.ShowMe("frmQuestion", "List");
    // A QPointer turns null when its widget is destroyed, so it can be tested after the flush,
    // where a plain pointer would dangle.
    QPointer<QWidget> user = registry.form("frmUser");
    user->close();
    flushDeletes();
    EXPECT_TRUE(user.isNull());
    EXPECT_FALSE(registry.isLoaded("frmUser"));
    EXPECT_EQ(registry.count(), 1);
    // Opening it again makes a new one at the end of the load order.
    registry.ShowMe("frmUser", "List");
    // frmQuestion stayed loaded throughout, so the new frmUser comes after it instead of taking
    // its old first place.
    EXPECT_EQ(registry.forms().last(), registry.form("frmUser"));
}

TEST_F(RegistryTest, WindowsInAWorkspaceCloseThroughTheirFrames)
{
    QMdiArea area;
    // addSubWindow wraps each new window in a frame. The main window is registered through add,
    // which does not run the hook, so the area holds two frames for three registered windows.
    registry.setLoadHook([&](QWidget *w, const QString &) { area.addSubWindow(w); });
    auto *main = new QWidget;
    registry.add(main, "MDIMainForm");   // the main window joins first, like any other
    registry.ShowMe("frmUser", "List");
    registry.ShowMe("frmShowTestPaper", "List");
    ASSERT_EQ(area.subWindowList().size(), 2);
    window("frmUser")->refuse = true;

    EXPECT_FALSE(registry.UnloadAllForms(false));
    EXPECT_EQ(closeLog, QStringList({"frmShowTestPaper", "frmUser"}));
    flushDeletes();
    EXPECT_EQ(area.subWindowList().size(), 1);
    // The main window is a plain widget and writes nothing to the log; its presence here shows
    // that the refusal stopped the round before reaching it.
    EXPECT_EQ(registry.forms(), QList<QWidget *>({main, registry.form("frmUser")}));

    window("frmUser")->refuse = false;
    EXPECT_TRUE(registry.UnloadAllForms(false));
    flushDeletes();
    EXPECT_TRUE(area.subWindowList().isEmpty());
    EXPECT_EQ(registry.count(), 0);
}

// The program folder is program-wide, so each test points it at its own temporary folder and
// TearDown clears it before that folder is deleted.
class UtilitiesTest : public ::testing::Test {
protected:
    void SetUp() override { AppContext::setProgramFolder(dir.path()); }
    void TearDown() override
    {
        AppContext::setProgramFolder({});
        AppUtilities::setUrlOpener(nullptr);
    }
    QTemporaryDir dir;
};

TEST_F(UtilitiesTest, HelpOpensTheContentsPageOfTheProgramFolder)
{
    QList<QUrl> shown;
    // Stands in for the help window: it notes the address and reports success, so nothing is
    // opened on screen.
    AppUtilities::setHelpViewer([&](const QUrl &url) { shown << url; return true; });
    AppContext::setProgramFolder(dir.path() + "/");   // a folder given with its slash already
    ASSERT_TRUE(QDir().mkpath(dir.filePath("Help/zh_CN")));
    QFile help(dir.filePath("Help/zh_CN/index.html"));
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.close();
    // With page 936 the contents page is looked for under Help/zh_CN, the one language folder made
    // here.
    CodePage::Pin simplified(936);
    Prompt::Recorder prompts;
    AppUtilities::ShowHelp();
    // The viewer refers to the local list, so it must not stay installed after this test. The next
    // test also needs it gone, because it expects the help window itself to report the unreadable
    // page.
    AppUtilities::setHelpViewer(nullptr);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.at(0).toLocalFile(), dir.path() + "/Help/zh_CN/index.html");
    EXPECT_TRUE(prompts.requests().isEmpty());
}

// Help never does nothing: missing pages, or a page the help window cannot read, are told.
TEST_F(UtilitiesTest, HelpSaysWhyItCannotOpen)
{
    AppContext::setProgramFolder(dir.path() + "/");
    CodePage::Pin simplified(936);
    {
        Prompt::Recorder prompts;
        AppUtilities::ShowHelp();
        ASSERT_EQ(prompts.requests().size(), 1);
        EXPECT_TRUE(prompts.requests().at(0).text.contains("index.html"));
        EXPECT_TRUE(prompts.requests().at(0).text.startsWith(QStringLiteral("找不到帮助文件")));
        // A missing file is reported before any help window is loaded.
        EXPECT_FALSE(FormRegistry::instance().isLoaded("frmHelp"));
    }
    // A contents "page" that is a folder: the help window says it cannot open it.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("Help/zh_CN/index.html")));
    {
        // A fresh recorder, so the count of 1 covers this call alone.
        Prompt::Recorder prompts;
        AppUtilities::ShowHelp();
        ASSERT_EQ(prompts.requests().size(), 1);
        EXPECT_TRUE(prompts.requests().at(0).text.startsWith(QStringLiteral("帮助页"))) << prompts.requests().at(0).text.toStdString();
        EXPECT_TRUE(prompts.requests().at(0).text.contains("index.html"));
    }
    // The help window may still be loaded in the program-wide registry, which a later test expects
    // to end up empty.
    if (QWidget *help = FormRegistry::instance().form("frmHelp"))
        FormRegistry::instance().unload(help);
}

TEST_F(UtilitiesTest, ResourcesAreWrittenWhole)
{
    const QString target = dir.filePath("Systp.db");
    ASSERT_TRUE(AppUtilities::SaveResourceToFile(101, "CUSTOM", target));
    QFile written(target), original(QStringLiteral(":/CUSTOM/101"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray data = written.readAll();
    EXPECT_EQ(data, original.readAll());
    // Two empty reads would also compare equal; the expected first bytes rule that out.
    EXPECT_TRUE(data.startsWith("CWS"));

    // An existing file is replaced as a whole.
    QFile big(target);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // Filler that must vanish: bytes left over from it, or a resource appended to it, would make
    // the size below differ from the resource's.
    big.write(QByteArray(5000, 'x'));
    big.close();
    ASSERT_TRUE(AppUtilities::SaveResourceToFile(101, "CUSTOM", target));
    EXPECT_EQ(QFileInfo(target).size(), data.size());

    // No such resource, or a path that cannot be written: false and no file.
    const QString other = dir.filePath("none.db");
    // An unknown number, an unknown type and a folder that does not exist each fail; missing
    // parent folders are not created for the caller.
    EXPECT_FALSE(AppUtilities::SaveResourceToFile(102, "CUSTOM", other));
    EXPECT_FALSE(AppUtilities::SaveResourceToFile(101, "OTHER", other));
    EXPECT_FALSE(AppUtilities::SaveResourceToFile(101, "CUSTOM", dir.filePath("missing/folder/x.db")));
    EXPECT_FALSE(QFile::exists(other));
}

TEST_F(UtilitiesTest, UnloadAllFormsUsesTheProgramsRegistry)
{
    FormRegistry &registry = FormRegistry::instance();
    auto *w = new TestWindow("frmAlone");
    registry.add(w, "frmAlone");
    w->refuse = true;
    EXPECT_FALSE(AppUtilities::UnloadAllForms(false));
    // True although the window refuses again and stays registered, which is why it can be closed
    // normally once refuse is cleared.
    EXPECT_TRUE(AppUtilities::UnloadAllForms(true));
    w->refuse = false;
    EXPECT_TRUE(AppUtilities::UnloadAllForms(false));
    flushDeletes();
    // This is the program's own registry, not a fresh one, so zero also requires that earlier
    // tests left no window in it.
    EXPECT_EQ(registry.count(), 0);
}

} // namespace
