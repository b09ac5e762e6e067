// The paper preview of a 100-question paper with pictures, against a bare fetch of the same rows
// and pictures as the floor (the paper's rows, each question's row, each picture's bytes decoded),
// on SQLite and (when the test server is set up) on PostgreSQL. The picture cache folder is
// emptied before every run, so both read every picture from the store. Each line carries x_floor,
// its time over the bare fetch's (aim: at most 3).
//
// Run: scripts/with-test-pg.sh build/bench/bin/bench_papers  (SQLite only without the server)
#include "BenchEngines.h"
#include "TransactionGuard.h"
#include "AppContext.h"
#include "Formula.h"
#include "FoundationSchema.h"
#include "Prompt.h"
#include "QuestionBankSchema.h"
#include "TestPapersSchema.h"
#include "clsTestPaperPreview.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QSqlQuery>
#include <QSqlRecord>
#include <benchmark/benchmark.h>
#include <memory>
#include <optional>

namespace {

constexpr int kQuestions = 100;

using bench::Engine;

QByteArray png(int width, int height, int shade)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(shade, 200, 255 - shade));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// 100 questions in four types: single choice with a picture choice, true/false, calculation with a
// formula picture as the question, answer questions with an answer picture.
void populate(Engine &e)
{
    clsConnection &c = e.db->connection();
    c.OpenConnection();
    TransactionGuard tx(c);
    c.exec("INSERT INTO t_TestPaper (TestPaperNo, TestPaperName, TestPaperType) VALUES ('B1', '基准试卷', 'Exam')");
    for (int i = 0; i < kQuestions; ++i) {
        const QString no = QStringLiteral("%1").arg(i + 1, 6, 10, QChar(u'0'));
        const int kind = i % 4;
        if (kind == 0) {
            const QString pic = "Singlec" + no + ".png";
            c.exec("INSERT INTO t_WebSingletonQuestion (QuestionNo, ParentNode, QuestionText, ChoiceAText, ChoiceBText, "
                   "ChoiceCPicture, ChoiceDText, ChoiceEText, Answer) VALUES (?, '0002', ?, '甲', '乙', ?, '丁', '戊', 'C')",
                   {no, QStringLiteral("第%1题：下列说法正确的是哪一个？").arg(i + 1), pic});
            c.exec("INSERT INTO t_AllPicture (PictureName, PictureData) VALUES (?, ?)", {pic, png(120, 40, i % 200)});
            c.exec("INSERT INTO t_TestPaperDetail (TestPaperNo, QuestionNo, QuestionTypeNo, Score, OrderIndex) "
                   "VALUES ('B1', ?, '1', 2, 0)", {no});
        } else if (kind == 1) {
            c.exec("INSERT INTO t_WebYesNoQuestion (QuestionNo, ParentNode, QuestionText, Answer) VALUES (?, '0002', ?, 'True')",
                   {no, QStringLiteral("第%1题：判断正误。").arg(i + 1)});
            c.exec("INSERT INTO t_TestPaperDetail (TestPaperNo, QuestionNo, QuestionTypeNo, Score, OrderIndex) "
                   "VALUES ('B1', ?, '3', 1, 1)", {no});
        } else if (kind == 2) {
            const QString pic = "Calculate_QestionText" + no + ".png";
            c.exec("INSERT INTO t_WebCalculateQuestion (QuestionNo, ParentNode, QuestionText, QuestionPicture, Answer) "
                   "VALUES (?, '0002', '', ?, 'x = 3')", {no, pic});
            c.exec("INSERT INTO t_AllPicture (PictureName, PictureData) VALUES (?, ?)",
                   {pic, richtext::formulaPng(QStringLiteral("x^%1 + \\frac{1}{2} = \\sqrt{y}").arg(i))});
            c.exec("INSERT INTO t_TestPaperDetail (TestPaperNo, QuestionNo, QuestionTypeNo, Score, OrderIndex) "
                   "VALUES ('B1', ?, '8', 5, 2)", {no});
        } else {
            const QString pic = "Answer_Answer" + no + ".png";
            c.exec("INSERT INTO t_WebAnswerQuestion (QuestionNo, ParentNode, QuestionText, Answer, AnswerPicture) "
                   "VALUES (?, '0002', ?, '', ?)", {no, QStringLiteral("第%1题：简述理由。").arg(i + 1), pic});
            c.exec("INSERT INTO t_AllPicture (PictureName, PictureData) VALUES (?, ?)", {pic, png(300, 80, i % 200)});
            c.exec("INSERT INTO t_TestPaperDetail (TestPaperNo, QuestionNo, QuestionTypeNo, Score, OrderIndex) "
                   "VALUES ('B1', ?, '6', 10, 3)", {no});
        }
    }
    tx.commit();
}

void emptyCache()
{
    QDir(AppContext::path(QStringLiteral("SysImage/"))).removeRecursively();
}

// The floor: the same rows and pictures read with plain statements on an open connection.
void floorFetch(benchmark::State &state, Engine *e)
{
    g_Connection = &e->db->connection();
    clsConnection &c = e->db->connection();
    e->floorMs = bench::meanMs(state, [&](bench::Clock &clock) {
        emptyCache();
        QList<QPair<QVariant, QVariant>> questions;   // number and type of each question
        std::optional<QSqlQuery> rows;                // both freed off the clock
        int pictures = 0;
        clock.time([&] {
            c.OpenConnection();
            // Each result is read to its end before the next statement runs (one connection).
            rows.emplace(c.exec("SELECT QuestionNo, QuestionTypeNo, ParentNode, Score FROM t_TestPaperDetail "
                                "WHERE TestPaperNo = 'B1' ORDER BY OrderIndex, QuestionNo"));
            while (rows->next())
                questions.append({rows->value(0), rows->value(1)});
            for (const auto &[questionNo, typeNo] : questions) {
                QSqlQuery type = c.exec("SELECT TableName FROM t_QuestionType WHERE QuestionTypeNo = ?", {typeNo});
                const QString table = type.next() ? type.value(0).toString() : QString();
                type.finish();
                QSqlQuery q = c.exec(QStringLiteral("SELECT * FROM %1 WHERE QuestionNo = ?").arg(table), {questionNo});
                if (!q.next())
                    continue;
                const QSqlRecord r = q.record();
                QVariantList names;
                for (int i = 0; i < r.count(); ++i) {
                    const QVariant v = q.value(i);
                    if (r.fieldName(i).endsWith(QLatin1String("picture"), Qt::CaseInsensitive) && !v.toString().isEmpty())
                        names.append(v);
                }
                q.finish();
                for (const QVariant &name : names) {
                    QSqlQuery p = c.exec("SELECT PictureData FROM t_AllPicture WHERE PictureName = ?", {name});
                    if (p.next()) {
                        benchmark::DoNotOptimize(QImage::fromData(p.value(0).toByteArray()));
                        ++pictures;
                    }
                }
            }
            c.CloseConnection();
        });
        if (pictures != kQuestions * 3 / 4)
            state.SkipWithError("picture count");
    });
    state.counters["x_floor"] = 1.0;
}

void preview(benchmark::State &state, Engine *e)
{
    g_Connection = &e->db->connection();
    int rows = 0;
    const double mean = bench::meanMs(state, [&](bench::Clock &clock) {
        emptyCache();
        std::optional<clsTestPaperPreview> p;   // freed off the clock
        clock.time([&] {
            p.emplace();
            p->setTestpaperNo(QStringLiteral("B1"));
            p->DataSource();
            p->PreviewTestPaper();
        });
        rows = int(p->layout().size());
    });
    // Per four questions: five rows of the single choice, four each of the others.
    if (rows != kQuestions / 4 * 17)
        state.SkipWithError("layout rows");
    bench::setRatio(state, mean, e->floorMs);
    state.counters["grid_rows"] = rows;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    registerFoundationSchema();
    registerQuestionBankSchema();
    registerTestPapersSchema();
    Prompt::Recorder prompts;
    bench::Engines<> engines;
    engines.build(populate, [](Engine *e) {
        bench::add(e, "floor_fetch", floorFetch, 5);
        bench::add(e, "preview_100", preview, 5);
    });
    engines.run();
    return 0;
}
