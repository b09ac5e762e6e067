// The updater's whole flow against a loopback update server: the list of newer components, the
// downloads, the signature check before anything is stopped, the installation with its undo, the
// set-up programs, and the main program stopped and started again.
#include "IniFile.h"
#include "Prompt.h"
#include "UpdateFlow.h"
#include "UpdaterTestKit.h"
#include "UpdaterTexts.h"
#include "frmMain.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace kit;
using UpdaterTexts::text;

namespace {

// A default-constructed Slot holds four invalid QVariants, which is how the tests express an empty
// slot or a single missing field, as opposed to an empty string.
struct Slot {
    QVariant name, version, desc, file;
};

// Returns paths relative to the folder, parents before their contents, with hidden entries
// included. A linked folder is listed but not entered. This matters because one test puts a link
// to the root inside the program folder, and following it would recurse without end.
QStringList filesUnder(const QString &folder)
{
    QStringList out;
    QDir d(folder);
    for (const QFileInfo &fi : d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System)) {
        out << fi.fileName();
        if (fi.isDir() && !fi.isSymLink())
            for (const QString &s : filesUnder(fi.filePath()))
                out << fi.fileName() + '/' + s;
    }
    return out;
}

// Gives each test its own temporary tree: "inst" is the program folder, while "win", "sys" and
// "tmp" take the place of the machine's folders. A test writes or serves a configuration,
// publishes packages, then drives an UpdateFlow built from options() and compares the recorded
// boxes, the server's requests and the files on disk.
class UpdateFlowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no test runs against a tree that
        // could not be created.
        ASSERT_TRUE(root.isValid());
        program = root.filePath("inst");
        for (const char *d : {"inst", "win", "sys", "tmp"})
            QDir().mkpath(root.filePath(d));
        installStandIn(program);
        // Each test asks for paths of its own, so nothing served to a test before it can answer.
        folder = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()) + '/';
        // The address ends in the test's own folder, so the request for a package "core" arrives
        // as that folder plus "core.swf", the same string path() builds.
        IniFile::write(program + "/Config.ini", "Update", "ServerAddress", server.base() + folder);
        // The flow gets the public half of the key whose secret half publish() signs with. The two
        // must come from the same KeyPair or each published package would be refused.
        IniFile::write(program + "/Config.ini", "Update", "PublisherKey", QString::fromLatin1(publisher.publicKey.toHex()));
    }
    // Works from started.log, so it also ends copies that the updater itself started and whose
    // process numbers the test never saw.
    void TearDown() override { killStarted(program); }

    UpdateFlow::Options options() const
    {
        // The defaults are derived from the program folder first, then every folder outside it is
        // redirected into the temporary tree. Without that, a record for "@system\" or "@Temp\"
        // would be written to the real folders.
        UpdateFlow::Options o = UpdateFlow::optionsFor(program);
        o.folders.windows = root.filePath("win");
        o.folders.system = root.filePath("sys");
        o.folders.temp = root.filePath("tmp");
        o.stopGraceMs = 3000;
        o.transferTimeoutMs = 5000;
        return o;
    }

    // Builds the one-record configuration: the offered version plus four fixed slots spread over
    // the fields N1 to N4, V1 to V4, D1 to D4 and F1 to F4. The offered version belongs to the
    // whole record; the version in a slot belongs to that component.
    static QByteArray configData(const QString &version, const QList<Slot> &slotList)
    {
        RowSet rs;
        rs.appendField("SysVersion");
        rs.appendField("ShowTopAds", QMetaType(QMetaType::Bool));
        for (const char *f : {"N", "V", "D", "F"})
            for (int i = 1; i <= 4; ++i)
                rs.appendField(QString::fromLatin1(f) + QString::number(i));
        rs.open();
        rs.addNew();
        rs.setValue("SysVersion", version);
        rs.setValue("ShowTopAds", false);
        for (int i = 0; i < 4; ++i) {
            // Slots past the end of the list are written as nulls. With two slots given, N1 and N2
            // are filled and N3 and N4 stay null, so the record has the same fields whatever the
            // test passes in.
            const Slot s = i < slotList.size() ? slotList.at(i) : Slot{};
            const QString n = QString::number(i + 1);
            rs.setValue("N" + n, s.name);
            rs.setValue("V" + n, s.version);
            rs.setValue("D" + n, s.desc);
            rs.setValue("F" + n, s.file);
        }
        return SavedRecordSet::toXml(rs);
    }
    // Puts the configuration where the flow looks first, so the flow has no need to fetch it and
    // the server's request list holds packages only.
    void writeConfig(const QString &version, const QList<Slot> &slotList)
    {
        writeFile(program + "/Config.db", configData(version, slotList));
    }
    // The server's path of a package or of the configuration by its base name.
    QString path(const QString &name) const { return folder + name + ".swf"; }
    void serve(const QString &name, const QByteArray &data)
    {
        // The chunked flag is copied into the answer at this moment, so a test must set it before
        // it serves or publishes.
        server.set(path(name), LoopbackHttpServer::Answer{200, data, "application/octet-stream", chunked});
    }
    // Publishes a package under its base name, signed by the publisher.
    void publish(const QString &name, const QList<Entry> &entries, bool withList = true)
    {
        const QByteArray cab = buildCabinet(entries, withList);
        // buildCabinet() returns empty bytes when gcab fails. The assertion leaves only this
        // helper, so the test goes on with nothing new served under that name.
        ASSERT_FALSE(cab.isEmpty());
        serve(name, PackageSignature::sign(cab, publisher.secretKey));
    }

    // Starting is asynchronous, and qWaitFor keeps events running meanwhile. The flow must count
    // as started even when it has nothing to list, since tests of a missing or refused
    // configuration come through here too. The wait of 10000 ms is longer than the 5000 ms
    // transfer limit set in options().
    std::unique_ptr<UpdateFlow> startFlow()
    {
        auto flow = std::make_unique<UpdateFlow>(options());
        flow->start();
        const bool started = QTest::qWaitFor([&] { return flow->isStarted(); }, 10000);
        EXPECT_TRUE(started);
        return flow;
    }
    // The keys name slots and not list positions: slot 1 is "A" and slot 4 is "D", whatever is
    // skipped between them.
    static QStringList keys(const UpdateFlow &flow)
    {
        QStringList k;
        for (const UpdateComponent &c : flow.components())
            k << c.key;
        return k;
    }
    bool boxShown(const QString &t) const { return prompts.texts().contains(t); }
    bool boxStartsWith(const QString &t) const
    {
        for (const QString &s : prompts.texts())
            if (s.startsWith(t))
                return true;
        return false;
    }

    // Declared first and so destroyed last: the temporary tree is removed only after the server
    // and the recorder are gone.
    QTemporaryDir root;
    QString program;
    QString folder;
    LoopbackHttpServer server;
    bool chunked = false;   // packages served without a length
    KeyPair publisher;
    // Keeps the text, title and buttons of the boxes in the order they came up. Comparing the
    // whole list, as many tests do, also proves that no further box appeared.
    Prompt::Recorder prompts;
};

} // namespace

TEST_F(UpdateFlowTest, OffersOnlyNewerVersionsComparedAsNumbers)
{
    // the stand-in main program carries version 1.9.0
    const struct {
        const char *offered;
        bool listed;
    } cases[] = {
        {"1.10.0", true}, {"2", true}, {"1.9.0.1", true}, {" 1.9.1 ", true},
        {"1.9.0", false}, {"1.9", false}, {"1.8.12", false}, {"", false},
    };
    for (const auto &c : cases) {
        prompts.clear();
        writeConfig(c.offered, {{"主程序", "1.10.0", "说明", "main"}});
        auto flow = startFlow();
        EXPECT_EQ(flow->components().size(), c.listed ? 1 : 0) << c.offered;
        EXPECT_EQ(boxShown(text("NoNewVersion")), !c.listed) << c.offered;
    }
}

TEST_F(UpdateFlowTest, ListsFilledSlotsAndRefusesBadConfigurations)
{
    // The second slot has no name and the third a file name of blanks only. Both are passed over
    // without a message, and the fourth keeps its key "D" although it is second in the list.
    writeConfig("2.0.0", {{"甲", "1", "d1", "a"}, {QVariant(), "2", "d2", "b"}, {"丙", "3", "d3", "   "}, {"丁", "4", "d4", "d"}});
    auto flow = startFlow();
    EXPECT_EQ(keys(*flow), QStringList({"A", "D"}));
    EXPECT_TRUE(prompts.texts().isEmpty());

    // a package name that would leave the download folder, and a listed slot without a version
    for (const Slot &bad : {Slot{"乙", "2", "d2", "..\\..\\evil"}, Slot{"乙", QVariant(), "d2", "b"}}) {
        prompts.clear();
        writeConfig("2.0.0", {{"甲", "1", "d1", "a"}, bad});
        flow = startFlow();
        EXPECT_EQ(keys(*flow), QStringList({"A"}));   // what came before the error stays
        EXPECT_TRUE(boxShown(text("ConfigError")));
    }

    // no main program in the folder: nothing listed, nothing said
    prompts.clear();
    QFile::remove(program + "/quorin");
    writeConfig("2.0.0", {{"甲", "1", "d1", "a"}});
    flow = startFlow();
    EXPECT_TRUE(flow->components().isEmpty());
    EXPECT_TRUE(prompts.texts().isEmpty());
}

TEST_F(UpdateFlowTest, FetchesAMissingConfiguration)
{
    // Served with serve() and not publish(): the configuration is a plain saved record set, not a
    // signed cabinet.
    serve("Config", configData("2.0.0", {{"甲", "1", "d1", "a"}}));
    auto flow = startFlow();
    EXPECT_EQ(keys(*flow), QStringList({"A"}));
    EXPECT_TRUE(QFileInfo::exists(program + "/Config.db"));

    // The first flow saved the fetched configuration, so it has to go before the next flow will
    // ask the server again.
    QFile::remove(program + "/Config.db");
    server.set(path("Config"), 404, "");
    flow = startFlow();
    EXPECT_TRUE(flow->components().isEmpty());
    EXPECT_TRUE(boxShown(text("NoConfig")));
    // A failed fetch must leave no file, or the next start would take it for a valid
    // configuration.
    EXPECT_FALSE(QFileInfo::exists(program + "/Config.db"));
    // Next with an empty list asks for a component
    prompts.clear();
    EXPECT_EQ(flow->next(), UpdateFlow::Outcome::Idle);
    EXPECT_EQ(prompts.texts(), QStringList{text("NothingTicked")});
}

TEST_F(UpdateFlowTest, InstallsStopsAndRestartsTheMainProgram)
{
    writeFile(program + "/readme.txt", "old readme");
    // The script writes its own path and then each argument on a line of its own. Its first
    // argument is the program folder, so the record lands there.
    const QByteArray setup = "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$1/setup-ran.txt\"\n";
    // A lone backslash means the program folder itself, and missing subfolders such as sub/deep
    // are created. "@Temp\" and "@system\" lead to the folders set in options().
    publish("core", {{"\\", "readme.txt", 0, "new readme"}, {"sub\\deep\\", "lib.dat", 8, "library"},
                     {"@Temp\\", "t.txt", 10, "temp file"}, {"@system\\", "s.txt", 0, "sys file"}});
    // Type 9 marks a set-up program: it is installed like other files and then run.
    publish("tools", {{"\\", "setup.sh", 9, setup}});
    writeConfig("2.0.0", {{"核心", "2.0.0", "核心程序", "core"}, {"工具", "1.1", "工具", "tools"}});
    const qint64 running = startStandIn(program);
    ASSERT_TRUE(running);

    auto flow = startFlow();
    ASSERT_EQ(flow->components().size(), 2);
    // Runs while next() is still waiting on the box, the only point where the state before the
    // answer can be seen. The comparison of the box texts below proves that the confirmation
    // really came up.
    prompts.onRequest = [&](const Prompt::Request &r) {
        if (r.text == text("Confirm")) {   // nothing is stopped before the confirmation
            EXPECT_TRUE(alive(running));
        }
    };
    EXPECT_EQ(flow->next(), UpdateFlow::Outcome::Finished);
    EXPECT_EQ(prompts.texts(), QStringList({text("Confirm"), text("Success")}));
    EXPECT_EQ(prompts.requests().at(0).buttons, Prompt::Ok | Prompt::Cancel);

    EXPECT_EQ(readAll(program + "/readme.txt"), "new readme");
    EXPECT_EQ(readAll(program + "/sub/deep/lib.dat"), "library");
    EXPECT_EQ(readAll(root.filePath("tmp/t.txt")), "temp file");
    EXPECT_EQ(readAll(root.filePath("sys/s.txt")), "sys file");
    // the set-up program runs on its own: its record is complete once its last line is there
    const QStringList setupArgs{program + "/setup.sh", program, root.filePath("win"), root.filePath("sys"),
                                root.filePath("tmp") + "/"};
    const auto setupRecord = [&] {
        return QString::fromUtf8(readAll(program + "/setup-ran.txt")).split('\n', Qt::SkipEmptyParts);
    };
    // Waits for five lines: the script's path and its four arguments. The temp folder is passed
    // with a trailing slash, the other three without.
    ASSERT_TRUE(QTest::qWaitFor([&] { return setupRecord().size() >= setupArgs.size(); }, 10000));
    EXPECT_EQ(setupRecord(), setupArgs);
    // the packages and every scratch and kept file are gone
    EXPECT_EQ(QDir(program + "/temp").entryList(QDir::Files | QDir::Hidden), QStringList());
    // The names are relative to the program folder, so the path of the folder itself cannot trip
    // the search.
    for (const QString &f : filesUnder(program))
        EXPECT_FALSE(f.contains("upvelle")) << f.toStdString();
    // the old copy was stopped and a new one started
    EXPECT_FALSE(alive(running));
    // The first start is the test's own and the second the flow's, so the last number in the log
    // belongs to the restarted copy.
    ASSERT_TRUE(waitForStarts(program, 2));
    EXPECT_TRUE(alive(startedPids(program).last()));
}

TEST_F(UpdateFlowTest, RefusesUnsignedTamperedAndForeignPackagesBeforeStoppingAnything)
{
    writeFile(program + "/readme.txt", "old readme");
    writeConfig("2.0.0", {{"核心", "2.0.0", "核心程序", "core"}});
    const qint64 running = startStandIn(program);
    const QByteArray cab = buildCabinet({{"\\", "readme.txt", 0, "evil readme"}});
    QByteArray tampered = PackageSignature::sign(cab, publisher.secretKey);
    // Flipping one bit changes the content but not the length, so only a check over the bytes can
    // notice it.
    tampered[100] = char(tampered[100] ^ 0x20);
    const struct {
        const char *what;
        QByteArray package;
    } cases[] = {
        {"unsigned", cab},
        {"tampered", tampered},
        {"signed by another key", PackageSignature::sign(cab, KeyPair().secretKey)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        prompts.clear();
        serve("core", c.package);
        auto flow = startFlow();
        EXPECT_EQ(flow->next(), UpdateFlow::Outcome::Idle);
        EXPECT_EQ(prompts.texts(), QStringList{text("SignatureFailed").arg("核心")});
        EXPECT_EQ(prompts.requests().value(0).title, text("TitleError"));
        EXPECT_TRUE(alive(running));
        EXPECT_EQ(startedPids(program).size(), 1);
        EXPECT_EQ(readAll(program + "/readme.txt"), "old readme");
        EXPECT_FALSE(QFileInfo::exists(program + "/temp/core.Cab_"));
        // The refused package does not count as fetched: its progress returns to the start and the
        // flow is free for another try.
        EXPECT_EQ(flow->components().at(0).progressText, "0%");
        EXPECT_FALSE(flow->busy());
    }
}

TEST_F(UpdateFlowTest, RefusesPackagesThatReachOutOfTheirFolders)
{
    writeConfig("2.0.0", {{"核心", "2.0.0", "核心程序", "core"}});
    const QByteArray configBefore = readAll(program + "/Config.db");
    // The link sits inside the program folder and points to its parent. A record for "outside\"
    // therefore looks harmless as text and can be refused only by looking at the real folder.
    QFile::link(root.path(), program + "/outside");   // a folder link that leads out
    // The step is the number expected on the second line of the failure box; it shows which check
    // refused the record, not merely that one did. In "a\..\..\..\" one step down and three up end
    // two folders above the program. The name with parents is listed but not packed, and
    // "config.INI" shows that protected names are matched regardless of case.
    const struct {
        const char *what;
        Entry attack;
        int step;
    } cases[] = {
        {"parent folder", {"..\\", "escape.txt", 0, "x"}, 74},
        {"deeper parent", {"a\\..\\..\\..\\", "escape.txt", 0, "x"}, 74},
        {"drive path", {"C:\\temp\\", "escape.txt", 0, "x"}, 45},
        {"root path", {"/tmp/", "escape.txt", 0, "x"}, 45},
        {"unknown @ folder", {"@Home\\", "escape.txt", 0, "x"}, 45},
        {"name with parents", {"\\", "../escape.txt", 0, "x", false}, 80},
        {"the configuration", {"\\", "Config.db", 0, "forged"}, 80},
        {"the settings", {"\\", "config.INI", 0, "forged"}, 80},
        {"a link out", {"outside\\", "escape.txt", 0, "x"}, 79},
        {"no folder", {QVariant(), "escape.txt", 0, "x"}, 43},
    };
    // The log grows across all cases and is never cleared. Each case adds two starts, the test's
    // and the flow's, so the expected total is 2 after the first case and 4 after the second.
    int starts = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        prompts.clear();
        writeFile(program + "/keep.txt", "kept");
        const qint64 running = startStandIn(program);
        ++starts;
        // The bad record comes last, so a replaced file and a file in a new folder precede it and
        // the undo has both kinds of change to reverse.
        publish("core", {{"\\", "keep.txt", 0, "replaced"}, {"new\\", "fresh.txt", 0, "fresh"}, c.attack});
        auto flow = startFlow();
        EXPECT_EQ(flow->next(), UpdateFlow::Outcome::Idle);
        // The confirmation comes first and the failure second. This must be fatal, because the
        // next line reads the second entry.
        ASSERT_EQ(prompts.texts().size(), 2);
        const QStringList lines = prompts.texts().at(1).split("\r\n");
        EXPECT_EQ(lines.value(0), text("UpdateFailed"));
        EXPECT_EQ(lines.value(1), QString::number(c.step));
        EXPECT_EQ(lines.value(3), text("RolledBack"));
        // the earlier files are put back, nothing lands outside, the main program runs again
        EXPECT_EQ(readAll(program + "/keep.txt"), "kept");
        // The undo has to remove the folder it created as well, not only the file in it.
        EXPECT_FALSE(QFileInfo::exists(program + "/new"));
        EXPECT_EQ(readAll(program + "/Config.db"), configBefore);
        EXPECT_FALSE(filesUnder(root.path()).join('|').contains("escape")) << filesUnder(root.path()).join('|').toStdString();
        EXPECT_FALSE(alive(running));
        ++starts;
        ASSERT_TRUE(waitForStarts(program, starts));
        // Ends the copy the flow has just restarted, so the next case begins with a single running
        // program.
        killStarted(program);
    }
}

TEST_F(UpdateFlowTest, AFailureHalfwayPutsEveryPackageBack)
{
    writeFile(program + "/a.txt", "old a");
    writeFile(program + "/b.txt", "old b");
    const QByteArray setup = "#!/bin/sh\ntouch \"$1/setup-ran.txt\"\n";
    // Published once and valid in both cases. It installs before the second package fails, so its
    // files show whether the undo reaches back over a whole finished package.
    publish("one", {{"\\", "a.txt", 0, "new a"}, {"\\", "setup.sh", 9, setup}});
    // The first case lists a file that the cabinet does not hold; the second leaves UpdateList.db
    // out of the cabinet altogether. Each has its own message in place of a step number.
    const struct {
        const char *what;
        QList<Entry> second;
        bool withList;
        QString box;
    } cases[] = {
        {"member missing", {{"\\", "b.txt", 0, "new b"}, {"\\", "missing.txt", 0, "", false}}, true, text("PackageBad")},
        {"no file list", {{"\\", "b.txt", 0, "new b"}}, false, text("ListFormat")},
    };
    int starts = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        prompts.clear();
        publish("two", c.second, c.withList);
        writeConfig("2.0.0", {{"一", "2", "d", "one"}, {"二", "2", "d", "two"}});
        const qint64 running = startStandIn(program);
        ++starts;
        auto flow = startFlow();
        EXPECT_EQ(flow->next(), UpdateFlow::Outcome::Idle);
        ASSERT_EQ(prompts.texts().size(), 2);
        EXPECT_EQ(prompts.texts().at(1), c.box + "\r\n" + text("RolledBack"));
        EXPECT_EQ(readAll(program + "/a.txt"), "old a");
        EXPECT_EQ(readAll(program + "/b.txt"), "old b");
        EXPECT_FALSE(QFileInfo::exists(program + "/setup.sh"));
        EXPECT_FALSE(QFileInfo::exists(program + "/setup-ran.txt"));   // set-up programs wait for all files
        EXPECT_FALSE(alive(running));
        ++starts;
        ASSERT_TRUE(waitForStarts(program, starts));   // started again although the update failed
        EXPECT_FALSE(flow->busy());
        killStarted(program);
    }
}

TEST_F(UpdateFlowTest, InstallsOnlyPackagesTickedAndFetchedInThisRun)
{
    chunked = true;   // no length: the progress stays unknown
    publish("one", {{"\\", "one.txt", 0, "1"}});
    publish("two", {{"\\", "two.txt", 0, "2"}});
    writeConfig("2.0.0", {{"一", "2", "d", "one"}, {"二", "2", "d", "two"}});
    auto flow = startFlow();
    flow->setOpenAfterUpdate(false);

    flow->setTicked(0, false);
    flow->setTicked(1, false);
    EXPECT_EQ(flow->next(), UpdateFlow::Outcome::Idle);
    EXPECT_EQ(prompts.texts(), QStringList{text("NothingTicked")});
    // The configuration is local and nothing is ticked, so not a single request may go out.
    EXPECT_TRUE(server.requests().isEmpty()) << server.describe();

    // both fetched once, then the confirmation is cancelled
    flow->setTicked(0, true);
    flow->setTicked(1, true);
    prompts.clear();
    prompts.answer(Prompt::Cancel);
    // Declining the confirmation gives Idle and not Cancelled: the flow stays usable and keeps the
    // packages it has fetched.
    EXPECT_EQ(flow->next(), UpdateFlow::Outcome::Idle);
    EXPECT_EQ(prompts.texts(), QStringList{text("Confirm")});
    const QStringList owed{path("one"), path("two")};   // one request for each, nothing more
    EXPECT_EQ(server.requests(), owed) << server.describe();
    EXPECT_FALSE(QFileInfo::exists(program + "/one.txt"));

    // the second is unticked: it is neither fetched again nor installed
    flow->setTicked(1, false);
    prompts.clear();
    EXPECT_EQ(flow->next(), UpdateFlow::Outcome::Finished);
    // The request list is unchanged, so the first package was installed from the earlier download.
    // The second was fetched too but is left out because its tick is gone at this point.
    EXPECT_EQ(server.requests(), owed) << server.describe();
    EXPECT_EQ(readAll(program + "/one.txt"), "1");
    EXPECT_FALSE(QFileInfo::exists(program + "/two.txt"));
    EXPECT_TRUE(startedPids(program).isEmpty());   // not running before, not asked to open
}

TEST_F(UpdateFlowTest, AFailedDownloadStopsBeforeAnythingElse)
{
    writeConfig("2.0.0", {{"核心", "2.0.0", "核心程序", "core"}});
    // Nothing is published under "core" in this test, so the download cannot succeed.
    const qint64 running = startStandIn(program);
    auto flow = startFlow();
    EXPECT_EQ(flow->next(), UpdateFlow::Outcome::Idle);
    // The message begins with the component's name from the configuration. Unlike a refused
    // signature, which is titled as an error, this box is titled as a warning.
    EXPECT_EQ(prompts.texts(), QStringList{"核心" + text("DownloadFailed") + "\r\n" + text("CheckNetwork")});
    EXPECT_EQ(prompts.requests().at(0).title, text("TitleWarning"));
    EXPECT_EQ(flow->status(), text("Ready"));
    EXPECT_FALSE(QFileInfo::exists(program + "/temp/core.Cab_"));
    EXPECT_TRUE(QDir(program + "/temp").entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(alive(running));
}

TEST_F(UpdateFlowTest, CancelEndsARunningDownloadAndLeavesNothingBehind)
{
    writeConfig("2.0.0", {{"核心", "2.0.0", "核心程序", "core"}});
    // The server receives the request but withholds the answer, which keeps the download open for
    // as long as the test needs.
    server.hold(path("core"));
    const qint64 running = startStandIn(program);
    auto flow = startFlow();
    // cancelled while the server holds the request it has received
    server.whenRequested(path("core"), [&] { flow->cancel(); });
    EXPECT_EQ(flow->next(), UpdateFlow::Outcome::Cancelled);
    // One request only: the cancelled download is not tried again.
    EXPECT_EQ(server.requests(), QStringList{path("core")}) << server.describe();
    EXPECT_TRUE(prompts.texts().isEmpty());
    EXPECT_TRUE(QDir(program + "/temp").entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(alive(running));
}

TEST_F(UpdateFlowTest, TheWindowShowsTheListAndPassesTicksOn)
{
    writeConfig("2.0.0", {{"甲", "1.0", "第一项", "a"}, {QVariant(), "2", "d2", "b"}, {"丙", "3.0", "第三项", "c"}});
    UpdateFlow flow(options());
    // The window is made before start() so that it is there when the list arrives. It holds a
    // pointer to the flow, and being declared later it is destroyed first.
    frmMain window(&flow);
    window.show();
    flow.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return flow.isStarted(); }, 10000));
    EXPECT_EQ(window.windowTitle(), text("Caption"));
    QTreeWidget *list = window.lstUpdateList;
    // The second slot has no name, so three slots give two rows, and row 1 shows slot 3 with the
    // key "C".
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(1)->text(0), "丙");
    EXPECT_EQ(list->topLevelItem(1)->text(1), "3.0");
    EXPECT_EQ(list->topLevelItem(1)->text(2), "0%");
    EXPECT_EQ(list->topLevelItem(1)->data(0, Qt::UserRole).toString(), "C");   // keeps its slot's key
    EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Checked);
    // The first row's description is shown before the test has selected anything.
    EXPECT_EQ(window.txtDesc->toPlainText(), "第一项");
    list->setCurrentItem(list->topLevelItem(1));
    EXPECT_EQ(window.txtDesc->toPlainText(), "第三项");

    list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    list->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(flow.components().at(0).ticked);
    // The click is handled before mouseClick() returns, so the box and the restored controls can
    // be checked at once. Ticks, list and button must all be usable again after a refusal.
    QTest::mouseClick(window.cmdNext, Qt::LeftButton);
    EXPECT_EQ(prompts.texts(), QStringList{text("NothingTicked")});
    EXPECT_TRUE(window.cmdNext->isEnabled());
    EXPECT_TRUE(list->isEnabled());
    EXPECT_EQ(window.lblInfo->text(), text("Ready"));

    window.chkOpen->setChecked(false);
    EXPECT_FALSE(flow.openAfterUpdate());
}
