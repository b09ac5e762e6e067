// The data-window base through a small window that adds and deletes records (the question types
// do neither): New with and without unsaved changes, a failing check focusing its field, an
// empty list starting a new record, Delete through the record class.
#include "AppContext.h"
#include "CodePage.h"
#include "DataWindow.h"
#include "FoundationSchema.h"
#include "Prompt.h"
#include "RecordSetModel.h"
#include "Schema.h"
#include "TestDatabase.h"
#include "ToolbarState.h"
#include "modLanguage.h"

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QToolBar>

namespace {

// Drives a small data window the way a user would, with key presses on real widgets, and checks
// the outcome in the grid, the prompts and the table itself. clsWindowProbe describes the record,
// frmWindowProbe shows it, and the DataWindowTest fixture sets up the texts and the database
// around them. Each test makes its own window and its own prompt recorder. Answers are set before
// the key that raises the question. F5 starts a new record, F2 saves, and F11 goes back to the
// list.
void registerProbeTable()
{
    // The seed row below goes into t_Sequence, which this module does not create, so the
    // foundation tables are registered first.
    registerFoundationSchema();
    Schema::registerModule(
        QStringLiteral("datawindow-test"), 100,
        {{QStringLiteral("t_WindowProbe"),
          QStringLiteral("CREATE TABLE t_WindowProbe (GuId {GUID}, ProbeNo {VARCHAR(10)} NOT NULL PRIMARY KEY, "
                         "ProbeName {VARCHAR(8)} NOT NULL UNIQUE)"),
          {},
          {QStringLiteral("INSERT INTO t_Sequence (TableName, MaximumCode, BeforeCode) VALUES ('t_WindowProbe', 0, '')")}}});
}

class clsWindowProbe : public RecordBase {
public:
    // definition() has to be static, because it is called before the base part of the object
    // exists.
    clsWindowProbe() : RecordBase(definition()) { setAutocodingFormat(QStringLiteral("P00")); }
    static Definition definition()
    {
        Definition d;
        d.table = QStringLiteral("t_WindowProbe");
        d.messageGroup = QStringLiteral("frmWindowProbe");
        d.orderBy = QStringLiteral("ProbeNo");
        // The control names match the object names that frmWindowProbe gives its two edits, so
        // rename them together.
        d.columns = {{QStringLiteral("ProbeNo"), Kind::Text, QStringLiteral("txtProbeNo"), true, false, Trim::Trailing},
                     {QStringLiteral("ProbeName"), Kind::Text, QStringLiteral("txtProbeName"), false, true, Trim::Trailing}};
        // The tests get both refusals from this one check: an empty name and a name already taken.
        d.checks = {{QStringLiteral("ProbeName"), true, true, QString()}};
        return d;
    }
};

// A whole data window: its fields, its record class and the two commands it adds.
class frmWindowProbe : public DataWindow {
public:
    // The edits exist before they are bound, the record is set before its columns are named, and
    // finishSetUp() closes the sequence.
    frmWindowProbe() : DataWindow(QStringLiteral("frmWindowProbe"))
    {
        auto *form = new QFormLayout(detailFrame());
        txtProbeNo = new QLineEdit(detailFrame());
        txtProbeNo->setObjectName(QStringLiteral("txtProbeNo"));
        // The number comes from the record's autocoding, so the user cannot type here and the
        // tests send their keys to the name.
        txtProbeNo->setEnabled(false);
        txtProbeName = new QLineEdit(detailFrame());
        txtProbeName->setObjectName(QStringLiteral("txtProbeName"));
        form->addRow(QStringLiteral("No"), txtProbeNo);
        form->addRow(QStringLiteral("Name"), txtProbeName);
        setRecord(new clsWindowProbe);
        bindField(txtProbeNo, QStringLiteral("ProbeNo"), 0);
        bindField(txtProbeName, QStringLiteral("ProbeName"), 1);
        setFirstField(txtProbeName);
        // ProbeName is column 1, which is where the tests read it with index(0, 1).
        setGridColumns({QStringLiteral("ProbeNo"), QStringLiteral("ProbeName")});
        setPageButtons({QStringLiteral("New"), QStringLiteral("Modify"), QStringLiteral("Delete")},
                       {QStringLiteral("New")});
        finishSetUp();
    }
    QLineEdit *txtProbeNo;
    QLineEdit *txtProbeName;

protected:
    // Asks nothing itself; the question about unsaved changes comes from the base.
    void NewCommand() override { startNewRecord(); }
    void DeleteCommand() override
    {
        // Off the list page the test stops before DeleteRecord(), so nothing is deleted. The
        // toolbar is set again only after a delete that succeeded.
        if (currentPage() == ListPage && record()->DeleteRecord())
            SetToolbarForPage(ListPage);
    }
};

class DataWindowTest : public EngineTest {
protected:
    void SetUp() override
    {
        // Code page 936 selects the Simplified texts, which the expected labels and messages are
        // written in.
        CodePage::setSource([] { return 936; });
        modLanguage::InstallMessageSource();
        // Must come before EngineTest::SetUp(), as nothing later in the fixture adds the probe
        // table.
        registerProbeTable();
        EngineTest::SetUp();
        g_AppTitle = QStringLiteral("墨棱题库管理系统");
    }
    void TearDown() override
    {
        // The window goes before the database it works on. If its frame has already destroyed it,
        // the pointer is null and delete does nothing.
        delete window;
        EngineTest::TearDown();
        CodePage::setSource({});
    }
    // Has to return void, because ASSERT_TRUE leaves the function with a plain return.
    void open()
    {
        window = new frmWindowProbe;
        window->ShowMe(QStringLiteral("List"), {});
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // Without an active window QApplication::focusWidget() returns null, and focused() could
        // not be compared with a field.
        QApplication::setActiveWindow(window);
        window->grid()->setFocus();
    }
    // Counts in the table and not in the grid, so a test sees what was really stored.
    int rows() { return scalarOnAnother(database(), QStringLiteral("SELECT COUNT(*) FROM t_WindowProbe")).toInt(); }
    void type(const QString &text)
    {
        window->txtProbeName->setFocus();
        // Selecting the old text makes the typing replace it: "beta" over "alpha" gives "beta",
        // not a mix of both.
        window->txtProbeName->selectAll();
        QTest::keyClicks(window->txtProbeName, text);
    }
    QWidget *focused() const { return QApplication::focusWidget(); }

    // Becomes null by itself when Qt destroys the window, which the quit test checks and
    // TearDown() relies on.
    QPointer<frmWindowProbe> window;
};

} // namespace

TEST_P(DataWindowTest, AnEmptyListStartsANewRecordThatSavesWithItsNumber)
{
    Prompt::Recorder prompts;
    open();
    EXPECT_EQ(window->recordCountShown(), 0);
    QTest::keyClick(window->grid(), Qt::Key_F12);
    ASSERT_EQ(window->currentPage(), DataWindow::DetailPage);
    EXPECT_TRUE(window->record()->g_blnNewRecord);
    EXPECT_EQ(window->stateLabel()->text(), QStringLiteral("新增状态"));

    // A required name left empty: the message, then the focus on the name.
    QTest::keyClick(window->txtProbeName, Qt::Key_F2);
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().at(0).icon, Prompt::Icon::Critical);
    EXPECT_EQ(focused(), window->txtProbeName);
    EXPECT_EQ(rows(), 0);

    // Five letters and three spaces fill the 8 characters of ProbeName exactly; the trailing trim
    // leaves "alpha" in the grid.
    type(QStringLiteral("alpha   "));
    QTest::keyClick(window->txtProbeName, Qt::Key_F2);
    EXPECT_EQ(rows(), 1);
    // The sequence row starts at 0, so the first number is 1, and the format P00 writes it as P01.
    EXPECT_EQ(window->txtProbeNo->text(), "P01");
    EXPECT_EQ(window->stateLabel()->text(), QStringLiteral("修改状态"));
    EXPECT_FALSE(window->record()->g_blnNewRecord);
    EXPECT_EQ(window->gridModel()->rowCount(), 1);
    EXPECT_EQ(window->gridModel()->index(0, 1).data().toString(), "alpha");
}

TEST_P(DataWindowTest, NewAsksBeforeLeavingAChangedRecord)
{
    Prompt::Recorder prompts;
    open();
    QTest::keyClick(window->grid(), Qt::Key_F5);   // New from the list
    ASSERT_EQ(window->currentPage(), DataWindow::DetailPage);
    type(QStringLiteral("alpha"));
    QTest::keyClick(window->txtProbeName, Qt::Key_F2);
    ASSERT_EQ(rows(), 1);
    type(QStringLiteral("beta"));

    prompts.answer(Prompt::Cancel);
    QTest::keyClick(window->txtProbeName, Qt::Key_F5);
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(window->txtProbeName->text(), "beta");   // still the changed record
    EXPECT_FALSE(window->record()->g_blnNewRecord);

    prompts.answer(Prompt::Yes);
    QTest::keyClick(window->txtProbeName, Qt::Key_F5);
    ASSERT_EQ(prompts.requests().size(), 2);
    EXPECT_TRUE(window->record()->g_blnNewRecord);
    EXPECT_TRUE(window->txtProbeName->text().isEmpty());
    // Yes stored "beta" over "alpha" before the new record began, so the count stays at 1 and
    // "beta" is now the taken name.
    EXPECT_EQ(rows(), 1);   // saved as an update of alpha's row
    EXPECT_EQ(window->gridModel()->index(0, 1).data().toString(), "beta");

    // A save that fails keeps the user on the record: a taken name, answered Yes.
    type(QStringLiteral("beta"));
    prompts.answer(Prompt::Yes);
    QTest::keyClick(window->txtProbeName, Qt::Key_F11);
    EXPECT_EQ(window->currentPage(), DataWindow::DetailPage);
    // Requests add up over the whole test: one after Cancel, two after Yes, and two more here, so
    // the message is at index 3.
    ASSERT_EQ(prompts.requests().size(), 4);   // the question, then the check's message
    EXPECT_EQ(prompts.requests().at(3).text, "ProbeNameIsExist");   // a key the catalogue lacks shows as itself
    EXPECT_TRUE(window->record()->g_blnNewRecord);
    EXPECT_EQ(rows(), 1);
}

TEST_P(DataWindowTest, DeleteGoesThroughTheRecordClass)
{
    Prompt::Recorder prompts;
    open();
    QTest::keyClick(window->grid(), Qt::Key_F5);
    type(QStringLiteral("alpha"));
    QTest::keyClick(window->txtProbeName, Qt::Key_F2);
    QTest::keyClick(window->txtProbeName, Qt::Key_F11);
    ASSERT_EQ(window->currentPage(), DataWindow::ListPage);
    prompts.answer(Prompt::Yes);
    QTest::keyClick(window->grid(), Qt::Key_Delete);
    // The single request is the delete question, which also shows that F11 asked nothing after the
    // save.
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().at(0).text, QStringLiteral("是否真的要删除该笔数据以及相关数据?"));
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(window->gridModel()->rowCount(), 0);
    EXPECT_FALSE(ToolbarState::ToolbarButton(window->toolbar(), "Save")->isEnabled());
}

TEST_P(DataWindowTest, QuitInTheWorkspaceClosesTheWindowsFrame)
{
    Prompt::Recorder prompts;
    QMdiArea area;
    window = new frmWindowProbe;
    QMdiSubWindow *frame = area.addSubWindow(window);
    // Closing the frame now deletes it, and the window with it, since addSubWindow() made the
    // window its child.
    frame->setAttribute(Qt::WA_DeleteOnClose);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    QApplication::setActiveWindow(&area);
    window->grid()->setFocus();
    QTest::keyClick(window->grid(), Qt::Key_Escape);
    // The deletion waits for the event loop, so the check is repeated until the list is empty.
    QTRY_VERIFY(area.subWindowList().isEmpty());
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(prompts.requests().isEmpty());
}

QUORIN_BOTH_ENGINES(DataWindowTest);
