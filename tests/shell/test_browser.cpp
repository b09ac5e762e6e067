// The home-page browser: a browser child window loading a loopback page offscreen (caption, status
// text, a page's new window), the main window's home page online and offline, and the desktop
// browser where the engine cannot start.
#include "AppContext.h"
#include "AppUtilities.h"
#include "CodePage.h"
#include "FormRegistry.h"
#include "IniFile.h"
#include "LoopbackHttpServer.h"
#include "MDIMainForm.h"
#include "OnlineServices.h"
#include "Prompt.h"
#include "Reachability.h"
#include "TestDatabase.h"
#include "clsStatusBar.h"
#include "frmBrowser.h"
#include "modLanguage.h"
#include "modPublic.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The engine runs here without its sandbox (tests may run as the administrator) and without a GPU.
const bool engineEnvironment = [] {
    // Runs while static objects are set up, before main: the shared OpenGL context attribute has
    // to be set before the application object exists. Flags already in the environment are kept as
    // they are.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

template <typename F>
bool waitFor(F condition, int ms = 30000)
{
    // qWaitFor handles events between its checks, so pages load while the test waits; false means
    // the time ran out.
    return QTest::qWaitFor(condition, ms);
}

QByteArray page(const char *title, const char *body = "")
{
    return QByteArray("<html><head><meta charset='utf-8'><title>") + title + "</title></head><body>" + body
        + "</body></html>";
}

// Tests a browser window with no main window around it. The window host set in SetUp is shared by
// the whole program and captures this fixture, so TearDown takes it away before the fixture is
// gone.
class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping here leaves out the test body, but GoogleTest still runs TearDown, which copes
        // with an empty list.
        if (!BrowserEngine::canStart())
            GTEST_SKIP() << "the web engine cannot start here";
        ASSERT_TRUE(server.isListening());
        // The title has nine characters; the caption is expected to keep seven of them and add two
        // dots. The link is a block of 300 by 100 pixels so that the pointer can hit it by
        // position.
        server.set("home", 200, page("八个汉字的网页标题",
                                     "<a id='link' href='/second' style='display:block;width:300px;height:100px'>next</a>"),
                   "text/html; charset=utf-8");
        server.set("second", 200, page("Second"), "text/html; charset=utf-8");
        frmBrowser::setWindowHost([this](frmBrowser *w) {
            hosted << w;
            w->show();
        });
    }
    void TearDown() override
    {
        frmBrowser::setWindowHost(nullptr);
        // A window that has already been deleted leaves a null pointer here, and deleting null
        // does nothing.
        for (const QPointer<frmBrowser> &w : hosted)
            delete w.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    LoopbackHttpServer server;
    CodePage::Pin codePage{CodePage::Simplified};
    QList<QPointer<frmBrowser>> hosted;
};

} // namespace

TEST_F(BrowserTest, CaptionStatusTextAndANewWindow)
{
    modLanguage::InitLanguage();
    auto *browser = new frmBrowser(nullptr, false);
    // The test adds its own window to the list, so a window opened by the page becomes the second
    // entry.
    hosted << browser;
    EXPECT_EQ(browser->windowTitle(), "空白页");
    QSignalSpy status(browser, &frmBrowser::statusText);
    browser->resize(600, 400);
    browser->show();
    browser->navigate(QUrl(server.url("home")));
    ASSERT_TRUE(waitFor([&] { return browser->windowTitle() != "空白页"; }));
    EXPECT_EQ(browser->windowTitle(), "八个汉字的网页..");

    // The pointer over a link: its address is the status text.
    QWidget *surface = browser->WebBrowser1()->focusProxy();
    ASSERT_NE(surface, nullptr);
    QStringList texts;
    int step = 0;
    (void)QTest::qWaitFor([&] {
        // The pointer moves one pixel at each check, from x 50 to 79 and round again, so the
        // engine keeps getting fresh moves until the page is ready to report the link.
        QTest::mouseMove(surface, QPoint(50 + step++ % 30, 30));
        texts.clear();
        // The whole record is searched, as a later status text may already have followed the
        // link's address.
        for (const QList<QVariant> &s : status)
            texts << s.at(0).toString();
        return texts.contains(server.url("second"));
    }, 30000);
    EXPECT_TRUE(texts.contains(server.url("second"))) << texts.join(",").toStdString();

    // The page opens a window: a second browser window shows the requested page; the first keeps its own.
    browser->WebBrowser1()->page()->runJavaScript(QStringLiteral("window.open('/second');"));
    // The title is awaited too: the window is in the list before its page has loaded.
    ASSERT_TRUE(waitFor([&] { return hosted.size() == 2 && hosted.at(1) && hosted.at(1)->windowTitle() == "Second"; }));
    EXPECT_EQ(hosted.at(1)->WebBrowser1()->url(), QUrl(server.url("second")));
    EXPECT_EQ(browser->WebBrowser1()->url(), QUrl(server.url("home")));
    EXPECT_EQ(browser->windowTitle(), "八个汉字的网页..");
}

// Asks canStart() with the sandbox on and then off. Both environment variables are saved first and
// put back at the end, since later tests in the same process depend on them.
TEST(BrowserEngineCheck, AsTheAdministratorTheEngineNeedsItsSandboxTurnedOff)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "not running as the administrator";
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const QByteArray disable = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    // Started like this, the engine would end the whole program.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    EXPECT_FALSE(BrowserEngine::canStart());
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // With the sandbox off, the answer is expected to depend on whether the engine's helper
    // program is there and executable.
    EXPECT_EQ(BrowserEngine::canStart(), QFileInfo(QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + "/QtWebEngineProcess").isExecutable());
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    // A null value means the variable was not set, which differs from set but empty.
    if (disable.isNull())
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    else
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", disable);
}

// The main window's home page, with a database for its navigation tree.
class HomePageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        modPublic::RegisterSchema();
        modPublic::RegisterWindows();
        db = std::make_unique<TestDatabase>(DbEngine::SQLite);
        modLanguage::InitLanguage();
        g_CurrentLoginName = QStringLiteral("admin");
        g_CurrentUserNo = QStringLiteral("000001");
        g_CurrentUserLevel = 1;
        QGuiApplication::setQuitOnLastWindowClosed(false);
        // Addresses meant for the desktop browser are only noted in opened; returning true reports
        // success.
        AppUtilities::setUrlOpener([this](const QUrl &url) {
            opened << url;
            return true;
        });
        // Every host answers the ping, so the offline test differs from online() in not writing
        // PingHosts.
        Reachability::setPinger([](const QString &) { return true; });
        server.set("home", 200, page("Home"), "text/html; charset=utf-8");
    }
    void TearDown() override
    {
        // The window goes first, with its deferred deletions, and the database last, so that no
        // open window outlives its database. The pointer is null if closing has already deleted
        // the window.
        if (main)
            main->close();
        delete main.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        BrowserEngine::setCanStartOverride(-1);
        Reachability::setPinger(nullptr);
        AppUtilities::setUrlOpener(nullptr);
        db.reset();
    }
    void online()
    {
        // Call this before openMain(), because the home page is opened during start-up from these
        // settings.
        IniFile::write(AppContext::path("Config.ini"), "SystemConfig", "PingHosts", "127.0.0.1");
        IniFile::write(AppContext::path("Config.ini"), "SystemConfig", "HomePage", server.url("home"));
    }
    // Opens the main window and lets its start timers run.
    void openMain()
    {
        main = new MDIMainForm();
        main->show();
        // Both start timers must have stopped before the home page can be judged. A failed ASSERT
        // leaves only this function, not the calling test.
        ASSERT_TRUE(waitFor([&] { return !main->tmrInit()->isActive() && !main->tmrHomePage()->isActive(); }));
        QCoreApplication::processEvents();
    }
    QAction *homeKey() const { return main->XToolbar1()->findChild<QAction *>("Homepage"); }

    CodePage::Pin codePage{CodePage::Simplified};
    Prompt::Recorder prompts;
    LoopbackHttpServer server;
    std::unique_ptr<TestDatabase> db;
    QPointer<MDIMainForm> main;
    QList<QUrl> opened;
};

TEST_F(HomePageTest, OfflineTheHomePageKeyDoesNothing)
{
    IniFile::write(AppContext::path("Config.ini"), "SystemConfig", "HomePage", server.url("home"));
    openMain();
    EXPECT_FALSE(main->onlineServices()->online());
    ASSERT_NE(homeKey(), nullptr);
    EXPECT_TRUE(homeKey()->isEnabled());
    homeKey()->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(main->browserWindow(), nullptr);
    EXPECT_TRUE(main->mdiArea()->subWindowList().isEmpty());
    EXPECT_TRUE(opened.isEmpty());
    // The page is configured and the server is up, so an empty record shows that no attempt was
    // made.
    EXPECT_TRUE(server.requests().isEmpty());
    // The built-in banner stands in the tool bar.
    EXPECT_TRUE(main->isBannerShown());
    EXPECT_FALSE(main->picAds()->pixmap().isNull());
}

TEST_F(HomePageTest, WhereTheEngineCannotStartTheDesktopBrowserOpensTheHomePage)
{
    online();
    BrowserEngine::setCanStartOverride(0);
    openMain();
    EXPECT_TRUE(main->onlineServices()->online());
    EXPECT_EQ(opened, QList<QUrl>{QUrl(server.url("home"))});
    EXPECT_EQ(main->browserWindow(), nullptr);
}

TEST_F(HomePageTest, OnlineTheHomePageOpensInAChildWindowThatTheKeyBringsBack)
{
    if (!BrowserEngine::canStart())
        GTEST_SKIP() << "the web engine cannot start here";
    online();
    openMain();
    ASSERT_NE(main->browserWindow(), nullptr);
    frmBrowser *browser = main->browserWindow();
    auto *sub = qobject_cast<QMdiSubWindow *>(browser->parentWidget());
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->isMaximized());
    ASSERT_TRUE(waitFor([&] { return browser->windowTitle() == "Home"; }));
    EXPECT_TRUE(opened.isEmpty());

    // The page's status text reaches the status bar's message panel.
    emit browser->statusText(QStringLiteral("http://127.0.0.1/x"));
    EXPECT_EQ(clsStatusBar::panel(main->statusBar(), "Message")->text(), "http://127.0.0.1/x");

    // A page's new window opens as a second child window of the workspace.
    browser->WebBrowser1()->page()->runJavaScript(QStringLiteral("window.open('/home');"));
    ASSERT_TRUE(waitFor([&] { return main->mdiArea()->subWindowList().size() == 2; }));
    // browserWindow() stays with the home page's window and does not follow the newer one.
    EXPECT_EQ(main->browserWindow(), browser);

    // Closed by the user, the key loads it anew.
    sub->close();
    // Deferred deletions are not carried out by themselves here, so the one that closing left
    // pending is run by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(waitFor([&] { return main->browserWindow() == nullptr; }));
    homeKey()->trigger();
    ASSERT_NE(main->browserWindow(), nullptr);
    EXPECT_NE(main->browserWindow(), browser);
}
