// The look-up and updatable record-set classes against both engines.
#include "CodePage.h"
#include "ConnectionSettings.h"
#include "DbError.h"
#include "MessageSource.h"
#include "Prompt.h"
#include "RecordSetModel.h"
#include "Schema.h"
#include "TestDatabase.h"
#include "clsPersistentDataAccess.h"
#include "clsQueryDataAccess.h"

#include <QSet>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <algorithm>

namespace {

class RecordSetDb : public EngineTest {
protected:
    void SetUp() override
    {
        Schema::registerModule("recordset-test", 100,
                               {{"t_RsTest",
                                 "CREATE TABLE t_RsTest (Id {ROWID}, Code {VARCHAR(10)} NOT NULL UNIQUE, "
                                 "Name {VARCHAR(20)}, Score {FLOAT}, Kind {VARCHAR(10)}, GUID {GUID})",
                                 {},
                                 {}}});
        // A database created on a Simplified Chinese workstation: widths count in page 936.
        CodePage::Pin page(936);
        EngineTest::SetUp();
        ASSERT_EQ(database().connection().OpenConnection(), "");
        const QList<QVariantList> rows = {{"A01", QStringLiteral("张三"), 1.5, QStringLiteral("单选题")},
                                          {"A02", "Not Found", 2.0, QStringLiteral("多选题")},
                                          {"A03", QVariant(), 3.0, QStringLiteral("单选题")},
                                          {"B01", QStringLiteral("李四"), QVariant(), QStringLiteral("填空题")}};
        for (const auto &r : rows)
            database().connection().ExcuteSQLString("Insert Into t_RsTest (Code, Name, Score, Kind) Values (?, ?, ?, ?)", r);
        database().connection().CloseConnection();
    }

    // What the table holds now, read on a connection of its own.
    QStringList tableRows()
    {
        auto other = database().openAnother();
        EXPECT_EQ(other->OpenConnection(), "");
        QSqlQuery q = other->exec("Select Code, Name From t_RsTest Order By Code");
        QStringList out;
        while (q.next())
            out << q.value(0).toString() + "=" + (q.value(1).isNull() ? "<null>" : q.value(1).toString());
        return out;
    }

    static QStringList codes(RowSet *rs)
    {
        QStringList out;
        const int f = rs->requireField("code");
        for (int i = 0; i < rs->recordCount(); ++i)
            out << rs->valueAt(i, f).toString();
        return out;
    }
};

} // namespace

TEST_P(RecordSetDb, LookUpsTellNoRowFromNullAndFromTheText)
{
    clsQueryDataAccess q;
    q.OpenConnection();
    EXPECT_EQ(q.QueryFieldValue("t_RsTest", "Code = ?", "Name", {"ZZZ"}).toString(), "Not Found");
    const QVariant null = q.QueryFieldValue("t_RsTest", "Code = ?", "Name", {"A03"});
    EXPECT_TRUE(null.isNull());
    EXPECT_NE(null.toString(), "Not Found");
    // the stored text "Not Found" and no row look the same through the long-standing form ...
    EXPECT_EQ(q.QueryFieldValue("t_RsTest", "Code = ?", "Name", {"a02"}).toString(), "Not Found");
    // ... but not through the form that tells them apart
    EXPECT_EQ(q.lookupFieldValue("t_RsTest", "Code = ?", "Name", {"A02"}).value().toString(), "Not Found");
    EXPECT_FALSE(q.lookupFieldValue("t_RsTest", "Code = ?", "Name", {"ZZZ"}).has_value());
    const auto stillNull = q.lookupFieldValueEx("Select Name From t_RsTest Where Code = ?", "name", {"A03"});
    ASSERT_TRUE(stillNull.has_value());
    EXPECT_TRUE(stillNull->isNull());

    EXPECT_TRUE(q.RecordIsExistRs("t_RsTest", "   "));                 // blank condition: whole table
    EXPECT_EQ(q.RecordCount(), 4);
    EXPECT_FALSE(q.RecordIsExistRs("t_RsTest", "Code = ?", {"x' Or '1'='1"}));  // values stay values
    EXPECT_TRUE(q.RecordIsExistCnEx("Select 1 From t_RsTest Where Kind = ?", {QStringLiteral("填空题")}));
    EXPECT_THROW(q.QueryFieldValue("t_RsTest", "", "NoSuchColumn"), DbError);
    EXPECT_THROW(q.RecordIsExistRsEx("Select * From t_Missing"), DbError);

    RowSet *rs = q.QueryRecordEx("Select * From t_RsTest Order By Code");
    EXPECT_EQ(q.GetFieldValueByNameEx(3, "Code").toString(), "B01");
    EXPECT_EQ(q.GetFieldValueByNameEx(1, "CODE").toString(), "A02");  // counts from the first row again
    q.Disconnection();
    EXPECT_FALSE(database().connection().isOpen());
    EXPECT_EQ(q.GetFieldValueByNameEx(0, "Name").toString(), QStringLiteral("张三"));  // readable after closing
    q.OpenConnection();
    q.QueryRecordEx("Select * From t_RsTest Where Code = ?", {"nothing"});
    EXPECT_EQ(rs->recordCount(), 0);                 // the set returned earlier shows the new result
    EXPECT_GE(rs->fieldIndex("GUID"), 0);            // columns even without rows
    q.Disconnection();
}

TEST_P(RecordSetDb, CountsAndFindAbove32767Rows)
{
    clsConnection &c = database().connection();
    c.OpenConnection();
    c.ExcuteSQLString("Insert Into t_RsTest (Code, Name) "
                      "With Recursive n(i) As (Select 1 Union All Select i + 1 From n Where i < 40000) "
                      "Select 'N' || i, 'x' From n");
    clsQueryDataAccess q;
    q.OpenConnection();
    EXPECT_TRUE(q.RecordIsExistRs("t_RsTest", ""));
    EXPECT_EQ(q.RecordCount(), 40004);
    clsPersistentDataAccess p;
    p.OpenConnection();
    p.PerformEx("Select Code From t_RsTest Order By Id");
    EXPECT_EQ(p.Find("Code = 'N40000'"), 40004);
    EXPECT_EQ(p.CurrentPosition(), 40004);
    p.Disconnection();
}

TEST_P(RecordSetDb, FilterSortAndFindOnLoadedRows)
{
    clsPersistentDataAccess p;
    p.OpenConnection();
    p.FieldsList = "A.*, A.Code || '-' || A.Kind As Label";
    p.TableList = "t_RsTest A";
    p.OrderBy = "Code";
    ASSERT_EQ(p.Perform(), "");
    p.Disconnection();
    RowSet *rs = p.DataSource();
    EXPECT_EQ(p.RecordCount(), 4);
    EXPECT_EQ(p.Filter(QStringLiteral("Kind = '单选题' Or Name Like '李*'")), "");
    EXPECT_EQ(codes(rs), (QStringList{"A01", "A03", "B01"}));
    p.Filter("Kind = '单选题' And (Name Is Null Or Score > 2)");
    EXPECT_EQ(codes(rs), (QStringList{"A03"}));
    p.Filter("label like '%多选%'");
    EXPECT_EQ(codes(rs), (QStringList{"A02"}));
    p.Filter("");
    EXPECT_FALSE(p.Sort("Score DESC"));
    EXPECT_EQ(codes(rs), (QStringList{"A03", "A02", "A01", "B01"}));   // null last when descending
    EXPECT_EQ(p.Find(QStringLiteral("Name = '李四'")), 4);
    EXPECT_EQ(p.Find("Code = 'none'"), -1);
    EXPECT_EQ(p.CurrentPosition(), 1);
    EXPECT_THROW(p.Filter("Score = 'abc'"), DbError);                 // a number field and a text
}

TEST_P(RecordSetDb, WritesNewChangedAndDeletedRowsInOneTransaction)
{
    clsPersistentDataAccess p;
    p.OpenConnection();
    p.PerformEx("Select A.*, Code || '/' || Kind As Label From t_RsTest A Order By Code");
    EXPECT_EQ(p.updateTable(), "t_RsTest");
    p.BeginTransaction();
    p.AddNew();
    p.SetFieldValue("Code", "C01");
    p.SetFieldValue("Name", QStringLiteral("王五"));
    p.SetFieldValue("Label", "never written");                       // computed: stays in memory
    EXPECT_NO_THROW(p.Update());
    EXPECT_EQ(p.GetFieldValueByName("GUID").toString().size(), 36);  // the server's default came back
    EXPECT_GT(p.GetFieldValueByName("Id").toLongLong(), 0);
    EXPECT_EQ(p.Find("Code = 'A01'"), 1);
    p.SetFieldValue("Name", QVariant());                              // null, not empty text
    p.Update();
    p.Find("Code = 'A02'");
    EXPECT_NO_THROW(p.Delete());
    EXPECT_EQ(p.GetFieldValueByName("Code").toString(), "A03");      // the following row is current
    p.CommitTransaction();
    p.Disconnection();
    EXPECT_EQ(tableRows(), (QStringList{"A01=<null>", "A03=<null>", "B01=" + QStringLiteral("李四"),
                                        "C01=" + QStringLiteral("王五")}));
    EXPECT_FALSE(p.DataSource()->hasPendingChanges());

    // the same again, rolled back: the table is unchanged and the rows are pending again
    p.OpenConnection();
    p.BeginTransaction();
    p.AddNew();
    p.SetFieldValue("Code", "D01");
    p.Update();
    p.Find("Code = 'B01'");
    p.SetFieldValue("Name", "changed");
    p.Update();
    p.Find("Code = 'A03'");
    EXPECT_NO_THROW(p.Delete());
    EXPECT_EQ(p.RecordCount(), 4);
    p.RollbackTransaction();
    p.Disconnection();
    EXPECT_EQ(tableRows(), (QStringList{"A01=<null>", "A03=<null>", "B01=" + QStringLiteral("李四"),
                                        "C01=" + QStringLiteral("王五")}));
    RowSet *rs = p.DataSource();
    EXPECT_EQ(rs->recordCount(), 5);                                  // A03 is back, D01 still there
    EXPECT_EQ(rs->pendingRows().size(), 2);                           // D01 new, B01 changed
    // written later with UpdateBatch, committed
    p.OpenConnection();
    p.BeginTransaction();
    EXPECT_NO_THROW(p.UpdateBatch());
    p.CommitTransaction();
    p.Disconnection();
    EXPECT_EQ(tableRows(), (QStringList{"A01=<null>", "A03=<null>", "B01=changed", "C01=" + QStringLiteral("王五"),
                                        "D01=<null>"}));
}

TEST_P(RecordSetDb, DetachedChangesStayInMemory)
{
    clsPersistentDataAccess p;
    p.OpenConnection();
    p.PerformEx("Select * From t_RsTest Order By Code");
    p.Disconnection();
    p.MoveLast();
    EXPECT_NO_THROW(p.Delete());
    EXPECT_TRUE(p.DataSource()->eof());                  // after the last row; owners move back
    p.MoveLast();
    p.SetFieldValue("Name", "memory");
    p.Update();
    EXPECT_EQ(tableRows().size(), 4);
    EXPECT_EQ(tableRows().at(2), "A03=<null>");
    EXPECT_EQ(p.DataSource()->pendingRows().size(), 2);
}

TEST_P(RecordSetDb, TextOneByteTooLongInCodePage936)
{
    CodePage::Pin pin(936);
    clsPersistentDataAccess p;
    p.OpenConnection();
    p.PerformEx("Select * From t_RsTest Where Code = ?", {"A01"});
    p.SetFieldValue("Name", QString(10, QChar(0x4E2D)));   // twenty bytes: fits
    EXPECT_NO_THROW(p.Update());
    p.SetFieldValue("Name", QString(10, QChar(0x4E2D)) + "x");
    try {
        p.Update();
        FAIL() << "a value one byte too long was written";
    } catch (const DbError &e) {
        EXPECT_EQ(e.number(), DbError::TooLong);
    }
    p.AddNew();
    p.SetFieldValue("Code", QString(5, QChar(0x4E2D)) + "1");   // eleven bytes in a ten-byte key
    EXPECT_THROW(p.Update(), DbError);
    // the same through a statement: the engine refuses it, with the message the windows show
    try {
        p.ExecuteSQL("Update t_RsTest Set Name = ? Where Code = ?", {QString(11, QChar(0x4E2D)), "A01"});
        FAIL() << "a value too long was stored";
    } catch (const DbError &e) {
        EXPECT_EQ(e.number(), DbError::TooLong);
        EXPECT_EQ(e.description(), QStringLiteral("题目内容太长,无法保存!"));
    }
    p.Disconnection();
    EXPECT_EQ(tableRows().at(0), "A01=" + QString(10, QChar(0x4E2D)));
}

TEST_P(RecordSetDb, AnUpdateThatFindsItsRowChangedOrGoneFails)
{
    clsPersistentDataAccess p;
    p.OpenConnection();
    p.PerformEx("Select * From t_RsTest Order By Code");
    {
        auto other = database().openAnother();           // another workstation
        ASSERT_EQ(other->OpenConnection(), "");
        other->ExcuteSQLString("Update t_RsTest Set Name = ? Where Code = ?", {"theirs", "A01"});
        other->ExcuteSQLString("Delete From t_RsTest Where Code = ?", {"A02"});
    }
    p.Find("Code = 'A01'");
    p.SetFieldValue("Name", "mine");
    try {
        p.Update();
        FAIL() << "overwrote a row changed meanwhile";
    } catch (const DbError &e) {
        EXPECT_EQ(e.number(), DbError::RowChanged);
    }
    p.Find("Code = 'A02'");
    p.SetFieldValue("Name", "mine");
    EXPECT_THROW(p.Update(), DbError);
    p.CancelUpdate();
    try {                                                // gone already: an error, not silence
        p.Delete();
        ADD_FAILURE() << "deleted a row gone meanwhile";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.description().startsWith(QStringLiteral("删除记录出错——"))) << e.description().toStdString();
    }
    EXPECT_EQ(p.RecordCount(), 4);                       // the row is still shown
    p.Disconnection();
    EXPECT_EQ(tableRows().at(0), "A01=theirs");
}

TEST_P(RecordSetDb, ALostConnectionClearsTheRows)
{
    Prompt::Recorder prompts;
    clsPersistentDataAccess p;
    p.OpenConnection();
    p.PerformEx("Select * From t_RsTest");
    EXPECT_EQ(p.RecordCount(), 4);
    database().connection().CloseConnection();            // the connection went away underneath
    EXPECT_EQ(p.PerformEx("Select * From t_RsTest Where Code = ?", {"A01"}),
              QStringLiteral("与数据库的连接已经中断，无法取得数据，请退出系统，重新进入。"));
    EXPECT_EQ(p.RecordCount(), 0);
    EXPECT_EQ(p.DataSourceState(), 0);
    EXPECT_EQ(p.ExecuteSQL("Delete From t_RsTest"), clsPersistentDataAccess::ConnectionLostText());
    ASSERT_FALSE(prompts.texts().isEmpty());
    EXPECT_EQ(prompts.texts().first(), QStringLiteral("与数据库的连接已经中断,请重设置数据源尝试"));
    EXPECT_GE(database().failureHookCalls(), 1);
}

// A statement that waited too long for another user's hold says so, not that the administrator
// should look at a failed statement.
TEST_P(RecordSetDb, AStatementKeptWaitingByAnotherUserSaysSo)
{
    SessionLimits limits;
    limits.lockTimeout = 1;
    clsConnection::setSessionLimits(limits);
    struct Reset { ~Reset() { clsConnection::setSessionLimits(SessionLimits()); } } reset;
    database().connection().releasePhysical();   // the limits belong to a new session
    auto other = database().openAnother();
    ASSERT_EQ(other->OpenConnection(), QString());
    other->BeginTransaction();
    other->ExcuteSQLString("Update t_RsTest Set Name = ? Where Code = ?", {"theirs", "A01"});
    clsPersistentDataAccess p;
    p.OpenConnection();
    try {
        p.ExecuteSQL("Update t_RsTest Set Name = ? Where Code = ?", {"mine", "A01"});
        ADD_FAILURE() << "the statement went through another user's hold";
    } catch (const DbError &e) {
        EXPECT_EQ(e.number(), DbError::LockTimeout);
        EXPECT_EQ(e.description(), MessageSource::sharedText(GetParam() == DbEngine::SQLite ? "DatabaseBusy" : "RowsBusy"))
            << e.description().toStdString();
    }
    other->RollbackTransaction();
    p.Disconnection();
}

TEST_P(RecordSetDb, TruthValuesAndDateTimesAreStoredAlikeOnBothEngines)
{
    Schema::registerModule("recordset-test-kinds", 101,
                           {{"t_RsKinds", "CREATE TABLE t_RsKinds (Id {ROWID}, Flag {BIT}, Stamp {DATETIME})", {}, {}}});
    clsConnection &c = database().connection();
    ASSERT_EQ(c.OpenConnection(), "");
    const QDateTime when(QDate(2024, 3, 5), QTime(7, 8, 9));
    c.ExcuteSQLString("Insert Into t_RsKinds (Flag, Stamp) Values (?, ?)", {true, when});
    c.ExcuteSQLString("Insert Into t_RsKinds (Flag, Stamp) Values (?, ?)",
                      {QVariant(QMetaType(QMetaType::Bool)), QDateTime()});   // nulls stay nulls
    clsPersistentDataAccess p;
    p.OpenConnection();
    p.PerformEx("Select * From t_RsKinds Where 1 = 2");
    p.AddNew();
    p.SetFieldValue("Flag", false);
    p.SetFieldValue("Stamp", when);
    EXPECT_NO_THROW(p.Update());
    EXPECT_EQ(p.GetFieldValueByName("Stamp").toString(), "2024-03-05 07:08:09");
    p.Disconnection();
    ASSERT_EQ(c.OpenConnection(), "");
    QSqlQuery q = c.exec("Select Flag, Stamp From t_RsKinds Order By Id");
    QStringList rows;
    while (q.next())
        rows << (q.value(0).isNull() ? "<null>" : q.value(0).toString()) + "|"
                    + (q.value(1).isNull() ? "<null>" : q.value(1).toString());
    c.CloseConnection();
    EXPECT_EQ(rows, (QStringList{"1|2024-03-05 07:08:09", "<null>|<null>", "0|2024-03-05 07:08:09"}));
}

TEST_P(RecordSetDb, ACommitNeverReportsWorkAsSavedThatWasNot)
{
    clsConnection &c = database().connection();
    clsPersistentDataAccess p;
    p.OpenConnection();
    p.BeginTransaction();
    c.ExcuteSQLString("Update t_RsTest Set Name = ? Where Code = ?", {"saved", "A01"});
    EXPECT_THROW(c.ExcuteSQLString("Insert Into t_RsTest (Code) Values (?)", {"A02"}), DbError);   // key taken
    bool committed = false;
    try {
        committed = p.CommitTransaction();
    } catch (const DbError &) {
        try { p.RollbackTransaction(); } catch (const DbError &) {}
    }
    EXPECT_FALSE(c.inTransaction());
    p.Disconnection();
    // The commit said that nothing was saved, on both engines, and nothing was.
    EXPECT_FALSE(committed);
    EXPECT_EQ(tableRows().at(0), "A01=" + QStringLiteral("张三"));
}

TEST_P(RecordSetDb, ADisconnectionInsideTheTransactionLeavesItRunning)
{
    Prompt::Recorder prompts;
    clsPersistentDataAccess outer;
    outer.OpenConnection();
    outer.BeginTransaction();
    EXPECT_EQ(outer.ExecuteSQL("Update t_RsTest Set Name = ? Where Code = ?", {"outer", "A01"}), "");
    {
        clsQueryDataAccess inner;                          // a look-up inside the operation
        inner.OpenConnection();
        EXPECT_TRUE(inner.RecordIsExistRs("t_RsTest", "Code = ?", {"B01"}));
        EXPECT_FALSE(inner.Disconnection());               // refused: the transaction is not its own
    }
    EXPECT_TRUE(database().connection().inTransaction());
    EXPECT_EQ(outer.ExecuteSQL("Update t_RsTest Set Name = ? Where Code = ?", {"outer", "B01"}), "");
    EXPECT_TRUE(outer.CommitTransaction());
    EXPECT_TRUE(outer.Disconnection());
    EXPECT_FALSE(database().connection().isOpen());
    EXPECT_TRUE(prompts.texts().isEmpty());
    EXPECT_EQ(tableRows(), (QStringList{"A01=outer", "A02=Not Found", "A03=<null>", "B01=outer"}));
}

TEST_P(RecordSetDb, GridModelShowsTheLoadedRows)
{
    Prompt::Recorder prompts;
    clsPersistentDataAccess p;
    p.OpenConnection();
    p.PerformEx("Select Code, Name, Score From t_RsTest Order By Code");
    p.Disconnection();
    RecordSetModel model(p.DataSource());
    QTableView view;
    model.attachView(&view);
    EXPECT_EQ(model.rowCount(), 4);
    p.Filter("Score >= 2");
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(0, 0).data().toString(), "A02");
    EXPECT_EQ(view.currentIndex().row(), 0);
    p.MoveLast();
    EXPECT_EQ(view.currentIndex().row(), 1);
    EXPECT_EQ(p.GetServerTime(), "");                    // closed: no time, no exception
}

// --- a list read in pages ---

namespace {

// 600 more rows P1001 ... P1600 after A01 ... B01: Name n<i>, Score i mod 7, every third a 单选题.
void addManyRows(clsConnection &c)
{
    c.OpenConnection();
    c.ExcuteSQLString(QStringLiteral(
        "Insert Into t_RsTest (Code, Name, Score, Kind) "
        "With Recursive n(i) As (Select 1 Union All Select i + 1 From n Where i < 600) "
        "Select 'P' || (1000 + i), 'n' || i, i % 7, Case When i % 3 = 0 Then '单选题' Else '填空题' End From n"));
    c.CloseConnection();
}

RowSetSql::PagedList codeAndName()
{
    RowSetSql::PagedList list;
    list.listFields = QStringLiteral("Code, Name");
    list.fullFields = QStringLiteral("*");
    list.table = QStringLiteral("t_RsTest");
    list.key = QStringLiteral("Code");
    list.pageRows = 100;
    return list;
}

int rowOf(RowSet *rs, const QString &code)
{
    const int f = rs->requireField("Code");
    for (int i = 0; i < rs->recordCount(); ++i)
        if (rs->valueAt(i, f).toString() == code)
            return i;
    return -1;
}

} // namespace

TEST_P(RecordSetDb, RepeatedTextsAreHeldOnceAndStillChangedRowByRow)
{
    addManyRows(database().connection());
    clsConnection &c = database().connection();
    c.OpenConnection();
    c.ExcuteSQLString("Insert Into t_RsTest (Code, Name, Score, Kind) Values (?, ?, ?, ?)",
                      {"E01", QString(""), 1, QStringLiteral("单选题")});
    c.CloseConnection();
    clsPersistentDataAccess p;
    p.OpenConnection();
    ASSERT_EQ(p.PerformEx("Select * From t_RsTest Order By Code"), "");
    RowSet *rs = p.DataSource();
    const int kind = rs->requireField("Kind"), name = rs->requireField("Name");
    const int a = rowOf(rs, "P1003"), b = rowOf(rs, "P1006");
    auto text = [&](int row, int field) { return rs->valueAt(row, field).toString(); };
    EXPECT_EQ(text(a, kind).constData(), text(b, kind).constData());   // one copy for both rows
    EXPECT_NE(text(a, name).constData(), text(b, name).constData());
    // nulls and empty texts as the table holds them
    EXPECT_TRUE(rs->valueAt(rowOf(rs, "A03"), name).isNull());
    const QVariant empty = rs->valueAt(rowOf(rs, "E01"), name);
    EXPECT_FALSE(empty.isNull());
    EXPECT_EQ(empty.metaType().id(), QMetaType::QString);
    EXPECT_EQ(empty.toString(), "");
    // a change of one row leaves the rows that shared its text as they were, and is written alone
    EXPECT_EQ(p.Find("Code = 'P1003'"), a + 1);
    p.SetFieldValue("Kind", QStringLiteral("判断题"));
    EXPECT_EQ(text(a, kind), QStringLiteral("判断题"));
    EXPECT_EQ(text(b, kind), QStringLiteral("单选题"));
    EXPECT_EQ(rs->originalValues(rs->bookmark()).at(kind).toString(), QStringLiteral("单选题"));
    EXPECT_NO_THROW(p.Update());
    p.Disconnection();
    auto other = database().openAnother();
    ASSERT_EQ(other->OpenConnection(), "");
    QSqlQuery q = other->exec("Select Code From t_RsTest Where Kind = ? Order By Code", {QStringLiteral("判断题")});
    QStringList changed;
    while (q.next())
        changed << q.value(0).toString();
    EXPECT_EQ(changed, QStringList{"P1003"});
    q = other->exec("Select Count(*) From t_RsTest Where Kind = ?", {QStringLiteral("单选题")});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 202);   // A01, A03, E01 and every third P row but P1003
}

// The texts a load reads are copied end to end into blocks they share: a text kept after the
// row set is gone is whole and ends where it should, and changing it changes no other text of
// its block (here the next row's code, which follows it).
TEST_P(RecordSetDb, TextsReadIntoBlocksStayApartAndOutliveTheRowSet)
{
    addManyRows(database().connection());
    QString name500, code501, name501, last;
    {
        clsPersistentDataAccess p;
        p.OpenConnection();
        ASSERT_EQ(p.PerformEx("Select * From t_RsTest Order By Code"), "");
        RowSet *rs = p.DataSource();
        const int code = rs->requireField("Code"), name = rs->requireField("Name");
        name500 = rs->valueAt(rowOf(rs, "P1500"), name).toString();
        code501 = rs->valueAt(rowOf(rs, "P1501"), code).toString();
        name501 = rs->valueAt(rowOf(rs, "P1501"), name).toString();
        last = rs->valueAt(rowOf(rs, "P1600"), name).toString();
        p.Disconnection();
    }
    EXPECT_EQ(name500.utf16()[name500.size()], 0);
    name500 += QStringLiteral("改");
    name500.replace(0, 1, u'N');
    EXPECT_EQ(name500, QStringLiteral("N500改"));
    EXPECT_EQ(code501, "P1501");
    EXPECT_EQ(name501, "n501");
    code501.clear();
    name501.clear();
    // the last text of its block, alone now: it grows without touching memory it does not own
    EXPECT_EQ(last, "n600");
    last.append(QString(20000, u'长'));
    last.prepend(QStringLiteral("前"));
    EXPECT_EQ(last.size(), 20005);
    EXPECT_TRUE(last.startsWith(QStringLiteral("前n600长")));
}

TEST_P(RecordSetDb, AListReadInPagesGrowsAsTheGridAsksAndCtrlEndReadsOnlyTheLastPage)
{
    addManyRows(database().connection());
    Prompt::Recorder prompts;
    clsPersistentDataAccess p;
    p.OpenConnection();
    ASSERT_EQ(p.PerformPaged(codeAndName()), "");
    p.Disconnection();
    RowSet *rs = p.DataSource();
    EXPECT_EQ(p.RecordCount(), 100);
    EXPECT_EQ(rs->totalCount(), 604);
    EXPECT_GE(rs->fieldIndex("Score"), 0);   // every field of a whole row
    RecordSetModel model(rs);
    QTableView view;
    model.attachView(&view);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Shown, the view asks for rows until it is full: one page fills it.
    EXPECT_EQ(model.rowCount(), 100);
    ASSERT_TRUE(model.canFetchMore({}));
    model.fetchMore({});
    EXPECT_EQ(model.rowCount(), 200);
    EXPECT_EQ(model.index(199, model.columnOf("Code")).data().toString(), "P1196");
    EXPECT_FALSE(database().connection().isOpen());   // a page read closes what it opened
    view.setCurrentIndex(model.index(3, 0));
    // Ctrl+End: the last page in place of the rows read, nothing between.
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(model.rowCount(), 100);
    EXPECT_FALSE(model.canFetchMore({}));
    EXPECT_EQ(view.currentIndex().row(), 99);
    EXPECT_EQ(model.index(99, model.columnOf("Code")).data().toString(), "P1600");
    EXPECT_EQ(model.index(0, model.columnOf("Code")).data().toString(), "P1501");
    EXPECT_EQ(rs->totalCount(), 604);
    // Up from its first row goes on into the page before.
    view.setCurrentIndex(model.index(0, 0));
    QTest::keyClick(&view, Qt::Key_Up);
    EXPECT_EQ(model.rowCount(), 200);
    EXPECT_EQ(model.index(view.currentIndex().row(), model.columnOf("Code")).data().toString(), "P1500");
    EXPECT_EQ(model.index(0, model.columnOf("Code")).data().toString(), "P1401");
    EXPECT_EQ(rs->totalCount(), 604);
    // Ctrl+Home: the first page again.
    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(model.rowCount(), 100);
    EXPECT_EQ(view.currentIndex().row(), 0);
    EXPECT_EQ(model.index(0, model.columnOf("Code")).data().toString(), "A01");
    EXPECT_TRUE(model.canFetchMore({}));
    EXPECT_EQ(rs->totalCount(), 604);
    // Every row is still reached, in order, once.
    rs->fetchAll();
    EXPECT_EQ(rs->recordCount(), 604);
    EXPECT_EQ(rs->totalCount(), 604);
    QStringList all = codes(rs), ordered = all;
    std::sort(ordered.begin(), ordered.end());
    EXPECT_EQ(all, ordered);
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), 604);
    EXPECT_TRUE(prompts.requests().isEmpty());
}

// A saved row takes its place by key. Read in part, the list reads the rows around a new key (the
// rows another workstation added meanwhile among them), never those between the first page and
// the key; an edit stays where it is; a sorted list places the row by its sort without reading.
TEST_P(RecordSetDb, ASavedRowTakesItsPlaceAndTheRowsAroundItAreTheListsOwn)
{
    addManyRows(database().connection());
    clsPersistentDataAccess p;
    p.OpenConnection();
    ASSERT_EQ(p.PerformPaged(codeAndName()), "");
    RowSet *rs = p.DataSource();
    const int code = rs->requireField("Code"), name = rs->requireField("Name");
    auto codeAt = [&](int row) { return rs->valueAt(row, code).toString(); };
    execOnAnother(database(), "Insert Into t_RsTest (Code, Name, Score, Kind) Values ('P1650', 'other', 1, 'x')");
    execOnAnother(database(), "Insert Into t_RsTest (Code, Name, Score, Kind) Values ('P1700', 'other', 1, 'x')");
    p.AddNew();
    p.SetFieldValue("Code", "P1800");
    p.SetFieldValue("Name", "mine");
    ASSERT_NO_THROW(p.Update());
    rs->placeRow(rs->bookmark(), true);
    // Half a page before it, and it: the rows of the list as the database orders them.
    ASSERT_EQ(rs->recordCount(), 51);
    EXPECT_EQ(codeAt(rs->currentRow()), "P1800");
    EXPECT_EQ(rs->currentRow(), 50);
    EXPECT_EQ(codeAt(49), "P1700");
    EXPECT_EQ(codeAt(48), "P1650");
    EXPECT_EQ(codeAt(47), "P1600");
    EXPECT_EQ(codeAt(0), "P1553");
    EXPECT_EQ(rs->totalCount(), 607);
    EXPECT_TRUE(rs->canFetchBefore());
    EXPECT_FALSE(rs->canFetchMore());

    // An edit: the row in place, its neighbours unchanged, nothing read.
    rs->setCurrentRow(20);
    p.SetFieldValue("Name", "edited");
    ASSERT_NO_THROW(p.Update());
    rs->placeRow(rs->bookmark(), false);
    EXPECT_EQ(rs->currentRow(), 20);
    EXPECT_EQ(codeAt(20), "P1573");
    EXPECT_EQ(rs->valueAt(20, name).toString(), "edited");
    EXPECT_EQ(codeAt(19), "P1572");
    EXPECT_EQ(codeAt(21), "P1574");
    EXPECT_EQ(rs->recordCount(), 51);

    // A key among the rows not read: seeking it reads around it.
    EXPECT_EQ(codeAt(rs->seekKey(QStringLiteral("P1200"))), "P1200");
    EXPECT_EQ(rs->recordCount(), 150);
    EXPECT_EQ(codeAt(0), "P1150");
    EXPECT_EQ(rs->totalCount(), 607);

    // Sorted by another column (every row read): the saved row goes to its place by the sort.
    p.Sort("Name DESC");
    ASSERT_EQ(rs->recordCount(), 607);
    p.AddNew();
    p.SetFieldValue("Code", "P1900");
    p.SetFieldValue("Name", "n2");
    ASSERT_NO_THROW(p.Update());
    rs->placeRow(rs->bookmark(), true);
    EXPECT_EQ(codeAt(rs->currentRow()), "P1900");
    p.Disconnection();
    clsPersistentDataAccess whole;
    whole.OpenConnection();
    whole.PerformEx("Select * From t_RsTest Order By Code");
    whole.Sort("Name DESC");
    whole.Disconnection();
    EXPECT_EQ(codes(rs), codes(whole.DataSource()));
}

TEST_P(RecordSetDb, AListReadInPagesReadsWholeRowsAndKeepsRowsAddedOrDeletedMeanwhile)
{
    addManyRows(database().connection());
    clsPersistentDataAccess p;
    p.OpenConnection();
    ASSERT_EQ(p.PerformPaged(codeAndName()), "");
    RowSet *rs = p.DataSource();
    // A field the list did not read: the row is read whole, as the table holds it now.
    execOnAnother(database(), "Update t_RsTest Set Name = 'renamed', Score = 99 Where Code = 'P1050'");
    rs->setCurrentRow(rowOf(rs, "P1050"));
    EXPECT_EQ(rs->valueAt(rowOf(rs, "P1050"), rs->requireField("Name")).toString(), "n50");   // as listed
    EXPECT_EQ(p.GetFieldValueByName("Score").toDouble(), 99.0);
    EXPECT_EQ(p.GetFieldValueByName("Name").toString(), "renamed");
    // A change to a field the list did not read is written, the other fields as they are.
    rs->setCurrentRow(rowOf(rs, "P1060"));
    p.SetFieldValue("Kind", "changed");
    EXPECT_NO_THROW(p.Update());
    EXPECT_EQ(scalarOnAnother(database(), "Select Kind || '/' || Name From t_RsTest Where Code = 'P1060'").toString(),
              "changed/n60");
    EXPECT_EQ(scalarOnAnother(database(), "Select Score From t_RsTest Where Code = 'P1060'").toDouble(), 4.0);
    // A row added past the rows read, and a row deleted: counted at once, never read twice.
    p.AddNew();
    p.SetFieldValue("Code", "P9999");
    p.SetFieldValue("Name", "added");
    EXPECT_NO_THROW(p.Update());
    EXPECT_EQ(rs->totalCount(), 605);
    rs->setCurrentRow(rowOf(rs, "A02"));
    EXPECT_NO_THROW(p.Delete());
    EXPECT_EQ(rs->totalCount(), 604);
    EXPECT_EQ(p.RecordCount(), 100);
    // Another workstation deletes a listed row: opening it says so.
    execOnAnother(database(), "Delete From t_RsTest Where Code = 'A03'");
    try {
        rs->setCurrentRow(rowOf(rs, "A03"));
        p.GetFieldValueByName("Score");
        ADD_FAILURE() << "a row that is gone was read";
    } catch (const DbError &e) {
        EXPECT_EQ(e.number(), DbError::RowChanged);
    }
    rs->fetchAll();
    p.Disconnection();
    QStringList read = codes(rs);
    EXPECT_EQ(read.count("P9999"), 1);
    EXPECT_FALSE(read.contains("A02"));
    EXPECT_EQ(rs->recordCount(), 604);   // A03 is still listed, as a whole list read before would list it
    EXPECT_EQ(rs->totalCount(), 604);
}

TEST_P(RecordSetDb, FilterSortAndFindOverAListReadInPagesGiveTheWholeListsRows)
{
    addManyRows(database().connection());
    struct Case {
        const char *filter;
        const char *sort;
    };
    const Case cases[] = {
        {"Name Like 'n1*'", ""},                      // a field the list read
        {"Score >= 5 And Kind = '单选题'", ""},        // fields it did not read
        {"", "Name DESC"},
        {"", "Score, Code DESC"},
        {"Kind <> '单选题'", "Score DESC, Name"},
    };
    clsPersistentDataAccess whole, paged;
    whole.OpenConnection();
    whole.PerformEx("Select * From t_RsTest Order By Code");
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.filter) + " / " + c.sort);
        ASSERT_EQ(paged.PerformPaged(codeAndName()), "");
        ASSERT_LT(paged.RecordCount(), 604);
        whole.Filter(QString::fromUtf8(c.filter));
        whole.Sort(QString::fromUtf8(c.sort));
        paged.Sort(QString::fromUtf8(c.sort));
        paged.Filter(QString::fromUtf8(c.filter));
        EXPECT_EQ(codes(paged.DataSource()), codes(whole.DataSource()));
        EXPECT_EQ(paged.DataSource()->totalCount(), whole.RecordCount());
    }
    whole.Filter("");
    whole.Sort("");
    ASSERT_EQ(paged.PerformPaged(codeAndName()), "");
    EXPECT_EQ(paged.Find("Score = 6 And Name Like 'n5*'"), whole.Find("Score = 6 And Name Like 'n5*'"));
    EXPECT_EQ(paged.GetFieldValueByName("Code").toString(), whole.GetFieldValueByName("Code").toString());
    whole.Disconnection();
}

// Names go into the record set's statements quoted as the database stores them: a column named with
// a keyword ("Right" of the rights table) is written on both engines.
TEST_P(RecordSetDb, WritesColumnsNamedWithKeywordsAndRefusesDatesThatAreNoDates)
{
    Schema::registerModule("recordset-keywords", 101,
                           {{"t_RsRight",
                             "CREATE TABLE t_RsRight (Id {ROWID}, ObjectNo {VARCHAR(20)}, \"Right\" {TEXT}, "
                             "Stamp {DATETIME})",
                             {},
                             {}}});
    clsPersistentDataAccess p;
    ASSERT_TRUE(p.OpenConnection());
    p.PerformEx("Select * From t_RsRight");
    p.AddNew();
    p.SetFieldValue("ObjectNo", "User_1");
    p.SetFieldValue("Right", "1");
    EXPECT_NO_THROW(p.Update());
    p.SetFieldValue("Right", "0");
    EXPECT_NO_THROW(p.Update());
    // A date column takes dates only: a date that is no date, as a text or as a date value, is
    // refused in a changed row and in a new one, and nothing is written.
    const QVariantList noDates = {QStringLiteral("2023-02-30"), QStringLiteral("not a date"), QDate(2023, 2, 30),
                                  QDateTime(QDate(2023, 2, 30), QTime(8, 0))};
    for (const QVariant &value : noDates) {
        SCOPED_TRACE(value.toString().toStdString() + " " + value.metaType().name());
        p.SetFieldValue("Stamp", value);
        EXPECT_THROW(p.Update(), DbError);
        p.CancelUpdate();
        p.AddNew();
        p.SetFieldValue("ObjectNo", "User_2");
        p.SetFieldValue("Stamp", value);
        EXPECT_THROW(p.Update(), DbError);
        p.CancelUpdate();
        p.MoveFirst();
    }
    EXPECT_EQ(p.RecordCount(), 1);
    p.SetFieldValue("Stamp", "2023-02-28 10:00:00");
    EXPECT_NO_THROW(p.Update());
    QSqlQuery q = database().connection().exec("Select \"Right\", Stamp From t_RsRight");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "0");
    EXPECT_EQ(q.value(1).toString(), "2023-02-28 10:00:00");
    EXPECT_NO_THROW(p.Delete());
    EXPECT_FALSE(database().connection().exec("Select 1 From t_RsRight").next());
    p.Disconnection();
}

QUORIN_BOTH_ENGINES(RecordSetDb);
