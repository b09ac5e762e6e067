// The updater's building blocks: version comparison, where package files may go, signatures,
// cabinets, the undoable installation and the stopping of the main program.
#include "Cabinet.h"
#include "CodePage.h"
#include "UpdaterTexts.h"
#include "Installation.h"
#include "PackagePaths.h"
#include "PackageSignature.h"
#include "ProcessControl.h"
#include "SingleInstance.h"
#include "UpdaterTestKit.h"
#include "Versions.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <unistd.h>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kit;

TEST(UpdaterVersions, CompareAsNumbersPartByPart)
{
    struct Case {
        const char *a, *b;
        int expected;
    };
    const Case cases[] = {
        {"1.10.0", "1.9.0", 1},   // text order would call this older
        {"1.9.0", "1.10.0", -1},
        {"10.0.0", "9.9.9", 1},
        {"1.2", "1.2.0", 0},      // text order would call 1.2 older
        {"1.2.0", "1.2", 0},
        {" 2.0.1 ", "2.0.1", 0},
        {"2.0.10", "2.0.9", 1},
        {"1.9.0.1", "1.9.0", 1},
        {"", "0.0.0", 0},
        {"", "1.0.0", -1},
        {"1.0.0beta", "1.0.0", 0},
        {"01.002.3", "1.2.3", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Versions::compare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(UpdaterVersions, ReadsTheVersionRecordOfAnExecutable)
{
    QTemporaryDir dir;
    // The first marker is followed by an empty value, so the reader has to go on to the second one
    // to find 2.5.17. The text holds zero bytes, which is why its length is passed as sizeof minus
    // the closing zero instead of being measured.
    static const char record[] = "junk\x01QuorinProductVersion=\0more\x01QuorinProductVersion=2.5.17\0tail";
    writeFile(dir.filePath("with"), QByteArray(record, sizeof record - 1));
    writeFile(dir.filePath("without"), "no record here");
    EXPECT_EQ(Versions::productVersion(dir.filePath("with")), "2.5.17");
    EXPECT_EQ(Versions::productVersion(dir.filePath("without")), "0.0.0");
    EXPECT_EQ(Versions::productVersion(dir.filePath("missing")), "");
    EXPECT_EQ(Versions::productVersion(standInSource()), "1.9.0");
}

// A leading @ name picks one of the folders in f in any letter case; without one the path hangs
// below the first folder. A path is cut at its last separator, backslash or slash, and refused
// when .. would lead out of the chosen folder.
TEST(UpdaterPaths, TargetFoldersStayInsideTheirFolders)
{
    const PackageFolders f{"/inst", "/win", "/sys", "/tmpdir"};
    struct Case {
        QVariant dest;
        const char *folder;   // nullptr: refused
        int step;
    };
    const Case cases[] = {
        {"@System\\", "/sys", 65},
        {"@SYSTEM\\", "/sys", 65},
        {"@Windows\\Fonts\\", "/win/Fonts", 58},
        {"@temp\\x\\", "/tmpdir/x", 72},
        {"a\\b\\", "/inst/a/b", 79},
        {"a\\b", "/inst/a", 79},          // the part after the last separator is never used
        {"\\", "/inst", 79},
        {" \\ x \\\\", "/inst/x", 79},
        {"a/b/", "/inst/a/b", 79},
        {"..\\", nullptr, 74},
        {"a\\..\\..\\", nullptr, 74},
        {"a/../../", nullptr, 74},
        {"@Windows\\..\\", nullptr, 52},
        {"C:\\Windows\\", nullptr, 45},
        {"/etc/", nullptr, 45},
        {"@Evil\\", nullptr, 45},
        {"@\\", nullptr, 45},
        {"a\\x:y\\", nullptr, 74},
        {"", nullptr, 52},
        {QVariant(), nullptr, 43},
    };
    for (const Case &c : cases) {
        const PackagePaths::Target t = PackagePaths::targetFolder(c.dest, 1, f);
        const std::string what = c.dest.toString().toStdString();
        if (c.folder) {
            EXPECT_TRUE(t.ok()) << what << ": " << t.error.toStdString();
            EXPECT_EQ(t.folder, QString(c.folder)) << what;
        } else {
            EXPECT_FALSE(t.ok()) << what << " accepted as " << t.folder.toStdString();
        }
        EXPECT_EQ(t.step, c.step) << what;
    }
}

TEST(UpdaterPaths, FileNamesAndTheConfiguration)
{
    // Two dots are refused as a whole name but not as the start of one, so ..hidden passes. Either
    // separator, a colon or a control character rules a name out.
    for (const char *ok : {"a.txt", "读我.txt", "setup.sh", "..hidden"})
        EXPECT_TRUE(PackagePaths::isPlainFileName(ok)) << ok;
    for (const char *bad : {"", " ", ".", "..", "../a", "a/b", "a\\b", "C:a", "a\x01"})
        EXPECT_FALSE(PackagePaths::isPlainFileName(bad)) << bad;
    const PackageFolders f{"/inst", "/win", "/sys", "/tmpdir"};
    EXPECT_TRUE(PackagePaths::isProtected("/inst/Config.db", f));
    // The path is resolved before it is compared: sub/.. cancels out, leaving /inst/config.DB,
    // which matches in spite of its letter case. The same name one folder deeper is an ordinary
    // file.
    EXPECT_TRUE(PackagePaths::isProtected("/inst/sub/../config.DB", f));
    EXPECT_TRUE(PackagePaths::isProtected("/inst/Config.ini", f));
    EXPECT_FALSE(PackagePaths::isProtected("/inst/sub/Config.db", f));
}

TEST(UpdaterSignature, OnlyThePublishersUntouchedPackagePasses)
{
    const KeyPair publisher, other;
    const QByteArray cabinet = buildCabinet({{"\\", "a.txt", 0, "hello"}});
    ASSERT_FALSE(cabinet.isEmpty());
    const QByteArray signedPackage = PackageSignature::sign(cabinet, publisher.secretKey);
    QByteArray out;
    EXPECT_TRUE(PackageSignature::verify(signedPackage, publisher.publicKey, &out));
    EXPECT_EQ(out, cabinet);

    QByteArray tampered = signedPackage;
    tampered[tampered.size() / 3] = char(tampered[tampered.size() / 3] ^ 0x01);
    QByteArray badSignature = signedPackage;
    // The cabinet comes first in the signed package, so an index five past its size falls into the
    // trailer and leaves the signed content itself intact.
    badSignature[cabinet.size() + 5] = char(badSignature[cabinet.size() + 5] ^ 0x80);
    const struct {
        const char *what;
        QByteArray package;
        QByteArray key;
    } refused[] = {
        {"unsigned", cabinet, publisher.publicKey},
        {"tampered cabinet", tampered, publisher.publicKey},
        {"tampered signature", badSignature, publisher.publicKey},
        {"another key", PackageSignature::sign(cabinet, other.secretKey), publisher.publicKey},
        {"appended bytes", signedPackage + "x", publisher.publicKey},
        {"trailer only", signedPackage.right(72), publisher.publicKey},
        {"no key set", signedPackage, QByteArray()},
    };
    for (const auto &r : refused) {
        // A refused package must also empty the output; starting from a non-empty value shows that
        // verify clears it and does not just leave it unset.
        out = "stale";
        EXPECT_FALSE(PackageSignature::verify(r.package, r.key, &out)) << r.what;
        EXPECT_TRUE(out.isEmpty()) << r.what;
    }
    // The key is read from hexadecimal text. Text that can't be decoded gives an empty key, and
    // the last row above shows that an empty key refuses even a correctly signed package.
    EXPECT_EQ(PackageSignature::publicKeyFromText(QString::fromLatin1(publisher.publicKey.toHex())), publisher.publicKey);
    EXPECT_TRUE(PackageSignature::publicKeyFromText("xyz").isEmpty());
}

TEST(UpdaterCabinet, ExtractsMembersByTheirAtNames)
{
    QTemporaryDir dir;
    // A cabinet data block holds at most 32768 bytes of unpacked content, so the 70000 bytes of
    // b.bin need three blocks and check that extraction joins them.
    const QByteArray cabinet = buildCabinet({{"\\", "Read Me.txt", 0, "content one"}, {"\\", "b.bin", 0, QByteArray(70000, 'z')}});
    writeFile(dir.filePath("p.cab"), cabinet);
    Cabinet cab;
    ASSERT_TRUE(cab.open(dir.filePath("p.cab")));
    EXPECT_TRUE(cab.memberNames().contains("UpdateList.db"));
    // The @ is not part of the member's name, and the name is matched without regard to letter
    // case.
    ASSERT_TRUE(cab.extract("@read me.TXT", dir.filePath("out1")));
    EXPECT_EQ(readAll(dir.filePath("out1")), "content one");
    ASSERT_TRUE(cab.extract("@b.bin", dir.filePath("out2")));
    EXPECT_EQ(readAll(dir.filePath("out2")), QByteArray(70000, 'z'));
    RowSet list;
    ASSERT_TRUE(cab.extract("@UpdateList.db", dir.filePath("list.db")));
    SavedRecordSet::open(dir.filePath("list.db"), list);
    EXPECT_EQ(list.recordCount(), 2);
    EXPECT_FALSE(cab.extract("@missing.txt", dir.filePath("out3")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("out3")));

    writeFile(dir.filePath("not.cab"), "this is no cabinet at all, just text");
    Cabinet notCab;
    EXPECT_FALSE(notCab.open(dir.filePath("not.cab")));
    EXPECT_FALSE(notCab.extract("@UpdateList.db", dir.filePath("out4")));
}

TEST(UpdaterInstallation, RollbackPutsEverythingBackAndCommitDropsTheKeptFiles)
{
    QTemporaryDir dir;
    const QString old = dir.filePath("prog/old.txt");
    const QString tool = dir.filePath("prog/tool");
    writeFile(old, "old content");
    writeFile(tool, "old tool");
    QFile::setPermissions(tool, QFile::permissions(tool) | QFileDevice::ExeOwner);

    auto stage = [](const QString &target, const QByteArray &content) {
        const QString staged = Installation::stagingPath(target);
        writeFile(staged, content);
        return staged;
    };
    // The rollback pass runs first and must leave the folder as it was, since the commit pass
    // starts from the same files. In the other order old.txt would already hold "second new" and
    // the rollback checks would fail.
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "commit" : "rollback");
        Installation inst;
        QString why;
        ASSERT_TRUE(inst.createFolders(dir.filePath("prog/new/deeper")));
        ASSERT_TRUE(inst.place(stage(old, "first new"), old, false, &why)) << why.toStdString();
        // The second placement replaces a file this installation has itself put there. Rollback
        // must still bring back "old content" and not "first new", so the copy kept by the first
        // placement is the one that counts.
        ASSERT_TRUE(inst.place(stage(old, "second new"), old, false, &why));   // two packages, one file
        ASSERT_TRUE(inst.place(stage(tool, "new tool"), tool, false, &why));
        // The true asks for an executable file: x replaces nothing, so it has no earlier rights to
        // take over as tool does.
        ASSERT_TRUE(inst.place(stage(dir.filePath("prog/new/deeper/x"), "x"), dir.filePath("prog/new/deeper/x"), true, &why));
        EXPECT_EQ(readAll(old), "second new");
        EXPECT_TRUE(QFile::permissions(tool) & QFileDevice::ExeOwner);   // keeps the replaced file's rights
        EXPECT_TRUE(QFile::permissions(dir.filePath("prog/new/deeper/x")) & QFileDevice::ExeOwner);
        if (keep) {
            inst.commit();
            EXPECT_EQ(readAll(old), "second new");
            // Hidden files are listed too, so a kept or staged copy left under a dotted name would
            // show up.
            EXPECT_EQ(QDir(dir.filePath("prog")).entryList(QDir::Files | QDir::Hidden),
                      QStringList({"old.txt", "tool"}));
        } else {
            inst.rollback();
            EXPECT_EQ(readAll(old), "old content");
            EXPECT_EQ(readAll(tool), "old tool");
            EXPECT_FALSE(QFileInfo::exists(dir.filePath("prog/new")));
            EXPECT_EQ(QDir(dir.filePath("prog")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList({"old.txt", "tool"}));
        }
    }
}

TEST(UpdaterProcesses, StopsOnlyTheInstallationsMainProgram)
{
    QTemporaryDir inst, elsewhere;
    installStandIn(inst.path());
    installStandIn(elsewhere.path());
    writeFile(inst.filePath("ignore-term"), "");   // ends only by force
    const qint64 a = startStandIn(inst.path());
    const qint64 b = startStandIn(inst.path());
    const qint64 other = startStandIn(elsewhere.path());   // same name, another installation
    ASSERT_TRUE(a && b && other);

    QList<qint64> found = ProcessControl::findByExecutable(inst.filePath("quorin"));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (QList<qint64>{std::min(a, b), std::max(a, b)}));
    // Both processes ignore the polite request, so the wait before force is used is kept short.
    // The result counts the processes that were ended.
    EXPECT_EQ(ProcessControl::stop(found, 200), 2);
    EXPECT_FALSE(alive(a));
    EXPECT_FALSE(alive(b));
    EXPECT_TRUE(alive(other));
    EXPECT_TRUE(ProcessControl::findByExecutable(inst.filePath("quorin")).isEmpty());

    // a polite stop is enough for a program that listens (the two above were ended by force)
    EXPECT_FALSE(QFileInfo::exists(inst.filePath("ended.log")));
    QList<qint64> others = ProcessControl::findByExecutable(elsewhere.filePath("quorin"));
    EXPECT_EQ(others, QList<qint64>{other});
    // The long wait lets the program end by itself even on a slow machine; ended by force it would
    // not write ended.log.
    ProcessControl::stop(others, 60000);
    EXPECT_FALSE(alive(other));
    EXPECT_EQ(readAll(elsewhere.filePath("ended.log")), QByteArray::number(other) + "\n");
    killStarted(inst.path());
    killStarted(elsewhere.path());
}

TEST(UpdaterProcesses, LeavesOtherUsersProcessesAlone)
{
    if (::getuid() != 0 || QStandardPaths::findExecutable("runuser").isEmpty())
        GTEST_SKIP() << "needs to start a process as another user";
    QTemporaryDir dir;
    // QTemporaryDir makes its folder accessible to the owner alone. Without these rights the user
    // "nobody" could not enter it to start the program.
    QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFileDevice::ExeOther | QFileDevice::ReadOther);
    installStandIn(dir.path());
    QFile::setPermissions(dir.filePath("quorin"), QFile::permissions(dir.filePath("quorin")) | QFileDevice::ExeOther
                                                      | QFileDevice::ReadOther);
    ASSERT_TRUE(QProcess::startDetached("runuser", {"-u", "nobody", "--", dir.filePath("quorin")}));
    // found by path whatever its owner
    QList<qint64> theirs;
    (void)QTest::qWaitFor([&] {
        // The numbered folders of /proc are processes, and their exe link names the running file.
        // The number can't be taken from startDetached, since that starts runuser and not the
        // program itself.
        for (const QString &e : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (QFile::symLinkTarget("/proc/" + e + "/exe") == dir.filePath("quorin"))
                theirs << e.toLongLong();
        return !theirs.isEmpty();
    }, 30000);
    ASSERT_FALSE(theirs.isEmpty());
    EXPECT_TRUE(ProcessControl::findByExecutable(dir.filePath("quorin")).isEmpty());
    // stop is handed the numbers directly, past the filter in findByExecutable, so it has to leave
    // a foreign process alone by itself and count nothing as ended.
    EXPECT_EQ(ProcessControl::stop(theirs, 100), 0);
    for (qint64 pid : theirs) {
        // An expectation, not an assertion, so that the loop goes on to end the process even when
        // the check fails.
        EXPECT_TRUE(alive(pid));
        ::kill(pid_t(pid), SIGKILL);
    }
}

TEST(UpdaterSingleInstance, ASecondInstanceIsRefused)
{
    QTemporaryDir dir;
    SingleInstance first(dir.filePath("u.lock"));
    SingleInstance second(dir.filePath("u.lock"));
    EXPECT_TRUE(first.acquire());
    EXPECT_FALSE(second.acquire());

    // the program itself: with the lock held it ends at once, without a window
    SingleInstance held;
    // Made without a path, the lock is the one the program itself uses. It must be held before the
    // program starts, or that start would be accepted.
    ASSERT_TRUE(held.acquire());
    QProcess upvelle;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    upvelle.setProcessEnvironment(env);
    upvelle.start(QCoreApplication::applicationDirPath() + "/upvelle", {});
    ASSERT_TRUE(upvelle.waitForStarted(10000));
    const bool ended = upvelle.waitForFinished(15000);
    if (!ended)
        upvelle.kill();
    EXPECT_TRUE(ended) << "a second updater kept running";
    EXPECT_EQ(upvelle.exitCode(), 0);
}

TEST(UpdaterTexts, BothScriptsAndSimplifiedOnOtherPages)
{
    const struct {
        int page;
        const char *caption, *confirmTitle;
    } cases[] = {
        {CodePage::Simplified, "墨棱自动更新", "警告"},
        {CodePage::Traditional, "墨稜自動更新", "警告"},
        {CodePage::Western, "墨棱自动更新", "警告"},
    };
    for (const auto &c : cases) {
        // The pin ends with each pass, before the next row sets its own page.
        CodePage::Pin pin(c.page);
        EXPECT_EQ(UpdaterTexts::text("Caption"), QString::fromUtf8(c.caption)) << c.page;
        EXPECT_EQ(UpdaterTexts::text("TitleConfirm"), QString::fromUtf8(c.confirmTitle)) << c.page;
    }
    CodePage::Pin pin(CodePage::Traditional);
    EXPECT_EQ(UpdaterTexts::text("SignatureFailed").arg("甲"), QStringLiteral("組件「甲」的更新套件未通過簽章驗證,已刪除,沒有更新任何檔案!"));
}
