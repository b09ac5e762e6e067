// The questions on a bank of 100,000 questions over 200 libraries (10,000 of each type; the first
// library holds 3,000 single-choice questions), on SQLite and (when the test server is set up) on
// PostgreSQL:
//   - listing one library's questions of one type through the question record, against a bare
//     forward-only scan of the same statement (aim: within 2 times the scan);
//   - saving 1,000 new plain questions through the question record (numbered under the lock, each
//     in its own transaction), against bare inserts of the same rows, each as one operation of the
//     program (open, begin, insert, commit, close) (aim: within 3 times).
// Each line carries x_floor, its time over its floor's, measured in the same run.
//
// Run: scripts/with-test-pg.sh build/bench/bin/bench_questions  (SQLite only without the server)
#include "BenchEngines.h"
#include "TransactionGuard.h"
#include "AppContext.h"
#include "ChineseTexts.h"
#include "FoundationSchema.h"
#include "Prompt.h"
#include "QuestionBankSchema.h"
#include "TestPapersSchema.h"
#include "UsersSchema.h"
#include "clsQuestion.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int kLibraries = 200;
constexpr int kPerType = 10000;
constexpr int kListed = 3000;   // single-choice questions of the first library
constexpr int kSaves = 1000;

const QString kListStatement = QStringLiteral(
    "select *,(Select LoginName from t_User Where UserNo=Builder) as BuilderName from t_WebSingletonQuestion "
    "where ParentNode=? order by QuestionNo");

struct Engine : bench::Engine {
    double listFloorMs = 0;
    double saveFloorMs = 0;
    int nextBare = 0;
};

QString libraryNo(int i) { return QStringLiteral("%1").arg(i + 1, 4, 10, QLatin1Char('0')); }

void populate(Engine &e)
{
    clsConnection &c = e.db->connection();
    if (!c.OpenConnection().isEmpty())
        qFatal("cannot open the %s database", qPrintable(e.name));
    TransactionGuard tx(c);
    c.exec(QStringLiteral("INSERT INTO t_User (UserNo, LoginName, UserName) VALUES ('000002', 'zhang', '张老师')"));
    for (int i = 0; i < kLibraries; ++i)
        c.exec(QStringLiteral("INSERT INTO t_QuestionLibrary (QuestionLibraryNo, QuestionLibraryName, Level, "
                              "ContainQuestionType, ParentNode, RootNode) VALUES (?, ?, 2, ',1,2,3,4,5,6,7,8,9,10', '0', ?)"),
               {libraryNo(i), QStringLiteral("题库%1").arg(i + 1), libraryNo(i)});
    for (int type = 0; type < QuestionTables::TypeCount; ++type) {
        const QuestionTables::TypeTables &t = *QuestionTables::byIndex(type);
        QSqlQuery q(c.Connection());
        q.prepare(QStringLiteral("INSERT INTO %1 (GuId, QuestionNo, ParentNode, ContentKind, Degree, DefaultScore, Builder, "
                                 "BuildDate, Remark, QuestionText, ExplainText, Answer) "
                                 "VALUES (?, ?, ?, '质数', 3, 2, '000002', '2024-09-01 00:00:00', '', ?, ?, ?)")
                      .arg(t.questionTable));
        for (int n = 1; n <= kPerType; ++n) {
            // The first library holds the first 3,000 single-choice questions.
            const int library = type == 0 && n <= kListed ? 0 : 1 + (n % (kLibraries - 1));
            q.addBindValue(QStringLiteral("GUID-%1-%2").arg(type).arg(n));
            q.addBindValue(QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0')));
            q.addBindValue(libraryNo(library));
            q.addBindValue(QStringLiteral("第%1题：下列哪个数是质数？").arg(n));
            q.addBindValue(QStringLiteral("只有两个因数的数是质数。"));
            q.addBindValue(t.hasChoices ? QStringLiteral("C") : QStringLiteral("7"));
            if (!q.exec())
                qFatal("insert failed: %s", qPrintable(q.lastError().text()));
        }
        c.exec(QStringLiteral("UPDATE t_Sequence SET MaximumCode=? WHERE TableName=?"), {kPerType, t.questionTable});
    }
    tx.commit();
    c.CloseConnection();
}

void listFloor(benchmark::State &state, Engine *e)
{
    g_Connection = &e->db->connection();
    e->listFloorMs = bench::scanFloor(state, e->db->connection(), kListStatement, {libraryNo(0)}, kListed);
}

// The editor's list: one library's questions of the type, read into the record set.
void listQuestions(benchmark::State &state, Engine *e)
{
    g_Connection = &e->db->connection();
    Prompt::Recorder prompts;
    clsQuestion q;
    q.g_QuestionType = 0;
    q.setParentNode(libraryNo(0));
    const double mean = bench::meanMs(
        state, [&] { q.DataSource(QStringLiteral("t_WebSingletonQuestion"), QStringLiteral("*"), QString()); });
    if (q.recordCount() != kListed || !prompts.requests().isEmpty())
        state.SkipWithError("the list did not load");
    bench::setRatio(state, mean, e->listFloorMs);
}

// The same rows a save writes, inserted bare, each as one operation of the program: open the
// connection, begin, insert, commit, close; on the program's connection, so each commit is as
// durable as a save's (SQLite's synchronous=FULL).
void saveFloor(benchmark::State &state, Engine *e)
{
    g_Connection = &e->db->connection();
    clsConnection &c = e->db->connection();
    e->saveFloorMs = bench::meanMs(state, [&] {
        for (int i = 0; i < kSaves; ++i) {
            c.OpenConnection();
            TransactionGuard tx(c);
            c.exec(QStringLiteral("INSERT INTO t_WebFillEmptyQuestion (GuId, QuestionNo, ParentNode, ContentKind, Ability, "
                                  "Degree, DefaultScore, Builder, ExplainAudio, ExplainVideo, BuildDate, ParentClass, Remark, "
                                  "QuestionText, QuestionPicture, ExplainText, ExplainPicture, Answer, AnswerPicture) "
                                  "VALUES (NewID(), ?, ?, '', '', 0, 0, '000002', '', '', '2024-09-01 00:00:00', '', '', ?, "
                                  "'', '', '', ?, '')"),
                   {QStringLiteral("B%1").arg(++e->nextBare, 6, 10, QLatin1Char('0')), libraryNo(1),
                    QStringLiteral("填空：2+2=___"), QStringLiteral("4")},
                   "bench");
            tx.commit();
            c.CloseConnection();
        }
    });
    state.counters["x_floor"] = 1.0;
}

// New plain questions saved through the record: numbered under the lock, each in its own
// transaction, as the editor saves them.
void saveQuestions(benchmark::State &state, Engine *e)
{
    g_Connection = &e->db->connection();
    Prompt::Recorder prompts;
    clsQuestion q;
    q.g_QuestionType = 3;
    q.AutoParentNode = libraryNo(1);
    q.setParentNode(libraryNo(1));
    q.DataSource(QStringLiteral("t_WebFillEmptyQuestion"), QStringLiteral("*"), QStringLiteral("1=0"));
    int saved = 0;
    // Each save is timed without the editor's reading of the record before it.
    const double mean = bench::meanMs(state, [&](bench::Clock &clock) {
        for (int i = 0; i < kSaves; ++i) {
            q.g_blnNewRecord = true;
            q.ReadRecord();
            g_QuestionParts.QuestionText().PlainText = QStringLiteral("填空：2+2=___");
            g_QuestionParts[QuestionTables::Buffer::FillEmpty].PlainText = QStringLiteral("4");
            clock.time([&] { saved += q.SaveRecord() ? 1 : 0; });
        }
    });
    if (saved != kSaves * int(state.iterations()) || !prompts.requests().isEmpty())
        state.SkipWithError("a save failed");
    bench::setRatio(state, mean, e->saveFloorMs);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::ChineseTexts texts;
    registerFoundationSchema();
    registerUsersSchema();
    registerQuestionBankSchema();
    registerTestPapersSchema();
    g_CurrentLoginName = QStringLiteral("zhang");
    g_CurrentUserNo = QStringLiteral("000002");
    g_CurrentUserLevel = 3;
    bench::Engines<Engine> engines;
    engines.build(populate, [](Engine *e) {
        bench::add(e, "floor_list_scan", listFloor, 10);
        bench::add(e, "question_list", listQuestions, 10);
        bench::add(e, "floor_bare_inserts_1000", saveFloor, 1);
        bench::add(e, "question_saves_1000", saveQuestions, 1);
    });
    engines.run();
    return 0;
}
