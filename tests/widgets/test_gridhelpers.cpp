/*
 * Checks how a table view gets its standard look, how column widths travel between the screen and
 * Config.ini, and how heading clicks become sort texts. Widths are stored in twips, 15 to a pixel,
 * in the window's section under a key built from the grid's object name and the column number. The
 * fixture points the program folder at a temporary directory, so the helpers work on a Config.ini
 * there. The sort tests extend that fixture and collect the texts handed to a callback, and the
 * last test runs style, widths and sorting together through one set-up call.
 */
#include "AppContext.h"
#include "DbError.h"
#include "GridHelpers.h"
#include "IniFile.h"
#include "Prompt.h"

#include <QFile>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace GridHelpers;

namespace {

// Members are destroyed in reverse order, so the grid goes before the model it shows and the
// directory goes last.
class GridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The folder is global state and must be set before widths are loaded or saved, since the
        // helpers find Config.ini through it.
        AppContext::setProgramFolder(dir.path());
        model.setColumnCount(5);
        model.setRowCount(3);
        for (int c = 0; c < 5; ++c) {
            model.setHeaderData(c, Qt::Horizontal, QString("列%1").arg(c), Qt::DisplayRole);
            // The field name differs from the visible heading, so the sort tests can tell which of
            // the two ends up in the sort text.
            model.setHeaderData(c, Qt::Horizontal, QString("Field%1").arg(c), FieldNameRole);
        }
        grid.setObjectName(" tdbGrid ");   // spaces around the name do not reach the key
        grid.setModel(&model);
        InitGridStyle(&grid);
        grid.resize(800, 300);
    }
    // Keeps later tests from inheriting the path of a directory that is deleted with this fixture.
    void TearDown() override { AppContext::setProgramFolder({}); }

    QString iniPath() const { return dir.filePath("Config.ini"); }
    QByteArray iniText() const
    {
        QFile f(iniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    int width(int c) const { return grid.horizontalHeader()->sectionSize(c); }

    QTemporaryDir dir;
    QStandardItemModel model;
    QTableView grid;
};

TEST_F(GridTest, StandardLookFollowsTheSwitches)
{
    EXPECT_EQ(grid.verticalHeader()->defaultSectionSize(), 20);   // 300 twips
    EXPECT_EQ(grid.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(grid.editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(grid.alternatingRowColors());
    EXPECT_FALSE(grid.isSortingEnabled());
    EXPECT_EQ(grid.horizontalHeader()->defaultAlignment(), Qt::AlignCenter);
    EXPECT_EQ(grid.palette().color(QPalette::Active, QPalette::Highlight), QColor(215, 218, 251));

    GridStyle importGrid;
    importGrid.allowUpdate = true;
    importGrid.rowSelectors = false;
    importGrid.markingStyle = 6;
    importGrid.extendLastColumn = true;
    QTableView other;
    InitGridStyle(&other, importGrid);
    EXPECT_EQ(other.selectionBehavior(), QAbstractItemView::SelectItems);
    EXPECT_NE(other.editTriggers(), QAbstractItemView::NoEditTriggers);
    // This view is never shown, so isVisible() would be false either way; isVisibleTo() tells
    // whether the header itself is hidden.
    EXPECT_FALSE(other.verticalHeader()->isVisibleTo(&other));
    EXPECT_TRUE(other.horizontalHeader()->stretchLastSection());
}

TEST_F(GridTest, MissingOrUnusableWidthsGiveTheDefault)
{
    // With nothing stored, each column gets 1544.882 / 15 = 102.99, rounded to 103 pixels.
    LoadGridColumnWidths("frmQuestionType", &grid);   // no file at all
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(width(c), 103) << c;                 // 1544.882 twips

    IniFile ini(iniPath());
    // 2000.5 / 15 = 133.37, so column 0 comes out at 133 pixels.
    ini.setValue("frmQuestionType", "tdbGridColWidth0", "2000.5abc");   // leading number counts
    ini.setValue("frmQuestionType", "tdbGridColWidth1", "-300");        // negative: default
    ini.setValue("frmQuestionType", "tdbGridColWidth2", "0");
    ini.setValue("frmQuestionType", "tdbGridColWidth3", "wide");
    ini.setValue("frmQuestionType", "tdbGridColWidth4", "1e12");        // absurdly wide: default
    // Would be 60 pixels, so a mix-up of sections would show in column 1, whose own value is
    // refused.
    ini.setValue("frmOther", "tdbGridColWidth1", "900");                // another window's grid
    ASSERT_TRUE(ini.save());
    // The section is found although its case differs from the stored name.
    LoadGridColumnWidths("FRMQUESTIONTYPE", &grid);
    EXPECT_EQ(width(0), 133);
    for (int c = 1; c < 5; ++c)
        EXPECT_EQ(width(c), 103) << c;
}

TEST_F(GridTest, SavedWidthsComeBackAndOnlyChangesRewriteTheFile)
{
    const int widths[] = {50, 77, 120, 33, 200};
    for (int c = 0; c < 5; ++c)
        grid.horizontalHeader()->resizeSection(c, widths[c]);
    // 1200 twips are 80 pixels, while the section on screen is 33 wide; the difference shows later
    // which of the two survived.
    IniFile::write(iniPath(), "frmQuestionType", "tdbGridColWidth3", "1200");
    // Qt reports the size of a hidden section as 0, so storing it like the others would lose the
    // real width.
    grid.setColumnHidden(3, true);   // a hidden column keeps the width stored for it
    SaveGridColumnWidths("frmQuestionType", &grid);

    IniFile ini(iniPath());
    ASSERT_TRUE(ini.load());
    EXPECT_EQ(ini.value("frmQuestionType", "tdbGridColWidth0"), QString("750"));
    EXPECT_EQ(ini.value("frmQuestionType", "tdbGridColWidth3"), QString("1200"));
    EXPECT_EQ(ini.value("frmQuestionType", "tdbGridColWidth4"), QString("3000"));

    QTableView again;
    again.setObjectName("tdbGrid");
    again.setModel(&model);
    // The fixture's grid has spaces in its name and this one has none, yet both lead to the same
    // keys.
    LoadGridColumnWidths("frmQuestionType", &again);
    for (int c : {0, 1, 2, 4})
        EXPECT_EQ(again.horizontalHeader()->sectionSize(c), widths[c]) << c;
    EXPECT_EQ(again.horizontalHeader()->sectionSize(3), 80);

    // Unchanged widths leave the file as it is (its hand-written spacing survives).
    QByteArray text = iniText();
    // Saved lines have no spaces around the equals sign, so any rewrite would show as a difference
    // in the bytes.
    text.replace("tdbGridColWidth0=750", "tdbGridColWidth0 = 750");
    QFile f(iniPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    // Closing flushes the text to disk before the next save reads the file.
    f.close();
    SaveGridColumnWidths("frmQuestionType", &grid);
    EXPECT_EQ(iniText(), text);
    // One pixel counts as a change: 77 to 78 turns 1155 twips into 1170.
    grid.horizontalHeader()->resizeSection(1, 78);
    SaveGridColumnWidths("frmQuestionType", &grid);
    EXPECT_EQ(IniFile::read(iniPath(), "frmQuestionType", "tdbGridColWidth1"), QString("1170"));
}

TEST_F(GridTest, TwoGridsOfOneWindowKeepApart)
{
    // Both views share the model and the window's section, so the object name alone separates the
    // keys: 40 pixels give 600, 90 give 1350.
    QTableView second;
    second.setObjectName("tdbGridDetail");
    second.setModel(&model);
    grid.horizontalHeader()->resizeSection(0, 40);
    second.horizontalHeader()->resizeSection(0, 90);
    SaveGridColumnWidths("frmEditTestPaper", &grid);
    SaveGridColumnWidths("frmEditTestPaper", &second);
    EXPECT_EQ(IniFile::read(iniPath(), "frmEditTestPaper", "tdbGridColWidth0"), QString("600"));
    EXPECT_EQ(IniFile::read(iniPath(), "frmEditTestPaper", "tdbGridDetailColWidth0"), QString("1350"));
}

class SortTest : public GridTest {
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        attachHeadingSort(&grid, [this](const QString &text) {
            if (failNext) {
                // Cleared before the throw, so exactly one sort fails and the next click works
                // again.
                failNext = false;
                throw DbError(DbError::Other, "RowSet", "排序失败");
            }
            sorts << text;
        });
        grid.show();
        // Click positions come from the laid-out header, so the window has to be on screen first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }
    void clickHeading(int column)
    {
        QHeaderView *h = grid.horizontalHeader();
        // Aims at the middle of the section, since a press near its edge could start a column
        // resize instead.
        QPoint p(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, p);
    }
    QStringList sorts;
    bool failNext = false;
};

TEST_F(SortTest, EachColumnKeepsItsOwnDirection)
{
    EXPECT_EQ(sortTag(&grid), QString());
    clickHeading(2);
    clickHeading(2);
    clickHeading(2);
    EXPECT_EQ(sorts, QStringList({"Field2 ASC", "Field2 DESC", "Field2 ASC"}));
    EXPECT_EQ(sortTag(&grid), QString("2"));

    sorts.clear();
    clickHeading(4);
    clickHeading(2);   // column 2 goes on from its own last direction
    EXPECT_EQ(sorts, QStringList({"Field4 ASC", "Field2 DESC"}));
    EXPECT_EQ(sortTag(&grid), QString("2"));
    // The flag is -1 after an ascending sort and 0 after a descending one or none, so 0 means the
    // next click sorts ascending. Column 2 has gone ASC, DESC, ASC, DESC by now.
    EXPECT_EQ(columnSortFlag(&grid, 4), -1);
    EXPECT_EQ(columnSortFlag(&grid, 2), 0);
    EXPECT_EQ(columnSortFlag(&grid, 0), 0);
    // Only the column sorted last shows its direction.
    EXPECT_TRUE(grid.horizontalHeader()->isSortIndicatorShown());
    EXPECT_EQ(grid.horizontalHeader()->sortIndicatorSection(), 2);
    EXPECT_EQ(grid.horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
}

TEST_F(SortTest, ARefusedSortIsReportedAndLeavesTheLastSortedColumn)
{
    clickHeading(1);
    // Must exist before the failing click, because the prompt is raised while that click is
    // handled.
    Prompt::Recorder prompts;
    failNext = true;
    clickHeading(3);
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().at(0).text, QString("排序失败"));
    EXPECT_EQ(prompts.requests().at(0).icon, Prompt::Icon::Critical);
    EXPECT_EQ(sortTag(&grid), QString("1"));
    // The flag changes before the callback runs, the tag only once it has succeeded. So the next
    // click on column 3 asks for DESC although no ascending sort went through.
    EXPECT_EQ(columnSortFlag(&grid, 3), -1);   // the direction already flipped
    clickHeading(3);
    EXPECT_EQ(sorts.last(), QString("Field3 DESC"));
}

TEST_F(SortTest, ModelsWithoutFieldNamesSortByHeadingAndBadColumnsAreRefused)
{
    QStandardItemModel plain(1, 2);
    plain.setHorizontalHeaderLabels({"QuestionTypeNo", "QuestionTypeName"});
    grid.setModel(&plain);
    QString text;
    EXPECT_TRUE(SortGridByColumn(&grid, 1, [&](const QString &t) { text = t; }));
    EXPECT_EQ(text, QString("QuestionTypeName ASC"));
    // With two columns, index 2 is one past the end. A refused column leaves both the callback
    // uncalled and the tag at 1.
    EXPECT_FALSE(SortGridByColumn(&grid, 2, [&](const QString &t) { text = t; }));
    EXPECT_FALSE(SortGridByColumn(&grid, -1, [&](const QString &t) { text = t; }));
    EXPECT_EQ(sortTag(&grid), QString("1"));
}

} // namespace

namespace {

TEST(ListGrid, OneCallGivesStyleWidthsAndSorting)
{
    QTemporaryDir dir;
    AppContext::setProgramFolder(dir.path());
    QStandardItemModel model(2, 3);
    model.setHorizontalHeaderLabels({"KnowledgeNo", "KnowledgeName", "Remark"});
    QStringList sorts;
    {
        QWidget window;
        auto *grid = new QTableView(&window);
        grid->setObjectName("tdbGrid");
        grid->setModel(&model);
        SetUpListGrid(grid, "frmKnowledge", [&](const QString &t) { sorts << t; });
        SetUpListGrid(grid, "frmKnowledge", [&](const QString &t) { sorts << t; });   // set up twice: one sort
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(grid->horizontalHeader()->sectionSize(1), 103);
        grid->horizontalHeader()->resizeSection(1, 140);
        // Emitting the signal runs whatever is connected to it, so a handler left over from the
        // first set-up would add a second entry to sorts.
        emit grid->horizontalHeader()->sectionClicked(1);
        window.close();   // closing the window stores the widths
    }
    EXPECT_EQ(sorts, QStringList{"KnowledgeName ASC"});
    EXPECT_EQ(IniFile::read(AppContext::path("Config.ini"), "frmKnowledge", "tdbGridColWidth1"), QString("2100"));

    QTableView again;
    again.setObjectName("tdbGrid");
    again.setModel(&model);
    // Widths are restored without a sort callback too: 2100 / 15 = 140 pixels.
    SetUpListGrid(&again, "frmKnowledge", nullptr);
    EXPECT_EQ(again.horizontalHeader()->sectionSize(1), 140);
    AppContext::setProgramFolder({});
}

} // namespace
