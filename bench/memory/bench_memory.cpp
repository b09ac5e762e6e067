// Memory over time: a teacher's work in a loop through the record classes, far busier than a
// teacher (new questions with a rich part holding a formula and a picture, their edit, a paper
// list of the library, the delete), on one engine, with the process's resident memory written
// every half minute. A store that keeps something per operation shows as a line that climbs; a
// bounded one levels off.
//
// Run: scripts/with-test-pg.sh build/bench/bin/bench_memory [--minutes=N] [--engine=sqlite|postgresql]
#include "BankTestKit.h"
#include "ChineseTexts.h"
#include "FoundationSchema.h"
#include "Prompt.h"
#include "QuestionBankSchema.h"
#include "QuestionRecordKit.h"
#include "RichTextPart.h"
#include "SampleParts.h"
#include "TestDatabase.h"
#include "TestPapersSchema.h"
#include "TextHelpers.h"
#include "UsersSchema.h"
#include "clsQuestion.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextCursor>
#include <QTextDocument>
#include <cstdio>

namespace {

// The resident memory of this process in MB.
double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// A rich part as the rich box writes it: text, a formula and a picture varied by i.
QString samplePart(int i)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    bench::insertSamplePart(c, i, QStringLiteral("题"), i);
    richtext::RichTextPart part;
    return QString::fromLatin1(part.save(doc));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int minutes = 5;
    DbEngine engine = TestDatabase::pgConfigured() ? DbEngine::PostgreSQL : DbEngine::SQLite;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a.startsWith(QLatin1String("--minutes=")))
            minutes = a.mid(10).toInt();
        else if (a == QLatin1String("--engine=sqlite"))
            engine = DbEngine::SQLite;
        else if (a == QLatin1String("--engine=postgresql"))
            engine = DbEngine::PostgreSQL;
    }
    bench::ChineseTexts texts;
    registerFoundationSchema();
    registerUsersSchema();
    registerQuestionBankSchema();
    registerTestPapersSchema();
    TestDatabase db(engine);
    const QString library = QStringLiteral("0001");
    addAllTypesLibrary(db, library);
    logInAs(QStringLiteral("zhang"), QStringLiteral("000002"), 3);

    Prompt::Recorder prompts;
    clsQuestion q;
    QElapsedTimer clock;
    clock.start();
    qint64 operations = 0;
    qint64 refused = 0;
    qint64 nextReport = 0;
    std::printf("engine %s\nminute rss_mb operations refused\n", engine == DbEngine::SQLite ? "sqlite" : "postgresql");
    for (int i = 0; clock.elapsed() < qint64(minutes) * 60000; ++i) {
        if (clock.elapsed() >= nextReport) {
            std::printf("%6.1f %7.1f %10lld %7lld\n", clock.elapsed() / 60000.0, residentMb(), operations, refused);
            std::fflush(stdout);
            nextReport += 30000;
        }
        // A new question with a rich stem.
        startNewQuestion(q, 5, library);
        g_QuestionParts.QuestionText().PlainText.clear();
        g_QuestionParts.QuestionText().RtfText = samplePart(i);
        g_QuestionParts.ExplainText().PlainText = QStringLiteral("解答%1").arg(i);
        refused += q.SaveRecord() ? 0 : 1;
        const QString no = q.questionno();
        // Its edit.
        q.ReadRecord();
        g_QuestionParts.ExplainText().PlainText = QStringLiteral("解答%1 改过").arg(i);
        refused += q.SaveRecord() ? 0 : 1;
        // The library's list, then the delete of the question (asked and confirmed).
        q.DataSource(q.type().questionTable, QStringLiteral("*"), QString());
        RowSet *rs = q.rowSet();
        rs->moveFirst();
        while (!rs->eof() && NzText(rs->value(QStringLiteral("QuestionNo"))) != no)
            rs->moveNext();
        prompts.answer(Prompt::Yes);
        refused += q.DeleteRecord() ? 0 : 1;
        prompts.clear();
        operations += 4;
        QCoreApplication::processEvents();
    }
    std::printf("%6.1f %7.1f %10lld %7lld\n", clock.elapsed() / 60000.0, residentMb(), operations, refused);
    return 0;
}
