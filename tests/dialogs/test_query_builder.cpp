/*
 * Drives the query builder at two levels: clsQuery through its Command strings, and the dialog
 * through simulated keys. An input row of field, comparison, value and connective goes in with
 * "new", lands in the conditions RowSet, and "query" turns the rows into filter text that leaves
 * through the Query signal. The parameterised cases then give that text to RowSet::setFilter, so
 * both the wording and the rows it selects are checked. Captions depend on the pinned code page,
 * so a Pin is made before a builder is prepared. Prompt::Recorder collects the messages, which
 * lets a test require one refusal or none.
 */
#include "AppContext.h"
#include "CodePage.h"
#include "IniFile.h"
#include "Prompt.h"
#include "RowSet.h"
#include "ToolbarState.h"
#include "clsQuery.h"
#include "frmQueryForm.h"
#include "modLanguage.h"

#include "ModalWindows.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <functional>
#include <gtest/gtest.h>

namespace {

using Kind = clsQuery::FieldKind;
using Outcome = clsQuery::Outcome;

// Captions and column names alternate, separated by bars: 用户名称 is what the user sees and UserName
// what goes into the condition. Adding a field means adding both parts, or every later pair
// shifts.
const QString kFields = QStringLiteral("用户编号|UserNo|用户名称|UserName|年龄|Age|分数|Score|建立日期|BuildDate");

// Five users: ages and scores that sort differently as text and as numbers, a quote in a name,
// dates stored as text with their time of day, nulls and an empty name.
std::unique_ptr<RowSet> fixtureRows()
{
    auto rs = std::make_unique<RowSet>();
    rs->appendField("UserNo");
    rs->appendField("UserName");
    rs->appendField("Age", QMetaType(QMetaType::Int));
    rs->appendField("Score", QMetaType(QMetaType::Double));
    rs->appendField("BuildDate");
    rs->open();
    const QVariant null;
    // Ages 9 and 10 tell the two orders apart: as numbers 10 > 9 holds, as text "10" sorts before
    // "9". The case NumberUnquoted would lose row 002 if Age were compared as text.
    rs->appendLoadedRow({"001", "张三", 9, 80.5, "2024-09-01 08:30:00"});
    rs->appendLoadedRow({"002", "李四", 10, 95.0, "2024-09-02 10:00:00"});
    // One second before 1 September, so a day range that starts too early picks this row up.
    rs->appendLoadedRow({"003", "O'Brien", 30, 60.0, "2024-08-31 23:59:59"});
    // The null score and date must match no comparison, not even 不等于; the expected lists for Score
    // and BuildDate leave 004 out for that reason.
    rs->appendLoadedRow({"004", "张小明", 5, null, null});
    // Midnight exactly is the first moment of the day and must count as 1 September, which pins
    // the lower bound as inclusive. The empty name is what UserName = '' has to find.
    rs->appendLoadedRow({"005", "", 12, 70.0, "2024-09-01 00:00:00"});
    rs->finishLoad();
    return rs;
}

QStringList userNos(RowSet &rs)
{
    // Reads whatever rows the set currently shows, so after setFilter the list holds just the
    // matching users, in load order. Column 0 must stay UserNo.
    QStringList out;
    for (int r = 0; r < rs.recordCount(); ++r)
        out << rs.valueAt(r, 0).toString();
    return out;
}

// A builder for the fixture's fields, with BuildDate declared a date (it is stored as text).
void setUp(clsQuery &q, const RowSet &rs)
{
    // prepare brings the form's own field list, which setFieldList then replaces with the
    // fixture's. setFields supplies the column types that decide whether a value is quoted. The
    // lower-case "builddate" below still has to reach the BuildDate column, or the date cases
    // would produce quoted text instead of # literals.
    q.prepare(QStringLiteral("frmUser"));
    q.setFieldList(kFields);
    q.setFields(rs.fields());
    q.setFieldKind(QStringLiteral("builddate"), Kind::Date);
}

// One row of the table below: the inputs, the exact condition text they must give, and the UserNo
// values that text must leave.
struct ConditionCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique in the table.
    const char *name;
    int codePage;
    // In the order they are added. A row's connective joins it to the row after it, so the last
    // one has no effect on the text.
    std::vector<clsQuery::Input> rows;
    QString text;
    QStringList matches;
};

class ConditionTextTest : public ::testing::TestWithParam<ConditionCase> {};

// The text built from the rows, read back by the filter and applied to the fixture.
TEST_P(ConditionTextTest, BuildsTextTheFilterReadsAndMatchesTheRightRows)
{
    const ConditionCase &c = GetParam();
    // Pinned before the builder is prepared because the comparison and connective captions follow
    // the code page: the case on 950 enters 大於 and 與 where the others enter 大于 and 与.
    CodePage::Pin page(c.codePage);
    Prompt::Recorder prompts;
    auto rs = fixtureRows();
    clsQuery q;
    setUp(q, *rs);
    QSignalSpy raised(&q, &clsQuery::Query);
    for (const clsQuery::Input &row : c.rows)
        ASSERT_EQ(q.Command("new", row), Outcome::Done) << prompts.texts().join("; ").toStdString();

    // The spy must already be attached, since the condition is read from the signal's first
    // argument and not from the return value.
    ASSERT_EQ(q.Command("query", {}), Outcome::Raised) << prompts.texts().join("; ").toStdString();
    ASSERT_EQ(raised.size(), 1);
    const QString text = raised.at(0).at(0).toString();
    EXPECT_EQ(text, c.text);
    // Applying the text catches a condition that is worded as expected but selects the wrong
    // users, such as one with a wrong precedence.
    rs->setFilter(text);
    EXPECT_EQ(userNos(*rs), c.matches) << text.toStdString();
    EXPECT_TRUE(prompts.requests().isEmpty());
}

// A date without a time stands for the whole day. 等于 2024-09-01 becomes >= 09-01 and < 09-02,
// which takes 001 (08:30) and 005 (00:00) but not 003 (08-31 23:59:59); 大于 starts at the next day,
// so 001 is not after its own day. In AndBindsTighterThanOr, 002 passes Age > 8 And Score > 90 and
// 004 comes in through the Or; were Or to bind first, 004 with age 5 would drop out.
INSTANTIATE_TEST_SUITE_P(
    Rows, ConditionTextTest,
    ::testing::Values(
        ConditionCase{"ContainsText", 936, {{"用户名称", "包含", " 张 ", "与"}}, "UserName Like '%张%'", {"001", "004"}},
        ConditionCase{"TypedColumnNameAndDoubledQuote", 936, {{"UserName", "等于", "O'Brien", "与"}},
                      "UserName = 'O''Brien'", {"003"}},
        ConditionCase{"TextComparedAsText", 936, {{"用户编号", "大于", "003", "与"}}, "UserNo > '003'", {"004", "005"}},
        ConditionCase{"NumberUnquoted", 936, {{"年龄", "大于", "9", "与"}}, "Age > 9", {"002", "003", "005"}},
        ConditionCase{"FullWidthNumber", 936, {{"年龄", "小于", "１０", "与"}}, "Age < 10", {"001", "004"}},
        ConditionCase{"DecimalSkipsNull", 936, {{"分数", "不等于", "+80.5", "与"}}, "Score <> 80.5",
                      {"002", "003", "005"}},
        ConditionCase{"NumberContains", 936, {{"分数", "包含", "5", "与"}}, "Score Like '%5%'", {"001", "002"}},
        ConditionCase{"DateEqualsWholeDay", 936, {{"建立日期", "等于", "2024-09-01", "与"}},
                      "(BuildDate >= #2024-09-01# And BuildDate < #2024-09-02#)", {"001", "005"}},
        ConditionCase{"DateAfterDay", 936, {{"建立日期", "大于", "2024/9/1", "与"}}, "BuildDate >= #2024-09-02#",
                      {"002"}},
        ConditionCase{"DateBeforeTime", 936, {{"建立日期", "小于", "2024-09-01 08:30", "与"}},
                      "BuildDate < #2024-09-01 08:30:00#", {"003", "005"}},
        ConditionCase{"DateNotOnDay", 936, {{"建立日期", "不等于", "2024年9月1日", "与"}},
                      "(BuildDate < #2024-09-01# Or BuildDate >= #2024-09-02#)", {"002", "003"}},
        ConditionCase{"DateContains", 936, {{"建立日期", "包含", "2024-09", "与"}}, "BuildDate Like '%2024-09%'",
                      {"001", "002", "005"}},
        ConditionCase{"EmptyText", 936, {{"用户名称", "等于", "", "与"}}, "UserName = ''", {"005"}},
        ConditionCase{"EmptyContains", 936, {{"用户名称", "包含", "", "与"}}, "UserName Like '%%'",
                      {"001", "002", "003", "004", "005"}},
        ConditionCase{"OrAndLastConnectiveIgnored", 936,
                      {{"用户名称", "包含", "张", "或"}, {"年龄", "大于", "20", "非"}},
                      "UserName Like '%张%' Or Age > 20", {"001", "003", "004"}},
        ConditionCase{"NotJoinsAsAndNot", 936, {{"用户名称", "包含", "张", "非"}, {"年龄", "等于", "5", "与"}},
                      "UserName Like '%张%' And Not Age = 5", {"001"}},
        ConditionCase{"AndBindsTighterThanOr", 936,
                      {{"年龄", "大于", "8", "与"}, {"分数", "大于", "90", "或"}, {"用户编号", "等于", "004", "或"}},
                      "Age > 8 And Score > 90 Or UserNo = '004'", {"002", "004"}},
        ConditionCase{"TraditionalCaptions", 950, {{"年龄", "大於", "10", "與"}, {"用户名称", "包含", "'", "或"}},
                      "Age > 10 And UserName Like '%''%'", {"003"}}),
    [](const ::testing::TestParamInfo<ConditionCase> &info) { return std::string(info.param.name); });

// A value that cannot be compared with its field, or a field outside the list, is refused with
// a message and no row is written.
TEST(QueryBuilderTest, RefusesFieldsAndValuesThatDoNotFit)
{
    CodePage::Pin page(936);
    auto rs = fixtureRows();
    struct Refusal {
        clsQuery::Input input;
        Outcome outcome;
        const char *key;
    };
    // An empty value is refused for numbers and dates, though for text it is a valid comparison.
    // 包含 is checked as well, even though it ends up as a Like pattern: 十 is refused where 5 is
    // accepted. Typed column names are matched with their letter case, so username fails where
    // UserName works.
    const std::vector<Refusal> refusals = {
        {{"年龄", "大于", "abc", "与"}, Outcome::ValueRefused, "QueryValueNotNumber"},
        {{"年龄", "等于", "", "与"}, Outcome::ValueRefused, "QueryValueNotNumber"},
        {{"分数", "包含", "十", "与"}, Outcome::ValueRefused, "QueryValueNotNumber"},
        {{"建立日期", "等于", "2024-13-45", "与"}, Outcome::ValueRefused, "QueryValueNotDate"},
        {{"建立日期", "大于", "", "与"}, Outcome::ValueRefused, "QueryValueNotDate"},
        {{"建立日期", "包含", "九月", "与"}, Outcome::ValueRefused, "QueryValueNotDate"},
        {{"Foo", "等于", "x", "与"}, Outcome::FieldRefused, "QueryFieldNameError"},
        {{"  ", "等于", "x", "与"}, Outcome::FieldRefused, "QueryFieldNameError"},
        {{"username", "等于", "x", "与"}, Outcome::FieldRefused, "QueryFieldNameError"},
    };
    // Each refusal gets a new builder and a new recorder, so the counts of no rows and one message
    // belong to that input alone.
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.key + std::string(" ") + r.input.field.toStdString() + " " + r.input.value.toStdString());
        Prompt::Recorder prompts;
        clsQuery q;
        setUp(q, *rs);
        EXPECT_EQ(q.Command("new", r.input), r.outcome);
        EXPECT_EQ(q.conditions()->recordCount(), 0);
        // An ASSERT, because the next lines index the first request and must not run on an empty
        // list.
        ASSERT_EQ(prompts.requests().size(), 1);
        EXPECT_EQ(prompts.requests().at(0).text, modLanguage::GetMessageText("", r.key));
        EXPECT_EQ(prompts.requests().at(0).title, "系统警告");
        EXPECT_EQ(prompts.requests().at(0).icon, Prompt::Icon::Critical);
        // Changing an existing row to the same input is refused the same way and keeps the row.
        ASSERT_EQ(q.Command("new", {"用户名称", "等于", "x", "与"}), Outcome::Done);
        // "new" has just made row 0 current, and that is the row "modify" would overwrite. Column
        // 0 holds the field caption, so finding 用户名称 there shows the refused input was not
        // written.
        EXPECT_EQ(q.Command("modify", r.input), r.outcome);
        EXPECT_EQ(q.conditions()->valueAt(0, 0).toString(), "用户名称");
    }
    // Texts fit every comparison; a message exists in both scripts for each key.
    for (const char *key : {"QueryValueNotNumber", "QueryValueNotDate", "QueryConditionRefused"}) {
        CodePage::Pin traditional(950);
        EXPECT_FALSE(modLanguage::GetMessageText("", key).isEmpty()) << key;
    }
}

// Follows the current row through adding, changing and deleting, since "modify" and "delete" take
// no row number and act on whichever row is current.
TEST(QueryBuilderTest, ListCommandsKeepTheRightRowCurrent)
{
    CodePage::Pin page(936);
    Prompt::Recorder prompts;
    clsQuery q;
    // Without setFieldList the builder offers the form's own fields, and without setFields the
    // values here come out as quoted text.
    q.prepare("frmUser");
    QSignalSpy raised(&q, &clsQuery::Query);
    RowSet *rows = q.conditions();
    // With no rows these three commands report Nothing, raise no signal and, as the last check of
    // the test shows, prompt nothing.
    EXPECT_EQ(q.Command("modify", {"用户编号", "等于", "1", "与"}), Outcome::Nothing);
    EXPECT_EQ(q.Command("delete", {}), Outcome::Nothing);
    EXPECT_EQ(q.Command("query", {}), Outcome::Nothing);
    EXPECT_EQ(raised.size(), 0);

    for (const char *v : {"a", "b", "c"})
        ASSERT_EQ(q.Command("new", {"用户编号", "等于", v, "与"}), Outcome::Done);
    // Adding makes the new row current, so after three rows the index is 2.
    EXPECT_EQ(rows->currentRow(), 2);
    rows->setCurrentRow(1);
    // Replaces row b. The spaces around the field and the value are trimmed: the field is still
    // found in the list and the pattern is '%x%', not '% x %'.
    ASSERT_EQ(q.Command("modify", {" 登录名称 ", "包含", " x ", "或"}), Outcome::Done);
    EXPECT_EQ(q.BuildConditionString(), "UserNo = 'a' And LoginName Like '%x%' Or UserNo = 'c'");

    ASSERT_EQ(q.Command("delete", {}), Outcome::Done);   // the row that followed takes its place
    EXPECT_EQ(rows->currentRow(), 1);
    EXPECT_EQ(rows->valueAt(1, 2).toString(), "c");
    // Row 1 is gone and nothing followed it, so the index steps back to 0 instead of pointing past
    // the end.
    ASSERT_EQ(q.Command("delete", {}), Outcome::Done);   // the last row: the new last is current
    EXPECT_EQ(rows->recordCount(), 1);
    EXPECT_EQ(rows->currentRow(), 0);
    EXPECT_EQ(q.BuildConditionString(), "UserNo = 'a'");
    EXPECT_EQ(q.Command("quit", {}), Outcome::Close);
    EXPECT_EQ(raised.size(), 0);
    EXPECT_TRUE(prompts.requests().isEmpty());
}

// A condition naming a column the list's rows lack would make the list's filter fail: it is
// refused with a message and not raised.
TEST(QueryBuilderTest, ConditionTheRowsCannotTakeIsNotRaised)
{
    CodePage::Pin page(936);
    Prompt::Recorder prompts;
    auto rs = fixtureRows();
    clsQuery q;
    q.prepare("frmUser");   // offers LoginName, which the rows do not have
    // Only the rows' fields are given here; the list of offered fields stays the form's. That gap
    // lets "new" accept LoginName and leaves the refusal to "query".
    q.setFields(rs->fields());
    QSignalSpy raised(&q, &clsQuery::Query);
    ASSERT_EQ(q.Command("new", {"登录名称", "等于", "x", "与"}), Outcome::Done);
    EXPECT_EQ(q.Command("query", {}), Outcome::QueryRefused);
    EXPECT_EQ(raised.size(), 0);
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_TRUE(prompts.requests().at(0).text.startsWith("查询条件无法使用")) << prompts.texts().join("").toStdString();
    EXPECT_TRUE(prompts.requests().at(0).text.contains("LoginName"));
}

// Outside the two Chinese code pages the builder still has its lists (in Simplified Chinese).
TEST(QueryBuilderTest, ListsExistOnAWesternCodePage)
{
    CodePage::Pin page(CodePage::Western);
    clsQuery q;
    q.prepare("frmUser");
    EXPECT_EQ(q.fieldCaptions(), QStringList({"用户编号", "用户名称", "登录名称"}));
    EXPECT_EQ(q.comparisonCaptions().size(), 5);
    // Captions and codes are both accepted and give the code, so text that is already a code
    // passes through unchanged. The match is on the whole entry: 用户 begins two captions yet gives
    // an empty result.
    EXPECT_EQ(q.GetConditionCode("非", "LogicCondition"), "And Not");
    EXPECT_EQ(q.GetConditionCode("And Not", "LogicCondition"), "And Not");
    EXPECT_EQ(q.GetConditionCode("UserNo", "QueryField"), "UserNo");
    EXPECT_EQ(q.GetConditionCode("用户", "QueryField"), "");
}

// ---- the dialog, on screen

class QueryDialogTest : public ::testing::Test {
protected:
    // Points the program folder at a temporary one, so the Config.ini that the dialog writes on
    // closing stays out of the real folder and each test starts without saved widths.
    void SetUp() override { AppContext::setProgramFolder(m_dir.path()); }
    void TearDown() override { AppContext::setProgramFolder(QString()); }

    static QAction *button(QWidget *form, const char *key)
    {
        return ToolbarState::ToolbarButton(form->findChild<QToolBar *>("Toolbar"), key);
    }
    static void key(QWidget *form, int k)
    {
        // The key goes to the focused widget when it lies inside the form, as real typing would,
        // and otherwise to the form itself. What a key does can therefore depend on the focus left
        // by the step before.
        QWidget *target = QApplication::focusWidget();
        QTest::keyClick(target && form->isAncestorOf(target) ? target : form, Qt::Key(k));
    }

    QTemporaryDir m_dir;
    CodePage::Pin m_page{936};
    Prompt::Recorder m_prompts;
};

TEST_F(QueryDialogTest, BuildsConditionsAndRaisesTheQuery)
{
    clsQuery q;
    QSignalSpy raised(&q, &clsQuery::Query);
    // A failed ASSERT inside the callback leaves only the callback. This flag, set near its end,
    // tells the outer test that the steps really ran.
    bool checked = false;
    // Registered before ShowMe, which does not return until the dialog has closed; the steps run
    // while it is open.
    whenModal([&](QWidget *w) {
        auto *form = qobject_cast<frmQueryForm *>(w);
        ASSERT_NE(form, nullptr);
        // Focus is tracked for the active window, and both key() and the focus checks below rely
        // on it.
        QApplication::setActiveWindow(form);
        auto *field = form->findChild<QComboBox *>("cboQueryFieldList");
        auto *comparison = form->findChild<QComboBox *>("cboArithmeticCondition");
        auto *value = form->findChild<QLineEdit *>("txtQueryValue");
        auto *connective = form->findChild<QComboBox *>("cboLogicCondition");
        auto *grid = form->findChild<QTableView *>("TDBGrid");
        EXPECT_EQ(form->windowTitle(), "查询窗体");
        EXPECT_EQ(field->currentText(), "用户编号");
        EXPECT_EQ(comparison->currentText(), "等于");
        EXPECT_EQ(connective->currentText(), "与");
        EXPECT_FALSE(button(form, "Save")->isVisible());
        EXPECT_FALSE(button(form, "Query")->isEnabled());
        EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), "查询字段");

        // F3 with no condition does nothing and the dialog stays.
        key(form, Qt::Key_F3);
        EXPECT_TRUE(form->isVisible());

        // Enter walks field -> comparison -> value.
        field->setFocus();
        key(form, Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), comparison);
        key(form, Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), value);

        // The comparison is left at 等于, so the two rows added here become UserName = '张' and
        // UserNo = '005', joined by the 或 of the first.
        field->setCurrentIndex(1);
        value->setText("张");
        connective->setCurrentIndex(1);   // 或
        key(form, Qt::Key_F5);
        field->setCurrentIndex(0);
        value->setText("005");
        key(form, Qt::Key_F5);
        EXPECT_EQ(grid->model()->rowCount(), 2);
        EXPECT_TRUE(button(form, "Modify")->isEnabled());
        EXPECT_TRUE(button(form, "Query")->isEnabled());

        // Choosing a row shows it in the inputs; F6 changes it.
        grid->selectRow(0);
        // The inputs last held 用户编号 and 005, so these values can only have come from the chosen
        // row.
        EXPECT_EQ(field->currentText(), "用户名称");
        EXPECT_EQ(value->text(), "张");
        EXPECT_EQ(connective->currentText(), "或");
        value->setText("李");
        key(form, Qt::Key_F6);
        EXPECT_EQ(grid->model()->index(0, 2).data().toString(), "李");
        // Set before F3, because that key raises the query and ends the dialog.
        checked = true;
        key(form, Qt::Key_F3);
    });
    // Returns the same text that the signal carried. The Or in it shows that F6 kept the row's
    // connective while changing 张 to 李.
    const QString result = q.ShowMe("frmUser");
    ASSERT_TRUE(checked);
    EXPECT_EQ(result, "UserName = '李' Or UserNo = '005'");
    ASSERT_EQ(raised.size(), 1);
    EXPECT_EQ(raised.at(0).at(0).toString(), result);
    EXPECT_TRUE(m_prompts.requests().isEmpty()) << m_prompts.texts().join("; ").toStdString();
    // Closing kept the grid's column widths.
    EXPECT_FALSE(IniFile::read(AppContext::path("Config.ini"), "frmQueryForm", "TDBGridColWidth0", "").isEmpty());
}

TEST_F(QueryDialogTest, EscClosesWithoutQueryAndTheNextShowingStartsEmpty)
{
    clsQuery q;
    QSignalSpy raised(&q, &clsQuery::Query);
    // Counts the callbacks that ran; without it a dialog that never opened would pass the checks
    // on empty results.
    int showings = 0;
    whenModal([&](QWidget *w) {
        ++showings;
        QApplication::setActiveWindow(w);
        auto *value = w->findChild<QLineEdit *>("txtQueryValue");
        value->setText("1");
        key(w, Qt::Key_F5);
        EXPECT_EQ(w->findChild<QTableView *>("TDBGrid")->model()->rowCount(), 1);
        // One condition is in the grid at this point, yet Esc must neither raise it nor return it.
        key(w, Qt::Key_Escape);
    });
    EXPECT_EQ(q.ShowMe("frmUser"), "");
    EXPECT_EQ(raised.size(), 0);

    // The same clsQuery is shown again, so an empty grid and value box prove that a showing does
    // not inherit the rows or inputs of the one before.
    whenModal([&](QWidget *w) {
        ++showings;
        QApplication::setActiveWindow(w);
        auto *grid = w->findChild<QTableView *>("TDBGrid");
        EXPECT_EQ(grid->model()->rowCount(), 0);
        EXPECT_EQ(w->findChild<QLineEdit *>("txtQueryValue")->text(), "");
        EXPECT_FALSE(button(w, "Delete")->isEnabled());
        // A field outside the list is refused and the focus goes back to it.
        auto *field = w->findChild<QComboBox *>("cboQueryFieldList");
        field->setCurrentText("没有这个字段");
        key(w, Qt::Key_F5);
        EXPECT_EQ(QApplication::focusWidget(), field);
        // The close box counts as leaving without a query, just like Esc.
        w->close();
    });
    EXPECT_EQ(q.ShowMe("frmUser"), "");
    EXPECT_EQ(showings, 2);
    EXPECT_EQ(raised.size(), 0);
    EXPECT_EQ(m_prompts.texts(), QStringList({"查询字段名称必须是下拉列表框中的某一个!"}));
}

// The entry list windows use: the condition reaches the caller, which filters its rows; a
// number field refuses a value that is not a number and the focus goes to the value.
TEST_F(QueryDialogTest, ShowQueryFiltersTheCallersRows)
{
    RowSet types;
    types.appendField("QuestionTypeNo");
    types.appendField("QuestionTypeName");
    // The type is what makes the builder check the value as a number and write 9 without quotes.
    types.appendField("DefaultScore", QMetaType(QMetaType::Double));
    types.open();
    types.appendLoadedRow({"1", "单选题", 2.0});
    types.appendLoadedRow({"2", "作文题", 10.0});
    types.appendLoadedRow({"3", "填空题", 3.0});
    types.finishLoad();
    whenModal([&](QWidget *w) {
        QApplication::setActiveWindow(w);
        auto *field = w->findChild<QComboBox *>("cboQueryFieldList");
        auto *comparison = w->findChild<QComboBox *>("cboArithmeticCondition");
        auto *value = w->findChild<QLineEdit *>("txtQueryValue");
        field->setCurrentText("默认分数");
        comparison->setCurrentIndex(0);   // 大于
        value->setText("九");
        key(w, Qt::Key_F5);
        EXPECT_EQ(QApplication::focusWidget(), value);
        // Only the value is entered again: the refusal left the chosen field and comparison in
        // place, so the second F5 adds DefaultScore > 9.
        value->setText("9");
        key(w, Qt::Key_F5);
        key(w, Qt::Key_F3);
    });
    // The callback does the filtering, on rows owned by the caller; types must outlive the call,
    // as both the pointer and the lambda refer to it.
    const QString condition = clsQuery::ShowQuery(
        nullptr, "frmQuestionType", &types, [&](const QString &text) { types.setFilter(text); });
    EXPECT_EQ(condition, "DefaultScore > 9");
    EXPECT_EQ(m_prompts.texts(), QStringList({modLanguage::GetMessageText("", "QueryValueNotNumber")}));
    EXPECT_EQ(types.filter(), "DefaultScore > 9");
    // Only 10 exceeds 9 when compared as numbers. As text "10" sorts before "9" and no row would
    // be left.
    ASSERT_EQ(types.recordCount(), 1);
    EXPECT_EQ(types.valueAt(0, 1).toString(), "作文题");
}

} // namespace
