// Record numbering: masks, the counter, the lock between workstations, and several processes
// numbering one table at once, on both engines.
#include "AppContext.h"
#include "FoundationSchema.h"
#include "MessageSource.h"
#include "Numbering.h"
#include "Prompt.h"
#include "SteppingClock.h"
#include "Schema.h"
#include "TestDatabase.h"
#include "modLanguage.h"
#include "clsConnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QSqlQuery>
#include <QTimer>
#include <limits>

namespace {

// Saves rows into a probe table through Numbering and compares the number handed out with the
// counter kept in t_Sequence and with the rows actually stored. The fixture registers the probe
// table and its counter row, then sets up the engine. A save calls back into inserter, which
// writes the row under the number it is given. The helpers and callbacks work through
// g_Connection, so a second workstation is played either by swapping that pointer or by real
// worker processes that talk over standard input and output. Tests that use the lock members
// directly must open the connection and begin the transaction themselves.
const QString kTable = QStringLiteral("t_NumberingProbe");

// The seed row goes into t_Sequence, which this module does not create, so the foundation schema
// is registered first. With the counter at 0 and the mask 000000 the first number is 000001, and
// the primary key on ProbeNo makes a number stored twice fail.
void registerProbeTable()
{
    registerFoundationSchema();
    Schema::registerModule(
        QStringLiteral("numbering-test"), 100,
        {{kTable,
          QStringLiteral("CREATE TABLE t_NumberingProbe (ProbeNo {VARCHAR(20)} NOT NULL PRIMARY KEY, Worker {INT})"),
          {},
          {QStringLiteral("INSERT INTO t_Sequence (TableName, MaximumCode, BeforeCode) "
                          "VALUES ('t_NumberingProbe', 0, '000000')")}}});
}

// Runs a statement on its own, opening and closing the connection around it.
QVariant scalar(const QString &sql, const QVariantList &params = {})
{
    // A connection the caller already holds open stays open, so a value can be read in the middle
    // of a session without ending it.
    const bool wasOpen = g_Connection->isOpen();
    if (!wasOpen) {
        EXPECT_EQ(g_Connection->OpenConnection(), QString());
    }
    QSqlQuery q = g_Connection->exec(sql, params);
    // The value is taken out before the query is finished and the connection closed. No row gives
    // an invalid QVariant, which the numeric conversions turn into 0, so maximumCode() cannot tell
    // a missing counter row from a counter at 0.
    QVariant v = q.next() ? q.value(0) : QVariant();
    q.finish();
    if (!wasOpen)
        g_Connection->CloseConnection();
    return v;
}

// Closes the connection unconditionally, unlike scalar, so it does not belong inside a session the
// caller still needs. A DbError from exec passes through to the caller, which the check on a
// negative counter relies on.
void run(const QString &sql, const QVariantList &params = {})
{
    ASSERT_EQ(g_Connection->OpenConnection(), QString());
    g_Connection->exec(sql, params);
    g_Connection->CloseConnection();
}

qint64 maximumCode() { return scalar("SELECT MaximumCode FROM t_Sequence WHERE TableName = ?", {kTable}).toLongLong(); }
qint64 rowCount() { return scalar("SELECT COUNT(*) FROM t_NumberingProbe").toLongLong(); }

// The callback holds its own copy of the worker id, so it may outlive this call. It looks up
// g_Connection when it runs, not when it is made, and so writes through whichever workstation has
// the turn then.
auto inserter(int worker = 0)
{
    return [worker](const QString &no) {
        g_Connection->exec("INSERT INTO t_NumberingProbe (ProbeNo, Worker) VALUES (?, ?)", {no, worker});
    };
}

// Makes another connection the shared one for as long as it lives (a second workstation's turn).
class AsWorkstation {
public:
    // The connection is borrowed, not owned, and must outlive this object. Since the previous
    // pointer is put back rather than a fixed one, such scopes can nest.
    explicit AsWorkstation(clsConnection &c) : m_previous(g_Connection) { g_Connection = &c; }
    ~AsWorkstation() { g_Connection = m_previous; }
private:
    clsConnection *m_previous;
};

} // namespace

TEST(NumberFormat, FollowsTheMask)
{
    struct Case {
        qint64 number;
        const char *mask;
        const char *expected;
    };
    // Digits fill the places from the right. A 0 place without a digit prints 0 and a # place
    // prints nothing, so 5 under ##00 gives 05. Surplus digits go in at the first digit place,
    // after any leading text: 12345 under T-000 gives T-12345.
    const Case cases[] = {
        {5, "0000", "0005"},
        {42, "000000", "000042"},
        {12345, "0000", "12345"},        // longer than the mask: the extra digits stay in front
        {1234567, "000000", "1234567"},
        {7, "", "7"},                    // no mask: the plain number
        {2147483647, "", "2147483647"},
        {0, "0000", "0000"},
        {5, "##00", "05"},
        {123, "Q0000", "Q0123"},         // literal text around the digits
        {12345, "T-000", "T-12345"},
        {9, "\\0000", "0009"},           // an escaped zero is text
        {9, "\"No.\"00", "No.09"},
        {9, "ABC", "ABC9"},              // no digit place at all: the number follows
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " " + std::to_string(c.number));
        EXPECT_EQ(Numbering::FormatCode(c.number, QString::fromUtf8(c.mask)), QString::fromUtf8(c.expected));
    }
}

class NumberingTest : public EngineTest {
protected:
    void SetUp() override
    {
        // Registered ahead of the base set-up, so the probe table is already known when the test
        // database is first opened.
        registerProbeTable();
        EngineTest::SetUp();
        g_AppTitle = QStringLiteral("墨棱题库管理系统");
    }
};

TEST_P(NumberingTest, NumbersFollowTheTablesMask)
{
    // The cases share one counter, so their order matters: changing the mask does not restart the
    // numbering, and the values run 1, 2, 3 under three different masks.
    const struct {
        const char *mask;
        const char *expected;
    } cases[] = {{"0000", "0001"}, {"000000", "000002"}, {"", "3"}};
    Prompt::Recorder prompts;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mask);
        run("UPDATE t_Sequence SET BeforeCode = ? WHERE TableName = ?", {QString::fromUtf8(c.mask), kTable});
        const Numbering::Result r = Numbering::insertNumbered(kTable, inserter());
        ASSERT_TRUE(r.ok()) << r.message.toStdString();
        EXPECT_EQ(r.number, QString::fromUtf8(c.expected));
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_NumberingProbe WHERE ProbeNo = ?", {r.number}).toInt(), 1);
    }
    // A mask handed in by the caller wins over the table's.
    const Numbering::Result r = Numbering::insertNumbered(kTable, inserter(), QStringLiteral("00"));
    // The table's own mask is still the empty one from the last case, which would have given a
    // plain 4.
    EXPECT_EQ(r.number, "04");
    EXPECT_EQ(maximumCode(), 4);
    EXPECT_TRUE(prompts.requests().isEmpty());
    EXPECT_FALSE(g_Connection->isOpen());   // the protocol closes the connection
}

TEST_P(NumberingTest, CounterAtItsTopRefusesCleanly)
{
    Prompt::Recorder prompts;
    // One below the top: the next save takes 2147483647, the largest 32-bit value, and the one
    // after has nowhere to go.
    run("UPDATE t_Sequence SET MaximumCode = ?, BeforeCode = '0000' WHERE TableName = ?",
        {std::numeric_limits<qint32>::max() - 1, kTable});
    Numbering::Result r = Numbering::insertNumbered(kTable, inserter());
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_EQ(r.number, "2147483647");

    r = Numbering::insertNumbered(kTable, inserter());
    EXPECT_EQ(r.status, Numbering::Result::Failed);
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().at(0).text, "编号已经达到最大值,不能再增加!");
    EXPECT_EQ(prompts.requests().at(0).title, g_AppTitle);
    EXPECT_EQ(prompts.requests().at(0).icon, Prompt::Icon::Critical);
    // The refused save left nothing behind: the one row is from the first save, and the counter
    // still stands at its top.
    EXPECT_EQ(rowCount(), 1);
    EXPECT_EQ(maximumCode(), std::numeric_limits<qint32>::max());

    // The counter cannot be set below zero, so -1 from GetMaxID always means "not readable".
    EXPECT_THROW(run("UPDATE t_Sequence SET MaximumCode = -1 WHERE TableName = ?", {kTable}), DbError);
}

TEST_P(NumberingTest, MessagesComeFromTheInstalledSourceAndAMissingTextShowsItsKey)
{
    Prompt::Recorder prompts;
    // Declared before restore and therefore destroyed after it. The source installed below refers
    // to this list, so it has to be replaced before the list goes.
    QList<QPair<QString, QString>> asked;
    // The catalogue is the source again afterwards, as the program has it.
    struct Restore { ~Restore() { modLanguage::InstallMessageSource(); } } restore;
    MessageSource::install([&asked](const QString &window, const QString &key) {
        asked.append({window, key});
        // The traditional characters differ from the catalogue's simplified wording, so the prompt
        // checked below can only have come from this source. An empty string is how the source
        // says it has no text for a key.
        return key == "NumberAtMaximum" ? QStringLiteral("編號已經達到最大值,不能再增加!") : QString();
    });
    // a key the source has no text for shows as itself, never as an empty box
    EXPECT_EQ(Numbering::lockRecordFailText(), "LockRecordFail");
    run("UPDATE t_Sequence SET MaximumCode = ? WHERE TableName = ?", {std::numeric_limits<qint32>::max(), kTable});
    EXPECT_EQ(Numbering::insertNumbered(kTable, inserter()).status, Numbering::Result::Failed);
    EXPECT_EQ(prompts.texts(), QStringList{"編號已經達到最大值,不能再增加!"});
    // Texts shared between windows are asked for with an empty window name.
    EXPECT_TRUE(asked.contains(qMakePair(QString(), QStringLiteral("LockRecordFail"))));
    EXPECT_TRUE(asked.contains(qMakePair(QString(), QStringLiteral("NumberAtMaximum"))));

    // Installing an empty function takes the source away, and each text then falls back to its
    // key.
    MessageSource::install({});
    EXPECT_FALSE(MessageSource::installed());
    EXPECT_EQ(MessageSource::sharedText("NumberAtMaximum"), "NumberAtMaximum");
}

TEST_P(NumberingTest, FailedInsertRollsBackAndTheNumberIsHandedOutAgain)
{
    Prompt::Recorder prompts;
    // Another program stored number 000001 already: the key refuses the duplicate.
    run("INSERT INTO t_NumberingProbe (ProbeNo, Worker) VALUES ('000001', 9)");
    Numbering::Result r = Numbering::insertNumbered(kTable, inserter());
    EXPECT_EQ(r.status, Numbering::Result::Failed);
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().at(0).text, r.message);
    // The advance to 1 was undone together with the refused row. Had the counter been committed
    // separately, number 1 would be lost.
    EXPECT_EQ(maximumCode(), 0);
    EXPECT_FALSE(g_Connection->isOpen());
    EXPECT_FALSE(g_Connection->inTransaction());

    // With the colliding row out of the way the same number can be tried again.
    run("DELETE FROM t_NumberingProbe");
    r = Numbering::insertNumbered(kTable, inserter());
    EXPECT_EQ(r.number, "000001");
    EXPECT_EQ(maximumCode(), 1);
}

TEST_P(NumberingTest, LockMembersOnOneConnection)
{
    ASSERT_EQ(g_Connection->OpenConnection(), QString());
    Numbering::Lock lock;
    // The lock needs a transaction; a lock outside one would end at once.
    EXPECT_THROW(Numbering::LockRecordEx(lock, kTable, 1), DbError);
    // A lock that was never taken cannot move the counter and throws, while cancelling it is
    // harmless and just returns false.
    EXPECT_THROW(Numbering::IncreaseID(lock), DbError);
    EXPECT_FALSE(Numbering::CancelLockRecordEx(lock));

    g_Connection->BeginTransaction();
    ASSERT_TRUE(Numbering::LockRecordEx(lock, kTable, 1));
    // Re-entrant, and the table name is matched without case: taken at the first try, without a
    // wait (a wait reads the clock).
    {
        SteppingClock clock(1000);
        Numbering::Lock again;
        EXPECT_TRUE(Numbering::LockRecordEx(again, "T_NUMBERINGPROBE", 1));
        EXPECT_EQ(Numbering::GetMaxID("t_numberingprobe"), 0);
        EXPECT_TRUE(clock.reads.isEmpty());
        // Both lock objects work on the same counter row: this call takes it from 0 to 1 and the
        // next, through the outer lock, to 2. The inner object going out of scope does not end the
        // outer lock.
        EXPECT_EQ(Numbering::IncreaseID(again), QString());
    }
    EXPECT_EQ(Numbering::IncreaseID(lock), QString());
    EXPECT_EQ(Numbering::GetMaxIDEx(lock), 2);
    EXPECT_EQ(Numbering::DecreaseID(lock), QString());
    EXPECT_EQ(Numbering::GetMaxIDEx(lock), 1);
    // The result is false here as well as for a lock never taken, so it does not tell the two
    // apart. The lock object is spent afterwards, even though the transaction is still open.
    EXPECT_FALSE(Numbering::CancelLockRecordEx(lock));
    EXPECT_THROW(Numbering::GetMaxIDEx(lock), DbError);
    g_Connection->RollbackTransaction();
    g_Connection->CloseConnection();
    EXPECT_EQ(maximumCode(), 0);   // the advance belonged to the rolled-back transaction
}

TEST_P(NumberingTest, TableWithoutCounterIsRefusedAfterTheWait)
{
    Prompt::Recorder prompts;
    ASSERT_EQ(g_Connection->OpenConnection(), QString());
    SteppingClock clock(100);
    EXPECT_EQ(Numbering::GetMaxID("t_NoSuchTable", 1), -1);
    EXPECT_GT(clock.span(), 1000);   // refused once its second had passed, not before
    g_Connection->CloseConnection();

    // The callback fails the test if it is called at all, since the refusal has to come before a
    // row is written. The missing counter is reported as Failed with its own message, not as
    // LockRefused.
    const Numbering::Result r = Numbering::insertNumbered("t_NoSuchTable", [](const QString &) {
        ADD_FAILURE() << "no row may be written";
    }, std::nullopt, 1);
    EXPECT_EQ(r.status, Numbering::Result::Failed);
    EXPECT_EQ(prompts.texts(), QStringList{"没有找到表 t_NoSuchTable 的编号记录,无法编号!"});
}

TEST_P(NumberingTest, LockHeldElsewherePastTheWaitIsRefused)
{
    auto other = database().openAnother();
    Numbering::Lock otherLock;
    {
        AsWorkstation as(*other);
        ASSERT_EQ(other->OpenConnection(), QString());
        other->BeginTransaction();
        // Leaving this scope only hands g_Connection back. The transaction on the other connection
        // stays open and keeps the lock until it is rolled back further down.
        ASSERT_TRUE(Numbering::LockRecordEx(otherLock, kTable, 1));
    }

    Prompt::Recorder prompts;
    // While this workstation waits, the window keeps running, but no data operation may start.
    bool busySeen = false;
    Numbering::Result nested;
    // Preset to a value the nested save must not return, so the check for Busy passes only if that
    // save really ran.
    nested.status = Numbering::Result::Saved;
    // (the first events to run during the save are those of the wait)
    QTimer::singleShot(0, [&] {
        // This runs from inside the wait of the save started below, on the same connection. The
        // nested save is turned away at once instead of mixing its statements into the one that is
        // waiting.
        busySeen = g_Connection->isBusy();
        nested = Numbering::insertNumbered(kTable, inserter(2));
    });
    SteppingClock clock(100);
    const Numbering::Result r = Numbering::insertNumbered(kTable, inserter(), std::nullopt, 1);
    EXPECT_GT(clock.span(), 1000);   // refused once its second had passed, not before
    EXPECT_EQ(r.status, Numbering::Result::LockRefused);
    EXPECT_TRUE(busySeen);
    EXPECT_EQ(nested.status, Numbering::Result::Busy);
    EXPECT_FALSE(g_Connection->isBusy());
    // The single prompt belongs to the outer save; the nested Busy result raises none.
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().at(0).text, Numbering::lockRecordFailText());
    EXPECT_EQ(prompts.requests().at(0).text, "其他用户正在保存该表的数据,请稍后再试!");
    EXPECT_EQ(prompts.requests().at(0).title, g_AppTitle);
    EXPECT_FALSE(g_Connection->isOpen());

    // Once the other workstation gives up its transaction, the number is free again.
    other->RollbackTransaction();
    other->CloseConnection();
    EXPECT_EQ(rowCount(), 0);
    EXPECT_EQ(maximumCode(), 0);
    // Neither the refused save nor the rolled-back transaction used up a number, so numbering
    // starts at 1.
    const Numbering::Result later = Numbering::insertNumbered(kTable, inserter());
    EXPECT_EQ(later.number, "000001");
}

TEST_P(NumberingTest, SecondWorkstationWaitsAndGetsTheNextNumber)
{
    auto other = database().openAnother();
    {
        AsWorkstation as(*other);
        ASSERT_EQ(other->OpenConnection(), QString());
        other->BeginTransaction();
        // Unlike insertNumbered, takeNumber leaves the commit to the caller. The row and the
        // counter's advance to 1 are written but still pending, and the lock stays held.
        const Numbering::Taken t = Numbering::takeNumber(kTable, inserter(1));
        EXPECT_EQ(t.number, "000001");
    }
    // The other workstation commits while this one waits (the first events to run during the save
    // are those of the wait).
    QTimer::singleShot(0, [&] {
        // The swap lasts only for this callback, so g_Connection is this workstation's again when
        // the interrupted wait goes on.
        AsWorkstation as(*other);
        other->CommitTransaction();
        other->CloseConnection();
    });
    Prompt::Recorder prompts;
    const Numbering::Result r = Numbering::insertNumbered(kTable, inserter(2));
    EXPECT_TRUE(r.ok()) << r.message.toStdString();
    // The counter was read after the other side's commit. A value read before the wait would have
    // given 000001 again and run into the primary key.
    EXPECT_EQ(r.number, "000002");
    EXPECT_TRUE(prompts.requests().isEmpty());
    EXPECT_EQ(maximumCode(), 2);
}

// --- several processes, each its own connection ---

namespace {

QString workerPath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/numbering_worker"); }

// Keeps each line read so far, both for failure messages and because the numbers are picked out of
// them after the run.
struct Worker {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QStringList lines;
};

// The order of the arguments is a contract with the worker program. Its error output goes straight
// to the test's own, so standard output carries only the lines the test reads.
std::unique_ptr<Worker> startWorker(TestDatabase &db, int count, const QString &mode, int id)
{
    auto w = std::make_unique<Worker>();
    w->process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    w->process->start(workerPath(), {db.folder(), db.connectionString(), kTable, QString::number(count), mode,
                                     QString::number(id)});
    EXPECT_TRUE(w->process->waitForStarted(10000));
    return w;
}

// Reads up to the first line with the prefix and leaves later ones for the next call. Lines passed
// over on the way are kept in the worker, not lost.
bool readLineUntil(Worker &w, const QString &prefix, int timeoutMs, QString *line = nullptr)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        while (w.process->canReadLine()) {
            const QString l = QString::fromUtf8(w.process->readLine()).trimmed();
            w.lines << l;
            if (l.startsWith(prefix)) {
                if (line)
                    *line = l;
                return true;
            }
        }
        // A process that has ended with no whole line left can never send the prefix, so this
        // fails now rather than sitting out the timeout.
        if (w.process->state() == QProcess::NotRunning && !w.process->canReadLine())
            return false;
        // Waits in short slices so that the timeout and the end of the process are noticed. It
        // also lets QProcess take in output without a running event loop.
        w.process->waitForReadyRead(100);
    }
    return false;
}

} // namespace

TEST_P(NumberingTest, ConcurrentWorkstationsGetDistinctConsecutiveNumbers)
{
    ASSERT_EQ(g_Connection->OpenConnection(), QString());   // the schema exists before they start
    g_Connection->CloseConnection();

    constexpr int kWorkers = 4;
    constexpr int kEach = 25;
    std::vector<std::unique_ptr<Worker>> workers;
    for (int i = 0; i < kWorkers; ++i)
        workers.push_back(startWorker(database(), kEach, "insert", i + 1));
    // No worker gets its go before all have reported READY; otherwise the early ones could finish
    // alone and never compete for the counter.
    for (auto &w : workers)
        ASSERT_TRUE(readLineUntil(*w, "READY", 30000)) << w->lines.join('\n').toStdString();
    for (auto &w : workers)
        w->process->write("go\n");

    QStringList numbers;
    for (auto &w : workers) {
        ASSERT_TRUE(readLineUntil(*w, "DONE", 120000)) << w->lines.join('\n').toStdString();
        ASSERT_TRUE(w->process->waitForFinished(30000));
        EXPECT_EQ(w->process->exitCode(), 0) << w->lines.join('\n').toStdString();
        // The number follows the three characters of the prefix: NO 000017 gives 000017.
        for (const QString &l : w->lines)
            if (l.startsWith("NO "))
                numbers << l.mid(3);
    }
    ASSERT_EQ(numbers.size(), kWorkers * kEach);
    QSet<int> values;
    for (const QString &n : numbers) {
        EXPECT_EQ(n.size(), 6) << n.toStdString();
        values.insert(n.toInt());
    }
    // The three checks together rule out gaps: 100 different whole numbers with smallest 1 and
    // largest 100 must be exactly 1 to 100.
    EXPECT_EQ(values.size(), kWorkers * kEach);                       // distinct
    EXPECT_EQ(*std::min_element(values.begin(), values.end()), 1);    // consecutive from 1
    EXPECT_EQ(*std::max_element(values.begin(), values.end()), kWorkers * kEach);
    EXPECT_EQ(maximumCode(), kWorkers * kEach);
    EXPECT_EQ(rowCount(), kWorkers * kEach);
}

TEST_P(NumberingTest, WorkstationKilledInItsTransactionLeavesNoGapAndNoLock)
{
    ASSERT_EQ(g_Connection->OpenConnection(), QString());
    g_Connection->CloseConnection();
    // Moves the counter to 1, so the number the worker holds next is 000002 and can be told from a
    // fresh start.
    ASSERT_TRUE(Numbering::insertNumbered(kTable, inserter()).ok());   // 000001

    auto w = startWorker(database(), 1, "hold", 7);
    ASSERT_TRUE(readLineUntil(*w, "READY", 30000)) << w->lines.join('\n').toStdString();
    w->process->write("go\n");
    QString holding;
    ASSERT_TRUE(readLineUntil(*w, "HOLDING", 30000, &holding)) << w->lines.join('\n').toStdString();
    EXPECT_EQ(holding, "HOLDING 000002");
    // A killed process can neither commit nor roll back, so undoing its work and freeing the lock
    // is left to the database engine.
    w->process->kill();
    ASSERT_TRUE(w->process->waitForFinished(10000));

    Prompt::Recorder prompts;
    const Numbering::Result r = Numbering::insertNumbered(kTable, inserter());
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_EQ(r.number, "000002");   // the killed transaction's number was never used
    EXPECT_EQ(maximumCode(), 2);
    EXPECT_EQ(rowCount(), 2);
    // Worker id 7 marks what the killed process wrote. The two rows counted above are both from
    // this process.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_NumberingProbe WHERE Worker = 7").toInt(), 0);
}

// Tests written with TEST_P run only once they are instantiated, which happens here for both
// engines. The plain NumberFormat test needs no database and stands outside this.
QUORIN_BOTH_ENGINES(NumberingTest);
