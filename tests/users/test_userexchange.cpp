// User lists as Word tables on both engines: the import's refusals and conversions in one
// transaction, its level rules, the export's table (checked as written XML and through
// python-docx where installed), the export window's ticks and a round trip into a new database.
#include "UserTestSupport.h"

#include "DocxTestKit.h"
#include "AppUtilities.h"
#include "DocxReader.h"
#include "DocxWriter.h"
#include "ModalWindows.h"
#include "NavigationTree.h"
#include "Prompt.h"
#include "TableWidths.h"
#include "UserExchange.h"
#include "clsUser.h"
#include "frmExportUser.h"
#include "frmImportUser.h"
#include "LegacyDocument.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>

namespace {

using Rows = QList<QStringList>;

// The order of these captions is the import's column order, and user() fills the same positions.
// Refusals count columns from 1, so the log-in is column 2 and the password column 3. The export
// adds 所属组 at index 3, which makes 13 columns; tests insert or erase at that index to pass from
// one layout to the other.
const QStringList kHeader{"用户名称", "登录名称", "登录密码", "校号", "性别", "年龄",
                          "联系人",   "住址",     "电话",     "邮编", "E-Mail", "备注"};

docx::Cell cell(const QString &text)
{
    docx::Cell c;
    docx::Paragraph p;
    // Empty text gives a paragraph without a run, not a run without text. The paragraph block is
    // added either way, so even an empty cell has content.
    if (!text.isEmpty())
        p.runs.push_back(docx::Run::plain(text));
    c.blocks.push_back(docx::paragraphBlock(p));
    return c;
}

docx::Table table(const Rows &rows)
{
    // The table takes its shape from the rows alone and columnWidths stays unset, so a wrong
    // column count needs only a longer or shorter list.
    docx::Table t;
    for (const QStringList &r : rows) {
        docx::Row row;
        for (const QString &v : r)
            row.cells.push_back(cell(v));
        t.rows.push_back(row);
    }
    return t;
}

// A user row: name, log-in, password, sex and age; the other columns filled with fixed texts.
QStringList user(const QString &login, const QString &password = "pw", const QString &sex = "男",
                 const QString &age = "15")
{
    return {login + "名", login, password, "S-" + login, sex, age, "联系人", "地址", "123", "100000",
            login + "@school.cn", "备注"};
}

class UserExchangeTest : public UserDatabaseTest {
protected:
    // Puts a line of text ahead of the tables, so the import has to find them behind other
    // content. An empty list gives a readable document without a table, which is the "no table"
    // case.
    QString write(const std::vector<docx::Table> &tables)
    {
        docx::Document d;
        d.addParagraph(QStringLiteral("说明文字"));
        for (const docx::Table &t : tables)
            d.body.push_back(docx::tableBlock(t));
        // The counter rises with each call, so a test that writes several documents never
        // overwrites an earlier one. The files last as long as m_dir, that is until the test ends.
        const QString path = m_dir.filePath(QStringLiteral("users%1.docx").arg(++m_files));
        docx::writeFile(d, path);
        return path;
    }
    int users() { return count("SELECT count(*) FROM t_User"); }

    QTemporaryDir m_dir;
    int m_files = 0;
};

} // namespace

TEST_P(UserExchangeTest, ImportAddsNumberedTypedMembersInOneTransaction)
{
    Prompt::Recorder prompts;
    clsImport import;
    // Each row carries its own conversion: li has a blank inside the password and no age, wang has
    // the sex as the digit 0, zhao has no sex.
    const QString path = write({table({kHeader, user("li", "a b", "男", ""), user("wang", "x", "0", "12"),
                                       user("zhao", "y", "", "15")})});
    // The group number is passed with blanks around it, yet the membership read back below is
    // plain "101", so the import has to trim it.
    ASSERT_TRUE(import.ImportUser(QStringLiteral(" 101 "), path)) << prompts.texts().join('|').toStdString();
    EXPECT_EQ(prompts.texts(), QStringList{"导入成功!"});
    EXPECT_EQ(prompts.requests().last().title, "系统信息");

    // Four users exist beforehand and three are added. Numbers follow the document's order: li
    // gets 000005, wang 000006, zhao 000007, and MaximumCode has to end at the last number used.
    EXPECT_EQ(users(), 7);
    EXPECT_EQ(scalar("SELECT UserNo FROM t_User WHERE LoginName = 'li'").toString(), "000005");
    EXPECT_EQ(scalar("SELECT UserNo FROM t_User WHERE LoginName = 'zhao'").toString(), "000007");
    EXPECT_EQ(count("SELECT MaximumCode FROM t_Sequence WHERE TableName = 't_User'"), 7);
    // count() serves here to read one integer from a column, not to count rows. Sex "0" is stored
    // as 0, a missing sex as 1 (the code for 男), and a missing age as 0.
    EXPECT_EQ(count("SELECT Sex FROM t_User WHERE LoginName = 'wang'"), 0);
    EXPECT_EQ(count("SELECT Sex FROM t_User WHERE LoginName = 'zhao'"), 1);
    EXPECT_EQ(count("SELECT Age FROM t_User WHERE LoginName = 'li'"), 0);
    EXPECT_EQ(count("SELECT Age FROM t_User WHERE LoginName = 'wang'"), 12);
    EXPECT_EQ(scalar("SELECT Email FROM t_User WHERE LoginName = 'wang'").toString(), "wang@school.cn");
    EXPECT_EQ(typeOf("000006"), clsUser::StudentType);
    EXPECT_EQ(groupsOf("000006"), QStringList{"101"});
    EXPECT_TRUE(passwordIs("000005", "a b"));
    EXPECT_FALSE(storedPassword("000005").contains("a b"));

    // The type follows the group.
    const struct {
        const char *group;
        QString type;
    } groups[] = {{"001", clsUser::AdministratorType}, {"002", clsUser::TeacherType}};
    for (const auto &g : groups) {
        prompts.clear();
        // The log-in contains the group number, in001 then in002, because the second pass would
        // otherwise be refused for a log-in that already exists.
        const QString login = QStringLiteral("in") + QLatin1String(g.group);
        ASSERT_TRUE(import.ImportUser(QLatin1String(g.group), write({table({kHeader, user(login)})})));
        const QString no = scalar("SELECT UserNo FROM t_User WHERE LoginName = ?", {login}).toString();
        EXPECT_EQ(typeOf(no), g.type);
        EXPECT_EQ(groupsOf(no), QStringList{QLatin1String(g.group)});
    }
}

// Every refusal names its place, adds nobody, and is followed by "导入失败!".
TEST_P(UserExchangeTest, ImportRefusesBadDocumentsWhole)
{
    // This is the layout the export writes. An exported list is therefore refused until its fourth
    // column is removed, as the round trip at the end does.
    QStringList thirteen = kHeader;
    thirteen.insert(3, "所属组");
    QStringList eleven = kHeader.mid(0, 11);
    struct Case {
        const char *name;
        std::vector<docx::Table> tables;
        QString reason;
    };
    // Places count from 1 and the header is row 1, so in {header, a1, TEACH} the bad log-in is at
    // row 3, column 2. TEACH clashes with the stored teach, so case is ignored. The repeated a1
    // stands in another table than the first, so log-ins are compared across the whole document.
    // An age of 70000 gets the same message as one that is not a number.
    const std::vector<Case> cases = {
        {"no table", {}, "没有表可导入,请确认!"},
        {"13 columns", {table({thirteen})}, "表1的列数有问题,请修改后再重试!"},
        {"second table 11 columns", {table({kHeader, user("a1")}), table({eleven})}, "表2的列数有问题,请修改后再重试!"},
        {"existing log-in", {table({kHeader, user("a1"), user("TEACH")})}, "表1行3列2登录名已经存在,请修改后再重试!"},
        {"same log-in twice", {table({kHeader, user("a1")}), table({kHeader, user("b1"), user("a1")})},
         "表2行3列2登录名已经存在,请修改后再重试!"},
        {"no log-in", {table({kHeader, user("")})}, "表1行2列2登录名不能为空,请修改后再重试!"},
        {"no password", {table({kHeader, user("a1", "")})}, "表1行2列3密码不能为空,请修改后再重试!"},
        {"sex M", {table({kHeader, user("a1", "p", "M")})}, "表1行2列5性别必须是(男,女,1,0)其中一个,请修改后再重试!"},
        {"age 十五", {table({kHeader, user("a1", "p", "男", "十五")})}, "表1行2列6年龄必须是数字,请修改后再重试!"},
        {"age too big", {table({kHeader, user("a1", "p", "男", "70000")})}, "表1行2列6年龄必须是数字,请修改后再重试!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Prompt::Recorder prompts;
        clsImport import;
        EXPECT_FALSE(import.ImportUser(QStringLiteral("101"), write(c.tables)));
        EXPECT_EQ(prompts.texts(), (QStringList{c.reason, "导入失败!"}));
        EXPECT_EQ(prompts.requests().first().title, "系统提示");
        // Several cases put a good row before the bad one, so a1 must leave no trace: no user, no
        // membership, and no number used up in t_Sequence.
        EXPECT_EQ(users(), 4);
        EXPECT_EQ(count("SELECT count(*) FROM t_UserGroupRelation"), 4);
        EXPECT_EQ(count("SELECT MaximumCode FROM t_Sequence WHERE TableName = 't_User'"), 4);
    }

    // A file that is no Word document.
    Prompt::Recorder prompts;
    const QString junk = m_dir.filePath("junk.docx");
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a zip");
    f.close();
    clsImport import;
    EXPECT_FALSE(import.ImportUser(QStringLiteral("101"), junk));
    // Only the closing message is fixed here; the wording of the reason before it is left open.
    EXPECT_EQ(prompts.texts().last(), "导入失败!");
}

// Word 97-2003 documents go through LibreOffice as the question import's do.
TEST_P(UserExchangeTest, ADocIsConvertedByLibreOfficeAndAFailedConversionAddsNobody)
{
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        GTEST_FAIL() << "LibreOffice is not installed; ./test.sh installs it";
    // The import converts inside the temporary folder: this test's own, so that what runs there
    // can be seen.
    QTemporaryDir temp;
    // A variable that was not set comes back as a null array, and the guard then unsets it instead
    // of setting it to empty text. The guard runs on every way out, a failed ASSERT included, and
    // before temp is removed because it is declared after it.
    const QByteArray savedTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.path().toLocal8Bit());
    const auto restoreTemp = qScopeGuard([&] {
        if (savedTemp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", savedTemp);
    });
    // Searches the command lines of the running processes for this test's temporary folder. Names
    // in /proc that are not numbers give 0 and are passed over, as is a process that ended before
    // its file could be opened. The test itself does not match, since it has the path in its
    // environment and not in its arguments.
    const auto running = [&] {
        for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile cmd(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
            if (pid.toInt() > 0 && cmd.open(QIODevice::ReadOnly) && cmd.readAll().contains(temp.path().toUtf8()))
                return true;
        }
        return false;
    };

    // Created after TMPDIR was switched, so this folder lies inside temp.
    QTemporaryDir made;
    const QString source = made.filePath(QStringLiteral("users.docx"));
    ASSERT_TRUE(QFile::copy(write({table({kHeader, user("doc1"), user("doc2", "p", "女", "14")})}), source));
    const QString doc = docxtest::convertWithLibreOffice(source, QStringLiteral("doc"), made);
    ASSERT_FALSE(doc.isEmpty()) << "LibreOffice could not write the .doc";
    // Without this check a file in the newer format could be imported directly, and the test would
    // pass with no conversion made.
    ASSERT_TRUE(docx::isLegacyWordDocument(doc));

    Prompt::Recorder prompts;
    clsImport import;
    ASSERT_TRUE(import.ImportUser(QStringLiteral("101"), doc)) << prompts.texts().join('|').toStdString();
    EXPECT_EQ(prompts.texts(), QStringList{"导入成功!"});
    EXPECT_EQ(groupsOf(scalar("SELECT UserNo FROM t_User WHERE LoginName = 'doc2'").toString()), QStringList{"101"});
    EXPECT_EQ(count("SELECT Sex FROM t_User WHERE LoginName = 'doc2'"), 0);
    EXPECT_TRUE(passwordIs(scalar("SELECT UserNo FROM t_User WHERE LoginName = 'doc1'").toString(), "pw"));
    const int before = users();

    // A file that says it is a Word 97-2003 document but holds nothing of one: one reason, then
    // "导入失败!".
    const QString broken = m_dir.filePath(QStringLiteral("broken.doc"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray junk = QByteArray::fromHex("d0cf11e0a1b11ae1");
    // The filler is computed, not random, so each run gets the same file: the bytes begin 7, 138,
    // 13.
    for (int i = 0; i < 4096; ++i)
        junk.append(char((i * 131 + 7) & 0xff));
    f.write(junk);
    f.close();
    prompts.clear();
    EXPECT_FALSE(import.ImportUser(QStringLiteral("101"), broken));
    EXPECT_EQ(prompts.texts().size(), 2) << prompts.texts().join('|').toStdString();
    EXPECT_EQ(prompts.texts().value(1), "导入失败!");
    EXPECT_EQ(users(), before);

    // A conversion that does not end within its time: the question import's message, nobody
    // added, and the office program gone.
    import.setConversionTimeoutMs(150);
    prompts.clear();
    EXPECT_FALSE(import.ImportUser(QStringLiteral("101"), doc));
    EXPECT_EQ(prompts.texts(), QStringList({"转换Word 97-2003格式的文档(.doc)超时,没有导入任何数据。", "导入失败!"}));
    EXPECT_EQ(users(), before);
    // Checked directly after ImportUser returns, with no waiting: the import has to end the
    // converter before it reports the failure.
    EXPECT_FALSE(running()) << "a converter process still runs";
}

TEST_P(UserExchangeTest, ImportKeepsTheLevelRulesItself)
{
    const QString path = write({table({kHeader, user("x1")})});
    struct Case {
        int level;
        const char *group;
        const char *refusal;
    };
    // The first user is refused for an ordinary class, the second only for the administrators'
    // group, as the import into 002 at level 2 below shows. A refusal by level gives one message,
    // without the "导入失败!" that follows a bad document.
    const Case cases[] = {
        {3, "101", "你没有权限导入用户!"},
        {2, "001", "你没有权限将用户导入到系统管理组!"},
    };
    for (const Case &c : cases) {
        loginAs("000009", c.level);
        Prompt::Recorder prompts;
        clsImport import;
        EXPECT_FALSE(import.ImportUser(QLatin1String(c.group), path));
        EXPECT_EQ(prompts.texts(), QStringList{QString::fromUtf8(c.refusal)});
        EXPECT_EQ(users(), 4);
    }
    loginAs("000002", 2);
    Prompt::Recorder prompts;
    clsImport import;
    EXPECT_TRUE(import.ImportUser(QStringLiteral("002"), path));
}

TEST_P(UserExchangeTest, ExportWritesOneRowPerMembershipWithoutPasswords)
{
    QStringList progress;
    const docx::Document d =
        clsExport::UserDocument({"101", "002"}, [&](int written, int total, const QString &label) {
            progress << QStringLiteral("%1/%2 %3").arg(written).arg(total).arg(label);
        });
    ASSERT_EQ(d.tables().size(), 1u);
    const docx::Table &t = *d.tables().front();
    // The rows of 002 come first although 101 was asked for first, so the order does not follow
    // the argument. Teach belongs to both groups and appears twice; the progress total of 3
    // therefore counts memberships, not people.
    ASSERT_EQ(t.rows.size(), 4u);   // header, teach in 002, teach and pupil in 101
    EXPECT_EQ(t.columnCount(), 13);
    EXPECT_EQ(t.rows[0].cells[3].text(), "所属组");
    // Every caption and entry on one line (the page turns when the columns need it), never
    // wider than the page.
    ASSERT_EQ(t.columnWidths.size(), 13u);
    int width = 0;
    for (size_t c = 0; c < 13; ++c) {
        for (const docx::Row &r : t.rows)
            EXPECT_GE(t.columnWidths[c], docx::TableWidths::measureCell(r.cells[c]).natural) << c;
        width += t.columnWidths[c];
    }
    EXPECT_LE(width, docx::TableWidths::columnTextWidth(d.section));
    QStringList rows;
    for (size_t r = 1; r < t.rows.size(); ++r) {
        QStringList cells;
        for (const docx::Cell &c : t.rows[r].cells)
            cells << c.text();
        rows << cells.join('|');
    }
    // Each text has 12 bars for 13 cells. The third cell is the password: its column stays in the
    // table, but always empty.
    EXPECT_EQ(rows, (QStringList{"teach|teach||教师组||男|0||||||", "teach|teach||一班||男|0||||||",
                                 "pupil|pupil||一班||男|0||||||"}));
    EXPECT_EQ(progress.last(), "3/3 总用户数：3  已导出用户数：3");

    // Written and read by an outside reader: 13 columns, no password anywhere.
    Prompt::Recorder prompts;
    clsExport exporter;
    const QString path = m_dir.filePath("export.docx");
    ASSERT_TRUE(exporter.ExportUser({"101"}, path));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray xml = docxtest::part(written.readAll(), "word/document.xml");
    EXPECT_TRUE(xml.contains("pupil"));
    EXPECT_FALSE(xml.contains("$argon2id$"));
    const QString python = docxtest::pythonWithDocx();
    // Where python-docx is missing this part is passed over without failing. cell(1, 2) counts
    // from 0 and is teach's password; cell(2, 1) is pupil's log-in.
    if (!python.isEmpty()) {
        const QString out = docxtest::runPython(
            python,
            "import sys, docx\n"
            "t = docx.Document(sys.argv[1]).tables[0]\n"
            "print(len(t.columns), len(t.rows), repr(t.cell(1, 2).text), t.cell(2, 1).text)\n",
            path);
        EXPECT_EQ(out.trimmed(), "13 3 '' pupil");
    }

    // Nothing to export: said, and no file; nothing chosen or a level that may not: refused.
    prompts.clear();
    // Group 100 is the grade above class 101, and the class's members are not exported with it.
    // True here means that nothing failed, not that a file exists.
    EXPECT_TRUE(exporter.ExportUser({"100"}, m_dir.filePath("none.docx")));
    EXPECT_EQ(prompts.texts(), QStringList{"没有可导出数据!"});
    EXPECT_FALSE(QFile::exists(m_dir.filePath("none.docx")));
    prompts.clear();
    EXPECT_FALSE(exporter.ExportUser({}, m_dir.filePath("none.docx")));
    EXPECT_EQ(prompts.texts(), QStringList{"请选择要导出的用户组!"});
    loginAs("000002", 2);
    prompts.clear();
    // One group that is not allowed turns down the whole list, so nothing is written for 002
    // either.
    EXPECT_FALSE(exporter.ExportUser({"002", "001"}, m_dir.filePath("none.docx")));
    EXPECT_EQ(prompts.texts(), QStringList{"你没有权限导出系统管理组!"});
}

TEST_P(UserExchangeTest, ExportWindowTicksAndRunsOnce)
{
    QList<QUrl> opened;
    AppUtilities::setUrlOpener([&](const QUrl &url) {
        opened << url;
        return true;
    });
    Prompt::Recorder prompts;
    auto *w = new frmExportUser;
    w->ShowMe(QString(), {});
    const auto node = [&](const char *key) { return NavigationTree::findNode(w->trvTree, QLatin1String(key)); };
    ASSERT_NE(node("Grade_100_2"), nullptr);
    ASSERT_NE(node("Class_101_3"), nullptr);

    // A grade ticks its classes; the last class unticked unticks the grade.
    node("Grade_100_2")->setCheckState(0, Qt::Checked);
    EXPECT_EQ(node("Class_101_3")->checkState(0), Qt::Checked);
    // The grade is ticked as well, but only the class counts as chosen.
    EXPECT_EQ(w->chosenGroups(), QStringList{"101"});
    node("Class_101_3")->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(node("Grade_100_2")->checkState(0), Qt::Unchecked);
    node("Class_101_3")->setCheckState(0, Qt::Checked);
    EXPECT_EQ(node("Grade_100_2")->checkState(0), Qt::Checked);

    const QString path = m_dir.filePath("window.docx");
    prompts.answerValue(path);
    // A second click while the export runs does nothing.
    int clicksDuringExport = 0;
    // valueChanged is emitted from inside the running export, so this handler calls ExportUsers
    // again before the first call has returned. It calls the method and not the button, since a
    // disabled button ignores clicks and would hide a missing guard in the method. One opened file
    // at the end proves that one export ran.
    QObject::connect(w->ProgressBar, &QProgressBar::valueChanged, w, [&] {
        if (!w->cmdExport->isEnabled())
            ++clicksDuringExport;
        w->ExportUsers();
    });
    w->ExportUsers();
    EXPECT_GT(clicksDuringExport, 0);
    EXPECT_EQ(w->ProgressBar->value(), 2);
    EXPECT_EQ(w->lblProgressBar->text(), "总用户数：2  已导出用户数：2");
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().toLocalFile(), path);
    EXPECT_EQ(docx::readFile(path).tables().front()->rows.size(), 3u);
    delete w;
    // The opener refers to the local list opened, so it must be taken out before the test returns.
    AppUtilities::setUrlOpener({});
}

TEST_P(UserExchangeTest, ImportWindowTakesOneClassAndRefusesTheRest)
{
    Prompt::Recorder prompts;
    auto *w = new frmImportUser;
    w->ShowMe(QString(), {});
    const auto node = [&](const char *key) { return NavigationTree::findNode(w->trvTree, QLatin1String(key)); };
    node("Class_101_3")->setCheckState(0, Qt::Checked);
    // This tree holds one tick at a time: ticking a second node unticks the first, unlike the
    // export window.
    node("UserGroup_002_2")->setCheckState(0, Qt::Checked);
    EXPECT_EQ(node("Class_101_3")->checkState(0), Qt::Unchecked);

    // The checks run in a fixed order: a file named, the file present, then the kind of node. The
    // grade is refused only once the file is in order, while 002 is accepted although it is not a
    // class.
    w->ImportUsers();
    EXPECT_EQ(prompts.texts().last(), "必须指定要导入的Word文件!");
    w->txtImportFile->setText(m_dir.filePath("missing.docx"));
    w->ImportUsers();
    EXPECT_EQ(prompts.texts().last(), "所要导入的文件不存在!");
    w->txtImportFile->setText(write({table({kHeader, user("t1")})}));
    node("Grade_100_2")->setCheckState(0, Qt::Checked);
    w->ImportUsers();
    EXPECT_EQ(prompts.texts().last(), "必须选择班级才可导入,你选择的是非班级结点!");
    EXPECT_EQ(prompts.requests().last().title, "系统信息");
    node("UserGroup_002_2")->setCheckState(0, Qt::Checked);
    w->ImportUsers();
    EXPECT_EQ(prompts.texts().last(), "导入成功!");
    EXPECT_EQ(typeOf(scalar("SELECT UserNo FROM t_User WHERE LoginName = 't1'").toString()), clsUser::TeacherType);

    // The file dialog offers Word 97-2003 documents as well; a cancelled dialog changes nothing.
    const QString chosen = w->txtImportFile->text();
    prompts.clear();
    prompts.answerValue(QString());
    QTest::mouseClick(w->cmdImportFile, Qt::LeftButton);
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().first().kind, Prompt::Request::OpenFile);
    EXPECT_EQ(prompts.requests().first().filter, "Word (*.docx);;Word Doc(*.Doc *.doc)");
    EXPECT_EQ(w->txtImportFile->text(), chosen);
    delete w;
}

// Exported, the fourth column deleted, imported into a fresh database: the teacher is back, and
// logs in only with the password set for him.
TEST_P(UserExchangeTest, RoundTripIntoAFreshDatabase)
{
    // The document is held in memory, so it outlives the database it was read from.
    docx::Document d = clsExport::UserDocument({"002"});
    ASSERT_EQ(d.tables().size(), 1u);
    docx::Table exported = *d.tables().front();
    for (docx::Row &r : exported.rows)
        r.cells.erase(r.cells.begin() + 3);
    // The column goes from the table's grid too, as deleting it in a word processor does.
    ASSERT_EQ(exported.columnWidths.size(), 13u) << "the export gives every column its width";
    exported.columnWidths.erase(exported.columnWidths.begin() + 3);

    // The calls name EngineTest to bypass the user fixture's own SetUp, which would add the
    // teacher again and make his log-in a duplicate.
    EngineTest::TearDown();
    EngineTest::SetUp();   // an empty database: the super user only

    Prompt::Recorder prompts;
    clsImport import;
    EXPECT_FALSE(import.ImportUser(QStringLiteral("002"), write({exported})));
    EXPECT_EQ(prompts.texts().first(), "表1行2列3密码不能为空,请修改后再重试!");
    // rows[1] and cells[2] count from 0 and are the row 2, column 3 named in the refusal above.
    exported.rows[1].cells[2] = cell(QStringLiteral("new one"));
    prompts.clear();
    ASSERT_TRUE(import.ImportUser(QStringLiteral("002"), write({exported})));
    EXPECT_EQ(users(), 2);
    EXPECT_EQ(scalar("SELECT UserName FROM t_User WHERE LoginName = 'teach'").toString(), "teach");
    clsUser login;
    EXPECT_FALSE(login.Login(QStringLiteral("teach"), QString()));
    EXPECT_TRUE(login.Login(QStringLiteral("teach"), QStringLiteral("new one")));
    // The level is not the type code: a teacher has type 2 but logs in at level 3, the level that
    // was refused an import above.
    EXPECT_EQ(g_CurrentUserLevel, 3);
}

QUORIN_BOTH_ENGINES(UserExchangeTest);
