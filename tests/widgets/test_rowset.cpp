// The in-memory row set, its expressions and the grid model (no database).
#include "DbError.h"
#include "GridHelpers.h"
#include "RecordSetModel.h"
#include "RowSet.h"
#include "RowSetSql.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTableView>
#include <gtest/gtest.h>
#include <memory>
#include <numeric>

namespace {

// Five rows with a Chinese field name, texts with quotes, numbers, a date text and nulls.
void fill(RowSet &rs)
{
    rs.appendField("No", QMetaType(QMetaType::Int));
    rs.appendField("Name");
    rs.appendField(QStringLiteral("题型"));
    rs.appendField("Score", QMetaType(QMetaType::Double));
    rs.appendField("Made");
    struct R { QVariant no, name, kind, score, made; };
    const QList<R> rows = {
        {1, "Apple", QStringLiteral("单选题"), 2.5, "2024-01-05 08:00:00"},
        {2, "O'Brien", QStringLiteral("多选题"), 10.0, "2024-02-01 00:00:00"},
        {3, "apple pie", QStringLiteral("填空题"), QVariant(), "2023-12-31 23:59:59"},
        {4, "", QStringLiteral("单选题"), 7.0, QVariant()},
        {5, QVariant(QMetaType(QMetaType::QString)), QStringLiteral("判断题"), 2.5, "2024-01-05 12:00:00"},
    };
    // loaded rows, as a query gives them
    rs.open(rs.fields());
    for (const R &r : rows)
        rs.appendLoadedRow({r.no, r.name, r.kind, r.score, r.made});
    rs.finishLoad();
}

QList<int> visibleNos(const RowSet &rs)
{
    QList<int> out;
    const int f = rs.fieldIndex("no");
    for (int i = 0; i < rs.recordCount(); ++i)
        out << rs.valueAt(i, f).toInt();
    return out;
}

struct FilterCase {
    const char *expr;
    QList<int> expected;
};

} // namespace

TEST(RowSetExpression, FilterTable)
{
    const QList<FilterCase> cases = {
        {"No = 2", {2}},
        {"no=2", {2}},                                    // field names without case
        {"[No] >= 4", {4, 5}},
        {"Name = 'APPLE'", {1}},                          // text without case
        {"Name = 'O''Brien'", {2}},                       // quote inside a value
        {"Name Like 'app*'", {1, 3}},
        {"Name Like '%PIE'", {3}},
        {"Name Like '*p%e*'", {1, 3}},                    // wildcards in the middle
        {"Name Like 'apple'", {1}},                       // no wildcard: whole text
        {"Name Not Like 'a*'", {2, 4}},                   // null meets nothing
        {"Name = ''", {4}},                               // empty text is not null
        {"Name Is Null", {5}},
        {"Name = Null", {5}},
        {"Name Is Not Null", {1, 2, 3, 4}},
        {"Name <> 'apple'", {2, 3, 4}},                   // null is not "different"
        {"Score = 2.5", {1, 5}},
        {"Score = '2.5'", {1, 5}},                        // quoted number against a number field
        {"Score > 5 And No < 4", {2}},
        {"Score < 0 Or No = 1 And Name = 'x'", {}},       // And binds tighter than Or
        {"No = 1 Or No = 2 And Name = 'x'", {1}},
        {"(No = 1 Or No = 2) And Name Like 'O*'", {2}},
        {"Not (No = 1 Or No = 2)", {3, 4, 5}},
        {"题型 = '单选题'", {1, 4}},                       // Chinese field name and value
        {"[题型] Like '*选*' AND Score >= 2.5", {1, 2, 4}},
        {"Made >= #2024-01-05#", {1, 2, 5}},
        {"Made < #1/5/2024 12:00:00#", {1, 3}},            // month/day/year form
        {"Made = #2024-01-05 08:00:00#", {1}},
        {"No = -1 Or No > 4", {5}},
        {"   ", {1, 2, 3, 4, 5}},                         // blank clears
    };
    RowSet rs;
    fill(rs);
    for (const FilterCase &c : cases) {
        SCOPED_TRACE(c.expr);
        rs.setFilter(QString::fromUtf8(c.expr));
        EXPECT_EQ(visibleNos(rs), c.expected);
        EXPECT_EQ(rs.recordCount(), c.expected.size());
        EXPECT_EQ(rs.currentRow(), c.expected.isEmpty() ? -1 : 0);  // the first visible row is current
    }
}

// The query dialog joins a condition with "非" as "And Not" and writes every value quoted, Like
// values between % signs.
TEST(RowSetExpression, QueryDialogNegatedConditions)
{
    RowSet rs;
    rs.appendField("No", QMetaType(QMetaType::Int));
    rs.appendField("QuestionTypeNo");
    rs.appendField("QuestionTypeName");
    rs.appendField("Score", QMetaType(QMetaType::Double));
    rs.open();
    struct R { int no; QVariant typeNo, typeName, score; };
    const QList<R> rows = {
        {1, "01", QStringLiteral("单选题"), 1.0},
        {2, "01", QStringLiteral("判断题"), 2.0},
        {3, "02", QStringLiteral("填空题"), 3.0},
        {4, "01", QStringLiteral("多选题"), QVariant()},
        {5, "01", QVariant(QMetaType(QMetaType::QString)), 5.0},
        {6, "01", "", 6.0},
    };
    for (const R &r : rows) {
        rs.addNew();
        rs.setValue("No", r.no);
        rs.setValue("QuestionTypeNo", r.typeNo);
        rs.setValue("QuestionTypeName", r.typeName);
        rs.setValue("Score", r.score);
    }
    for (auto b : rs.pendingRows())
        rs.acceptRow(b);

    const QList<FilterCase> cases = {
        {"QuestionTypeNo = '01' And Not QuestionTypeName Like '*选*'", {2, 6}},   // a null name meets nothing
        {"QuestionTypeNo = '01' And Not QuestionTypeName Like '%选%'", {2, 6}},
        {"QuestionTypeNo = '01' and not QuestionTypeName like '%选%'", {2, 6}},
        {"QuestionTypeName Like '%题%' And Not QuestionTypeNo = '02'", {1, 2, 4}},
        {"QuestionTypeNo = '01' And Not Score > '1'", {1}},                      // quoted number, null score
        {"QuestionTypeNo = '02' Or QuestionTypeNo = '01' And Not QuestionTypeName Like '%选%'", {2, 3, 6}},
        {"QuestionTypeNo = '01' And Not QuestionTypeName Like '%选%' And Not QuestionTypeName = ''", {2}},
        {"Not QuestionTypeName Like '%选%'", {2, 3, 6}},
        {"Not Not QuestionTypeName Like '%选%'", {1, 4}},
        {"Not (QuestionTypeName Like '%选%' Or Score > 4)", {2, 3}},              // 6: Score 6 > 4
        {"Not (QuestionTypeName Is Null)", {1, 2, 3, 4, 6}},
    };
    for (const FilterCase &c : cases) {
        SCOPED_TRACE(c.expr);
        rs.setFilter(QString::fromUtf8(c.expr));
        EXPECT_EQ(visibleNos(rs), c.expected);
    }
    EXPECT_THROW(rs.setFilter("QuestionTypeNo = '01' Not QuestionTypeName Like '%选%'"), DbError);
    EXPECT_THROW(rs.setFilter("QuestionTypeNo = '01' And Not"), DbError);
}

TEST(RowSetExpression, MalformedExpressionsRaiseAndKeepTheView)
{
    const char *bad[] = {"Nope = 1",          // unknown field
                         "No = 'abc'",        // text against a number field
                         "Name = 'open",      // quote not closed
                         "(No = 1",           // parenthesis
                         "No = 1 And",        // dangling connective
                         "No 1",              // no operator
                         "No = 1 Not No = 2", // Not between two clauses
                         "Made > #someday#",
                         "Name = apple"};     // unquoted text
    RowSet rs;
    fill(rs);
    rs.setFilter("No > 2");
    for (const char *e : bad) {
        SCOPED_TRACE(e);
        EXPECT_THROW(rs.setFilter(QString::fromUtf8(e)), DbError);
        EXPECT_EQ(visibleNos(rs), (QList<int>{3, 4, 5}));
        EXPECT_EQ(rs.filter(), "No > 2");
    }
    try {
        rs.setFilter("Nope = 1");
    } catch (const DbError &e) {
        EXPECT_EQ(e.number(), DbError::FieldNotFound);
    }
}

TEST(RowSetExpression, SortTable)
{
    struct SortCase { const char *sort; QList<int> expected; };
    const QList<SortCase> cases = {
        {"Score ASC", {3, 1, 5, 4, 2}},                   // null first, ties keep load order
        {"Score DESC", {2, 4, 1, 5, 3}},
        {"score desc, No desc", {2, 4, 5, 1, 3}},
        {"Name", {5, 4, 1, 3, 2}},                         // null, empty, then text without case
        {"[题型] ASC, No DESC", {5, 4, 1, 3, 2}},        // character order, then No
        {"", {1, 2, 3, 4, 5}},                             // load order again
    };
    RowSet rs;
    fill(rs);
    for (const SortCase &c : cases) {
        SCOPED_TRACE(c.sort);
        rs.setSort(QString::fromUtf8(c.sort));
        EXPECT_EQ(visibleNos(rs), c.expected);
    }
    EXPECT_THROW(rs.setSort("Missing ASC"), DbError);
    EXPECT_THROW(rs.setSort("No UP"), DbError);
}

// Texts that agree on long runs, differ only in case or length near the packed prefix the sort
// decides on, with nulls, empties and a second key: the order must be the plain comparison's,
// stable (ties keep load order) both ways.
TEST(RowSetExpression, TextSortMatchesPlainComparison)
{
    RowSet rs;
    rs.appendField("No", QMetaType(QMetaType::Int));
    rs.appendField("Text");
    rs.appendField("Group", QMetaType(QMetaType::Int));
    rs.open();
    const QString alphabet = QStringLiteral("aAbB\u0130\u00df\u03a3\u03c3\u0000\u51fd\u6570 ");
    quint32 seed = 7;
    auto next = [&](quint32 bound) { seed = seed * 1103515245u + 12345u; return (seed >> 16) % bound; };
    QList<QVariant> texts;
    QList<int> groups;
    for (int i = 0; i < 600; ++i) {
        groups << int(next(3));
        const quint32 kind = next(20);
        if (kind == 0) {
            texts << QVariant(QMetaType(QMetaType::QString));
            continue;
        }
        // lengths cluster around the prefix boundaries; a shared stem makes long equal runs
        QString t = kind < 6 ? QStringLiteral("Stem of twelve+") : QString();
        const int len = int(next(18));
        for (int k = 0; k < len; ++k)
            t += alphabet.at(int(next(quint32(alphabet.size()))));
        texts << QVariant(t);
    }
    for (int i = 0; i < texts.size(); ++i) {
        rs.addNew();
        rs.setValue("No", i);
        rs.setValue("Text", texts.at(i));
        rs.setValue("Group", groups.at(i));
    }
    for (auto b : rs.pendingRows())
        rs.acceptRow(b);

    struct Case { const char *sort; bool descText; bool byGroup; bool descGroup; };
    for (const Case &c : {Case{"Text", false, false, false}, Case{"Text DESC", true, false, false},
                          Case{"Text, Group DESC", false, true, true}, Case{"Group, Text DESC", true, true, false}}) {
        SCOPED_TRACE(c.sort);
        QList<int> expected(texts.size());
        std::iota(expected.begin(), expected.end(), 0);
        std::stable_sort(expected.begin(), expected.end(), [&](int x, int y) {
            const bool groupFirst = QByteArray(c.sort).startsWith("Group");
            auto byText = [&]() { const int t = RowSetExpression::compareValues(texts.at(x), texts.at(y));
                                  return c.descText ? -t : t; };
            auto byGroup = [&]() { const int g = groups.at(x) == groups.at(y) ? 0 : (groups.at(x) < groups.at(y) ? -1 : 1);
                                   return c.descGroup ? -g : g; };
            int r = groupFirst ? byGroup() : byText();
            if (r == 0 && c.byGroup)
                r = groupFirst ? byText() : byGroup();
            return r < 0;
        });
        rs.setSort(QString::fromUtf8(c.sort));
        EXPECT_EQ(visibleNos(rs), expected);
    }
}

TEST(RowSetExpression, SortKeepsCurrentRowAndCombinesWithFilter)
{
    RowSet rs;
    fill(rs);
    rs.setFilter("Score >= 2.5");
    rs.setSort("Score DESC");
    ASSERT_EQ(visibleNos(rs), (QList<int>{2, 4, 1, 5}));
    rs.setAbsolutePosition(3);
    EXPECT_EQ(rs.value("No").toInt(), 1);
    rs.setSort("No");
    EXPECT_EQ(visibleNos(rs), (QList<int>{1, 2, 4, 5}));
    EXPECT_EQ(rs.value("No").toInt(), 1);   // still the same row
    rs.setFilter("");
    EXPECT_EQ(visibleNos(rs), (QList<int>{1, 2, 3, 4, 5}));  // sort survives the filter change
}

TEST(RowSetExpression, FindFromFirstRow)
{
    RowSet rs;
    fill(rs);
    rs.moveLast();
    EXPECT_EQ(rs.find("Name Like 'apple*'"), 1);
    EXPECT_EQ(rs.currentRow(), 0);
    EXPECT_EQ(rs.find(QStringLiteral("题型 = '判断题'")), 5);
    EXPECT_EQ(rs.value("No").toInt(), 5);
    EXPECT_EQ(rs.find("No = 99"), -1);
    EXPECT_EQ(rs.absolutePosition(), 1);    // no match leaves the first row current
    rs.setFilter("No > 3");
    EXPECT_EQ(rs.find("No = 5"), 2);        // positions count visible rows
    EXPECT_THROW(rs.find("No ="), DbError);

    RowSet empty;
    empty.appendField("A");
    empty.open();
    EXPECT_EQ(empty.find("A = 'x'"), -1);
}

TEST(RowSet, MovesAtTheEdges)
{
    RowSet rs;
    fill(rs);
    rs.moveLast();
    rs.moveNext();                           // wraps to the first row
    EXPECT_EQ(rs.absolutePosition(), 1);
    rs.movePrevious();                       // wraps to the last row
    EXPECT_EQ(rs.absolutePosition(), 5);
    rs.move(-2);
    EXPECT_EQ(rs.absolutePosition(), 3);
    rs.move(10);
    EXPECT_TRUE(rs.eof());
    EXPECT_EQ(rs.absolutePosition(), RowSet::PosEOF);
    EXPECT_THROW(rs.move(1), DbError);       // further past the end
    EXPECT_THROW(rs.value("No"), DbError);   // no current row
    rs.move(-10);
    EXPECT_TRUE(rs.bof());
    EXPECT_EQ(rs.absolutePosition(), RowSet::PosBOF);
    EXPECT_THROW(rs.move(-1), DbError);
    rs.moveNext();                           // from BOF to the first row
    EXPECT_EQ(rs.absolutePosition(), 1);

    rs.setAbsolutePosition(4);
    const RowSet::Bookmark b = rs.bookmark();
    rs.move(-1, b);
    EXPECT_EQ(rs.value("No").toInt(), 3);
    rs.moveFirst();
    rs.setBookmark(b);
    EXPECT_EQ(rs.value("No").toInt(), 4);
    rs.setFilter("No < 3");
    EXPECT_THROW(rs.setBookmark(b), DbError);  // filtered out
    EXPECT_THROW(rs.setAbsolutePosition(3), DbError);

    RowSet empty;
    empty.appendField("A");
    empty.open();
    empty.moveNext();
    empty.movePrevious();
    empty.moveFirst();
    EXPECT_TRUE(empty.bof() && empty.eof());
    EXPECT_EQ(empty.recordCount(), 0);
    EXPECT_EQ(empty.currentRow(), -1);
}

TEST(RowSet, DeleteRepositionsAsTheGridsExpect)
{
    struct DeleteCase {
        const char *name;
        const char *filter;
        int position;            // 1-based row to delete
        QList<int> remaining;
        int currentNo;           // 0: EOF
    };
    const QList<DeleteCase> cases = {
        {"first", "", 1, {2, 3, 4, 5}, 2},
        {"middle", "", 3, {1, 2, 4, 5}, 4},
        {"last", "", 5, {1, 2, 3, 4}, 0},               // after the last row; owners move back
        {"after a filter", "No >= 4", 1, {5}, 5},
        {"only row left", "No = 2", 1, {}, 0},
    };
    for (const DeleteCase &c : cases) {
        SCOPED_TRACE(c.name);
        RowSet rs;
        fill(rs);
        rs.setFilter(c.filter);
        rs.setAbsolutePosition(c.position);
        rs.deleteCurrent();
        EXPECT_EQ(visibleNos(rs), c.remaining);
        if (c.currentNo)
            EXPECT_EQ(rs.value("No").toInt(), c.currentNo);
        else
            EXPECT_TRUE(rs.eof());
        rs.setFilter("");
        EXPECT_EQ(rs.recordCount(), 4);       // the deleted row stays deleted when the filter goes
        EXPECT_EQ(rs.pendingRows().size(), 1);
    }
    RowSet empty;
    empty.appendField("A");
    empty.open();
    EXPECT_NO_THROW(empty.deleteCurrent());   // nothing to delete
}

TEST(RowSet, ChangesKeepFirstValuesUntilAccepted)
{
    RowSet rs;
    fill(rs);
    rs.setAbsolutePosition(2);
    const auto b = rs.bookmark();
    rs.setValue("name", "Brien");
    rs.setValue("Score", QVariant());
    EXPECT_EQ(rs.status(), RowSet::RowStatus::Modified);
    EXPECT_EQ(rs.originalValues(b).at(1).toString(), "O'Brien");
    EXPECT_TRUE(RowSetExpression::isNullValue(rs.value("Score")));
    rs.cancelUpdate();
    EXPECT_EQ(rs.value("Name").toString(), "O'Brien");
    EXPECT_EQ(rs.status(), RowSet::RowStatus::Unchanged);

    rs.addNew();
    EXPECT_EQ(rs.absolutePosition(), 6);
    EXPECT_TRUE(RowSetExpression::isNullValue(rs.value("No")));
    rs.cancelUpdate();                       // a new row disappears
    EXPECT_EQ(rs.recordCount(), 5);
    EXPECT_FALSE(rs.hasPendingChanges());
    EXPECT_THROW(rs.setValue("Missing", 1), DbError);

    // a snapshot puts a written row back as it was (a rolled-back write)
    rs.setAbsolutePosition(1);
    const auto first = rs.bookmark();
    rs.deleteCurrent();
    const auto snap = rs.snapshot(first);
    rs.acceptRow(first);
    EXPECT_EQ(rs.statusOf(first), RowSet::RowStatus::Removed);
    rs.restore({{first, snap}});
    EXPECT_EQ(rs.statusOf(first), RowSet::RowStatus::Deleted);
    rs.restore({{first, RowSet::RowSnapshot{rs.rowValues(first), {}, RowSet::RowStatus::Unchanged}}});
    EXPECT_EQ(rs.recordCount(), 5);
    EXPECT_EQ(rs.viewRowOf(first), 0);
}

// Loaded rows are kept in blocks the row set owns: whatever is taken out of it (a row's values,
// its first values, a snapshot, a copy of the set) stays whole after the set is gone.
TEST(RowSet, ValuesTakenFromLoadedRowsOutliveTheSet)
{
    QVector<QVariant> values, original;
    RowSet::RowSnapshot snap;
    auto copy = std::make_unique<RowSet>();
    QVariant one;
    {
        RowSet rs;
        rs.open({{"N", QMetaType(QMetaType::Int), 0}, {"T", QMetaType(QMetaType::QString), 0}});
        for (int i = 0; i < 3000; ++i)   // several blocks
            rs.appendLoadedRow({i, QStringLiteral("行%1").arg(i)});
        rs.finishLoad();
        rs.setAbsolutePosition(3);
        rs.setValue("T", "changed");
        values = rs.rowValues(rs.bookmarkAt(1));
        original = rs.originalValues(rs.bookmarkAt(2));
        snap = rs.snapshot(rs.bookmarkAt(2));
        one = rs.valueAt(2999, 1);
        copy->copyFrom(rs);
        rs.setAbsolutePosition(2000);
        rs.setValue("T", "only here");
    }
    ASSERT_EQ(copy->recordCount(), 3000);
    EXPECT_EQ(copy->valueAt(2, 1).toString(), "changed");
    EXPECT_EQ(copy->valueAt(1999, 1).toString(), QStringLiteral("行1999"));
    EXPECT_EQ(copy->originalValues(copy->bookmarkAt(2)).at(1).toString(), QStringLiteral("行2"));
    copy->setSort("N DESC");
    EXPECT_EQ(copy->valueAt(0, 1).toString(), QStringLiteral("行2999"));
    copy->setAbsolutePosition(1);
    copy->setValue("T", "again");   // a row of the copy changes alone
    EXPECT_EQ(copy->valueAt(1, 1).toString(), QStringLiteral("行2998"));
    copy.reset();   // the last holder of the blocks
    EXPECT_EQ(values.at(1).toString(), QStringLiteral("行1"));
    EXPECT_EQ(original.at(1).toString(), QStringLiteral("行2"));
    EXPECT_EQ(snap.values.at(1).toString(), "changed");
    EXPECT_EQ(snap.original.at(1).toString(), QStringLiteral("行2"));
    EXPECT_EQ(one.toString(), QStringLiteral("行2999"));
}

// A big load fills many blocks, the later ones made ready on another thread while the earlier
// are filled: every value and every text comes out as it went in.
TEST(RowSet, ABigLoadKeepsEveryValueAcrossBlocksMadeReadyAhead)
{
    RowSet rs;
    QList<RowSet::Field> fields;
    for (int f = 0; f < 8; ++f)
        fields.append({QStringLiteral("F%1").arg(f), QMetaType(QMetaType::Int), 0});
    rs.open(fields);
    const int rows = 80000;   // 640,000 values
    for (int r = 0; r < rows; ++r) {
        QVector<QVariant> values(8);
        for (int f = 0; f < 8; ++f)
            values[f] = r * 8 + f;
        rs.appendLoadedRow(std::move(values));
    }
    rs.finishLoad();
    ASSERT_EQ(rs.recordCount(), rows);
    int wrong = 0;
    for (int r = 0; r < rows; ++r)
        for (int f = 0; f < 8; ++f)
            wrong += rs.valueAt(r, f).toInt() != r * 8 + f;
    EXPECT_EQ(wrong, 0);

    std::vector<QVariant> kept;
    const auto expected = [](int i) {
        return i == 7000 ? QString(70000, u'长') : QString(1500, QChar(u'a' + i % 26)) + QString::number(i);
    };
    {
        RowSetSql::LoadedTexts texts(1);
        for (int i = 0; i < 12000; ++i) {   // 36 MB of texts
            QVariant v = expected(i);
            texts.keep(0, v);
            kept.push_back(std::move(v));
        }
    }
    wrong = 0;
    for (int i = 0; i < 12000; ++i)
        wrong += kept[size_t(i)].toString() != expected(i);
    EXPECT_EQ(wrong, 0);
}

TEST(RowSet, CountsAbove32767Rows)
{
    RowSet rs;
    rs.open({{"N", QMetaType(QMetaType::Int), 0}});
    for (int i = 0; i < 40000; ++i)
        rs.appendLoadedRow({QVariant(i)});
    rs.finishLoad();
    EXPECT_EQ(rs.recordCount(), 40000);
    EXPECT_EQ(rs.find("N = 39999"), 40000);
    rs.setFilter("N >= 33000");
    EXPECT_EQ(rs.recordCount(), 7000);
    rs.moveLast();
    EXPECT_EQ(rs.absolutePosition(), 7000);
}

TEST(RecordSetModel, FollowsTheRowSetAndPassesTheTester)
{
    RowSet rs;
    fill(rs);
    RecordSetModel model(&rs);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.columnCount(), 5);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("题型"));
    EXPECT_EQ(model.index(1, 1).data().toString(), "O'Brien");
    EXPECT_FALSE(model.index(4, 1).data().isValid());          // null shows nothing
    EXPECT_TRUE(model.index(3, 1).data(RecordSetModel::ValueRole).isValid());  // "" is a value

    rs.setFilter("No > 2");
    EXPECT_EQ(model.rowCount(), 3);
    rs.setSort("No DESC");
    EXPECT_EQ(model.index(0, 0).data().toInt(), 5);
    rs.addNew();
    EXPECT_EQ(model.rowCount(), 4);
    rs.deleteCurrent();
    EXPECT_EQ(model.rowCount(), 3);
    model.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(rs.sort(), "[No] ASC");
    EXPECT_EQ(model.index(0, 0).data().toInt(), 3);
}

TEST(RecordSetModel, EditsCheckBoxesLockedColumnsAndHooks)
{
    RowSet rs;
    rs.appendField("Id", QMetaType(QMetaType::Int));
    rs.appendField("Chosen", QMetaType(QMetaType::Int));
    rs.appendField("Title");
    rs.open();
    for (int i = 1; i <= 3; ++i) {
        rs.addNew();
        rs.setValue("Id", i);
        rs.setValue("Chosen", i == 2 ? 1 : 0);
        rs.setValue("Title", QStringLiteral("题%1").arg(i));
    }
    RecordSetModel model(&rs);
    model.setCheckBox("chosen", true);
    model.setLocked("Id", true);
    EXPECT_EQ(model.index(1, 1).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_FALSE(model.index(1, 1).data().isValid());
    EXPECT_TRUE(model.flags(model.index(0, 1)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.setData(model.index(0, 0), 9));

    EXPECT_TRUE(model.setData(model.index(0, 1), Qt::Checked, Qt::CheckStateRole));
    rs.setAbsolutePosition(1);
    EXPECT_EQ(rs.value("Chosen").toInt(), 1);

    int committed = 0;
    model.beforeCellEdit = [](int, int, const QVariant &v) { return !v.toString().isEmpty(); };
    model.afterCellCommit = [&](int, int) { ++committed; };
    EXPECT_FALSE(model.setData(model.index(2, 2), QString()));    // refused by the hook
    EXPECT_EQ(rs.valueAt(2, 2).toString(), QStringLiteral("题3"));
    EXPECT_TRUE(model.setData(model.index(2, 2), QStringLiteral("新题")));
    EXPECT_EQ(rs.valueAt(2, 2).toString(), QStringLiteral("新题"));
    EXPECT_EQ(committed, 1);
    model.setReadOnly(true);
    EXPECT_FALSE(model.setData(model.index(2, 2), "x"));
}

TEST(RecordSetModel, ViewAndRowSetShareTheCurrentRowAndSpans)
{
    RowSet rs;
    fill(rs);
    rs.setSort(QStringLiteral("题型"));
    RecordSetModel model(&rs);
    QTableView view;
    model.setMerged(QStringLiteral("题型"), true);
    model.setHidden("Made", true);
    QList<QPair<int, int>> cells;
    model.currentCellChanged = [&](int r, int c) { cells.append({r, c}); };
    model.attachView(&view);

    EXPECT_TRUE(view.isColumnHidden(4));
    // 单选题 twice in a row after the sort (rows 2 and 3): one span of two
    EXPECT_EQ(model.rowSpan(0, 2), 1);
    EXPECT_EQ(model.rowSpan(1, 2), 2);
    EXPECT_EQ(model.rowSpan(2, 2), 0);
    EXPECT_EQ(view.rowSpan(1, 2), 2);
    EXPECT_EQ(model.index(1, 2).data(RecordSetModel::MergeSpanRole).toInt(), 2);
    rs.setAbsolutePosition(2);
    rs.setValue(QStringLiteral("题型"), QStringLiteral("多选题"));   // a change splits the span
    EXPECT_EQ(view.rowSpan(1, 2), 1);

    rs.setAbsolutePosition(4);
    EXPECT_EQ(view.currentIndex().row(), 3);
    view.setCurrentIndex(model.index(1, 1));
    EXPECT_EQ(rs.currentRow(), 1);
    EXPECT_FALSE(cells.isEmpty());
    EXPECT_EQ(cells.last(), qMakePair(1, 1));
    rs.setFilter("No = 3");                  // filter moves to the first row, and the view with it
    EXPECT_EQ(view.currentIndex().row(), 0);
}

// Merged cells after edits: each edit changes some rows of a merged column (the first through the
// grid, the rest from the edit's hook, as the rate grids rewrite a group's totals), or a row outside
// any edit. Afterwards every cell's span in the view is the length of its run of equal cells, as a
// full layout would make it.
TEST(RecordSetModel, MergedCellsFollowEditsAroundTheRowsChanged)
{
    struct Case {
        const char *name;
        QString before;                       // one letter a row; '_' null
        QList<QPair<int, QString>> changes;   // row and its new letter; the first one is the edit
        bool outsideEdit = false;             // changed straight in the row set
    } cases[] = {
        {"split in the middle", "aaaaa", {{2, "b"}}},
        {"join two runs", "aabaa", {{2, "a"}}},
        {"join at the top", "abbbc", {{0, "b"}}},
        {"leave at the bottom", "aaab", {{2, "b"}}},
        {"one row alone", "a", {{0, "b"}}},
        {"null apart from empty", "aa_", {{0, ""}}},
        {"a whole group rewritten", "xaaabbbccc", {{4, "z"}, {5, "z"}, {6, "z"}, {1, "q"}}},
        {"rows far apart", "aaaaaaaaaa", {{1, "b"}, {8, "b"}, {9, "b"}}},
        {"all rows to one value", "abcabc", {{0, "z"}, {1, "z"}, {2, "z"}, {3, "z"}, {4, "z"}, {5, "z"}}},
        {"outside an edit", "aabbaa", {{2, "a"}, {3, "a"}}, true},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        RowSet rs;
        rs.appendField("G");
        rs.appendField("Other");
        rs.open();
        auto letter = [](QChar ch) {
            return ch == QLatin1Char('_') ? QVariant(QMetaType(QMetaType::QString)) : QVariant(QString(ch));
        };
        for (QChar ch : tc.before)
            rs.appendLoadedRow({letter(ch), QVariant(QStringLiteral("o"))});
        rs.finishLoad();
        RecordSetModel model(&rs);
        QTableView view;
        model.setMerged("G", true);
        model.setMerged("Other", true);
        model.attachView(&view);
        ASSERT_EQ(view.rowSpan(0, 1), int(tc.before.size()));

        auto value = [](const QString &t) { return t.isEmpty() ? QVariant(QString()) : QVariant(t); };
        if (tc.outsideEdit) {
            for (const auto &[row, v] : tc.changes)
                rs.setValueAt(row, 0, value(v));
        } else {
            model.afterCellCommit = [&](int, int) {
                for (qsizetype i = 1; i < tc.changes.size(); ++i)
                    rs.setValueAt(tc.changes.at(i).first, 0, value(tc.changes.at(i).second));
            };
            ASSERT_TRUE(model.setData(model.index(tc.changes.first().first, 0), value(tc.changes.first().second)));
        }

        const int rows = rs.recordCount();
        auto same = [&](int a, int b) {
            const QVariant &x = rs.valueAt(a, 0), &y = rs.valueAt(b, 0);
            return x.isNull() == y.isNull() && x.toString() == y.toString();
        };
        for (int r = 0; r < rows; ++r) {
            int top = r, bottom = r;
            while (top > 0 && same(top - 1, r))
                --top;
            while (bottom + 1 < rows && same(bottom + 1, r))
                ++bottom;
            EXPECT_EQ(view.rowSpan(r, 0), bottom - top + 1) << "row " << r;
            EXPECT_EQ(model.rowSpan(r, 0), r == top ? bottom - top + 1 : 0) << "row " << r;
        }
        EXPECT_EQ(view.rowSpan(0, 1), rows) << "the other merged column keeps its span";
    }
}

// A grid whose headings the text catalogue has captioned in Chinese still sorts by the field.
TEST(RecordSetModel, CaptionedHeadingsSortByField)
{
    RowSet rs;
    fill(rs);
    RecordSetModel model(&rs);
    QTableView view;
    view.setModel(&model);
    ASSERT_TRUE(model.setHeaderData(1, Qt::Horizontal, QStringLiteral("名称")));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("名称"));
    EXPECT_FALSE(model.setHeaderData(99, Qt::Horizontal, QStringLiteral("x")));
    QString sorted;
    ASSERT_TRUE(GridHelpers::SortGridByColumn(&view, 1, [&](const QString &text) {
        sorted = text;
        rs.setSort(text);
    }));
    EXPECT_EQ(sorted, "Name ASC");
    EXPECT_EQ(rs.sort(), "Name ASC");
}

// Filters nested or chained beyond any real use raise the parser's error instead of exhausting the
// stack; long ordinary chains still work.
TEST(RowSetFilter, DepthAndSizeHaveLimits)
{
    RowSet rs;
    fill(rs);
    const auto refused = [&rs](const QString &filter) {
        try {
            rs.setFilter(filter);
        } catch (const DbError &e) {
            return e.description().startsWith(QStringLiteral("条件表达式有误")) && e.description().size() < 400;
        }
        return false;
    };
    EXPECT_TRUE(refused(QString(10000, u'(') + "No = 1" + QString(10000, u')')));
    EXPECT_TRUE(refused(QString(10000, u'(')));
    EXPECT_TRUE(refused(QStringList(300000, QStringLiteral("No = 1")).join(QStringLiteral(" Or "))));
    EXPECT_TRUE(refused(QStringLiteral("Not ").repeated(10000) + "No = 1"));

    rs.setFilter(QString(100, u'(') + "No = 2" + QString(100, u')'));
    EXPECT_EQ(rs.recordCount(), 1);
    QStringList many(5000, QStringLiteral("No = 9"));
    many << QStringLiteral("No = 3");
    rs.setFilter(many.join(QStringLiteral(" Or ")));
    EXPECT_EQ(rs.recordCount(), 1);
}
