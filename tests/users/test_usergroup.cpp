// The group records on both engines: grades and classes numbered and stored with their kind rows,
// members and tree nodes; kind changes; member lists; the students offered; the level rules of the
// built-in groups; deleting; and the failures that must not lose or duplicate anything.
#include "NavigationTree.h"
#include "Prompt.h"
#include "UserTestSupport.h"
#include "clsUseGroup.h"

#include <QSqlQuery>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <memory>

namespace {

// Nine-character codes whose position of the "1" tells the type. A group's kind rows use the same
// shape, so "100000000" is an administrator in a user row but a grade in a group row; the
// FunctionType column, 6 for users and 7 for groups, keeps the two apart.
const QString kAdminCode = QStringLiteral("100000000");
const QString kTeacherCode = QStringLiteral("010000000");
const QString kStudentCode = QStringLiteral("001000000");

// Drives the group record without a window: a test fills a record through the setters, checks and
// saves it, then compares the stored rows, the tree nodes and the recorded prompts. The record,
// the tree and the prompts are shared by the helpers, so a helper's effect lasts until the next
// open or create.
class UserGroupTest : public UsersEngineTest {
protected:
    void SetUp() override
    {
        UsersEngineTest::SetUp();
        // The group and the tree must not be set up on a closed connection. OpenConnection returns
        // an empty text on success and the error text otherwise, which the failed assertion then
        // prints.
        ASSERT_EQ(database().connection().OpenConnection(), QString());

        // The group part of the main window's tree as it is built from the database.
        m_tree = std::make_unique<QTreeWidget>();
        // Saved grades are hung below this root, so it has to exist before the first save. The two
        // groups below it hold numbers 001 and 002, which is why the tests' first new group is
        // 003.
        NavigationTree::addNode(m_tree.get(), QString(), QStringLiteral("Root_UserGroup_1"), QStringLiteral("用户组管理"), 3);
        NavigationTree::addNode(m_tree.get(), QStringLiteral("Root_UserGroup_1"), QStringLiteral("UserGroup_001_2"),
                                QStringLiteral("系统管理组"), 4);
        NavigationTree::addNode(m_tree.get(), QStringLiteral("Root_UserGroup_1"), QStringLiteral("UserGroup_002_2"),
                                QStringLiteral("教师组"), 4);
        // The record is not handed a tree, so the tests' tree is made the current one before any
        // group is saved; otherwise the node checks would look at a tree that no save had touched.
        NavigationTree::setCurrent(m_tree.get());
        m_group = std::make_unique<clsUseGroup>();
        m_group->setAutocoding(true);
        // The pattern gives three-digit numbers. With 001 and 002 taken, successive creates yield
        // "003", "004" and "005", and the tests rely on that order when they name groups by
        // number.
        m_group->setAutocodingFormat(QStringLiteral("000"));
        m_group->DataSource();
    }
    // Undoes SetUp backwards: the record goes first, then the current tree is cleared while the
    // tree still exists, and last the tree itself, so the global pointer is not left on a deleted
    // widget.
    void TearDown() override
    {
        m_group.reset();
        NavigationTree::setCurrent(nullptr);
        m_tree.reset();
        UsersEngineTest::TearDown();
    }

    QVariant scalar(const QString &sql, const QVariantList &params = {}) { return scalarOnAnother(database(), sql, params); }
    // Reads the first column through a second connection, so a test sees what was committed and
    // not what the record merely holds in memory or in an open transaction. The values are
    // trimmed, so padding in a column does not upset comparisons.
    QStringList column(const QString &sql, const QVariantList &params = {})
    {
        // Declared before the query, so it is destroyed after it: the result must not outlive the
        // connection it reads from.
        auto other = database().openAnother();
        EXPECT_EQ(other->OpenConnection(), QString());
        QSqlQuery q = other->exec(sql, params);
        QStringList values;
        while (q.next())
            values << q.value(0).toString().trimmed();
        return values;
    }
    void run(const QString &sql, const QVariantList &params = {}) { execOnAnother(database(), sql, params); }
    // Stores a user and, when a code is given, its type row under "User_" plus the number. With
    // std::nullopt the user exists without a type, which is a different case from having a type
    // other than student.
    void addUser(const QString &no, const QString &name, const std::optional<QString> &code)
    {
        run(QStringLiteral("INSERT INTO t_User (UserNo, UserName, LoginName) VALUES (?, ?, ?)"), {no, name, no});
        if (code)
            run(QStringLiteral("INSERT INTO t_FunctionRight (FunctionName, FunctionType, ObjectNo, \"Right\") "
                               "VALUES ('UserType', 6, ?, ?)"),
                {QStringLiteral("User_") + no, *code});
    }
    // Sorted by number, so the expected lists can be written in a fixed order whatever order the
    // members were saved in.
    QStringList members(const QString &groupNo)
    {
        return column(QStringLiteral("SELECT UserNo FROM t_UserGroupRelation WHERE GroupNo = ? ORDER BY UserNo"),
                      {groupNo});
    }
    // The kind is a row in the rights table and not a column of the group. FunctionType 7 is
    // needed in the condition because the same "Group_" object may also own permission rows, as
    // the delete test shows.
    QString kind(const QString &groupNo)
    {
        return scalar(QStringLiteral("SELECT \"Right\" FROM t_FunctionRight WHERE FunctionType = 7 AND ObjectNo = ?"),
                      {QStringLiteral("Group_") + groupNo})
            .toString();
    }
    QString parentNode(const QString &groupNo)
    {
        return scalar(QStringLiteral("SELECT ParentNode FROM t_UserGroup WHERE GroupNo = ?"), {groupNo}).toString();
    }
    // The key of the node's parent in the tree; "" when the node is missing.
    QString treeParent(const QString &key)
    {
        // A node at the top level has no parent item and gives "" too, so an expected parent key
        // proves both that the node exists and that it hangs in the right place.
        QTreeWidgetItem *item = NavigationTree::findNode(m_tree.get(), key);
        return item && item->parent() ? NavigationTree::nodeKey(item->parent()) : QString();
    }

    // A new group through the class as the window fills it: name, kind, grade by name, members.
    // A refusal says which check or which message stopped it.
    testing::AssertionResult create(const QString &name, const QString &type, const QString &gradeName = QString(),
                                    const QString &students = QString())
    {
        // The flag has to be set before ReadRecord, which then starts a blank group instead of
        // reading the current row. The setters follow because a read after them would overwrite
        // what they put in.
        m_group->g_blnNewRecord = true;
        m_group->ReadRecord();
        m_group->setGroupName(name);
        m_group->setGroupType(type);
        m_group->setGradeName(gradeName);
        m_group->setContainStudent(students);
        // Checking and saving are separate steps here as in the window, and the save is not tried
        // once a check has failed. That lets the failure text tell a refused field from a failed
        // save.
        const RecordBase::Validation checked = m_group->ValidateData();
        if (!checked.ok)
            return testing::AssertionFailure() << "refused at " << checked.column.toStdString() << ": "
                                               << checked.text.toStdString();
        if (!m_group->SaveRecord())
            return testing::AssertionFailure() << "not saved: " << m_prompts.texts().join(QLatin1Char('|')).toStdString();
        return testing::AssertionSuccess();
    }
    // Reads the stored group with this number as the current record.
    void open(const QString &no)
    {
        // DataSource is called again so that groups added since the last read are among the rows.
        // The record then reads whichever row is current, so the row has to be placed before
        // ReadRecord.
        RowSet *rs = m_group->DataSource();
        rs->setCurrentRow(rs->findRow(QStringLiteral("GroupNo = '%1'").arg(no)));
        // A fatal assertion leaves this helper only, not the calling test. The record then still
        // holds the previous group, so later failures in the same test may just be consequences of
        // this one.
        ASSERT_GE(rs->currentRow(), 0) << no.toStdString();
        m_group->g_blnNewRecord = false;
        m_group->ReadRecord();
    }
    bool save()
    {
        // The && keeps the order: a group refused by its checks is not passed to SaveRecord, and
        // either refusal gives false.
        return m_group->ValidateData().ok && m_group->SaveRecord();
    }

    std::unique_ptr<QTreeWidget> m_tree;
    std::unique_ptr<clsUseGroup> m_group;
    // Takes the place of the message boxes: it keeps each request with its text, title, icon and
    // buttons, and gives the answers queued with answer(). Tests clear it before the step they
    // judge, so earlier prompts are not counted.
    Prompt::Recorder m_prompts;
};

} // namespace

TEST_P(UserGroupTest, GradesAndClassesAreNumberedStoredWithTheirKindMembersAndNodes)
{
    addUser("000101", "张三", kStudentCode);
    addUser("000102", "李四", kStudentCode);

    // A grade is type "1". Its number comes from the sequence, its ParentNode is stored empty, and
    // its node key is built as "Grade_", the number and "_2".
    ASSERT_TRUE(create("2024届", "1"));
    EXPECT_EQ(m_group->GroupNo(), "003");
    // The save turned the record into an existing one; a second save would now update 003 rather
    // than insert another group.
    EXPECT_FALSE(m_group->g_blnNewRecord);
    EXPECT_EQ(kind("003"), "100000000");
    EXPECT_EQ(parentNode("003"), "");
    EXPECT_EQ(treeParent("Grade_003_2"), "Root_UserGroup_1");

    // The grade is given by name but stored by number: "2024届" becomes ParentNode "003". A member
    // entry is number, "--", name and a closing "|", so this text holds two members.
    ASSERT_TRUE(create("一班", "2", "2024届", "000101--张三|000102--李四|"));
    EXPECT_EQ(m_group->GroupNo(), "004");
    EXPECT_EQ(kind("004"), "010000000");
    EXPECT_EQ(parentNode("004"), "003");
    EXPECT_EQ(members("004"), QStringList({"000101", "000102"}));
    EXPECT_EQ(treeParent("Class_004_3"), "Grade_003_2");
    EXPECT_EQ(NavigationTree::findNode(m_tree.get(), "Class_004_3")->text(0), "一班");

    // Read back: grade by name and number, the members with their names.
    open("004");
    EXPECT_EQ(m_group->GroupType(), "2");
    EXPECT_EQ(m_group->Grade(), "003");
    EXPECT_EQ(m_group->GradeName(), "2024届");
    // Just the numbers are in the relation table, so this text was put together again from the
    // users' names. It has to match the saved form exactly, or an untouched group would count as
    // changed.
    EXPECT_EQ(m_group->ContainStudent(), "000101--张三|000102--李四|");
    EXPECT_FALSE(m_group->DataIsChanged());
    EXPECT_TRUE(m_group->HaveUserRelation());
    open("003");
    // The two relations differ: 003 is the parent of class 004 but has no student rows of its own,
    // while 004 has students.
    EXPECT_TRUE(m_group->HaveGroupRelation());
    EXPECT_FALSE(m_group->HaveUserRelation());
    EXPECT_TRUE(m_prompts.texts().isEmpty()) << m_prompts.texts().join('\n').toStdString();
}

TEST_P(UserGroupTest, KindChangesMoveParentNodeMembersAndNodeKeys)
{
    addUser("000101", "张三", kStudentCode);
    ASSERT_TRUE(create("高一", "1"));                                   // 003
    ASSERT_TRUE(create("高二", "1"));                                   // 004
    ASSERT_TRUE(create("一班", "2", "高一", "000101--张三|"));          // 005

    struct Case {
        const char *what;
        const char *group;
        const char *type;
        const char *gradeName;
        const char *name;
        const char *parent;     // stored ParentNode afterwards
        const char *key;        // node key afterwards
        const char *treeParent; // its parent in the tree
        int members;
    };
    // The rows run in order on the same data, and each starts from what the one before left. Class
    // 005 keeps its one member through the rename and the move, loses it on becoming a grade, and
    // stays at 0 when it becomes a class again. Grade 003 can be turned in the last row because
    // its class was moved to 004 in the second.
    const Case cases[] = {
        {"class renamed under its grade", "005", "2", "高一", "一班(1)", "003", "Class_005_3", "Grade_003_2", 1},
        {"class moved to another grade", "005", "2", "高二", "一班(1)", "004", "Class_005_3", "Grade_004_2", 1},
        {"class turned into a grade", "005", "1", "", "高三", "", "Grade_005_2", "Root_UserGroup_1", 0},
        {"grade turned into a class", "005", "2", "高二", "二班", "004", "Class_005_3", "Grade_004_2", 0},
        {"grade without classes turned into a class", "003", "2", "高二", "三班", "004", "Class_003_3", "Grade_004_2", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        open(c.group);
        m_group->setGroupName(c.name);
        m_group->setGroupType(c.type);
        m_group->setGradeName(c.gradeName);
        EXPECT_TRUE(m_group->DataIsChanged());
        ASSERT_TRUE(save()) << m_prompts.texts().join('\n').toStdString();
        EXPECT_EQ(parentNode(c.group), c.parent);
        // The expected code comes from the class's own mapping, for example 1 to "100000000"; the
        // first test pins the literal codes, so the mapping is not checked against itself alone.
        EXPECT_EQ(kind(c.group), clsUseGroup::kindCode(QString(c.type).toInt()));
        EXPECT_EQ(members(c.group).size(), c.members);
        // The key changes with the kind, so looking up the new key shows that the node was renamed
        // as well as moved: 005 goes from "Class_005_3" to "Grade_005_2" and back.
        EXPECT_EQ(treeParent(c.key), c.treeParent);
        EXPECT_EQ(NavigationTree::findNode(m_tree.get(), c.key)->text(0), c.name);
        // A save also resets the values that changes are measured against. Without that, leaving
        // the group right after saving would ask about changes again.
        EXPECT_FALSE(m_group->DataIsChanged());
    }
    EXPECT_TRUE(m_prompts.texts().isEmpty()) << m_prompts.texts().join('\n').toStdString();
}

TEST_P(UserGroupTest, MemberListsAreWrittenExactly)
{
    // The stored names are "学生000101" and so on, while the lists below say "a", "b" and "c": the
    // number before "--" decides who is a member, and the name is not compared.
    for (const char *no : {"000101", "000102", "000103"})
        addUser(no, QStringLiteral("学生") + no, kStudentCode);
    ASSERT_TRUE(create("高一", "1"));
    ASSERT_TRUE(create("一班", "2", "高一", "000101--a|000102--b|"));

    struct Case {
        const char *students;
        QStringList stored;
    };
    const Case cases[] = {
        {"000103--c|000102--b|", {"000102", "000103"}},     // replaces whatever was there
        {"000101--a|000101--a|", {"000101"}},               // a repeated entry is one member
        {"000102--b|000103--c", {"000102"}},                // an entry without its "|" is no entry
        {"", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.students);
        open("004");
        m_group->setContainStudent(c.students);
        ASSERT_TRUE(save());
        EXPECT_EQ(members("004"), c.stored);
    }
    // Cut at each "|", the text gives " 7 --x" and " 8--y"; the part before "--" is trimmed to "7"
    // and "8". The trailing "9" has no closing "|" and is dropped, just like the unfinished entry
    // in the cases above.
    EXPECT_EQ(clsUseGroup::memberNumbers(" 7 --x| 8--y|9"), QStringList({"7", "8"}));
}

// Each user but one fails a single condition: 000101 is in a class, 000103 and 000104 have another
// type, 000105 has no type row, and 000106 is in a group. That leaves 000102.
TEST_P(UserGroupTest, StudentListOffersOnlyStudentsInNoGroup)
{
    addUser("000101", "在班学生", kStudentCode);
    addUser("000102", "空闲学生", kStudentCode);
    addUser("000103", "老师", kTeacherCode);
    addUser("000104", "管理员", kAdminCode);
    addUser("000105", "无类型", std::nullopt);
    addUser("000106", "教师组成员", kStudentCode);
    // Membership of a built-in group counts too: 000106 is a student by type but sits in 002, so
    // no class may be offered this user.
    run("INSERT INTO t_UserGroupRelation (UserNo, GroupNo) VALUES ('000106', '002')");
    ASSERT_TRUE(create("高一", "1"));
    ASSERT_TRUE(create("一班", "2", "高一", "000101--在班学生|"));

    EXPECT_EQ(m_group->FillAllStudentListBox(), QStringList({"000102--空闲学生"}));
}

// One record object is reused for all groups, so reading a group without members has to clear the
// list left by the previous one. A leftover list would be written into the next group saved.
TEST_P(UserGroupTest, ReadingAnotherGroupNeverCarriesMembersOver)
{
    addUser("000101", "张三", kStudentCode);
    ASSERT_TRUE(create("高一", "1"));                           // 003
    ASSERT_TRUE(create("一班", "2", "高一", "000101--张三|"));  // 004
    ASSERT_TRUE(create("高二", "1"));                           // 005

    // The class is read, then the grade; turning the grade into a class takes no member.
    open("004");
    ASSERT_FALSE(m_group->ContainStudent().isEmpty());
    open("005");
    EXPECT_EQ(m_group->ContainStudent(), "");
    EXPECT_EQ(m_group->Grade(), "");
    // The kind change makes this the risky save: a class stores its member list, so a list still
    // holding 000101 from class 004 would show up in 005 here.
    m_group->setGroupType("2");
    m_group->setGradeName("高一");
    ASSERT_TRUE(save());
    EXPECT_EQ(members("005"), QStringList());
    EXPECT_EQ(members("004"), QStringList({"000101"}));
}

TEST_P(UserGroupTest, SavingRefusesAStudentWhoJoinedAnotherGroupMeanwhile)
{
    addUser("000101", "张三", kStudentCode);
    addUser("000102", "李四", kStudentCode);
    ASSERT_TRUE(create("高一", "1"));   // 003
    ASSERT_TRUE(create("一班", "2", "高一", "000101--张三|"));   // 004
    // Class 005 starts without members, so any row found for it at the end could only come from
    // the save that should be refused.
    ASSERT_TRUE(create("二班", "2", "高一"));                    // 005

    // Both students were offered to 005; meanwhile another workstation put 000102 into 004.
    open("005");
    m_group->setContainStudent("000101--张三|000102--李四|");
    m_group->setGroupName("二班(新)");
    // Written through another connection after 005 was read, so the record cannot know of it; the
    // save has to look at the stored relations again.
    run("INSERT INTO t_UserGroupRelation (UserNo, GroupNo) VALUES ('000102', '004')");
    m_prompts.clear();
    EXPECT_FALSE(save());
    // Both students are taken by now, yet one message appears, and it names 000101, the first in
    // the list.
    ASSERT_EQ(m_prompts.texts().size(), 1);
    EXPECT_TRUE(m_prompts.texts().first().contains("000101")) << m_prompts.texts().first().toStdString();
    EXPECT_EQ(members("005"), QStringList());
    // The new name was part of the same save. Finding the old one shows that the refusal took the
    // whole save back and not just the member rows.
    EXPECT_EQ(scalar("SELECT GroupName FROM t_UserGroup WHERE GroupNo = '005'").toString(), "二班");
    EXPECT_EQ(members("004"), QStringList({"000101", "000102"}));
}

TEST_P(UserGroupTest, TwoWorkstationsNeverPutOneStudentIntoTwoGroups)
{
    addUser("000102", "李四", kStudentCode);
    ASSERT_TRUE(create("高一", "1"));           // 003
    ASSERT_TRUE(create("一班", "2", "高一"));   // 004
    ASSERT_TRUE(create("二班", "2", "高一"));   // 005

    // Another workstation saves class 004 with the student and holds its transaction until this
    // one, saving class 005 with the same student (offered to both), waits for it: a wait that runs
    // the window's events says so, and the server lists a statement that waits inside it.
    const bool server = GetParam() == DbEngine::PostgreSQL;
    // "holding" tells this thread that the other one has its locks, or has failed; "waiting" tells
    // the other thread that this one's save is processing events. Both start at zero, so an
    // acquire blocks until the matching release.
    QSemaphore holding, waiting;
    // Written by the other thread and read here only after wait() has returned, so this flag and
    // the error text need no lock.
    bool sawWaiter = false;
    QString otherError;
    std::unique_ptr<QThread> other(QThread::create([&] {
        // Created inside the thread because a Qt SQL connection may only be used by the thread
        // that opened it.
        clsConnection c;
        c.setConnectionString(database().connectionString());
        otherError = c.OpenConnection();
        if (!otherError.isEmpty()) {
            // Released on failure as well, or the test would stay blocked in holding.acquire()
            // instead of reporting the error.
            holding.release();
            return;
        }
        try {
            c.BeginTransaction();
            // Changes no value, but locks the student's row until the commit. On the server, a
            // save that wants the same row has to wait here, before it can look at the student's
            // groups.
            c.exec("UPDATE t_User SET UserNo = UserNo WHERE UserNo = '000102'");
            c.exec("INSERT INTO t_UserGroupRelation (UserNo, GroupNo) VALUES ('000102', '004')");
            holding.release();
            // Each round waits up to 10 ms for the semaphore, so 6000 rounds are about 60 seconds.
            // On the server a round first asks for sessions waiting on a lock, since a statement
            // blocked inside the server runs no events here.
            for (int i = 0; i < 6000 && !sawWaiter; ++i) {   // a minute at most
                if (server) {
                    QSqlQuery q = c.exec("SELECT count(*) FROM pg_stat_activity "
                                         "WHERE datname = current_database() AND wait_event_type = 'Lock'");
                    sawWaiter = q.next() && q.value(0).toInt() > 0;
                }
                if (!sawWaiter)
                    sawWaiter = waiting.tryAcquire(1, 10);
            }
            // Only now do the locks end. The waiting save goes on after this commit and so finds
            // the student in 004.
            c.CommitTransaction();
        } catch (const DbError &e) {
            otherError = e.description();
            holding.release();
        }
        c.releasePhysical();
    }));
    other->start();
    // Starting the save earlier could let it win the race, and the test would then prove nothing
    // about waiting.
    holding.acquire();
    open("005");
    m_group->setContainStudent("000102--李四|");
    m_prompts.clear();
    // A zero timer fires when events are next processed. Nothing between here and the save runs
    // events, so the release happens inside the save's own wait.
    QTimer::singleShot(0, [&] { waiting.release(); });   // the first events to run are the wait's
    // SaveRecord is called without ValidateData, so it is the save's own check under the lock that
    // has to refuse the student.
    EXPECT_FALSE(m_group->SaveRecord());
    // The thread uses this function's semaphores, flag and error text by reference, so it must
    // have ended before they are read or go out of scope.
    other->wait();
    ASSERT_EQ(otherError, "");
    EXPECT_TRUE(sawWaiter) << "the other workstation's save went through before this one waited";
    EXPECT_EQ(column("SELECT GroupNo FROM t_UserGroupRelation WHERE UserNo = '000102'"), QStringList({"004"}));
    ASSERT_EQ(m_prompts.texts().size(), 1);
    EXPECT_TRUE(m_prompts.texts().first().contains("000102")) << m_prompts.texts().first().toStdString();
}

// Level 1 may save the built-in groups and the others, level 2 all of these but 001, and levels 3
// and 4 none of the groups tried here.
TEST_P(UserGroupTest, LevelRulesOfTheBuiltInGroups)
{
    ASSERT_TRUE(create("高一", "1"));   // 003

    struct Case {
        int level;
        const char *group;
        bool saves;
        bool deletes;
    };
    const Case cases[] = {
        {1, "001", true, false}, {1, "002", true, false}, {1, "003", true, false},
        {2, "001", false, false}, {2, "002", true, false}, {2, "003", true, false},
        {3, "002", false, false}, {3, "003", false, false}, {4, "003", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("level %1, group %2").arg(c.level).arg(c.group).toStdString());
        g_CurrentUserLevel = c.level;
        open(c.group);
        // The level is part of the remark, so a value left by an earlier case cannot pass for this
        // one: 001 holds "备注1" when level 2 tries to write "备注2", and the comparison is false as
        // expected.
        m_group->setRemark(QStringLiteral("备注%1").arg(c.level));
        m_prompts.clear();
        EXPECT_EQ(m_group->SaveRecord(), c.saves);
        EXPECT_EQ(scalar("SELECT Remark FROM t_UserGroup WHERE GroupNo = ?", {c.group}).toString()
                      == QStringLiteral("备注%1").arg(c.level),
                  c.saves);
        if (!c.saves) {
            ASSERT_EQ(m_prompts.requests().size(), 1);
            EXPECT_EQ(m_prompts.requests().first().icon, Prompt::Icon::Critical);
        }
        // A delete below level 2 or of a built-in group is refused before any question.
        if (c.level > 2 || clsUseGroup::isBuiltIn(c.group)) {
            m_prompts.clear();
            // Yes is queued so that a wrongly asked question would be confirmed and the group
            // really deleted. The single request having only an Ok button shows that nothing was
            // asked.
            m_prompts.answer(Prompt::Yes);
            EXPECT_FALSE(m_group->DeleteRecord());
            ASSERT_EQ(m_prompts.requests().size(), 1);
            EXPECT_EQ(m_prompts.requests().first().buttons, Prompt::Ok);
            EXPECT_EQ(scalar("SELECT count(*) FROM t_UserGroup WHERE GroupNo = ?", {c.group}).toInt(), 1);
        }
    }
    // A new group below level 2 is refused and nothing is numbered.
    g_CurrentUserLevel = 3;
    EXPECT_FALSE(create("高二", "1"));
    // The grade above took number 3. A refused group must not use up a number, so the sequence
    // still stands there.
    EXPECT_EQ(scalar("SELECT MaximumCode FROM t_Sequence WHERE TableName = 't_UserGroup'").toInt(), 3);
}

TEST_P(UserGroupTest, DeletingAGroupTakesItsRowsAndNodeOnly)
{
    addUser("000101", "张三", kStudentCode);
    ASSERT_TRUE(create("高一", "1"));                           // 003
    ASSERT_TRUE(create("一班", "2", "高一", "000101--张三|"));  // 004
    ASSERT_TRUE(create("二班", "2", "高一"));                   // 005
    run("INSERT INTO t_FunctionRight (FunctionName, FunctionType, ObjectNo, \"Right\") VALUES ('Paper', 0, 'Group_004', '1')");
    // This row and the next are near misses: one shares the beginning of "Group_004", the other
    // its number. A delete by prefix or by number alone would take them along; both must survive.
    run("INSERT INTO t_FunctionRight (FunctionName, FunctionType, ObjectNo, \"Right\") VALUES ('Paper', 0, 'Group_0040', '1')");
    run("INSERT INTO t_FunctionRight (FunctionName, FunctionType, ObjectNo, \"Right\") VALUES ('frmUser', 1, 'User_004', '1')");

    // The allow-add flags: a row whose Right begins with "1" is a yes; no row is a no.
    open("004");
    m_group->ReadAllowAddFlags();
    EXPECT_TRUE(m_group->AllowAddPaper);
    EXPECT_FALSE(m_group->AllowAddGroup);
    EXPECT_FALSE(m_group->AllowAddExamine);
    open("005");
    m_group->ReadAllowAddFlags();
    // Read right after 004, whose flag was true, so the flags are set anew for each group instead
    // of being kept from the last one.
    EXPECT_FALSE(m_group->AllowAddPaper);

    // A grade with classes is refused before any question.
    open("003");
    m_prompts.clear();
    EXPECT_FALSE(m_group->DeleteRecord());
    ASSERT_EQ(m_prompts.texts().size(), 1);
    EXPECT_EQ(m_prompts.texts().first(), "该年级已包含班级, 请移除所包含班级后才能删除!");
    EXPECT_EQ(m_prompts.requests().first().title, "系统提示");

    // No keeps everything.
    open("004");
    m_prompts.clear();
    m_prompts.answer(Prompt::No);
    EXPECT_FALSE(m_group->DeleteRecord());
    EXPECT_EQ(m_prompts.requests().first().title, "警告");
    EXPECT_EQ(members("004").size(), 1);

    // The group is read again after the refused question, so the second attempt starts from the
    // stored row. The answer is queued before the call, because DeleteRecord asks while it runs.
    open("004");
    m_prompts.answer(Prompt::Yes);
    ASSERT_TRUE(m_group->DeleteRecord());
    EXPECT_EQ(scalar("SELECT count(*) FROM t_UserGroup WHERE GroupNo = '004'").toInt(), 0);
    EXPECT_EQ(column("SELECT ObjectNo FROM t_FunctionRight WHERE ObjectNo IN ('Group_004', 'Group_0040', 'User_004') "
                     "ORDER BY ObjectNo"),
              QStringList({"Group_0040", "User_004"}));
    EXPECT_EQ(members("004"), QStringList());
    EXPECT_EQ(NavigationTree::findNode(m_tree.get(), "Class_004_3"), nullptr);
    // The list stands on its last row; the student is free again.
    RowSet *rs = m_group->rowSet();
    EXPECT_EQ(rs->currentRow(), rs->recordCount() - 1);
    // The member row went with the class. Had it stayed, the student would belong to a group that
    // no longer exists and would not be offered to any other.
    EXPECT_EQ(m_group->FillAllStudentListBox(), QStringList({"000101--张三"}));
}

TEST_P(UserGroupTest, ChecksAndChangeDetection)
{
    ASSERT_TRUE(create("高一", "1"));                 // 003
    ASSERT_TRUE(create("一班", "2", "高一"));         // 004

    // New group: untouched is unchanged; the grade kind alone is a change.
    m_group->g_blnNewRecord = true;
    m_group->ReadRecord();
    EXPECT_FALSE(m_group->DataIsChanged());
    m_group->setGroupType("1");
    EXPECT_TRUE(m_group->DataIsChanged());
    // The type is given as a number in text form. The word for a grade is rejected with an
    // exception at the setter, so it cannot reach the checks or the database.
    EXPECT_THROW(m_group->setGroupType("年级"), DbError);

    struct Case {
        const char *name;
        const char *type;
        const char *gradeName;
        const char *key;   // the failing check's key, "" when the group is accepted
    };
    // The cases are only checked and not saved, so all of them are judged against the same two
    // groups, 高一 and 一班. The name of two blanks counts as empty, and an unknown grade name fails
    // like a missing one.
    const Case cases[] = {
        {"  ", "1", "", "GroupNameIsEmpty"},
        {"高一", "1", "", "GroupNameIsExist"},     // grade names are unique among grades
        {"一班", "1", "", ""},                     // a grade may take a class's name
        {"一班", "2", "高一", ""},                 // class names may repeat
        {"二班", "2", "", "ClassGradeIsEmpty"},
        {"二班", "2", "没有的年级", "ClassGradeIsEmpty"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_group->g_blnNewRecord = true;
        m_group->ReadRecord();
        m_group->setGroupName(c.name);
        m_group->setGroupType(c.type);
        m_group->setGradeName(c.gradeName);
        m_prompts.clear();
        const RecordBase::Validation v = m_group->ValidateData();
        EXPECT_EQ(v.ok, QString(c.key).isEmpty());
        if (!v.ok) {
            EXPECT_EQ(v.text, modLanguage::GetMessageText("frmUserGroup", c.key));
            EXPECT_EQ(m_prompts.requests().first().title, "系统提示");
        }
    }
    // A stored grade keeps its own name; a class never names itself as its grade.
    open("003");
    EXPECT_TRUE(m_group->ValidateData().ok);
    m_group->setGroupType("2");
    m_group->setGradeName("高一");
    // Turned into a class, 003 names 高一, which is itself. The check points at the grade field,
    // where the window can put the focus.
    EXPECT_EQ(m_group->ValidateData().control, "txtGrade");

    // A check that cannot reach its table stops the save with the database's error.
    open("004");
    // As a grade the group needs a name unique among grades, and telling grades from classes takes
    // the kind rows, whose table is renamed away next.
    m_group->setGroupType("1");
    m_group->setGroupName("新年级");
    run("ALTER TABLE t_FunctionRight RENAME TO t_FunctionRightAway");
    m_prompts.clear();
    const RecordBase::Validation v = m_group->ValidateData();
    EXPECT_FALSE(v.ok);
    EXPECT_FALSE(v.text.isEmpty());
    // Renamed back before kind() reads the same table; the last line then shows that the failed
    // check left 004 a class.
    run("ALTER TABLE t_FunctionRightAway RENAME TO t_FunctionRight");
    EXPECT_EQ(kind("004"), "010000000");
}

TEST_P(UserGroupTest, AFailedTreeUpdateKeepsTheSavedGroupAndNeverDuplicatesIt)
{
    // The grade's node is missing from the tree (built before another workstation added it).
    ASSERT_TRUE(create("高一", "1"));   // 003
    // Deleting an item takes it out of its QTreeWidget, so the tree no longer has the parent that
    // the new class's node needs, while the grade's row is still stored.
    delete NavigationTree::findNode(m_tree.get(), "Grade_003_2");

    m_prompts.clear();
    // The group counts as saved although its node could not be added; the tree problem is reported
    // in a prompt naming the key and does not undo the rows.
    EXPECT_TRUE(create("一班", "2", "高一"));
    ASSERT_EQ(m_prompts.texts().size(), 1);
    EXPECT_TRUE(m_prompts.texts().first().contains("Class_004_3")) << m_prompts.texts().first().toStdString();
    // If the flag stayed true after the tree problem, the save below would insert a second 一班
    // under a new number; the count of 1 rules that out.
    EXPECT_FALSE(m_group->g_blnNewRecord);
    // A second Save updates the stored group.
    m_group->setRemark("again");
    m_group->SaveRecord();
    EXPECT_EQ(scalar("SELECT count(*) FROM t_UserGroup WHERE GroupName = '一班'").toInt(), 1);
    EXPECT_EQ(scalar("SELECT Remark FROM t_UserGroup WHERE GroupNo = '004'").toString(), "again");
}

TEST_P(UserGroupTest, AGradeWithClassesIsNotTurnedIntoAClass)
{
    ASSERT_TRUE(create("高一", "1"));           // 003
    ASSERT_TRUE(create("高二", "1"));           // 004
    ASSERT_TRUE(create("一班", "2", "高一"));   // 005
    open("003");
    m_group->setGroupType("2");
    m_group->setGradeName("高二");
    m_prompts.clear();
    // Classes hang under grades, so turning 003 into a class would leave 005 with a class as its
    // parent. The lines below show that the kind, the class's parent and the node are as before.
    EXPECT_FALSE(save());
    EXPECT_EQ(kind("003"), "100000000");
    EXPECT_EQ(parentNode("005"), "003");
    EXPECT_EQ(treeParent("Grade_003_2"), "Root_UserGroup_1");
}

// The tests above take the engine as a parameter, which GetParam() returns, and run once for each
// engine given here. Google Test does not run a parameterised suite that has no such
// instantiation.
QUORIN_BOTH_ENGINES(UserGroupTest);
