// The export dialog driven from the paper list offscreen on both engines: the header values it
// offers, the format and mode chosen with keys and mouse, the document written and opened, the
// list holding on to the paper and itself while the export runs, and Cancel keeping the choices.
#include "AppContext.h"
#include "AppUtilities.h"
#include "BankSchemas.h"
#include "CodePage.h"
#include "DocxReader.h"
#include "FormRegistry.h"
#include "PaperFixtures.h"
#include "Prompt.h"
#include "RecordSetModel.h"
#include "TestDatabase.h"
#include "TestPaperWindows.h"
#include "clsShowTestPaper.h"
#include "frmExport.h"
#include "frmShowTestPaper.h"
#include "modLanguage.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace PaperFixtures;

namespace {

class PaperExportWindowTest : public EngineTest {
protected:
    void SetUp() override
    {
        CodePage::setSource([this] { return m_codePage; });
        modLanguage::InitLanguage();
        modLanguage::InstallMessageSource();
        registerBankSchemas();
        EngineTest::SetUp();
        m_level = g_CurrentUserLevel;
        g_CurrentUserLevel = 2;
        registerTestPaperWindows(FormRegistry::instance());
        registerPaperExportWindows();
        AppUtilities::setUrlOpener([this](const QUrl &url) {
            m_opened << url;
            return true;
        });

        clsConnection &db = database().connection();
        ASSERT_EQ(db.OpenConnection(), QString());
        addPaper(db, {"000001", "期中考试", "Exam", "teacher1"});
        addPaper(db, {"000002", "单元练习", "Exercise", "teacher1"});
        db.exec("INSERT INTO t_QuestionLibrary (QuestionLibraryNo, QuestionLibraryName) VALUES ('0001', '初二数学')");
        db.exec("INSERT INTO t_User (UserNo, UserName, LoginName) VALUES ('000002', '王老师', 'teacher1')");
        db.exec("INSERT INTO t_WebSingletonQuestion (QuestionNo, QuestionText, ChoiceAText, ChoiceBText, ChoiceCount, "
                "Answer) VALUES ('000001', '1+1=?', '1', '2', 2, 'B')");
        db.exec("INSERT INTO t_WebYesNoQuestion (QuestionNo, QuestionText, Answer) VALUES ('000001', '地球是圆的', '1')");
        addQuestion(db, "000001", "000001", "1", 2, 0);
        addQuestion(db, "000001", "000001", "3", 2, 1);
        db.CloseConnection();
    }
    void TearDown() override
    {
        FormRegistry::instance().UnloadAllForms(true);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AppUtilities::setUrlOpener({});
        g_CurrentUserLevel = m_level;
        EngineTest::TearDown();
        CodePage::setSource({});
    }

    frmShowTestPaper *openList()
    {
        FormRegistry::instance().ShowMe("frmShowTestPaper", "List", {});
        auto *w = qobject_cast<frmShowTestPaper *>(FormRegistry::instance().form("frmShowTestPaper"));
        if (w) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
            QApplication::setActiveWindow(w);
            w->tdbGrid->setCurrentIndex(w->gridModel()->index(0, 0));
        }
        return w;
    }

    static frmExport *dialog() { return qobject_cast<frmExport *>(FormRegistry::instance().form("frmExport")); }

    // Runs the step while the dialog is up (it is modal), then presses the Export key.
    void exportWith(frmShowTestPaper *w, const std::function<void(frmExport *)> &step)
    {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            frmExport *d = dialog();
            ASSERT_NE(d, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
            ran = true;
            step(d);
        });
        QTest::mouseClick(w->cmdExport, Qt::LeftButton);
        EXPECT_TRUE(ran) << "the dialog was not shown";
    }

    int m_codePage = 936;
    int m_level = 0;
    QList<QUrl> m_opened;
};

} // namespace

TEST_P(PaperExportWindowTest, ExportsTheCurrentPaperAndOpensIt)
{
    frmShowTestPaper *w = openList();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->cmdExport->isEnabled()) << "the export key is on once the dialog is registered";
    ASSERT_EQ(w->testPaper()->currentPaperNo(), "000001");

    QTemporaryDir dir;
    const QString chosen = dir.filePath("试卷");   // the extension is added
    Prompt::Recorder prompts;
    prompts.answerValue(chosen);
    bool triedWhileBusy = false;
    prompts.onRequest = [&](const Prompt::Request &r) {
        if (r.kind != Prompt::Request::SaveFile)
            return;
        // While the export runs the paper stays and so does the list.
        triedWhileBusy = true;
        EXPECT_TRUE(w->ButtonState());
        EXPECT_EQ(w->exportingPaperNo(), "000001");
        QTest::keyClick(w->tdbGrid, Qt::Key_Delete);
        w->close();
        EXPECT_TRUE(w->isVisible()) << "the list closed during an export";
    };

    exportWith(w, [](frmExport *d) {
        EXPECT_EQ(d->windowTitle(), "导出试卷");
        EXPECT_EQ(d->fraExportConfig->title(), "导出设置");
        EXPECT_EQ(d->lblSubject->text(), "科目：");
        EXPECT_EQ(d->txtTestPaperName->text(), "期中考试");
        EXPECT_EQ(d->txtBuilder->text(), "王老师");
        EXPECT_EQ(d->txtSubject->text(), "初二数学");
        EXPECT_EQ(d->cboPaperType->count(), 5);
        EXPECT_EQ(d->cboPaperType->currentText(), "A3纸两栏横排四选项");
        EXPECT_TRUE(d->optQuestion->isChecked());
        EXPECT_EQ(d->optAnswer->text(), "导出试卷答案");
        EXPECT_EQ(d->cmdOK->text(), "确定");

        // The user renames the paper, picks A4 with the keys and the answers with the mouse.
        d->txtTestPaperName->setFocus();
        QTest::keyClick(d->txtTestPaperName, Qt::Key_End);
        QTest::keyClicks(d->txtTestPaperName, " (B)");
        d->cboPaperType->setFocus();
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(d->cboPaperType, Qt::Key_Down);
        EXPECT_EQ(d->cboPaperType->currentText(), "A4纸一栏纵排四选项");
        QTest::mouseClick(d->optAnswer, Qt::LeftButton);
        QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    });

    ASSERT_TRUE(triedWhileBusy);
    const QStringList texts = prompts.texts();
    EXPECT_TRUE(texts.contains("这张试卷正在导出,不能删除!")) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("正在导出试卷,请等导出完成后再关闭窗口。")) << texts.join('|').toStdString();
    // The file name proposed is the paper's.
    const Prompt::Request save = prompts.requests().first();
    EXPECT_EQ(save.kind, Prompt::Request::SaveFile);
    EXPECT_TRUE(save.defaultValue.endsWith("/期中考试.docx")) << save.defaultValue.toStdString();

    // Written, opened, where it went said, and what the user chose.
    const QString path = chosen + ".docx";
    ASSERT_EQ(m_opened, QList<QUrl>({QUrl::fromLocalFile(path)}));
    EXPECT_EQ(texts.last(), "试卷已经导出到“" + QDir::toNativeSeparators(path) + "”。");
    const docx::Document doc = docx::readFile(path);
    EXPECT_EQ(doc.section.pageWidth, 11906);
    ASSERT_FALSE(doc.body.empty());
    EXPECT_EQ(doc.body[0].table.front().rows[0].cells[1].text(), "期中考试 (B)");
    QStringList body;
    for (size_t i = 2; i < doc.body.size(); ++i)
        body << doc.body[i].paragraph.text();
    EXPECT_EQ(body, QStringList({"一、单项选择题：", "1.答案", "B", "二、是非题：", "2.答案", "对"}));

    // The list is itself again: nothing deleted, the progress back at nought, closing allowed.
    EXPECT_FALSE(w->ButtonState());
    EXPECT_EQ(w->testPaper()->RecordCount(), 2);
    EXPECT_EQ(w->Pb->value(), 0);
    EXPECT_EQ(w->lblProgressPer->text(), "0%");
    clsConnection &db = database().connection();
    ASSERT_EQ(db.OpenConnection(), QString());
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM t_TestPaper"), 2);
    db.CloseConnection();
    // After OK the dialog is unloaded: the next export starts from the first format.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(FormRegistry::instance().isLoaded("frmExport"));
}

TEST_P(PaperExportWindowTest, CancelWritesNothingAndKeepsTheChoices)
{
    m_codePage = 950;
    frmShowTestPaper *w = openList();
    ASSERT_NE(w, nullptr);
    Prompt::Recorder prompts;

    exportWith(w, [](frmExport *d) {
        EXPECT_EQ(d->windowTitle(), "導出試卷");
        EXPECT_EQ(d->optQuestion->text(), "導出試卷題目");
        EXPECT_EQ(d->cboPaperType->currentText(), "A3紙兩欄橫排四選項");
        d->cboPaperType->setCurrentIndex(2);
        QTest::mouseClick(d->optAnswer, Qt::LeftButton);
        d->txtTestPaperName->setText("改过的名字");
        QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
    });
    EXPECT_TRUE(prompts.requests().isEmpty()) << "nothing asked, nothing written";
    EXPECT_TRUE(m_opened.isEmpty());
    EXPECT_FALSE(w->ButtonState());
    EXPECT_EQ(w->lblProgressPer->text(), "0%");
    ASSERT_TRUE(FormRegistry::instance().isLoaded("frmExport"));
    EXPECT_FALSE(dialog()->isVisible());

    // The next export offers the last format and mode, with the header values read afresh; the
    // close box cancels as well.
    exportWith(w, [](frmExport *d) {
        EXPECT_EQ(d->cboPaperType->currentIndex(), 2);
        EXPECT_TRUE(d->optAnswer->isChecked());
        EXPECT_EQ(d->txtTestPaperName->text(), "期中考试");
        d->close();
    });
    EXPECT_TRUE(m_opened.isEmpty());
    EXPECT_TRUE(prompts.requests().isEmpty());

    // Without a file name nothing is built either.
    prompts.answerValue(QString());
    exportWith(w, [](frmExport *d) { QTest::mouseClick(d->cmdOK, Qt::LeftButton); });
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests().first().title, "保存試卷文檔");
    EXPECT_TRUE(m_opened.isEmpty());
}

QUORIN_BOTH_ENGINES(PaperExportWindowTest);
