// A district's bank, used as a teacher uses it: built with bulk SQL on the program's own schema,
// then the real windows driven offscreen, on SQLite and (when the test server is set up) on
// PostgreSQL. The bank: 20 subjects of 99 chapters (2,000 libraries), every chapter holding the ten
// types, 45 questions per chapter and type, one chapter holding 100,050 single-choice questions,
// 500 knowledge points (a subject's questions use 495 of them) and 10 abilities; one more chapter
// holds the 1,005 fill-in questions the import line exports and imports again, and one more 1,000
// single-choice questions. Questions are numbered as the program numbers them (six digits, one
// counter per question table, each counter at its table's highest number): the chapters' in turn,
// then the large chapter's, then the 1,000's, so a new question lands at the end of its list.
//
// One line per operation, with its floor measured in the same run; each line ends with
// "ratio R (aim ≤ A)" (time over the floor) or "ms M (aim ≤ A)":
//   login          main window opened and painted after the password check (the hash not
//                  included), against a scan of the libraries and a bare tree of as many nodes;
//   question_list  the question window on the 100,050-question chapter, first screen painted
//                  (best of three, after one window on a small chapter), against a bare scan
//                  of the columns it shows; also its time and RSS growth;
//   list_plan      the plan of the question list's first page on the 100,050-question chapter:
//                  whether it reads the list's index (library and number);
//   save_new       F2 on a new single-choice question in the question window on the 100,050-
//                  question chapter (best of seven; the question lands at the end of the list, as
//                  the program numbers it), against the same save on the 1,000-question chapter,
//                  the two taking turns; also the first save's time and the RSS kept after it;
//   save_edit      F2 on an edit of the list's last question, reached with Ctrl+End, against the
//                  same on the 1,000-question chapter;
//   ctrl_end       Ctrl+End in the 100,050-question list from its first page (best of five);
//   grid_edit      one cell edit in the knowledge-point grid with one subject ticked;
//   grid_zero_all  every row of that grid set to 0, one edit at a time;
//   import         1,005 questions exported by the program and imported again, against bare
//                  prepared inserts of the same rows in one transaction; read_ms tells how long
//                  reading the document alone takes (outside the floor);
//   backup         the program's backup, best of five rounds after a save each, against the best
//                  of five floors taken in turn with it: SQLite, a copy of the database file made
//                  as lasting as the backup (the file, then its folder flushed); PostgreSQL, a
//                  bare run of the same pg_dump in the same (custom) format on the same database
//                  (the server-side dump is most of a backup's time there: a file copy of the
//                  archive's size would time only the disk, not the dump).
//
// Options: --scale=F builds F of the chapters and of the large chapter (default 1); --cache=DIR
// keeps the SQLite bank there and reuses it (PostgreSQL's is built every run, the test server
// being a new one each time). Build it in a Release tree; it is not run by ./test.sh.
//
// Run: scripts/with-test-pg.sh build/release/bin/bench_district [--scale=0.1] [--cache=DIR]
#include "AppContext.h"
#include "BenchEngines.h"
#include "LastingCopy.h"
#include "ChineseTexts.h"
#include "DocxReader.h"
#include "LibraryTypes.h"
#include "MDIMainForm.h"
#include "TransactionGuard.h"
#include "Prompt.h"
#include "QuestionImport.h"
#include "RecordSetModel.h"
#include "RowSetPager.h"
#include "SqlDialect.h"
#include "clsQuestion.h"
#include "ctrlButtonTabMenu.h"
#include "DataWindow.h"
#include "TestDatabase.h"
#include "DatabaseTarget.h"
#include "clsDataBR.h"
#include "clsExportQuestion.h"
#include "frmNewTestPaper.h"
#include "frmQuestion.h"
#include "modPublic.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

constexpr int kSubjects = 20;
constexpr int kChaptersFull = 99;
constexpr int kPerChapterType = 45;
constexpr int kLargeFull = 100050;
constexpr int kKnowledge = 500;
constexpr int kKnowledgeUsed = 495;
constexpr int kAbilities = 10;
constexpr int kImported = 1005;
constexpr int kSmall = 1000;

struct Scale {
    double factor = 1.0;
    QString cache;
    int chapters() const { return std::max(1, int(std::lround(kChaptersFull * factor))); }
    int large() const { return std::max(kImported, int(std::lround(kLargeFull * factor))); }
};

QString no4(int i) { return QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')); }

// Library numbers: subjects 0001-0020, chapters after them, then the import's source and target.
struct Layout {
    int chapters = 0;
    QString subject(int s) const { return no4(s + 1); }
    QString chapter(int s, int c) const { return no4(kSubjects + 1 + s * chapters + c); }
    QString large() const { return chapter(0, 0); }
    QString importSource() const { return no4(kSubjects + 1 + kSubjects * chapters); }
    QString importTarget() const { return no4(kSubjects + 2 + kSubjects * chapters); }
    QString small() const { return no4(kSubjects + 3 + kSubjects * chapters); }
    int libraries() const { return kSubjects + kSubjects * chapters + 3; }
};

void line(const QString &engine, const char *op, const QString &detail, const QString &tail)
{
    std::printf("%-10s %-14s %s %s\n", qPrintable(engine), op, qPrintable(detail), qPrintable(tail));
    std::fflush(stdout);
}

QString ratioTail(double ms, double floorMs, double aim)
{
    return QStringLiteral("ms=%1 floor_ms=%2 ratio %3 (aim ≤ %4)")
        .arg(ms, 0, 'f', 1)
        .arg(floorMs, 0, 'f', 1)
        .arg(floorMs > 0 ? ms / floorMs : 0, 0, 'f', 2)
        .arg(aim);
}

QString msTail(double ms, double aim) { return QStringLiteral("ms %1 (aim ≤ %2)").arg(ms, 0, 'f', 2).arg(aim); }

double rssMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith("VmRSS:"))
            return l.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Every box the program shows in the run is recorded, never shown.
Prompt::Recorder *g_prompts = nullptr;

void exec(clsConnection &c, const QString &sql, const QVariantList &params = {}) { c.exec(sql, params, "bench"); }

// --- the bank ---

void populate(clsConnection &c, const Scale &scale, const Layout &l)
{
    const double t0 = bench::nowMs();
    TransactionGuard bank(c);
    exec(c, "INSERT INTO t_User (UserNo, UserName, LoginName) VALUES ('0008', 'Dean', 'dean')");
    {
        QSqlQuery q(c.Connection());
        q.prepare("INSERT INTO t_QuestionLibrary (QuestionLibraryNo, QuestionLibraryName, Level, ParentNode, RootNode, "
                  "ContainQuestionType) VALUES (?, ?, ?, ?, ?, ',1,2,3,4,5,6,7,8,9,10')");
        auto add = [&](const QString &no, const QString &name, int level, const QString &parent, const QString &root) {
            q.addBindValue(no);
            q.addBindValue(name);
            q.addBindValue(level);
            q.addBindValue(parent);
            q.addBindValue(root);
            if (!q.exec())
                qFatal("library insert: %s", qPrintable(q.lastError().text()));
        };
        for (int s = 0; s < kSubjects; ++s) {
            add(l.subject(s), QStringLiteral("科目%1").arg(s + 1, 2, 10, QLatin1Char('0')), 2, QStringLiteral("0"), l.subject(s));
            for (int ch = 0; ch < l.chapters; ++ch)
                add(l.chapter(s, ch), QStringLiteral("科目%1第%2章").arg(s + 1).arg(ch + 1), 3, l.subject(s), l.subject(s));
        }
        add(l.importSource(), QStringLiteral("导入样本"), 3, l.subject(kSubjects - 1), l.subject(kSubjects - 1));
        add(l.importTarget(), QStringLiteral("导入目标"), 3, l.subject(kSubjects - 1), l.subject(kSubjects - 1));
        add(l.small(), QStringLiteral("千题章"), 3, l.subject(0), l.subject(0));
    }
    const QString big = l.large();
    for (int t = 1; t <= 10; ++t) {
        const QString table = LibraryTypes::tableOfType(t);
        const bool choices = t <= 2;
        // Question i of a chapter: knowledge point (chapter × 45 + i) mod 495, ability (i / 5) mod 10.
        // Numbers go on from the table's highest, six digits as the program writes them.
        qint64 numbered = 0;
        auto bulk = [&](int count, const QString &where) {
            const QString serial = QStringLiteral("'000000' || CAST(%1 + row_number() OVER (ORDER BY l.QuestionLibraryNo, s.i) "
                                                  "AS VARCHAR(10))")
                                       .arg(numbered);
            const QString number = QStringLiteral("substr(%1, length(%1) - 5, 6)").arg(serial);
            QSqlQuery added = c.exec(QStringLiteral("SELECT COUNT(*) FROM t_QuestionLibrary l WHERE ") + where, {}, "bench");
            const qint64 libraries = added.next() ? added.value(0).toLongLong() : 0;
            exec(c, QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < %1) "
                                   "INSERT INTO %2 (QuestionNo, ParentNode, QuestionText, ExplainText, Answer, Degree, "
                                   "DefaultScore, Builder, BuildDate, ContentKind, Ability%3) "
                                   "SELECT @NUMBER@, l.QuestionLibraryNo, "
                                   "'第' || CAST(s.i AS VARCHAR(10)) || '题：下列哪个数是质数？', '只有两个因数的数是质数。', "
                                   "'%4', s.i % 11, 2, '0008', '2024-09-01 00:00:00', "
                                   "'知识点' || CAST((CAST(CAST(l.QuestionLibraryNo AS VARCHAR(10)) AS INTEGER) * %5 + s.i) % %6 "
                                   "AS VARCHAR(10)), '能力' || CAST((s.i / 5) % %7 AS VARCHAR(10))%8 "
                                   "FROM t_QuestionLibrary l, s WHERE %9")
                            .arg(count)
                            .arg(table)
                            .arg(choices ? QStringLiteral(", ChoiceCount") : QString())
                            .arg(choices ? QStringLiteral("C") : QStringLiteral("7"))
                            .arg(kPerChapterType)
                            .arg(kKnowledgeUsed)
                            .arg(kAbilities)
                            .arg(choices ? QStringLiteral(", 4") : QString())
                            .arg(where)
                            .replace(QStringLiteral("@NUMBER@"), number));
            numbered += libraries * count;
        };
        const QString chapters = QStringLiteral("l.Level = 3 AND l.QuestionLibraryNo < '%1'").arg(l.importSource());
        if (t == 1) {
            bulk(kPerChapterType, chapters + QStringLiteral(" AND l.QuestionLibraryNo <> '%1'").arg(big));
            bulk(scale.large(), QStringLiteral("l.QuestionLibraryNo = '%1'").arg(big));
            bulk(kSmall, QStringLiteral("l.QuestionLibraryNo = '%1'").arg(l.small()));
        } else {
            bulk(kPerChapterType, chapters);
        }
        exec(c, "UPDATE t_Sequence SET MaximumCode = ? WHERE TableName = ?", {numbered, table});
    }
    // The import's source: 1,005 fill-in questions.
    {
        const QString table = LibraryTypes::tableOfType(4);
        exec(c, QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < %1) "
                               "INSERT INTO %2 (QuestionNo, ParentNode, QuestionText, ExplainText, Answer, Degree, DefaultScore, "
                               "Builder, BuildDate) SELECT 'X' || CAST(s.i AS VARCHAR(10)), '%3', "
                               "'第' || CAST(s.i AS VARCHAR(10)) || '题：2+2=___', '加法', '4', 3, 2, '0008', '2024-09-01 00:00:00' FROM s")
                        .arg(kImported)
                        .arg(table, l.importSource()));
    }
    for (int k = 0; k < kKnowledge; ++k)
        exec(c, "INSERT INTO t_Knowledge (KnowledgeNo, KnowledgeName) VALUES (?, ?)",
             {QStringLiteral("K%1").arg(k, 4, 10, QLatin1Char('0')), QStringLiteral("知识点%1").arg(k)});
    for (int a = 0; a < kAbilities; ++a)
        exec(c, "INSERT INTO t_Ability (AbilityNo, AbilityName) VALUES (?, ?)",
             {QStringLiteral("A%1").arg(a, 2, 10, QLatin1Char('0')), QStringLiteral("能力%1").arg(a)});
    bank.commit();
    // A district's server vacuums its tables as they change (autovacuum); a bank loaded in bulk a
    // moment ago has not been yet, so a count over a long list would visit every row's page to
    // learn what the visibility map would tell. The bank is vacuumed as the server would have.
    const bool server = c.Connection().driverName() == QLatin1String("QPSQL");
    exec(c, server ? QStringLiteral("VACUUM ANALYZE") : QStringLiteral("ANALYZE"));
    std::fprintf(stderr, "bank built in %.1f s\n", (bench::nowMs() - t0) / 1000);
}

QString databaseFile(clsConnection &c) { return c.Connection().databaseName(); }

// Builds the bank, or (SQLite with a cache folder) copies it from the cache.
void prepareBank(TestDatabase &db, const Scale &scale, const Layout &l)
{
    clsConnection &c = db.connection();
    if (!c.OpenConnection().isEmpty())
        qFatal("cannot open the database");
    const bool embedded = db.engine() == DbEngine::SQLite;
    const QString cached = scale.cache.isEmpty() || !embedded
        ? QString()
        : QDir(scale.cache).filePath(QStringLiteral("district-%1.db").arg(scale.factor));
    if (!cached.isEmpty() && QFileInfo::exists(cached)) {
        const QString file = databaseFile(c);
        c.CloseConnection();
        c.releasePhysical();
        QFile::remove(file);
        if (!QFile::copy(cached, file))
            qFatal("cannot copy the cached bank");
        if (!c.OpenConnection().isEmpty())
            qFatal("cannot open the cached bank");
        std::fprintf(stderr, "bank from %s\n", qPrintable(cached));
    } else {
        populate(c, scale, l);
        if (!cached.isEmpty()) {
            const QString file = databaseFile(c);
            c.CloseConnection();
            c.releasePhysical();
            QDir().mkpath(scale.cache);
            QFile::copy(file, cached);
            c.OpenConnection();
        }
    }
    c.CloseConnection();
}

// --- the lines ---

// Closes a window that deletes itself on close, and lets the deletion happen.
template <typename W>
void closeWindow(QPointer<W> &w)
{
    if (w)
        w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    delete w.data();
}

int countNodes(QTreeWidget *tree)
{
    int n = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        ++n;
    return n;
}

void loginLine(const QString &engine, clsConnection &c)
{
    // Floor: the libraries read bare and a bare tree of as many nodes, shown and painted.
    double floorMs = 0;
    int nodes = 0;
    {
        // Fonts, styles and the catalogue loaded once, off the clock.
        QPointer<MDIMainForm> warm = new MDIMainForm();
        warm->show();
        QCoreApplication::processEvents();
        nodes = countNodes(warm->trvNavigationBottom());
        closeWindow(warm);
    }
    QCoreApplication::processEvents();
    double best = 1e18, bestFloor = 1e18;
    for (int round = 0; round < 5; ++round) {
        double t0 = bench::nowMs();
        {
            c.OpenConnection();
            QSqlQuery q = c.exec(QStringLiteral("SELECT QuestionLibraryNo, QuestionLibraryName, Level, ParentNode, "
                                                "ContainQuestionType FROM t_QuestionLibrary ORDER BY QuestionLibraryNo"));
            QTreeWidget tree;
            tree.resize(300, 700);
            QList<QTreeWidgetItem *> items;
            items.reserve(nodes);
            while (q.next()) {
                auto *lib = new QTreeWidgetItem(QStringList{q.value(1).toString()});
                items << lib;
                for (const QString &t : q.value(4).toString().split(QLatin1Char(','), Qt::SkipEmptyParts))
                    new QTreeWidgetItem(lib, QStringList{t});
            }
            c.CloseConnection();
            tree.addTopLevelItems(items);
            tree.show();
            QCoreApplication::processEvents();
            tree.viewport()->repaint();
        }
        bestFloor = std::min(bestFloor, bench::nowMs() - t0);
        t0 = bench::nowMs();
        QPointer<MDIMainForm> w = new MDIMainForm();
        w->show();
        QCoreApplication::processEvents();
        w->trvNavigationBottom()->viewport()->repaint();
        best = std::min(best, bench::nowMs() - t0);
        closeWindow(w);
    }
    floorMs = bestFloor;
    line(engine, "login", QStringLiteral("nodes=%1").arg(nodes), ratioTail(best, floorMs, 2));
}

// The question window opened and painted on the chapter's list; it stays open (the caller closes it).
QPointer<frmQuestion> openQuestionList(const QString &library)
{
    QPointer<frmQuestion> w = new frmQuestion;
    w->resize(1000, 700);
    w->ShowMe(QStringLiteral("List"), {library, 1});
    w->show();
    QCoreApplication::processEvents();
    w->grid()->viewport()->repaint();
    return w;
}

void questionListLine(const QString &engine, clsConnection &c, const Layout &l, const Scale &scale)
{
    const QString table = LibraryTypes::tableOfType(1);
    // As at log-in, what the first window of the run loads once (fonts and shaping of the grid's
    // script, the window's styles and texts) is loaded off the clock, by the window on a small
    // chapter; then the best of three openings on the large one. The RSS growth is the first's.
    {
        QPointer<frmQuestion> warm = openQuestionList(l.chapter(0, 1));
        closeWindow(warm);
    }
    double ms = 1e18, growth = 0;
    QPointer<frmQuestion> w;
    for (int round = 0; round < 3; ++round) {
        closeWindow(w);
        const double rss0 = rssMb();
        const double t0 = bench::nowMs();
        w = openQuestionList(l.large());
        ms = std::min(ms, bench::nowMs() - t0);
        if (round == 0)
            growth = rssMb() - rss0;
    }
    const int rows = w->gridModel()->rowCount();
    // The columns it shows, as a bare scan reads them.
    QStringList shown;
    QSqlRecord columns;
    {
        c.OpenConnection();
        QSqlQuery q = c.exec(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(table));
        columns = q.record();
        c.CloseConnection();
    }
    auto isColumn = [&](const QString &field) {
        for (int i = 0; i < columns.count(); ++i)
            if (columns.fieldName(i).compare(field, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    for (const RecordSetModel::Column &col : w->gridModel()->columns())
        if (!col.hidden && isColumn(col.field))
            shown << col.field;
    closeWindow(w);
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE ParentNode = ? ORDER BY QuestionNo")
                            .arg(shown.isEmpty() ? QStringLiteral("QuestionNo") : shown.join(QStringLiteral(", ")), table);
    double floorMs = 1e18;
    for (int round = 0; round < 5; ++round) {
        const double f0 = bench::nowMs();
        c.OpenConnection();
        QSqlQuery q = c.exec(sql, {l.large()});
        const int n = q.record().count();
        qint64 read = 0;
        while (q.next()) {
            for (int i = 0; i < n; ++i)
                (void)q.value(i);
            ++read;
        }
        c.CloseConnection();
        floorMs = std::min(floorMs, bench::nowMs() - f0);
        if (read != scale.large())
            std::fprintf(stderr, "floor read %lld rows\n", read);
    }
    const QString detail = QStringLiteral("rows=%1 columns=%2 rss_growth_mb=%3 (aim < 50)")
                               .arg(rows)
                               .arg(shown.size())
                               .arg(growth, 0, 'f', 1);
    line(engine, "question_list", detail, ratioTail(ms, floorMs, 1.5));
    line(engine, "question_list", detail, msTail(ms, 300));
}

// --- saving in the question window ---

void typeText(QWidget *w, const QString &text)
{
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

QString currentNo(frmQuestion *w)
{
    return w->g_Question->GetFieldValue(QStringLiteral("QuestionNo")).toString();
}

// F2 timed from the key to the list standing on the saved question, painted.
double timeF2(frmQuestion *w)
{
    g_prompts->clear();
    const double t0 = bench::nowMs();
    QTest::keyClick(w->txtRemark, Qt::Key_F2);
    QCoreApplication::processEvents();
    w->grid()->viewport()->repaint();
    const double ms = bench::nowMs() - t0;
    if (g_prompts->texts() != QStringList{QStringLiteral("保存成功!")} || currentNo(w) != w->txtQuestionNo->text())
        qFatal("the save did not end standing on its question: %s", qPrintable(g_prompts->texts().join(QLatin1Char('|'))));
    w->tabHeader(0)->Click();   // back to the list
    if (w->currentPage() != DataWindow::ListPage)
        qFatal("the list page did not come back");
    return ms;
}

// A new single-choice question begun with F5 in the list and saved with F2; the save's time.
double newSave(frmQuestion *w)
{
    w->grid()->setFocus();
    QTest::keyClick(w->grid(), Qt::Key_F5);
    if (w->currentPage() != DataWindow::DetailPage)
        qFatal("F5 did not begin a new question");
    typeText(w->rtxtQuestionText, QStringLiteral("新题：下列哪个数是质数？"));
    typeText(w->rtxtSingle[0], QStringLiteral("2"));
    typeText(w->rtxtSingle[1], QStringLiteral("4"));
    w->optSingle[0]->click();
    QCoreApplication::processEvents();
    return timeF2(w);
}

// The list's last question reached with Ctrl+End, opened with Enter, its remark changed and
// saved; the save's time.
double editSave(frmQuestion *w)
{
    w->grid()->setFocus();
    QTest::keyClick(w->grid(), Qt::Key_End, Qt::ControlModifier);
    const QString last = currentNo(w);
    QTest::keyClick(w->grid(), Qt::Key_Return);
    if (w->currentPage() != DataWindow::DetailPage || w->txtQuestionNo->text() != last)
        qFatal("the last question did not open");
    typeText(w->txtRemark, QStringLiteral("改"));
    return timeF2(w);
}

// The plan of the list's first page, as the program states it, on the large chapter.
void planLine(const QString &engine, clsConnection &c, const Layout &l, frmQuestion *w)
{
    const QString table = LibraryTypes::tableOfType(1);
    QStringList columns;
    for (const RecordSetModel::Column &col : w->gridModel()->columns())
        columns << col.field;
    const RowSetSql::PagedList list = clsQuestion::questionList(table, columns, l.large());
    QString sql = RowSetSql::firstPageStatement(list, c.dialect().keyOrder(list.key));
    // The values written in (a plan is asked for the statement as text): a library number, a count.
    sql.replace(sql.indexOf(QLatin1Char('?')), 1, QStringLiteral("'%1'").arg(l.large()));
    sql.replace(sql.indexOf(QLatin1Char('?')), 1, QStringLiteral("256"));
    const bool embedded = c.dialect().embedded();
    c.OpenConnection();
    QSqlQuery q = c.exec((embedded ? QStringLiteral("EXPLAIN QUERY PLAN ") : QStringLiteral("EXPLAIN ")) + sql, {}, "bench");
    QStringList plan;
    while (q.next())
        plan << q.value(embedded ? 3 : 0).toString().simplified();
    c.CloseConnection();
    const QString index = QStringLiteral("ix_%1_List").arg(table.mid(2));
    const bool uses = plan.join(u' ').contains(index, Qt::CaseInsensitive);
    QString step;
    for (const QString &p : plan)
        if (p.contains(table, Qt::CaseInsensitive) || p.contains(QLatin1String(" Q "), Qt::CaseInsensitive)
            || p.contains(index, Qt::CaseInsensitive)) {
            step = p;
            break;
        }
    line(engine, "list_plan", QStringLiteral("index=%1 step=\"%2\"").arg(index, step),
         QStringLiteral("uses_index %1").arg(uses ? QStringLiteral("yes") : QStringLiteral("NO")));
}

void saveLines(const QString &engine, clsConnection &c, const Layout &l, const Scale &scale)
{
    constexpr int kRounds = 7;
    // Both lists open side by side; their saves take turns, so a busy moment of the machine
    // falls on either alike. The large chapter's first save is the engine's first in the run.
    QPointer<frmQuestion> big = openQuestionList(l.large());
    QPointer<frmQuestion> small = openQuestionList(l.small());
    planLine(engine, c, l, big);
    double bigNew = 1e18, smallNew = 1e18, bigEdit = 1e18, smallEdit = 1e18, firstNew = 0, firstEdit = 0, kept = 0;
    for (int round = 0; round < kRounds; ++round) {
        const double rss0 = rssMb();
        const double ms = newSave(big);
        if (round == 0) {
            firstNew = ms;
            kept = rssMb() - rss0;
        }
        bigNew = std::min(bigNew, ms);
        smallNew = std::min(smallNew, newSave(small));
    }
    const QString lastNew = currentNo(big);
    for (int round = 0; round < kRounds; ++round) {
        const double ms = editSave(big);
        if (round == 0)
            firstEdit = ms;
        bigEdit = std::min(bigEdit, ms);
        smallEdit = std::min(smallEdit, editSave(small));
    }
    closeWindow(small);
    closeWindow(big);
    const QString rows = QStringLiteral("rows=%1").arg(scale.large());
    line(engine, "save_new",
         rows + QStringLiteral(" first_ms=%1 small_ms=%2 rss_kept_mb=%3 (aim < 5) last=%4")
                    .arg(firstNew, 0, 'f', 1)
                    .arg(smallNew, 0, 'f', 1)
                    .arg(kept, 0, 'f', 1)
                    .arg(lastNew),
         msTail(bigNew, 50));
    line(engine, "save_new", rows, ratioTail(bigNew, smallNew, 1.5));
    line(engine, "save_edit",
         rows + QStringLiteral(" first_ms=%1 small_ms=%2").arg(firstEdit, 0, 'f', 1).arg(smallEdit, 0, 'f', 1),
         msTail(bigEdit, 50));
    line(engine, "save_edit", rows, ratioTail(bigEdit, smallEdit, 1.5));
}

void ctrlEndLine(const QString &engine, const Layout &l, const Scale &scale)
{
    QPointer<frmQuestion> w = openQuestionList(l.large());
    w->grid()->setFocus();
    double best = 1e18;
    QString last;
    for (int round = 0; round < 5; ++round) {
        QTest::keyClick(w->grid(), Qt::Key_Home, Qt::ControlModifier);
        QCoreApplication::processEvents();
        const double t0 = bench::nowMs();
        QTest::keyClick(w->grid(), Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::processEvents();
        w->grid()->viewport()->repaint();
        best = std::min(best, bench::nowMs() - t0);
        last = currentNo(w);
    }
    const int read = w->gridModel()->rowCount();
    closeWindow(w);
    line(engine, "ctrl_end", QStringLiteral("rows=%1 rows_read=%2 last=%3").arg(scale.large()).arg(read).arg(last),
         msTail(best, 100));
}

template <typename T>
T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QLatin1String(name));
    if (!c)
        qFatal("no %s", name);
    return c;
}

QTreeWidgetItem *treeItem(QTreeWidget *tree, const QString &text)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == text)
            return *it;
    return nullptr;
}

void gridLines(const QString &engine)
{
    QPointer<frmNewTestPaper> w = new frmNewTestPaper();
    w->resize(1000, 700);
    w->ShowMe(QStringLiteral("New"), {QStringLiteral("TestPaper")});
    w->show();
    QCoreApplication::processEvents();
    child<QLineEdit>(w, "txtTestPaperName")->setText(QStringLiteral("期中考试"));
    child<QComboBox>(w, "cboGetQuestionType")->setCurrentIndex(0);
    child<QPushButton>(w, "cmdNext")->click();
    QTreeWidgetItem *subject = treeItem(child<QTreeWidget>(w, "tvwQuestionLibrary"), QStringLiteral("科目01"));
    if (!subject)
        qFatal("no subject in the tree");
    subject->setCheckState(0, Qt::Checked);
    child<QRadioButton>(w, "optSelectQuestionMethod_2")->click();
    const double b0 = bench::nowMs();
    child<QPushButton>(w, "cmdGetQuestion")->click();
    QCoreApplication::processEvents();
    const double buildMs = bench::nowMs() - b0;
    QTableView *grid = child<QTableView>(w, "TDBGridRate");
    QAbstractItemModel *m = grid->model();
    const int rows = m->rowCount();
    // One edit: the cell made current as a click makes it, then the value committed.
    auto edit = [&](int r, const QString &value) {
        grid->setCurrentIndex(m->index(r, 3));
        if (!m->setData(m->index(r, 3), value))
            qFatal("edit refused at row %d", r);
    };
    const int sample = std::min(rows, 40);
    double t0 = bench::nowMs();
    for (int i = 0; i < sample; ++i)
        edit((i * 97) % rows, QStringLiteral("1"));
    const double each = (bench::nowMs() - t0) / sample;
    const QString detail = QStringLiteral("rows=%1 grid_built_ms=%2").arg(rows).arg(buildMs, 0, 'f', 1);
    line(engine, "grid_edit", detail, msTail(each, 5));

    // Every row to 0, one edit at a time; cut off after two minutes and extrapolated.
    t0 = bench::nowMs();
    int done = 0;
    for (int r = 0; r < rows; ++r) {
        edit(r, QStringLiteral("0"));
        ++done;
        if (bench::nowMs() - t0 > 120000)
            break;
    }
    const double total = (bench::nowMs() - t0) * rows / std::max(1, done);
    line(engine, "grid_zero_all",
         QStringLiteral("rows=%1 edited=%2%3").arg(rows).arg(done).arg(done < rows ? QStringLiteral(" (extrapolated)") : QString()),
         msTail(total, 5000));
    closeWindow(w);
}

void importLine(const QString &engine, clsConnection &c, const Layout &l, const QString &folder)
{
    const int type = 4;
    const QString table = LibraryTypes::tableOfType(type);
    const QString file = QDir(folder).filePath(QStringLiteral("district-%1.docx").arg(engine));
    clsExportQuestion exporter;
    if (!exporter.ExportQuestion({{type, {l.importSource()}}}, file) || exporter.lastQuestionCount() != kImported)
        qFatal("the export did not write %d questions", kImported);

    // Floor: the same rows inserted bare with one prepared statement in one transaction.
    double floorMs = 0;
    {
        c.OpenConnection();
        const double t0 = bench::nowMs();
        TransactionGuard bare(c);
        QSqlQuery q(c.Connection());
        q.prepare(QStringLiteral("INSERT INTO %1 (GuId, QuestionNo, ParentNode, QuestionText, ExplainText, Answer, Degree, "
                                 "DefaultScore, Builder, BuildDate) VALUES (newid(), ?, ?, ?, '加法', '4', 3, 2, '0008', ?)")
                      .arg(table));
        for (int i = 1; i <= kImported; ++i) {
            q.addBindValue(QStringLiteral("F%1").arg(i));
            q.addBindValue(l.importTarget());
            q.addBindValue(QStringLiteral("第%1题：2+2=___").arg(i));
            q.addBindValue(QStringLiteral("2024-09-01 00:00:00"));
            if (!q.exec())
                qFatal("bare insert: %s", qPrintable(q.lastError().text()));
        }
        bare.commit();
        floorMs = bench::nowMs() - t0;
        exec(c, QStringLiteral("DELETE FROM %1 WHERE QuestionNo LIKE 'F%'").arg(table));
        c.CloseConnection();
    }

    exchange::clsQuestionImport imp;
    imp.setWorkFolder(QDir(folder).filePath(QStringLiteral("work")));
    QStringList names;
    imp.GetScore(names);
    if (!imp.GetParentText(QStringLiteral("Library_%1_3").arg(l.importTarget())))
        qFatal("no import target");
    g_prompts->clear();
    const double t0 = bench::nowMs();
    const auto outcome = imp.ImportQuestion(file);
    const double ms = bench::nowMs() - t0;
    if (outcome != exchange::clsQuestionImport::Outcome::Imported || imp.importedQuestions() != kImported)
        qFatal("the import stopped: %s", qPrintable(g_prompts->texts().join(QLatin1Char('|'))));
    // How much of it reading the document takes (no part of the floor), measured after the import.
    const double r0 = bench::nowMs();
    const docx::Document read = docx::readFile(file);
    const double readMs = bench::nowMs() - r0;
    line(engine, "import", QStringLiteral("questions=%1 read_ms=%2").arg(kImported).arg(readMs, 0, 'f', 1),
         ratioTail(ms, floorMs, 3));
}

// The backup line's floor. SQLite: the database file's bytes put into a new file by the kernel
// (sendfile, as QFile::copy does), then made as lasting as the backup is: the file flushed, then
// its folder. PostgreSQL: a bare run of the same pg_dump in the same format on the same database,
// which flushes its file itself as the program's run does.
double backupFloorMs(const DatabaseTarget &target, const QString &dumpTool, const QString &source, const QString &copy)
{
    const bool embedded = dumpTool.isEmpty();
    const double t0 = bench::nowMs();
    if (embedded) {
        bench::lastingCopy(source, copy);
        return bench::nowMs() - t0;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGHOST"), target.host);
    env.insert(QStringLiteral("PGPORT"), QString::number(target.port));
    env.insert(QStringLiteral("PGUSER"), target.user);
    env.insert(QStringLiteral("PGPASSWORD"), target.password);
    QProcess dump;
    dump.setProcessEnvironment(env);
    dump.start(dumpTool, {QStringLiteral("--format=custom"), "--file=" + copy, "--dbname=" + target.database});
    if (!dump.waitForFinished(-1) || dump.exitCode() != 0)
        qFatal("bare pg_dump failed: %s", dump.readAllStandardError().constData());
    return bench::nowMs() - t0;
}

// The pg_dump the program takes: that of the server's version when installed.
QString dumpToolOf(clsConnection &c)
{
    c.OpenConnection();
    QSqlQuery q = c.exec(QStringLiteral("SHOW server_version_num"), {}, "bench");
    if (!q.next())
        qFatal("no server version");
    QString tool = QStringLiteral("/usr/lib/postgresql/%1/bin/pg_dump").arg(q.value(0).toInt() / 10000);
    c.CloseConnection();
    return QFileInfo(tool).isExecutable() ? tool : QStandardPaths::findExecutable(QStringLiteral("pg_dump"));
}

// Five rounds, the backup and its floor taking turns at going first; the best of each (and the
// first backup's time, the one right after the import). Before each round a teacher's save is made
// (the imported questions written once more), so every backup finds recent commits in the
// embedded database's write-ahead log, as after real work.
void backupLine(const QString &engine, TestDatabase &db, const Layout &l, const QString &folder)
{
    clsConnection &c = db.connection();
    const bool embedded = db.engine() == DbEngine::SQLite;
    const DatabaseTarget target = DatabaseTarget::parse(c.ConnectionString());
    const QString backup = QDir(folder).filePath(QStringLiteral("district-%1.dat").arg(engine));
    const QString copy = QDir(folder).filePath(QStringLiteral("district-%1.copy").arg(engine));
    const QString dumpTool = embedded ? QString() : dumpToolOf(c);
    QString source;
    double best = 1e300, bestFloor = 1e300, first = 0;
    for (int round = 0; round < 5; ++round) {
        c.OpenConnection();
        exec(c, QStringLiteral("UPDATE %1 SET Degree = Degree WHERE ParentNode = ?").arg(LibraryTypes::tableOfType(4)),
             {l.importTarget()});
        if (embedded)
            source = databaseFile(c);
        c.CloseConnection();
        QFile::remove(backup);
        QFile::remove(copy);
        const auto timeBackup = [&] {
            g_prompts->clear();
            clsDataBR br;
            const double t0 = bench::nowMs();
            const bool ok = br.BackupDatabase(backup);
            const double ms = bench::nowMs() - t0;
            if (!ok)
                qFatal("the backup failed: %s", qPrintable(g_prompts->texts().join(QLatin1Char('|'))));
            best = std::min(best, ms);
            if (round == 0)
                first = ms;
        };
        const auto timeFloor = [&] { bestFloor = std::min(bestFloor, backupFloorMs(target, dumpTool, source, copy)); };
        bench::inTurns(round, timeBackup, timeFloor);
    }
    const qint64 mb = QFileInfo(embedded ? source : backup).size() >> 20;
    QFile::remove(copy);
    QFile::remove(backup);
    line(engine, "backup",
         QStringLiteral("%1=%2 first_ms=%3 floor=%4")
             .arg(embedded ? QStringLiteral("database_mb") : QStringLiteral("backup_mb"))
             .arg(mb)
             .arg(first, 0, 'f', 1)
             .arg(embedded ? QStringLiteral("durable_copy") : QStringLiteral("bare_pg_dump")),
         ratioTail(best, bestFloor, 1.3));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Scale scale;
    for (const QString &a : app.arguments().mid(1)) {
        if (a.startsWith(QLatin1String("--scale=")))
            scale.factor = a.mid(8).toDouble();
        else if (a.startsWith(QLatin1String("--cache=")))
            scale.cache = a.mid(8);
        else
            qFatal("unknown option %s (--scale=F, --cache=DIR)", qPrintable(a));
    }
    if (!(scale.factor > 0 && scale.factor <= 1))
        qFatal("--scale takes a fraction above 0 and at most 1");
    QGuiApplication::setQuitOnLastWindowClosed(false);
    AppContext::setExitHook([](int) {});
    Prompt::Recorder prompts;
    g_prompts = &prompts;
    bench::ChineseTexts texts;
    modPublic::RegisterSchema();
    g_CurrentLoginName = QStringLiteral("dean");
    g_CurrentUserNo = QStringLiteral("0008");
    g_CurrentUserLevel = 1;
    Layout layout;
    layout.chapters = scale.chapters();
    std::fprintf(stderr, "%d libraries, %d questions in the large chapter\n", layout.libraries(), scale.large());
    QTemporaryDir scratch;
    for (const auto &[name, engine] : bench::availableEngines()) {
        TestDatabase db(engine);
        g_Connection = &db.connection();
        prepareBank(db, scale, layout);
        clsConnection &c = db.connection();
        loginLine(name, c);
        questionListLine(name, c, layout, scale);
        saveLines(name, c, layout, scale);
        ctrlEndLine(name, layout, scale);
        gridLines(name);
        importLine(name, c, layout, scratch.path());
        backupLine(name, db, layout, scratch.path());
    }
    return 0;
}
