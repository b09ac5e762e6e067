// The new-paper wizard driven offscreen on both engines: the properties page and its checks, the
// way in from the menu with a kind, the tree's ticks, the grids' edits and totals, the type order,
// papers composed by hand, by chapter and by rates from the first page to the database, and the
// preview of the paper just saved.
#include "ComposerFixture.h"
#include "FormRegistry.h"
#include "Prompt.h"
#include "RecordSetModel.h"
#include "RowSet.h"
#include "TestPaperWindows.h"
#include "clsNewTestPaper.h"
#include "frmNewTestPaper.h"
#include "frmTestPaperPreview.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QRadioButton>
#include <QTableWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>

namespace {

// Each test drives one real wizard window through its widgets, looked up by object name, and then
// checks the labels, the recorded prompts and the rows in the database. The window is made on
// first use by window(), and child(), click() and treeItem() all go through it, so any helper call
// opens the wizard if it is not open yet. Data that a test needs beyond the base bank, such as the
// rates, is seeded before that first call. Answers to prompts are queued on a Prompt::Recorder
// before the click that asks, because the click returns only after its handlers have run.
class NewTestPaperTest : public ComposerBankTest {
protected:
    void TearDown() override
    {
        // The window goes before the base class tears down what it set up. A QPointer that is
        // already null makes this delete a no-op, which covers tests that never open the window
        // here.
        delete m_window.data();
        ComposerBankTest::TearDown();
    }

    // ShowMe runs only when the window is created, so later calls return it with the input, page
    // and selection the test has built up. If the window has been destroyed meanwhile, the
    // QPointer reads null and a new one is made.
    frmNewTestPaper &window()
    {
        if (!m_window) {
            m_window = new frmNewTestPaper();
            m_window->resize(1000, 700);
            m_window->ShowMe("New", {"TestPaper"});
        }
        return *m_window;
    }
    // Finds a descendant at any depth by object name and by type; a widget of another class under
    // the same name counts as not found. EXPECT_NE records the failure but does not stop, so null
    // still reaches the caller.
    template <typename T>
    T *child(const char *name)
    {
        T *w = window().findChild<T *>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void click(const char *button) { QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton); }
    // Searches breadth first: children are queued behind the items already waiting, so the
    // shallowest item with exactly this text wins. With a start item given, that item is itself a
    // candidate and only its subtree is searched. Returns null when nothing matches.
    QTreeWidgetItem *treeItem(const QString &text, QTreeWidgetItem *under = nullptr)
    {
        QTreeWidget *tree = child<QTreeWidget>("tvwQuestionLibrary");
        QList<QTreeWidgetItem *> pending;
        if (under)
            pending << under;
        else
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                pending << tree->topLevelItem(i);
        while (!pending.isEmpty()) {
            QTreeWidgetItem *item = pending.takeFirst();
            if (item->text(0) == text)
                return item;
            for (int c = 0; c < item->childCount(); ++c)
                pending << item->child(c);
        }
        return nullptr;
    }
    // Fills the properties page with a valid paper and moves to the selection page.
    void fillProperties(const QString &name, int mode)
    {
        QLineEdit *nameBox = child<QLineEdit>("txtTestPaperName");
        nameBox->setFocus();
        QTest::keyClicks(nameBox, name);
        // Index 0 is automatic composition and reaches the engine as "Auto"; index 1 is selection
        // by hand, "Check".
        child<QComboBox>("cboGetQuestionType")->setCurrentIndex(mode);
        click("cmdNext");
    }
    QStringList messages(const Prompt::Recorder &r) const { return r.texts(); }

    // Clears itself when the window is deleted elsewhere, so neither window() nor TearDown can
    // touch a dead pointer.
    QPointer<frmNewTestPaper> m_window;
};

TEST_P(NewTestPaperTest, OpensWithItsDefaultsAndTheKindAskedFor)
{
    window();
    EXPECT_EQ(window().windowTitle(), "新建试卷");
    EXPECT_EQ(window().currentPage(), 0);
    EXPECT_EQ(child<QComboBox>("cboTestPaperType")->currentText(), "考试");
    EXPECT_EQ(child<QComboBox>("cboGetQuestionType")->currentText(), "自动出卷");
    EXPECT_EQ(child<QSpinBox>("tdbnbTatol")->value(), 100);
    EXPECT_EQ(child<QSpinBox>("tdbnbPassNumeric")->value(), 60);
    EXPECT_EQ(child<QLineEdit>("txtBuilder")->text(), "dean");
    EXPECT_EQ(child<QListWidget>("lstOrder")->count(), 10);
    EXPECT_FALSE(child<QPushButton>("cmdDone")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("cmdPrevious")->isEnabled());
    // isHidden() asks about the button's own state, while isVisible() would also be false merely
    // because a parent is not shown.
    EXPECT_TRUE(child<QPushButton>("cmdNew")->isHidden());

    // The rows run in order on one window and lean on each other: "something" proves that the kind
    // is kept only because the row before left it at 2, and the "List" row expects the 0 that the
    // empty parameter list has just restored. The first row also shows that case does not matter
    // in the status or the kind.
    struct Case {
        QString status;
        QVariantList params;
        int kind;
        QString engineKind;
    } cases[] = {
        {"NEW", {"homework"}, 1, "HomeWork"},
        {"New", {"Exercise"}, 2, "Exercise"},
        {"New", {"something"}, 2, "Exercise"},   // an unknown word keeps the kind
        {"New", {}, 0, "Exam"},
        {"List", {"Homework"}, 0, "Exam"},       // other statuses only show the window
    };
    for (const Case &c : cases) {
        window().ShowMe(c.status, c.params);
        EXPECT_EQ(child<QComboBox>("cboTestPaperType")->currentIndex(), c.kind) << c.status.toStdString();
        EXPECT_EQ(window().engine()->TestPaperType, c.engineKind);
    }
}

TEST_P(NewTestPaperTest, ThePropertiesPageRefusesWhatCannotMakeAPaper)
{
    window();
    // Each row breaks one rule and keeps the other fields valid, so the expected message can come
    // from that rule alone. The row with a pass mark of 0 would satisfy "not above the total" (0
    // against 100), so it needs its own check.
    struct Case {
        const char *what;
        QString name, degree;
        int total, pass;
        QString builder;
        // Seconds added to 08:00:00 to get the end of validity: 3600 gives 09:00:00, and 0 makes
        // both ends equal, which is refused.
        int validToInvalidSeconds;
        QString message, title;
    } cases[] = {
        {"blank name", "   ", "0", 100, 60, "dean", 3600, "试卷名称不能为空", g_AppTitle},
        {"degree of letters", "卷", "abc", 100, 60, "dean", 3600, "试卷的难度只能选择或输入数字", g_AppTitle},
        {"degree beyond 16 bits", "卷", "70000", 100, 60, "dean", 3600, "试卷的难度只能选择或输入数字", g_AppTitle},
        {"total 0", "卷", "0", 0, 60, "dean", 3600, "试卷总分不能小于或等于0", g_AppTitle},
        {"pass 0 before the comparison", "卷", "0", 100, 0, "dean", 3600, "通过分数不能小于或等于0", g_AppTitle},
        {"pass above total", "卷", "0", 100, 101, "dean", 3600, "通过分数不能大于试卷的总分", g_AppTitle},
        {"unknown builder", "卷", "0", 100, 60, "0009", 3600, "用户不存在!", "系统警告"},
        {"valid equals invalid", "卷", "0", 100, 60, "dean", 0, "停用时间不能小于或等于启用时间！", "系统信息"},
    };
    for (const Case &c : cases) {
        child<QLineEdit>("txtTestPaperName")->setText(c.name);
        child<QComboBox>("cboDegree")->setEditText(c.degree);
        // QSpinBox clamps setValue to its range, so the rows with 0 and with 101 test the page's
        // own checks only while the ranges of both boxes admit those values.
        child<QSpinBox>("tdbnbTatol")->setValue(c.total);
        child<QSpinBox>("tdbnbPassNumeric")->setValue(c.pass);
        child<QLineEdit>("txtBuilder")->setText(c.builder);
        const QDateTime from(QDate(2026, 12, 18), QTime(8, 0));
        const QDateTime to = from.addSecs(c.validToInvalidSeconds);
        child<QDateEdit>("tdbdtValidate")->setDate(from.date());
        child<QTimeEdit>("tdbtmValidate")->setTime(from.time());
        child<QDateEdit>("tdbdtInvalidTime")->setDate(to.date());
        child<QTimeEdit>("tdbtmInvalidTime")->setTime(to.time());
        // A new recorder for each row, so that the count below covers this one click.
        Prompt::Recorder prompts;
        click("cmdNext");
        // Exactly one message: the page stops at the first rule broken. The ASSERT also guards the
        // at(0) that follows.
        ASSERT_EQ(prompts.requests().size(), 1) << c.what;
        EXPECT_EQ(prompts.requests().at(0).text, c.message) << c.what;
        EXPECT_EQ(prompts.requests().at(0).title, c.title) << c.what;
        EXPECT_EQ(window().currentPage(), 0) << c.what;
    }

    // Total and pass equal, a degree of 7, one second of validity: accepted, and copied over.
    child<QLineEdit>("txtTestPaperName")->setText("  期末  ");
    child<QComboBox>("cboDegree")->setEditText("7");
    child<QSpinBox>("tdbnbTatol")->setValue(100);
    child<QSpinBox>("tdbnbPassNumeric")->setValue(100);
    child<QLineEdit>("txtBuilder")->setText("teacher");
    // Only the end time changes. The last row left both dates at 2026-12-18 and the start at
    // 08:00:00, so 08:00:01 is the smallest step that makes the end later.
    child<QTimeEdit>("tdbtmInvalidTime")->setTime(QTime(8, 0, 1));
    Prompt::Recorder prompts;
    click("cmdNext");
    EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join("|").toStdString();
    EXPECT_EQ(window().currentPage(), 1);
    const clsNewTestPaper &e = *window().engine();
    // The blanks typed around the name are trimmed before it reaches the engine.
    EXPECT_EQ(e.TestPaperName, "期末");
    EXPECT_EQ(e.Degree, 7);
    EXPECT_EQ(e.PassScore, 100);
    EXPECT_EQ(e.Builder, "teacher");
    EXPECT_EQ(e.ValidTime, "2026-12-18 08:00:00");
    EXPECT_EQ(e.InvalidTime, "2026-12-18 08:00:01");
    EXPECT_EQ(e.GetQuestionType, "Auto");
    EXPECT_TRUE(child<QPushButton>("cmdDone")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("cmdNext")->isHidden());
    click("cmdPrevious");
    EXPECT_EQ(window().currentPage(), 0);
}

TEST_P(NewTestPaperTest, TicksInTheTreeFollowTheRulesAndTheTypeOrderMoves)
{
    window();
    QTreeWidgetItem *algebra = treeItem("代数");
    ASSERT_NE(algebra, nullptr);
    // Setting the state from code emits the tree's itemChanged signal just as a user's tick does,
    // so the rules run without a mouse click.
    algebra->setCheckState(0, Qt::Checked);
    QTreeWidgetItem *equation = treeItem("方程", algebra);
    ASSERT_NE(equation, nullptr);
    EXPECT_EQ(equation->checkState(0), Qt::Checked);
    EXPECT_EQ(equation->child(1)->checkState(0), Qt::Checked);
    EXPECT_EQ(treeItem("数学")->checkState(0), Qt::Checked) << "the parent of a ticked child";
    EXPECT_EQ(treeItem("题库集")->checkState(0), Qt::Unchecked) << "grandparents are left alone";
    // Clearing spreads the same way: down through 方程 to its children, and one level up to 数学,
    // where nothing else was ticked.
    algebra->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(equation->child(0)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(treeItem("数学")->checkState(0), Qt::Unchecked);

    QListWidget *order = child<QListWidget>("lstOrder");
    order->setCurrentRow(0);
    click("cmdMovePrevious");
    EXPECT_EQ(order->item(0)->text(), "单选题") << "the first type cannot move up";
    click("cmdMoveNext");
    EXPECT_EQ(order->item(1)->text(), "单选题");
    EXPECT_EQ(order->currentRow(), 1);
    // Row 9 is the last of the ten types, so moving it down must leave the list as it is.
    order->setCurrentRow(9);
    const QString last = order->item(9)->text();
    click("cmdMoveNext");
    EXPECT_EQ(order->item(9)->text(), last);
}

TEST_P(NewTestPaperTest, APaperComposedByHandIsSavedWithItsQuestions)
{
    window();
    fillProperties("Unit 1", 1);
    ASSERT_EQ(window().currentPage(), 1);
    EXPECT_EQ(window().engine()->GetQuestionType, "Check");

    // 多选题 first in the paper.
    treeItem("方程")->setCheckState(0, Qt::Checked);
    // The untick follows the tick because ticking 方程 sets everything below it; in the other order
    // a type cleared there would be ticked again.
    treeItem("多选题")->setCheckState(0, Qt::Unchecked);
    click("cmdGetQuestion");
    QTableView *grid = child<QTableView>("tdbgCheckSelect");
    ASSERT_TRUE(grid->isVisible());
    ASSERT_EQ(grid->model()->rowCount(), 10);
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), "主科目");
    EXPECT_EQ(child<QLabel>("lblQuestionTotalCount")->text(), "10");
    // Ten questions at 2 points each.
    EXPECT_EQ(child<QLabel>("lblTotalMark")->text(), "20");

    // Untick the first question and give the second 2.5 points.
    const int valid = 3, score = 5;
    // The tick is written through CheckStateRole, the role a check box in a view uses, while the
    // score below goes through the default edit role as typed text.
    ASSERT_TRUE(grid->model()->setData(grid->model()->index(0, valid), Qt::Unchecked, Qt::CheckStateRole));
    ASSERT_TRUE(grid->model()->setData(grid->model()->index(1, score), "2.5"));
    EXPECT_EQ(child<QLabel>("lblQuestionTotalCount")->text(), "9");
    // Nine questions stay ticked: eight at 2 points and one at 2.5 make 18.5. The unticked row no
    // longer counts.
    EXPECT_EQ(child<QLabel>("lblTotalMark")->text(), "18.5");

    // 预览 before the paper is saved says what to do first, and shows nothing.
    Prompt::Recorder prompts;
    ASSERT_TRUE(child<QPushButton>("cmdPreview")->isEnabled());
    click("cmdPreview");
    EXPECT_EQ(prompts.texts(), QStringList({"试卷还没有保存。预览的是保存后的试卷:请先单击“完成”保存试卷,然后再单击“预览”。"}));
    EXPECT_FALSE(FormRegistry::instance().isLoaded("frmTestPaperPreview"));
    // Drops the preview's message, so that the two requests counted after Done are the question
    // about the total and the report of the save.
    prompts.clear();

    // The total differs from the paper's 100: Yes takes the selection's total.
    prompts.answer(Prompt::Yes);
    click("cmdDone");
    ASSERT_EQ(prompts.requests().size(), 2) << prompts.texts().join("|").toStdString();
    EXPECT_EQ(prompts.requests().at(0).text,
              "试卷的总分要求为：100\r当前输入的分数为：18.5\r两者的分数不一致，是否将输入分数作为试卷总分数,"
              "并把通过分数设置为总分数的60%？\r\n如果选择否则系统不进行新增试卷,请按上一步修改试卷的总分数和通过分数!");
    EXPECT_EQ(prompts.requests().at(1).text, "保存成功");
    EXPECT_EQ(rows("SELECT TestPaperName, TatolScore, PassScore, TestPaperType FROM t_TestPaper"),
              QList<QStringList>({{"Unit 1", "18", "11", "Exam"}}))
        << "18.5 rounds to the even 18; the pass mark 60 % of 18.5";
    // One detail row for each ticked question. The unticked first row, S001, is left out, and the
    // second row, S002, carries its edited score.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_TestPaperDetail"), "9");
    EXPECT_EQ(scalar("SELECT Score FROM t_TestPaperDetail WHERE QuestionNo = 'S002'"), "2.5");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_TestPaperDetail WHERE QuestionNo = 'S001'"), "0");

    // After a save Done gives way to New, so the paper on screen is not saved a second time with
    // the same button.
    EXPECT_FALSE(child<QPushButton>("cmdNew")->isHidden());
    EXPECT_TRUE(child<QPushButton>("cmdDone")->isHidden());
    EXPECT_TRUE(child<QPushButton>("cmdPreview")->isEnabled());
    // QPixmap::save does not create directories and would return false if the folder were absent.
    // ARTEFACTS has to be a string literal macro, as QStringLiteral accepts nothing else.
    QDir().mkpath(QStringLiteral(ARTEFACTS));
    EXPECT_TRUE(window().grab().save(QStringLiteral(ARTEFACTS) + "/new_test_paper.png"));

    // A new paper: back on page 0 with the defaults, the builder kept.
    click("cmdNew");
    // New clears the name, the totals and the ticks in the tree as well as going back a page, so
    // nothing of the saved selection leaks into the next paper.
    EXPECT_EQ(window().currentPage(), 0);
    EXPECT_TRUE(child<QLineEdit>("txtTestPaperName")->text().isEmpty());
    EXPECT_EQ(child<QSpinBox>("tdbnbTatol")->value(), 100);
    EXPECT_EQ(child<QLineEdit>("txtBuilder")->text(), "dean");
    EXPECT_EQ(child<QLabel>("lblTotalMark")->text(), "0");
    EXPECT_EQ(treeItem("方程")->checkState(0), Qt::Unchecked);
}

TEST_P(NewTestPaperTest, TheSectionGridChecksItsEditsAndTheDrawIsSaved)
{
    window();
    fillProperties("Chapters", 0);
    ASSERT_EQ(window().currentPage(), 1);
    treeItem("方程")->setCheckState(0, Qt::Checked);
    treeItem("多选题")->setCheckState(0, Qt::Unchecked);
    click("cmdGetQuestion");
    QTableView *grid = child<QTableView>("tdbgAutoSelect");
    QAbstractItemModel *m = grid->model();
    // The section grid has one row for a chapter and type with its number of questions, not one
    // row per question as the grid for selection by hand has.
    ASSERT_EQ(m->rowCount(), 1);
    EXPECT_EQ(m->data(m->index(0, 1)).toString(), "代数→方程");
    const int quantity = 4, percent = 5, score = 6;
    EXPECT_EQ(child<QLabel>("lblTotalMark")->text(), "20");

    // The edits run in sequence on one row, and each expects the quantity and percentage left
    // behind. Of 10 questions, 5 gives 50%. 33% gives 3.3, kept as 3, while the percentage stays
    // as typed and is not turned back into 30%. The refused edits then leave 3 and 33% untouched,
    // and the last one, 4, gives 40%.
    struct Edit {
        int column;
        QString value;
        bool accepted;
        QString quantity, percent;
    } edits[] = {
        {quantity, "5", true, "5", "50%"},
        {percent, "33", true, "3", "33%"},     // 3.3 questions round to 3
        {quantity, "11", false, "3", "33%"},   // more than the 10 available
        {percent, "150%", false, "3", "33%"},
        {percent, "x%", false, "3", "33%"},
        {quantity, "-1", false, "3", "33%"},
        {score, "0", false, "3", "33%"},
        {score, "abc", false, "3", "33%"},
        {quantity, "4", true, "4", "40%"},
    };
    for (const Edit &e : edits) {
        EXPECT_EQ(m->setData(m->index(0, e.column), e.value), e.accepted) << e.value.toStdString();
        EXPECT_EQ(m->data(m->index(0, quantity)).toString(), e.quantity) << e.value.toStdString();
        EXPECT_EQ(m->data(m->index(0, percent)).toString(), e.percent) << e.value.toStdString();
    }
    EXPECT_EQ(child<QLabel>("lblQuestionTotalCount")->text(), "4");
    // Four questions at 2 points each; the refused scores "0" and "abc" have not changed the 2.
    EXPECT_EQ(child<QLabel>("lblTotalMark")->text(), "8");

    // "No" to the total question saves nothing.
    Prompt::Recorder prompts;
    prompts.answer(Prompt::No);
    click("cmdDone");
    // The refusal leaves the wizard usable: the same Done button is pressed again below with the
    // selection intact.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_TestPaper"), "0");
    prompts.clear();
    prompts.answer(Prompt::Yes);
    click("cmdDone");
    EXPECT_EQ(prompts.requests().last().text, "保存成功");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_TestPaperDetail WHERE ParentNode = '0003' AND QuestionPath = ?",
                     {"代数→方程"}),
              "4");
    // 60% of 8 is 4.8, stored as 5 for a paper composed by section.
    EXPECT_EQ(rows("SELECT TatolScore, PassScore FROM t_TestPaper"), QList<QStringList>({{"8", "5"}}));
}

// Totals past 16 bits are kept whole; one past what the paper keeps (32 bits) is named as such
// and saves nothing.
TEST_P(NewTestPaperTest, ALargeSectionTotalIsSavedOrNamedAsTooLarge)
{
    window();
    fillProperties("Large", 0);
    treeItem("方程")->setCheckState(0, Qt::Checked);
    treeItem("多选题")->setCheckState(0, Qt::Unchecked);
    click("cmdGetQuestion");
    QAbstractItemModel *m = child<QTableView>("tdbgAutoSelect")->model();
    ASSERT_EQ(m->rowCount(), 1);
    const int quantity = 4, score = 6;
    // Four questions make the overflow easy to follow: 4 × 1000000000 = 4000000000, which is above
    // 2147483647.
    ASSERT_TRUE(m->setData(m->index(0, quantity), "4"));

    ASSERT_TRUE(m->setData(m->index(0, score), "1000000000"));
    Prompt::Recorder prompts;
    prompts.answer(Prompt::Yes);
    click("cmdDone");
    // last() on an empty list is undefined, so the list is checked first.
    ASSERT_FALSE(prompts.requests().isEmpty());
    EXPECT_EQ(prompts.requests().last().text, "试卷总分4000000000太大,试卷的总分最多为2147483647,请减少选择的题数或分数!");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_TestPaper"), "0");

    ASSERT_TRUE(m->setData(m->index(0, score), "63192.75"));
    // 4 × 63192.75 is exactly 252771, well past 16 bits. The stored pass mark is 60% of it,
    // 151662.6, rounded to 151663.
    EXPECT_EQ(child<QLabel>("lblTotalMark")->text(), "252771");
    prompts.clear();
    prompts.answer(Prompt::Yes);
    click("cmdDone");
    EXPECT_EQ(prompts.requests().last().text, "保存成功");
    EXPECT_EQ(rows("SELECT TatolScore, PassScore FROM t_TestPaper"), QList<QStringList>({{"252771", "151663"}}));
}

TEST_P(NewTestPaperTest, DoneWithoutASelectionAsksForOne)
{
    window();
    fillProperties("Empty", 1);
    Prompt::Recorder prompts;
    // Nothing is ticked in the tree, so this leaves the grid without questions.
    click("cmdGetQuestion");
    click("cmdDone");
    // One request for both clicks together. A total of 0 also differs from the paper's 100, yet
    // the question about totals does not come up, because the missing selection is dealt with
    // first.
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().at(0).text, "请选择试题先!");
    EXPECT_EQ(prompts.requests().at(0).title, "系统信息");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM t_TestPaper"), "0");
}

TEST_P(NewTestPaperTest, ADifficultyPaperIsComposedInTheRateGridAndPreviewed)
{
    // The rates are in the database before the wizard is opened and reads from it.
    seedRates();
    // The preview is opened through the shared registry and fetched from it below, so its window
    // has to be registered there before the button is pressed.
    registerTestPaperWindows(FormRegistry::instance());
    window();
    fillProperties("Rates", 0);
    treeItem("数学")->setCheckState(0, Qt::Checked);
    QTest::mouseClick(child<QRadioButton>("optSelectQuestionMethod_1"), Qt::LeftButton);
    click("cmdGetQuestion");
    QTableView *grid = child<QTableView>("TDBGridRate");
    ASSERT_TRUE(grid->isVisible());
    EXPECT_FALSE(child<QTableView>("tdbgAutoSelect")->isEnabled());
    QAbstractItemModel *m = grid->model();
    ASSERT_EQ(m->rowCount(), 5);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "难度");
    // The five rows form three bands: rows 0 and 1, row 2 alone, and rows 3 and 4. Cells that
    // belong to a whole band are merged over its rows.
    EXPECT_EQ(grid->rowSpan(0, 0), 2) << "the band's two rows share one cell";
    EXPECT_EQ(grid->rowSpan(3, 7), 2);
    // Only the count in column 3 and the percentage in column 4 are meant for typing; the columns
    // checked here as read-only, 2 and 5, are filled by the grid.
    EXPECT_FALSE(m->flags(m->index(0, 2)).testFlag(Qt::ItemIsEditable));
    EXPECT_TRUE(m->flags(m->index(0, 3)).testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(m->flags(m->index(0, 5)).testFlag(Qt::ItemIsEditable));
    EXPECT_EQ(child<QLabel>("lblQuestionTotalCount")->text(), "14");

    // 简单 单选题 holds 5: counts below 0 or above 5 and percentages above 100 are refused.
    struct Edit {
        int column;
        QString value;
        bool accepted;
        QString count, percent;
    } edits[] = {
        {3, "-1", false, "5", "100"},
        {3, "6", false, "5", "100"},
        {3, "x", false, "5", "100"},
        {4, "120", false, "5", "100"},
        {4, "40%", true, "2", "40"},
        {3, "1", true, "1", "20"},
    };
    // Refused values leave 5 and 100 in place. "40%" of 5 gives 2 and is stored without its sign,
    // and a count of 1 gives 20, so each of the two cells recomputes the other.
    for (const Edit &e : edits) {
        Prompt::Recorder prompts;
        EXPECT_EQ(m->setData(m->index(0, e.column), e.value), e.accepted) << e.value.toStdString();
        EXPECT_EQ(m->data(m->index(0, 3)).toString(), e.count) << e.value.toStdString();
        EXPECT_EQ(m->data(m->index(0, 4)).toString(), e.percent) << e.value.toStdString();
        if (!e.accepted) {
            ASSERT_EQ(prompts.requests().size(), 1) << e.value.toStdString();
            EXPECT_EQ(prompts.requests().at(0).text, "必须输入大于等于零的数字,请正确输入!");
            EXPECT_EQ(prompts.requests().at(0).title, "系统信息");
        }
    }
    // The band's total is kept on both of its rows although the view shows one merged cell. Here
    // it is 1 from row 0 after the last edit plus 1 from row 1.
    EXPECT_EQ(m->data(m->index(1, 5)).toString(), "2") << "the band's total on its other row";
    // 1 + 1 easy, no medium, one hard multiple choice: 2 × 2 + 3 + 3.
    ASSERT_TRUE(m->setData(m->index(1, 3), "1"));
    ASSERT_TRUE(m->setData(m->index(2, 3), "0"));
    ASSERT_TRUE(m->setData(m->index(3, 3), "0"));
    // Rows 0 and 1 give one question each, rows 2 and 3 none, and row 4, left as it was composed,
    // supplies the third.
    EXPECT_EQ(child<QLabel>("lblQuestionTotalCount")->text(), "3");
    EXPECT_EQ(child<QLabel>("lblTotalMark")->text(), "8");

    Prompt::Recorder prompts;
    prompts.answer(Prompt::Yes);
    click("cmdDone");
    EXPECT_EQ(prompts.requests().last().text, "保存成功") << prompts.texts().join("|").toStdString();
    // The pass mark keeps its fraction on this path: 60% of 8 is stored as 4.8, where the section
    // grid's paper with the same total has 5.
    EXPECT_EQ(rows("SELECT TatolScore, PassScore FROM t_TestPaper"), QList<QStringList>({{"8", "4.8"}}));
    // Sorting makes the positions checked below independent of the order in which the questions
    // were drawn. The two M questions are certain, but the single one may be any of the five
    // available.
    const auto details = rows("SELECT QuestionNo FROM t_TestPaperDetail ORDER BY QuestionNo");
    ASSERT_EQ(details.size(), 3);
    EXPECT_EQ(details[0][0], "M001");
    EXPECT_EQ(details[1][0], "M002");
    EXPECT_TRUE(QStringList({"S001", "S002", "S003", "S011", "S013"}).contains(details[2][0])) << details[2][0].toStdString();
    // Spans belong to the view and not to the model, so they are checked again once the save has
    // run.
    EXPECT_EQ(grid->rowSpan(0, 0), 2) << "the layout stays after the save";

    // 预览 shows the paper just saved.
    ASSERT_TRUE(child<QPushButton>("cmdPreview")->isEnabled());
    click("cmdPreview");
    // The cast gives null both when the form is not loaded and when it has another type, so the
    // ASSERT covers either case before the pointer is used.
    auto *preview = qobject_cast<frmTestPaperPreview *>(FormRegistry::instance().form("frmTestPaperPreview"));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->g_TestPaperNo, "000001");
    EXPECT_TRUE(preview->isVisible());
    EXPECT_FALSE(preview->Pb->isVisible()) << "the progress is hidden once the paper is laid out";
    // Rows without row data belong to no question and are skipped, which leaves one entry for each
    // of the three saved questions.
    QStringList lines;
    for (int r = 0; r < preview->vsflxGrid->rowCount(); ++r)
        if (!preview->rowData(r).isEmpty())
            lines << preview->rowData(r);
    ASSERT_EQ(lines.size(), 3) << "one line per question";
    EXPECT_TRUE(lines.contains("0003|2|M001"));
    // The shared registry outlives this test, so the preview is unloaded here and not left for the
    // next one.
    FormRegistry::instance().UnloadAllForms(true);
}

TEST_P(NewTestPaperTest, TheAbilityGridChecksEachCellAgainstItsMaximum)
{
    seedRates();
    window();
    fillProperties("Abilities", 0);
    treeItem("数学")->setCheckState(0, Qt::Checked);
    click("cmdGetQuestion");
    // Here the method changes after the selection was added, the reverse of the difficulty test;
    // the grid must be filled by the switch itself, without another click on the button.
    QTest::mouseClick(child<QRadioButton>("optSelectQuestionMethod_3"), Qt::LeftButton);
    QTableView *grid = child<QTableView>("TDBGridRate");
    // The model pointer is fetched once and used to the end of the test, so the wizard has to
    // refill this model and not replace it.
    QAbstractItemModel *m = grid->model();
    ASSERT_EQ(m->rowCount(), 5);
    ASSERT_EQ(m->columnCount(), 6);
    EXPECT_TRUE(grid->isColumnHidden(4) && grid->isColumnHidden(5)) << "the maximum columns";
    EXPECT_FALSE(grid->isColumnHidden(2));
    EXPECT_FALSE(m->flags(m->index(0, 1)).testFlag(Qt::ItemIsEditable));
    EXPECT_EQ(child<QLabel>("lblQuestionTotalCount")->text(), "14");

    // Row 0 allows 3 in column 2, so 4 is refused with the range and "abc" with a message about
    // numbers. A cell whose maximum is 0 has its own message naming the ability, in place of a
    // range from 0 to 0. The last edit, 2, is within range.
    struct Edit {
        int row, column;
        QString value;
        QString message;   // "" when accepted
    } edits[] = {
        {0, 2, "4", "必须输入>=0并且<=3的数字,请正确输入！"},
        {0, 2, "abc", "必须输入大于等于零的数字,请正确输入！"},
        {1, 3, "1", "该知识点包含能力为应用的题目数量为0"},
        {0, 2, "2", ""},
    };
    for (const Edit &e : edits) {
        Prompt::Recorder prompts;
        // Read before the edit, so that a refusal can be shown to leave the cell alone whatever it
        // held.
        const QString before = m->data(m->index(e.row, e.column)).toString();
        EXPECT_EQ(m->setData(m->index(e.row, e.column), e.value), e.message.isEmpty()) << e.value.toStdString();
        if (e.message.isEmpty()) {
            EXPECT_TRUE(prompts.requests().isEmpty());
        } else {
            ASSERT_EQ(prompts.requests().size(), 1);
            EXPECT_EQ(prompts.requests().at(0).text, e.message);
            EXPECT_EQ(prompts.requests().at(0).title, "系统信息");
            EXPECT_EQ(m->data(m->index(e.row, e.column)).toString(), before) << "the stored value stays";
        }
    }
    // The accepted edit took the cell from 3 to 2, so the 14 questions become 13.
    EXPECT_EQ(child<QLabel>("lblQuestionTotalCount")->text(), "13");

    // Moving the current cell is enough to update the caption, which names the row's knowledge
    // point and type, the column's ability and the maximum from the hidden columns.
    grid->setCurrentIndex(m->index(2, 3));
    EXPECT_EQ(child<QLabel>("lblRateCaption")->text(), "知识点为：函数  能力为：应用  题型为：单选题  最大可选题数为：2");

    // Back to manual selection and to automatic again: the rate grid waits for "添加到试卷".
    child<QComboBox>("cboGetQuestionType")->setCurrentIndex(1);
    click("cmdGetQuestion");
    child<QComboBox>("cboGetQuestionType")->setCurrentIndex(0);
    EXPECT_TRUE(grid->isVisible());
    // Changing the mode shows the grid again but leaves it empty; rows come back only when the
    // selection is added anew.
    EXPECT_EQ(m->rowCount(), 0);
}

TEST_P(NewTestPaperTest, TheMenuOpensTheWizardForTheKind)
{
    // A registry of its own keeps this test apart from the shared one. The window belongs to it,
    // so m_window stays null and TearDown has nothing to delete.
    FormRegistry registry;
    registerNewTestPaperWindow(registry);
    ASSERT_TRUE(registry.ShowMe("frmNewTestPaper", "New", {"Homework"}));
    auto *w = qobject_cast<frmNewTestPaper *>(registry.form("frmNewTestPaper"));
    ASSERT_NE(w, nullptr);
    // The menu's word "Homework" becomes the engine's own spelling, "HomeWork".
    EXPECT_EQ(w->engine()->TestPaperType, "HomeWork");
    registry.UnloadAllForms(true);
}

// TEST_P only defines the tests; this instantiates them, so that each one runs once per database
// engine.
QUORIN_BOTH_ENGINES(NewTestPaperTest);

} // namespace
