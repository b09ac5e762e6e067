// The paper list and the paper preview offscreen on both engines: kind filters from the tree,
// heading sort, the Delete key, the preview with its progress and question viewer, and a
// screenshot of a preview with Chinese text and a formula picture.
#include "AppContext.h"
#include "BankTestKit.h"
#include "Formula.h"
#include "FormRegistry.h"
#include "FoundationSchema.h"
#include "ModalWindows.h"
#include "MemoryPreviewSource.h"
#include "PaperFixtures.h"
#include "PartPicture.h"
#include "Prompt.h"
#include "QuestionBankSchema.h"
#include "RecordSetModel.h"
#include "TestDatabase.h"
#include "TestPaperWindows.h"
#include "TestPapersSchema.h"
#include "clsShowTestPaper.h"
#include "frmShowQuestionDetail.h"
#include "frmShowTestPaper.h"
#include "frmTestPaperPreview.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QStyledItemDelegate>
#include <QTest>

using namespace PaperFixtures;

namespace {

class PaperWindowsTest : public EngineTest {
protected:
    void SetUp() override
    {
        startChineseTexts();
        registerFoundationSchema();
        registerQuestionBankSchema();
        registerTestPapersSchema();
        EngineTest::SetUp();
        m_level = g_CurrentUserLevel;
        g_CurrentUserLevel = 2;
        registerTestPaperWindows(FormRegistry::instance());

        clsConnection &db = database().connection();
        ASSERT_EQ(db.OpenConnection(), QString());
        addPaper(db, {"000001", "期中考试", "Exam"});
        addPaper(db, {"000002", "B单元作业", "HomeWork"});
        addPaper(db, {"000003", "课堂练习", "Exercise"});
        addPaper(db, {"000004", "A单元作业", "Homework"});
        db.CloseConnection();
    }
    void TearDown() override
    {
        FormRegistry::instance().UnloadAllForms(true);
        QApplication::processEvents();
        g_CurrentUserLevel = m_level;
        EngineTest::TearDown();
        endChineseTexts();
    }

    // Three questions in paper 000001: single choice, true/false, and a calculation.
    void addQuestions()
    {
        clsConnection &db = database().connection();
        ASSERT_EQ(db.OpenConnection(), QString());
        addQuestion(db, "000001", "000001", "1", 2.5, 0);
        addQuestion(db, "000001", "000001", "3", 1, 1);
        addQuestion(db, "000001", "000001", "8", 10, 2);
        db.CloseConnection();
    }

    frmShowTestPaper *openList(const QString &filter)
    {
        FormRegistry::instance().ShowMe("frmShowTestPaper", "List", {filter});
        auto *w = qobject_cast<frmShowTestPaper *>(FormRegistry::instance().form("frmShowTestPaper"));
        if (w) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
            QApplication::setActiveWindow(w);
        }
        return w;
    }

    QStringList column(frmShowTestPaper *w, int col)
    {
        QStringList out;
        for (int r = 0; r < w->gridModel()->rowCount(); ++r)
            out << w->gridModel()->index(r, col).data().toString();
        return out;
    }

    int m_level = 0;
};

TEST_P(PaperWindowsTest, TheListFiltersSortsAndDeletes)
{
    frmShowTestPaper *w = openList("TestPaperType='Homework'");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "试卷浏览");
    EXPECT_EQ(w->cmdPreview->text(), "预览");
    EXPECT_EQ(column(w, 0), QStringList({"000002", "000004"}));
    EXPECT_EQ(column(w, 4), QStringList({"作业", "作业"}));
    EXPECT_EQ(w->txtCount->text(), "2");
    EXPECT_TRUE(w->cmdPreview->isEnabled());
    EXPECT_TRUE(w->cmdDelete->isEnabled());
    EXPECT_FALSE(w->cmdImport->isEnabled()) << "the Word exchange is not there yet";
    EXPECT_FALSE(w->cmdExport->isEnabled());
    EXPECT_EQ(w->tdbGrid->model()->headerData(1, Qt::Horizontal).toString(), "试卷名称");
    // The list's dates in one form: the valid and invalid times with their time of day, the build
    // date without it.
    const auto shown = [w](int col) {
        const QModelIndex at = w->gridModel()->index(0, col);
        return static_cast<QStyledItemDelegate *>(w->tdbGrid->itemDelegateForColumn(col))->displayText(at.data(), QLocale());
    };
    EXPECT_EQ(shown(2), "2026年9月1日 08:00");
    EXPECT_EQ(shown(3), "2026年9月1日 10:00");
    EXPECT_EQ(shown(7), "2026年8月20日");

    // A heading click sorts the rows in memory, a second one turns the order round.
    QHeaderView *header = w->tdbGrid->horizontalHeader();
    const QPoint nameHeading(header->sectionViewportPosition(1) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, nameHeading);
    EXPECT_EQ(column(w, 1), QStringList({"A单元作业", "B单元作业"}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, nameHeading);
    EXPECT_EQ(column(w, 1), QStringList({"B单元作业", "A单元作业"}));

    // The Delete key deletes the current paper after the question; the list keeps its query, its
    // order and its place (the row before becomes current at the end), nothing read again.
    w->tdbGrid->setCurrentIndex(w->gridModel()->index(1, 0));
    ASSERT_EQ(w->testPaper()->currentPaperNo(), "000004");
    {
        Prompt::Recorder prompts;
        prompts.answer(Prompt::Yes);
        QTest::keyClick(w->tdbGrid, Qt::Key_Delete);
        ASSERT_EQ(prompts.requests().size(), 1);
        EXPECT_EQ(prompts.requests().first().buttons, Prompt::Yes | Prompt::No);
    }
    EXPECT_EQ(column(w, 0), QStringList({"000002"}));
    EXPECT_EQ(w->testPaper()->currentPaperNo(), "000002");
    EXPECT_EQ(w->txtCount->text(), "1");
    EXPECT_EQ(scalarOnAnother(database(), "SELECT COUNT(*) FROM t_TestPaper WHERE TestPaperNo = '000004'").toInt(), 0);

    // A kind that matches nothing: the commands on one paper are off and the keys do nothing.
    FormRegistry::instance().ShowMe("frmShowTestPaper", "List", {"TestPaperType='Unknown'"});
    EXPECT_EQ(w->txtCount->text(), "0");
    EXPECT_FALSE(w->cmdDelete->isEnabled());
    EXPECT_FALSE(w->cmdPreview->isEnabled());
    {
        Prompt::Recorder prompts;
        QTest::keyClick(w->tdbGrid, Qt::Key_Delete);
        EXPECT_TRUE(prompts.requests().isEmpty());
    }
    // Refresh lists every paper again.
    QTest::mouseClick(w->cmdRefresh, Qt::LeftButton);
    EXPECT_EQ(w->txtCount->text(), "3");
}

TEST_P(PaperWindowsTest, ThePreviewShowsThePaperAndOpensAQuestion)
{
    addQuestions();
    auto *p = qobject_cast<frmTestPaperPreview *>(FormRegistry::instance().load("frmTestPaperPreview"));
    ASSERT_NE(p, nullptr);
    auto source = std::make_unique<MemoryPreviewSource>();
    source->add("t_WebSingletonQuestion", "000001",
                {{"QuestionText", "下列哪个数是质数？"}, {"ChoiceAText", "4"}, {"ChoiceBText", "6"}, {"ChoiceCText", "7"},
                 {"ChoiceDText", "9"}, {"Answer", "C"}});
    source->add("t_WebYesNoQuestion", "000001", {{"QuestionText", "水在零摄氏度结冰。"}, {"Answer", "1"}});
    // A rich question: its picture holds a formula.
    source->add("t_WebCalculateQuestion", "000001",
                {{"QuestionPicture", "Calculate_QestionText000001.png"}, {"Answer", "x = 3"}});
    source->pictures.insert("Calculate_QestionText000001.png",
                            QImage::fromData(richtext::formulaPng("x^2 + \\frac{1}{2} = \\sqrt{y}")));
    p->setSource(std::move(source));

    frmShowTestPaper *w = openList(QString());
    ASSERT_NE(w, nullptr);
    w->tdbGrid->setCurrentIndex(w->gridModel()->index(0, 0));
    ASSERT_EQ(w->testPaper()->currentPaperNo(), "000001");
    QTest::mouseClick(w->cmdPreview, Qt::LeftButton);

    ASSERT_EQ(FormRegistry::instance().form("frmTestPaperPreview"), p) << "the one preview window is reused";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(p));
    EXPECT_EQ(p->windowTitle(), "试卷预览");
    EXPECT_FALSE(p->Pb->isVisible()) << "the progress is hidden again once the paper is laid out";
    EXPECT_EQ(p->lblProgressPer->text(), "0%");
    EXPECT_EQ(p->Pb->maximum(), 3);

    QTableWidget *grid = p->vsflxGrid;
    // Fixed row, then single choice (5 rows), true/false (4), calculation (4).
    ASSERT_EQ(grid->rowCount(), 14);
    EXPECT_EQ(grid->item(1, 1)->text(), "单选题");
    EXPECT_EQ(grid->columnSpan(1, 1), 13);
    EXPECT_EQ(grid->item(2, 0)->text(), "1");
    EXPECT_EQ(grid->item(2, 1)->text(), "下列哪个数是质数？   (2.5)分");
    EXPECT_EQ(grid->item(3, 6)->text(), "C");
    EXPECT_EQ(grid->item(3, 7)->text(), "7");
    EXPECT_EQ(grid->item(9, 2)->text(), "正确");
    EXPECT_EQ(grid->item(10, 1)->text(), "计算题");
    EXPECT_EQ(grid->item(11, 0)->text(), "3");
    EXPECT_FALSE(grid->item(11, 1)->data(Qt::DecorationRole).isNull()) << "the formula's picture";
    EXPECT_EQ(grid->columnSpan(11, 1), 13);
    EXPECT_GE(grid->rowHeight(11), grid->item(11, 1)->data(Qt::DecorationRole).value<QPixmap>().height());
    EXPECT_EQ(p->rowData(11), "0002|8|000001");
    EXPECT_EQ(p->rowData(10), "");

    const QString artefacts = QStringLiteral(ARTEFACTS);
    QDir().mkpath(artefacts);
    EXPECT_TRUE(p->grab().save(artefacts + QStringLiteral("/paper_preview.png")));

    // A double click on a question's line opens the viewer on it; other rows open nothing.
    int viewers = 0;
    p->beforeDetailShown = [&](frmShowQuestionDetail *) { ++viewers; };
    auto doubleClick = [&](int row) {
        const QRect cell = grid->visualRect(grid->model()->index(row, 1));
        // A press and release, then the double click as the windowing system delivers it.
        QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(cell.center()), grid->viewport()->mapToGlobal(QPointF(cell.center())),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &dbl);
    };
    QString shownNo, shownType, shownLibrary;
    Prompt::Recorder prompts;   // the viewer reads the question bank's own tables
    whenModal([&](QWidget *dialog) {
        auto *detail = qobject_cast<frmShowQuestionDetail *>(dialog);
        if (detail) {
            shownNo = detail->g_QuestionNo;
            shownType = detail->g_QuestionTypeNo;
            shownLibrary = detail->g_ParentNode;
        }
        dialog->close();
    });
    QApplication::setActiveWindow(p);
    doubleClick(2);
    EXPECT_EQ(viewers, 1);
    EXPECT_EQ(shownNo, "000001");
    EXPECT_EQ(shownType, "1");
    EXPECT_EQ(shownLibrary, "0002");
    for (int row : {1, 3, 4, 5})   // heading, choices, answer label, answer
        p->openRow(row);
    EXPECT_EQ(viewers, 1);

    // A fill without progress controls shows no progress; the window is reused for the next paper.
    p->g_TestPaperNo = "000002";
    p->g_FillGrid(nullptr, nullptr);
    EXPECT_EQ(grid->rowCount(), 14) << "a paper without questions leaves the grid as it was";
}

TEST_P(PaperWindowsTest, EveryLineOfThePreviewIsAsHighAsWhatItShows)
{
    // Paper 000003: a fill-in question with a long stem, one whose stem is a picture of its part,
    // and a single choice after them (its letter columns are narrow).
    clsConnection &db = database().connection();
    ASSERT_EQ(db.OpenConnection(), QString());
    addQuestion(db, "000003", "000001", "4", 5, 0);
    addQuestion(db, "000003", "000002", "4", 5, 0);
    addQuestion(db, "000003", "000001", "1", 2, 1);
    db.CloseConnection();
    auto *p = qobject_cast<frmTestPaperPreview *>(FormRegistry::instance().load("frmTestPaperPreview"));
    ASSERT_NE(p, nullptr);
    auto source = std::make_unique<MemoryPreviewSource>();
    source->add("t_WebFillEmptyQuestion", "000001",
                {{"QuestionText", "中华人民共和国的首都是________，它的简称是________。"}, {"Answer", "北京；京"}});
    source->add("t_WebFillEmptyQuestion", "000002",
                {{"QuestionPicture", "FillEmpty_QuestionText000002.bmp"}, {"Answer", "3"}});
    source->pictures.insert("FillEmpty_QuestionText000002.bmp",
                            richtext::renderPartPicture(QByteArrayLiteral("{\\rtf1\\ansi 1+2=____\\par}")));
    source->add("t_WebSingletonQuestion", "000001",
                {{"QuestionText", "下列哪个数是质数？"}, {"ChoiceAText", "4"}, {"ChoiceBText", "6"}, {"ChoiceCText", "7"},
                 {"ChoiceDText", "9"}, {"Answer", "C"}});
    p->setSource(std::move(source));
    p->resize(900, 700);
    p->g_TestPaperNo = "000003";
    p->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(p));
    p->g_FillGrid(nullptr, nullptr);
    const QString artefacts = QStringLiteral(ARTEFACTS);
    QDir().mkpath(artefacts);
    EXPECT_TRUE(p->grab().save(artefacts + QStringLiteral("/paper_preview_fillin.png")));

    QTableWidget *grid = p->vsflxGrid;
    // Fixed row, two fill-in questions (4 rows each), a single choice (5).
    ASSERT_EQ(grid->rowCount(), 14);
    EXPECT_TRUE(grid->isRowHidden(0)) << "the empty fixed row takes no room";
    EXPECT_EQ(grid->rowAt(0), 1) << "the paper starts at the top";
    // Each text line is one line high: its text fits the width its merged cells span. (The long
    // stem was measured in a narrow letter column and stood several lines high, mostly blank.)
    const int line = QFontMetrics(grid->item(2, 1)->font()).height();
    for (int row : {2, 4, 10, 13}) {   // the lines and answers of the text questions
        EXPECT_FALSE(grid->item(row, row == 2 || row == 10 ? 1 : 2)->text().isEmpty()) << row;
        EXPECT_GE(grid->rowHeight(row), line) << row;
        EXPECT_LT(grid->rowHeight(row), 2 * line + 8) << row;
    }
    // The stem drawn as a picture: the row is as high as the picture, which shows.
    const QPixmap stem = grid->item(6, 1)->data(Qt::DecorationRole).value<QPixmap>();
    ASSERT_FALSE(stem.isNull());
    EXPECT_GE(grid->rowHeight(6), stem.height());
    EXPECT_LE(grid->rowHeight(6), stem.height() + 4);
}

} // namespace

QUORIN_BOTH_ENGINES(PaperWindowsTest);
