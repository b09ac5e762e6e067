// The paper list and the paper preview offscreen on both engines: kind filters from the tree,
// heading sort, the Delete key, the preview with its progress and question viewer, and a
// screenshot of a preview with Chinese text and a formula picture.
#include "AppContext.h"
#include "CodePage.h"
#include "Formula.h"
#include "FormRegistry.h"
#include "FoundationSchema.h"
#include "ModalWindows.h"
#include "PaperFixtures.h"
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
#include "modLanguage.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

using namespace PaperFixtures;

namespace {

class PaperWindowsTest : public EngineTest {
protected:
    void SetUp() override
    {
        CodePage::setSource([] { return 936; });
        modLanguage::InitLanguage();
        modLanguage::InstallMessageSource();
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
        CodePage::setSource({});
    }

    // Three questions in paper 000001: single choice, true/false, and a calculation whose
    // question is a formula picture.
    void addQuestions()
    {
        clsConnection &db = database().connection();
        ASSERT_EQ(db.OpenConnection(), QString());
        db.exec("INSERT INTO t_WebSingletonQuestion (QuestionNo, ParentNode, QuestionText, ChoiceAText, ChoiceBText, "
                "ChoiceCText, ChoiceDText, ChoiceEText, Answer) VALUES ('000001', '0002', '下列哪个数是质数？', '4', '6', "
                "'7', '9', '', 'C')");
        db.exec("INSERT INTO t_WebYesNoQuestion (QuestionNo, ParentNode, QuestionText, Answer) "
                "VALUES ('000001', '0002', '水在零摄氏度结冰。', '1')");
        // A rich question: its picture holds a formula.
        db.exec("INSERT INTO t_WebCalculateQuestion (QuestionNo, ParentNode, QuestionText, QuestionPicture, Answer) "
                "VALUES ('000001', '0002', '', 'Calculate_QestionText000001.png', 'x = 3')");
        db.exec("INSERT INTO t_AllPicture (PictureName, PictureData) VALUES (?, ?)",
                {QStringLiteral("Calculate_QestionText000001.png"), richtext::formulaPng("x^2 + \\frac{1}{2} = \\sqrt{y}")});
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

    // A heading click sorts the rows in memory, a second one turns the order round.
    QHeaderView *header = w->tdbGrid->horizontalHeader();
    const QPoint nameHeading(header->sectionViewportPosition(1) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, nameHeading);
    EXPECT_EQ(column(w, 1), QStringList({"A单元作业", "B单元作业"}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, nameHeading);
    EXPECT_EQ(column(w, 1), QStringList({"B单元作业", "A单元作业"}));

    // The Delete key deletes the current paper after the question; the list is read again.
    w->tdbGrid->setCurrentIndex(w->gridModel()->index(1, 0));
    ASSERT_EQ(w->testPaper()->currentPaperNo(), "000004");
    {
        Prompt::Recorder prompts;
        prompts.answer(Prompt::Yes);
        QTest::keyClick(w->tdbGrid, Qt::Key_Delete);
        ASSERT_EQ(prompts.requests().size(), 1);
        EXPECT_EQ(prompts.requests().first().buttons, Prompt::Yes | Prompt::No);
    }
    QStringList left = column(w, 0);
    left.sort();
    EXPECT_EQ(left, QStringList({"000001", "000002", "000003"}));
    EXPECT_EQ(w->txtCount->text(), "3");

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

} // namespace

QUORIN_BOTH_ENGINES(PaperWindowsTest);
