// Every data window on both engines: a stored record opened on the Detail page and only looked at
// is left without the save question, by Esc (which closes the window) and by the List header. The
// questions are made by the question window itself, one with plain text and one with a formula,
// and opened in a window of their own, as a teacher meets them the next day.
#include "BankSchemas.h"
#include "BankTestKit.h"
#include "CatalogueSchema.h"
#include "CatalogueWindows.h"
#include "DataWindow.h"
#include "Prompt.h"
#include "RichTextBox.h"
#include "RowSet.h"
#include "TestDatabase.h"
#include "clsQuestion.h"
#include "ctrlButtonTabMenu.h"
#include "frmQuestion.h"
#include "frmQuestionLibrary.h"
#include "frmQuestionType.h"
#include "frmUser.h"
#include "frmUserGroup.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QTest>

#include <functional>

namespace {

// The library created in SetUp and the one each question window is opened on; the two must agree.
const QString kLibrary = QStringLiteral("0001");

// Sends each character as a key event carrying its text. Chinese characters have no Qt key code of
// their own, hence Key_unknown.
void type(QWidget *w, const QString &text)
{
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Fills a database with at least one record for every window under test and keeps track of the
// windows opened, so that a test that stops halfway still leaves none behind.
class UnchangedRecordTest : public EngineTest {
protected:
    void SetUp() override
    {
        startChineseTexts();
        registerBankSchemas();
        registerCatalogueSchema();
        EngineTest::SetUp();
        // Must come before logInAs below, or the test's own user would be what TearDown puts back.
        m_login = SavedLogin();
        addAllTypesLibrary(database(), kLibrary);
        run("INSERT INTO t_User (UserNo, LoginName, UserName) VALUES ('000002', 'zhang', '张老师')");
        // The rights are tied to the user by text, "User_" followed by the UserNo; the group below
        // uses "Group_" in the same way. Right is quoted because it is a reserved word in SQL.
        run("INSERT INTO t_FunctionRight (FunctionName, FunctionType, ObjectNo, \"Right\") VALUES ('UserType', 6, "
            "'User_000002', '010000000')");
        run("INSERT INTO t_UserGroup (GroupNo, GroupName, Remark, ParentNode) VALUES ('003', '高一', '年级', '')");
        run("INSERT INTO t_FunctionRight (FunctionName, FunctionType, ObjectNo, \"Right\") VALUES ('GroupType', 7, "
            "'Group_003', '100000000')");
        run("INSERT INTO t_Knowledge (KnowledgeNo, KnowledgeName, Kind) VALUES ('K1', '一元一次方程', '代数|方程')");
        run("INSERT INTO t_Ability (AbilityNo, AbilityName, Kind) VALUES ('A1', '运算', '基本')");
        run("INSERT INTO t_Phrase (PhraseNo, PhraseContent) VALUES ('P1', '解方程')");
        logInAs(QStringLiteral("admin"), QStringLiteral("000001"), 1);
        // These parts are global, so an earlier test in the same process could have left some
        // behind.
        g_QuestionParts.clearAll();
    }
    void TearDown() override
    {
        // Pointers to windows already deleted have become null, and deleting null does nothing.
        // The windows go before the login is restored and before the base class tears down.
        for (const QPointer<DataWindow> &w : m_windows)
            delete w.data();
        m_login.restore();
        EngineTest::TearDown();
        endChineseTexts();
    }
    void run(const QString &sql, const QVariantList &params = {}) { execOnAnother(database(), sql, params); }

    DataWindow *show(DataWindow *w, const QVariantList &params = {})
    {
        // Noted before anything can fail, so TearDown deletes the window if the caller does not.
        m_windows << w;
        w->resize(1000, 700);
        w->ShowMe(QStringLiteral("List"), params);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        // Without an active window QApplication::focusWidget() is null, and openAndLeave sends Esc
        // to the focused widget.
        QApplication::setActiveWindow(w);
        return w;
    }
    // A question of the short-answer type made and saved by the question window.
    void makeQuestion(const std::function<void(frmQuestion *)> &fill)
    {
        Prompt::Recorder prompts;
        auto *w = static_cast<frmQuestion *>(show(new frmQuestion, {kLibrary, 6}));
        w->ShowMe(QStringLiteral("New"), {kLibrary, 6});
        // A failed ASSERT ends only this helper. The test would still notice, as it later expects
        // two questions in the list.
        ASSERT_EQ(w->currentPage(), DataWindow::DetailPage);
        fill(w);
        type(w->rtxtAnswer, QStringLiteral("答案"));
        QTest::keyClick(w->txtRemark, Qt::Key_F2);
        // value(0) gives an empty text when nothing was said, so a failed save is reported with
        // the messages that did appear and does not index past the end.
        ASSERT_EQ(prompts.texts().value(0), QStringLiteral("保存成功!")) << prompts.texts().join('|').toStdString();
        // The record must later be read back from the database, not from the window that made it.
        delete w;
    }
    // Opens the list's first row with F6 and leaves it by Esc, then again by the List header;
    // neither may ask anything.
    void openAndLeave(const char *name, const std::function<DataWindow *()> &make)
    {
        SCOPED_TRACE(name);
        Prompt::Recorder prompts;
        // Each way of leaving gets a new window, so the second pass does not start from what the
        // first one did.
        for (const bool byEsc : {true, false}) {
            // A guarded pointer, because Esc may delete the window as well as hide it; both count
            // as closed below.
            QPointer<DataWindow> w = make();
            ASSERT_GT(w->recordCountShown(), 0);
            w->record()->rowSet()->setCurrentRow(0);
            w->grid()->setFocus();
            QTest::keyClick(w->grid(), Qt::Key_F6);
            ASSERT_EQ(w->currentPage(), DataWindow::DetailPage);
            ASSERT_FALSE(w->record()->g_blnNewRecord);
            // Lets queued events run first. A late update that wrongly marked the record as
            // changed would then show up as a save question.
            QApplication::processEvents();
            if (byEsc) {
                // Esc goes where a user's key press would land, or to the window itself when
                // nothing has the focus.
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.data(), Qt::Key_Escape);
                EXPECT_TRUE(w.isNull() || !w->isVisible()) << "Esc closes the window";
            } else {
                w->tabHeader(DataWindow::ListPage)->Click();
                EXPECT_EQ(w->currentPage(), DataWindow::ListPage);
            }
            EXPECT_TRUE(prompts.texts().isEmpty()) << (byEsc ? "Esc: " : "List: ") << prompts.texts().join('|').toStdString();
            prompts.clear();
            delete w.data();
        }
    }

    SavedLogin m_login;
    QList<QPointer<DataWindow>> m_windows;
};

} // namespace

// Questions are handled in their own loop because their window needs a library and a type, and
// because both rows must be opened. The other windows share openAndLeave, which looks at the first
// row only.
TEST_P(UnchangedRecordTest, AStoredRecordOnlyLookedAtIsLeftWithoutTheSaveQuestionInEveryWindow)
{
    makeQuestion([](frmQuestion *w) { type(w->rtxtQuestionText, QStringLiteral("什么是方程? ")); });
    makeQuestion([](frmQuestion *w) {
        // Takes over from makeQuestion's recorder only while this function runs. It is gone before
        // F2 is pressed, so the save message reaches the outer one.
        Prompt::Recorder formula;
        type(w->rtxtQuestionText, QStringLiteral("计算:"));
        w->rtxtQuestionText->setFocus();
        // Queued before the click, since cmdInserE asks for the formula while it is being clicked.
        formula.answerValue(QStringLiteral("\\frac{1}{2}+x^2"));
        w->cmdInserE->Click();
        type(w->rtxtExplainText, QStringLiteral("通分"));
        ASSERT_EQ(w->rtxtQuestionText->objectCount(), 1);
    });

    // Each of the two questions, in a window of its own.
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        Prompt::Recorder prompts;
        for (const bool byEsc : {true, false}) {
            QPointer<frmQuestion> w = static_cast<frmQuestion *>(show(new frmQuestion, {kLibrary, 6}));
            ASSERT_EQ(w->recordCountShown(), 2);
            w->g_Question->rowSet()->setCurrentRow(row);
            w->grid()->setFocus();
            QTest::keyClick(w->grid(), Qt::Key_F6);
            ASSERT_EQ(w->currentPage(), DataWindow::DetailPage);
            // The row number doubles as the expected count: row 0 is the plain question with no
            // object, row 1 the one with a single formula. This relies on the list keeping the
            // order in which they were made.
            EXPECT_EQ(w->rtxtQuestionText->objectCount(), row);
            QApplication::processEvents();
            if (byEsc) {
                QTest::keyClick(w->txtRemark, Qt::Key_Escape);
                EXPECT_TRUE(w.isNull() || !w->isVisible());
            } else {
                w->tabHeader(DataWindow::ListPage)->Click();
                EXPECT_EQ(w->currentPage(), DataWindow::ListPage);
            }
            EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('|').toStdString();
            // Otherwise a question asked on the Esc pass would be reported again on the List pass.
            prompts.clear();
            delete w.data();
        }
    }

    // Each maker builds a new window per call, as openAndLeave calls it twice and deletes what it
    // gets.
    openAndLeave("libraries", [&] { return show(new frmQuestionLibrary); });
    openAndLeave("question types", [&] { return show(new frmQuestionType); });
    openAndLeave("knowledge points", [&] { return show(new frmKnowledge); });
    openAndLeave("abilities", [&] { return show(new frmAbility); });
    openAndLeave("phrases", [&] { return show(new frmPhrase); });
    openAndLeave("users", [&] { return show(new frmUser); });
    openAndLeave("groups", [&] { return show(new frmUserGroup); });
}

QUORIN_BOTH_ENGINES(UnchangedRecordTest);
