// The online services without a window: version comparison, the browser caption's byte rule, the
// downloader against a loopback server, and the configuration check with its update offer and
// banner, offline and online.
#include "AppContext.h"
#include "CodePage.h"
#include "Downloader.h"
#include "IniFile.h"
#include "LoopbackHttpServer.h"
#include "OnlineServices.h"
#include "Prompt.h"
#include "Reachability.h"
#include "modLanguage.h"
#include "modPublic.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as an empty array, so a missing file and an empty one look
// the same; tests that care about absence ask QFile::exists instead.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// WriteOnly truncates, so earlier content is replaced. The destructor closes the file before the
// caller goes on, so code under test sees the full data.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Two colours give different bytes, so a test can tell a downloaded picture from a cached one by
// comparing whole files.
QByteArray png(QColor colour)
{
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A remote configuration in the saved record-set form; a null pointer leaves the value out (null).
QByteArray configXml(const char *version, const char *showAds)
{
    QByteArray row = "<z:row";
    // Values go between apostrophes as they are, so callers must pass plain text. With "4.0.0" and
    // a null showAds the row carries SysVersion alone.
    if (version)
        row += QByteArray(" SysVersion='") + version + "'";
    if (showAds)
        row += QByteArray(" ShowTopAds='") + showAds + "'";
    row += "/>";
    // The schema declares both columns as nullable whatever the row holds, so an omitted attribute
    // stands for a null value, not for an unknown column.
    return "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'"
           " xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>\n"
           "<s:Schema id='RowsetSchema'><s:ElementType name='row' content='eltOnly'>"
           "<s:AttributeType name='SysVersion' rs:number='1' rs:nullable='true'><s:datatype dt:type='string' dt:maxLength='20'/></s:AttributeType>"
           "<s:AttributeType name='ShowTopAds' rs:number='2' rs:nullable='true'><s:datatype dt:type='boolean' dt:maxLength='2'/></s:AttributeType>"
           "<s:extends type='rs:rowbase'/></s:ElementType></s:Schema>\n<rs:data>"
        + row + "</rs:data></xml>\n";
}

// A program folder of its own, a recorded prompt and a recorded program start for each test.
class OnlineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // This has to come before any use of file() or setting(), since both resolve their paths
        // through the program folder.
        AppContext::setProgramFolder(dir.path());
        // Reporting success without launching anything lets a test check which program would have
        // been started.
        modPublic::setProgramStarter([this](const QString &program) {
            started << program;
            return true;
        });
        // The host is ignored and pingAnswers is read at each call, so a test can change the
        // answer after SetUp has run.
        Reachability::setPinger([this](const QString &) { return pingAnswers; });
    }
    // Both hooks capture this fixture, so they must be gone before it is destroyed; a later call
    // would otherwise reach a dead object.
    void TearDown() override
    {
        Reachability::setPinger(nullptr);
        modPublic::setProgramStarter(nullptr);
        AppContext::setProgramFolder({});
    }
    void setting(const char *key, const QString &value)
    {
        ASSERT_TRUE(IniFile::write(AppContext::path("Config.ini"), "SystemConfig", key, value));
    }
    QString file(const char *name) const { return AppContext::path(QLatin1String(name)); }
    // Both settings and a positive ping are put in place here, so this must run before the service
    // starts. Each call points ServerAddress at the server passed in.
    void goOnline(const LoopbackHttpServer &server)
    {
        setting("PingHosts", "127.0.0.1");
        ASSERT_TRUE(IniFile::write(AppContext::path("Config.ini"), "Update", "ServerAddress", server.base()));
        pingAnswers = true;
    }
    // Looks only at the fixture's own recorder. Tests that declare a local Recorder examine that
    // one's requests instead.
    QStringList offers() const
    {
        QStringList out;
        for (const Prompt::Request &r : prompts.requests())
            if (r.text == QStringLiteral("发现新版本程序,是否下载更新？"))
                out << r.title;
        return out;
    }

    QTemporaryDir dir;
    CodePage::Pin page{CodePage::Simplified};
    Prompt::Recorder prompts;
    QStringList started;
    // Tests begin offline. Setting this to true is not enough by itself: with no PingHosts
    // configured the service still reports offline.
    bool pingAnswers = false;
};

// Runs the start and waits until the check and the banner are done.
struct CheckRun {
    // The spies are connected in the initialiser list, before Start is called, so a signal emitted
    // inside Start itself is recorded too.
    QSignalSpy shown, hidden;
    explicit CheckRun(clsOnlineServices &s)
        : shown(&s, &clsOnlineServices::showBanner), hidden(&s, &clsOnlineServices::hideBanner)
    {
        // The wait returns at once if a banner signal has already arrived, and otherwise runs the
        // event loop for up to 30 seconds. Its result is dropped, so a timeout shows only through
        // the checks the test makes afterwards.
        s.Start();
        (void)QTest::qWaitFor([&] { return !shown.isEmpty() || !hidden.isEmpty(); }, 30000);
    }
    // The path carried by the latest showBanner signal, or an empty string when the banner was
    // hidden or no signal came.
    QString banner() const { return shown.isEmpty() ? QString() : shown.last().at(0).toString(); }
};

} // namespace

TEST(Version, ComparedPartByPartAsNumbers)
{
    // The table below passes this version explicitly, but the OnlineTest cases depend on it: they
    // expect an offer for 3.31.1002 and none for 3.31.1001.
    EXPECT_EQ(OnlineServices::RunningVersion(), "3.31.1001");
    // Comparing as text would go wrong here: "3.4.0" would sort above "3.31.1001", yet as numbers
    // 4 is less than 31, and 999 is less than 1001. A short version can still win on an earlier
    // part (3.32), a fourth part does not make a version newer, and blank or non-numeric text is
    // never newer. Leading zeros and surrounding blanks make no difference.
    struct Case {
        const char *version;
        bool newer;
    } cases[] = {
        {"3.31.1001", false}, {"3.31.1002", true}, {"3.32.0", true},   {"4.0.0", true},
        {"3.4.0", false},     {"3.31.999", false}, {"10.0.0", true},   {" 3.31.1002 ", true},
        {"3.31", false},      {"3.32", true},      {"", false},        {"   ", false},
        {"abc", false},       {"3.31.1001.9", false}, {"03.031.01002", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OnlineServices::IsNewerVersion(QString::fromLatin1(c.version), "3.31.1001"), c.newer) << c.version;
}

TEST(BrowserCaption, LongLocationNamesAreCutByBytes)
{
    // This test has no fixture, so it pins the code page itself; the byte counts below rely on
    // each Chinese character taking two bytes.
    CodePage::Pin page(CodePage::Simplified);
    // Up to 16 bytes pass unchanged. Longer names keep at most 14 bytes, then get "..". In the
    // mixed case "a" plus six characters makes 13 bytes and a seventh would make 15, so the cut
    // falls at 13.
    struct Case {
        const char16_t *name;
        const char16_t *caption;
    } cases[] = {
        {u"八个汉字的网页标题", u"八个汉字的网页.."},        // 9 characters, 18 bytes: 7 characters and ".."
        {u"八个汉字网页标题", u"八个汉字网页标题"},          // 8 characters, 16 bytes: unchanged
        {u"abcdefghijklmnop", u"abcdefghijklmnop"},        // 16 bytes
        {u"abcdefghijklmnopq", u"abcdefghijklmn.."},       // 17 bytes
        {u"a八个汉字网页标题", u"a八个汉字网页.."},          // 17 bytes: 13 kept, no character split
        {u"八个汉字网页标题  ", u"八个汉字网页标题  "},      // blanks around the name do not count
        {u"", u""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OnlineServices::BrowserCaption(QString::fromUtf16(c.name)), QString::fromUtf16(c.caption))
            << QString::fromUtf16(c.name).toStdString();
}

TEST_F(OnlineTest, DownloadReplacesTheFileOnlyWithGoodContent)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    const QByteArray good = png(Qt::red);
    server.set("good.png", 200, good);
    server.set("page.png", 200, "<html>a login page</html>", "text/html");
    server.set("empty.png", 200, "");
    server.set("error.png", 500, "<html>server error</html>", "text/html");
    // The name missing.png is never registered with the server, which makes it the case of a file
    // the server does not have.
    struct Case {
        const char *path;
        bool replaced;
    } cases[] = {{"good.png", true}, {"page.png", false}, {"empty.png", false}, {"error.png", false}, {"missing.png", false}};
    for (const Case &c : cases) {
        const QString target = file("Systp.db");
        // The old content is long so that a replacement written over it without truncation would
        // leave a tail behind and fail the byte comparison.
        const QByteArray old = "an older and much longer file than the new content ......................................"
                               "...................................................................................";
        ASSERT_TRUE(writeFile(target, old));
        Downloader dl;
        // page.png arrives with status 200, so only this check on the content can tell it from a
        // real picture.
        dl.setContentCheck(&OnlineServices::IsBannerPicture);
        QSignalSpy error(&dl, &Downloader::DownloadError), complete(&dl, &Downloader::DownloadComplete),
            progress(&dl, &Downloader::DownloadProgress);
        dl.BeginDownload(server.url(c.path), target);
        // DownloadComplete is the end signal for failures as well as successes, which is why every
        // case waits for it. The wait needs a signal emitted after BeginDownload has returned.
        ASSERT_TRUE(complete.wait(5000)) << c.path;
        EXPECT_EQ(readAll(target), c.replaced ? good : old) << c.path;
        EXPECT_EQ(error.size(), c.replaced ? 0 : 1) << c.path;
        EXPECT_EQ(dl.lastSucceeded(), c.replaced);
        // The first argument is the number of bytes stored, 0 on failure; the second names the
        // target either way.
        EXPECT_EQ(complete.at(0).at(0).toInt(), c.replaced ? good.size() : 0);
        EXPECT_EQ(complete.at(0).at(1).toString(), target);
        if (c.replaced) {
            ASSERT_FALSE(progress.isEmpty());
            EXPECT_EQ(progress.last().at(0).toInt(), good.size());
            EXPECT_EQ(progress.last().at(1).toInt(), good.size());
        }
    }
}

TEST_F(OnlineTest, DownloadFromAServerThatIsNotThereKeepsTheFile)
{
    QString address;
    {
        // The server lives only in this block. Its address stays well formed, but by the time of
        // the download nothing listens on that port.
        LoopbackHttpServer gone;
        address = gone.url("Config.swf");
    }
    ASSERT_TRUE(writeFile(file("Config.db"), "kept"));
    Downloader dl;
    QSignalSpy error(&dl, &Downloader::DownloadError), complete(&dl, &Downloader::DownloadComplete);
    dl.BeginDownload(address, file("Config.db"));
    // A failed connection is reported later through the event loop, with one error and then the
    // usual completion, unlike an address that cannot be started at all.
    ASSERT_TRUE(complete.wait(5000));
    EXPECT_EQ(error.size(), 1);
    EXPECT_EQ(readAll(file("Config.db")), "kept");
}

TEST_F(OnlineTest, ADownloadThatCannotStartSaysSoAndSignalsNothing)
{
    for (const char *address : {"ftp://127.0.0.1/Config.swf", "not an address", "file:///etc/passwd"}) {
        // A new recorder for each address keeps the expected count at one prompt.
        Prompt::Recorder recorder;
        Downloader dl;
        QSignalSpy error(&dl, &Downloader::DownloadError), complete(&dl, &Downloader::DownloadComplete);
        dl.BeginDownload(QLatin1String(address), file("Config.db"));
        QCoreApplication::processEvents();   // nothing is left to report later
        ASSERT_EQ(recorder.requests().size(), 1) << address;
        const Prompt::Request &r = recorder.requests().first();
        EXPECT_EQ(r.title, "错误");
        EXPECT_EQ(r.icon, Prompt::Icon::Critical);
        EXPECT_TRUE(r.text.contains("开始下载数据失败！\n\n错误：")) << r.text.toStdString();
        // The message begins with a number, ahead of the headline text.
        EXPECT_TRUE(r.text.at(0).isDigit());
        EXPECT_TRUE(error.isEmpty());
        EXPECT_TRUE(complete.isEmpty());
        // The test never creates this file, so its absence shows that a refused start does not
        // leave an empty target behind.
        EXPECT_FALSE(QFile::exists(file("Config.db")));
    }
}

TEST_F(OnlineTest, WithNothingSetTheProgramIsOfflineAndUsesItsFolder)
{
    // No hosts, no server: offline, no request anywhere; no Config.db: no offer, the built-in banner
    // is written to Systp.db and shown.
    pingAnswers = true;
    clsOnlineServices services;
    // CheckRun calls Start in its constructor, so this spy has to be connected before it. The home
    // page signal is expected once even when offline.
    QSignalSpy homePage(&services, &clsOnlineServices::homePageDue);
    CheckRun run(services);
    EXPECT_FALSE(services.online());
    EXPECT_EQ(homePage.size(), 1);
    EXPECT_TRUE(offers().isEmpty());
    EXPECT_EQ(run.banner(), file("Systp.db"));
    // The cached copy must match the built-in picture byte for byte, while the path shown is that
    // of the copy.
    QFile builtIn(OnlineServices::BuiltInBanner());
    ASSERT_TRUE(builtIn.open(QIODevice::ReadOnly));
    EXPECT_EQ(readAll(file("Systp.db")), builtIn.readAll());
    EXPECT_TRUE(OnlineServices::IsBannerPictureFile(file("Systp.db")));
}

TEST_F(OnlineTest, OfflineTheConfigurationLeftFromAnEarlierRunDecides)
{
    // The two values act independently. The version alone decides the offer; the banner is hidden
    // only for "False" and "0", while a null or an unknown word such as "maybe" leaves it shown.
    struct Case {
        const char *version;
        const char *showAds;
        bool offer;
        bool banner;
    } cases[] = {
        {"3.31.1002", "True", true, true}, {"4.0.0", nullptr, true, true},  {"3.31.1001", "False", false, false},
        {"3.4.0", "0", false, false},      {nullptr, "1", false, true},     {"3.31.999", "maybe", false, true},
    };
    for (const Case &c : cases) {
        Prompt::Recorder recorder;
        recorder.answer(Prompt::No);
        ASSERT_TRUE(writeFile(file("Config.db"), configXml(c.version, c.showAds)));
        clsOnlineServices services;
        CheckRun run(services);
        // Only prompts with the offer's text are counted, so the number asked is not disturbed by
        // other messages.
        int asked = 0;
        for (const Prompt::Request &r : recorder.requests())
            if (r.text == QStringLiteral("发现新版本程序,是否下载更新？")) {
                ++asked;
                EXPECT_EQ(r.title, "询问");
                EXPECT_EQ(r.icon, Prompt::Icon::Question);
                EXPECT_EQ(r.buttons, Prompt::Yes | Prompt::No);
            }
        EXPECT_EQ(asked, c.offer ? 1 : 0) << (c.version ? c.version : "null");
        EXPECT_EQ(run.shown.size(), c.banner ? 1 : 0) << (c.version ? c.version : "null");
        EXPECT_EQ(run.hidden.size(), c.banner ? 0 : 1);
        EXPECT_TRUE(started.isEmpty());
    }
}

// The outcome is the same as for a record with both values null: no version means no offer, and no
// ShowTopAds means the banner is shown.
TEST_F(OnlineTest, AnUnreadableConfigurationOffersNothingAndShowsTheBanner)
{
    ASSERT_TRUE(writeFile(file("Config.db"), "<html>not a record set</html>"));
    clsOnlineServices services;
    CheckRun run(services);
    EXPECT_TRUE(offers().isEmpty());
    EXPECT_EQ(run.shown.size(), 1);
}

TEST_F(OnlineTest, TheUpdateOfferStartsTheUpdaterOrSaysItIsMissing)
{
    ASSERT_TRUE(writeFile(file("Config.db"), configXml("3.32.0", "False")));
    {
        Prompt::Recorder recorder;
        recorder.answer(Prompt::Yes);
        clsOnlineServices services;
        CheckRun run(services);
        EXPECT_TRUE(started.isEmpty());
        // The offer comes first; accepting it without an updater in place brings a second prompt
        // and starts nothing.
        ASSERT_EQ(recorder.requests().size(), 2);
        EXPECT_EQ(recorder.requests().at(1).text, "程序目录中没有更新程序,无法下载更新!");
    }
    // Nothing runs this script, because the fixture's starter only records the path it is given.
    ASSERT_TRUE(writeFile(OnlineServices::UpdaterProgram(), "#!/bin/sh\n"));
    QFile::setPermissions(OnlineServices::UpdaterProgram(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
        Prompt::Recorder recorder;
        recorder.answer(Prompt::Yes);
        clsOnlineServices services;
        CheckRun run(services);
        EXPECT_EQ(started, QStringList{OnlineServices::UpdaterProgram()});
        EXPECT_EQ(recorder.requests().size(), 1);
    }
    // The list belongs to the fixture and still holds the updater from the block above, which
    // would make the last check fail.
    started.clear();
    {
        // No: nothing starts.
        Prompt::Recorder recorder;
        recorder.answer(Prompt::No);
        clsOnlineServices services;
        CheckRun run(services);
        EXPECT_TRUE(started.isEmpty());
    }
}

TEST_F(OnlineTest, OnlineTheDownloadedConfigurationAndBannerAreUsed)
{
    LoopbackHttpServer server;
    goOnline(server);
    const QByteArray banner = png(Qt::green);
    server.set("Config.swf", 200, configXml("3.31.1002", "True"));
    server.set("ads.swf", 200, banner);
    // The cached version equals the running one and would give no offer, so the single offer
    // expected below proves that the downloaded configuration was used.
    ASSERT_TRUE(writeFile(file("Config.db"), configXml("3.31.1001", "True")));
    prompts.answer(Prompt::No);
    clsOnlineServices services;
    CheckRun run(services);
    EXPECT_TRUE(services.online());
    // The order matters: the configuration is fetched first because its ShowTopAds value decides
    // whether the banner is requested at all.
    EXPECT_EQ(server.requests(), QStringList({"Config.swf", "ads.swf"}));
    EXPECT_EQ(offers().size(), 1);
    EXPECT_EQ(readAll(file("Config.db")), configXml("3.31.1002", "True"));
    EXPECT_EQ(run.banner(), file("Systp.db"));
    EXPECT_EQ(readAll(file("Systp.db")), banner);
}

TEST_F(OnlineTest, OnlineFailedOrErrorDownloadsKeepTheCachedFiles)
{
    const QByteArray cachedConfig = configXml("3.31.1002", "True");
    const QByteArray cachedBanner = png(Qt::blue);
    struct Case {
        int configStatus;
        QByteArray configBody;
        int adsStatus;
        QByteArray adsBody;
    } cases[] = {
        {500, "<html>server error</html>", 404, "<html>not found</html>"},
        {200, "<html>a portal's log-in page</html>", 200, "<html>a portal's log-in page</html>"},
        {200, "", 200, ""},
    };
    for (const Case &c : cases) {
        // A new server for each case starts with an empty request list, and goOnline then rewrites
        // the address to match it.
        LoopbackHttpServer server;
        goOnline(server);
        server.set("Config.swf", c.configStatus, c.configBody, "text/html");
        server.set("ads.swf", c.adsStatus, c.adsBody, "text/html");
        ASSERT_TRUE(writeFile(file("Config.db"), cachedConfig));
        ASSERT_TRUE(writeFile(file("Systp.db"), cachedBanner));
        Prompt::Recorder recorder;
        recorder.answer(Prompt::No);
        const int before = int(recorder.requests().size());
        clsOnlineServices services;
        CheckRun run(services);
        // The banner is still requested after the configuration download fails, since the cached
        // configuration allows it.
        EXPECT_EQ(server.requests(), QStringList({"Config.swf", "ads.swf"}));
        EXPECT_EQ(readAll(file("Config.db")), cachedConfig);
        EXPECT_EQ(readAll(file("Systp.db")), cachedBanner);
        // The check ran on the cached configuration: the offer is made, the cached banner shown.
        EXPECT_EQ(int(recorder.requests().size()) - before, 1);
        EXPECT_EQ(run.banner(), file("Systp.db"));
    }
}

TEST_F(OnlineTest, BannerHiddenByTheConfigurationIsNotDownloaded)
{
    LoopbackHttpServer server;
    goOnline(server);
    server.set("Config.swf", 200, configXml("3.31.1001", "False"));
    server.set("ads.swf", 200, png(Qt::green));
    clsOnlineServices services;
    CheckRun run(services);
    EXPECT_EQ(run.hidden.size(), 1);
    EXPECT_TRUE(run.shown.isEmpty());
    // ads.swf is available on the server, so its absence from the list shows that the
    // configuration suppressed the request.
    EXPECT_EQ(server.requests(), QStringList({"Config.swf"}));
    EXPECT_FALSE(QFile::exists(file("Systp.db")));
}

TEST_F(OnlineTest, ABannerFileThatIsNoPictureShowsTheBuiltInOne)
{
    // A movie left by an earlier version of the program is never played.
    ASSERT_TRUE(writeFile(file("Systp.db"), QByteArray("CWS\x0a", 4) + QByteArray(200, 'x')));
    clsOnlineServices services;
    CheckRun run(services);
    // Unlike the case of a missing Systp.db, the path shown here is the built-in picture itself
    // and not the cached file.
    EXPECT_EQ(run.banner(), OnlineServices::BuiltInBanner());
    // The fallback must pass the same picture check that the cached file failed.
    EXPECT_TRUE(OnlineServices::IsBannerPictureFile(OnlineServices::BuiltInBanner()));
}
