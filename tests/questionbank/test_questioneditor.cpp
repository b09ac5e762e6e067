// The question editor driven offscreen on both engines: every type family written, saved and
// reopened equal; the change test over every box; formulas into the focused box; the zoom window;
// the builder rule; the copy of a paper's question; the library box; and a screenshot of the
// Detail page.
#include "AppContext.h"
#include "CodePage.h"
#include "BankTestKit.h"
#include "CatalogueSchema.h"
#include "ConnectionSettings.h"
#include "FormRegistry.h"
#include "Formula.h"
#include "FrozenProcesses.h"
#include "ModalWindows.h"
#include "QuestionTables.h"
#include "Prompt.h"
#include "QuestionBankFixture.h"
#include "RecordSetModel.h"
#include "RichTextBox.h"
#include "RowSet.h"
#include "RtfWriter.h"
#include "TestDatabase.h"
#include "TextHelpers.h"
#include "ToolbarState.h"
#include "clsQuestion.h"
#include "ctrlButtonTabMenu.h"
#include "frmQuestion.h"
#include "frmSelectObject.h"
#include "frmZoomout.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>

using QuestionTables::Buffer;

namespace {

// Asked when a changed question is left by F5, by the list tab or by the paper editor's entry.
// Closing the window asks with a different text, see
// ListFollowsTheTypeListsAndDeletesOnlyFromTheList.
const QString kChanged = QStringLiteral("资料已经更改过，是否要保存？");
const QString kSaved = QStringLiteral("保存成功!");

// Sends the characters one at a time as key events that carry their text but no key code, since
// Chinese characters have none. The event goes straight to the widget, so the box receives it
// without having the focus; tests that depend on the focus set it themselves.
void type(QWidget *w, const QString &text)
{
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Holds one editor window for the length of a test. Helpers that write or read the tables go over
// a connection of their own, so they see what the editor has really committed and can play the
// part of another workstation.
class EditorTest : public QuestionBankTest {
protected:
    // The list's headings come from the catalogue, so its schema is registered before the base
    // SetUp runs.
    void SetUp() override
    {
        registerCatalogueSchema();
        QuestionBankTest::SetUp();
    }
    void TearDown() override
    {
        // The window goes before the base takes the database down. If a test has deleted it
        // already, the QPointer is null and the delete does nothing.
        delete m_window.data();
        QuestionBankTest::TearDown();
    }
    void exec(const QString &sql, const QVariantList &params = {}) { execOnAnother(database(), sql, params); }
    // The first value trimmed; <none> when there is no row.
    QString value(const QString &sql, const QVariantList &params = {})
    {
        const QVariant v = scalarOnAnother(database(), sql, params);
        return v.isValid() ? v.toString().trimmed() : QStringLiteral("<none>");
    }
    // A stored question of the type in the test library, built by the user, parts plain.
    void stored(int typeIndex, const QString &no, const QString &builder = QStringLiteral("000002"),
                const QString &answer = QString())
    {
        // typeIndex counts from 0, while the type numbers handed to ShowMe and kept in a paper's
        // rows count from 1. Index 3 is therefore type 4, the fill-in questions.
        const QuestionTables::TypeTables *t = QuestionTables::byIndex(typeIndex);
        QStringList columns{"QuestionNo", "ParentNode", "Builder", "BuildDate", "DefaultScore", "Degree", "GuId"};
        // The GuId is built from type index and number, for example guid-7-000001. It stays unique
        // across the types, and a test can name it when it adds the matching rich text row.
        QVariantList values{no, kLibrary, builder, QStringLiteral("2024-09-01 00:00:00"), 2, 3,
                            QStringLiteral("guid-%1-%2").arg(typeIndex).arg(no)};
        // The texts are numbered by the part's position, so a test can tell which part a box
        // shows: the answer of a fill-in question is its third part and reads 第2部分.
        for (int i = 0; i < t->parts.size(); ++i) {
            columns << t->parts[i].textColumn;
            values << QStringLiteral("第%1部分").arg(i);
        }
        // Choice and yes/no questions keep their answer outside the text parts. For the other
        // types the answer is already among the parts, and adding the column here would name it
        // twice in the INSERT; the answer argument is ignored for them.
        if (t->hasChoices || t->typeNo == 3) {
            columns << "Answer";
            values << answer;
        }
        // One placeholder for each column, so that the values are bound. Only table and column
        // names are put into the statement, and they come from QuestionTables.
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(t->questionTable, columns.join(','), marks.join(',')),
             values);
    }
    frmQuestion *open(const QString &status, const QVariantList &params)
    {
        // The window is created on the first call and reused afterwards, so what an earlier
        // question left in its boxes is still there. That is intended: several tests check that
        // such leftovers don't leak into the next question.
        if (!m_window) {
            m_window = new frmQuestion;
            m_window->resize(900, 700);
        }
        m_window->ShowMe(status, params);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window));
        // Focus checks such as hasFocus() hold only in the active window, which can't be taken for
        // granted offscreen.
        QApplication::setActiveWindow(m_window);
        return m_window;
    }
    // Opens the stored question of that number on the Detail page.
    frmQuestion *openStored(int typeIndex, const QString &no)
    {
        // The list has to be shown first, for moveToQuestion looks for the number in the list of
        // the type that is open; g_ModifyRecord then opens the row it stands on.
        frmQuestion *w = open(QStringLiteral("List"), {kLibrary, typeIndex + 1});
        EXPECT_TRUE(w->g_Question->moveToQuestion(no));
        w->g_ModifyRecord();
        EXPECT_EQ(w->currentPage(), DataWindow::DetailPage);
        EXPECT_EQ(w->txtQuestionNo->text(), no);
        return w;
    }
    // Saves by the F2 key sent to an ordinary box, so the window's key handling is exercised along
    // with the save.
    void save(frmQuestion *w) { QTest::keyClick(w->txtRemark, Qt::Key_F2); }
    bool changed(frmQuestion *w) { return w->g_Question->DataIsChanged(); }
    // Back to the list: the save question comes only for a changed question, and is answered No.
    void toList(frmQuestion *w, Prompt::Recorder &prompts)
    {
        // The answer is queued before the click, because the question is asked while the click is
        // still running. It is queued only when the question will come; an answer left over would
        // be taken by a later, unrelated prompt.
        if (changed(w))
            prompts.answer(Prompt::No);
        w->tabHeader(0)->Click();
    }

    QPointer<frmQuestion> m_window;
};

// --- every family: new, fill, save, reopen equal ---

TEST_P(EditorTest, EveryTypeIsWrittenSavedAndReopenedAsTyped)
{
    // All types run through the same window in one test, so a type also meets the boxes as the
    // previous one left them.
    for (int typeIndex = 0; typeIndex < QuestionTables::TypeCount; ++typeIndex) {
        SCOPED_TRACE(typeIndex);
        Prompt::Recorder prompts;
        frmQuestion *w = open(QStringLiteral("New"), {kLibrary, typeIndex + 1});
        ASSERT_EQ(w->currentPage(), DataWindow::DetailPage);
        EXPECT_EQ(w->txtParentNode->text(), QStringLiteral("初一数学"));
        EXPECT_TRUE(w->cboQuestionType->isEnabled());
        EXPECT_EQ(w->cboQuestionType->currentIndex(), typeIndex);
        // The answer pages are tabs in the order of the types, and only the page of the current
        // type may be visible.
        for (int tab = 0; tab < w->SSTab->count(); ++tab)
            EXPECT_EQ(w->SSTab->isTabVisible(tab), tab == typeIndex);
        EXPECT_FALSE(changed(w));

        type(w->rtxtQuestionText, QStringLiteral("下列哪个是质数？"));
        type(w->rtxtExplainText, QStringLiteral("只有两个因数"));
        type(w->txtRemark, QStringLiteral("期中"));
        w->cboScore->setEditText(QStringLiteral("2.5"));
        w->cboDegree->setCurrentText(QStringLiteral("4"));
        // Used for the comparison after reopening. Several right choices are joined by commas in
        // letter order, so the clicks on boxes 0 and 2 give A,C.
        QString answer;
        if (typeIndex == 0) {
            for (int i = 0; i < 3; ++i)
                type(w->rtxtSingle[i], QStringLiteral("选项%1").arg(i));
            w->optSingle[1]->click();
            answer = QStringLiteral("B");
        } else if (typeIndex == 1) {
            for (int i = 0; i < 4; ++i)
                type(w->rtxtMulti[i], QStringLiteral("选项%1").arg(i));
            w->chkMulti[0]->click();
            w->chkMulti[2]->click();
            answer = QStringLiteral("A,C");
        } else if (typeIndex == 2) {
            w->optYesNo[0]->click();
        } else {
            type(w->answerBox(typeIndex), QStringLiteral("答案%1").arg(typeIndex));
        }
        EXPECT_TRUE(changed(w));
        save(w);
        // Comparing the whole list of prompts shows that the save raised no warning before its
        // message.
        ASSERT_EQ(prompts.texts(), QStringList({kSaved})) << prompts.texts().join('|').toStdString();
        const QString no = w->txtQuestionNo->text();
        // Numbers are counted separately for the types, so the first question is 000001 in every
        // round of the loop.
        EXPECT_EQ(no, QStringLiteral("000001"));
        // The type decides which table the question lives in, so it is fixed once the question is
        // stored.
        EXPECT_FALSE(w->cboQuestionType->isEnabled());
        EXPECT_FALSE(changed(w)) << "right after a save nothing is new";
        EXPECT_EQ(w->g_Question->GetFieldValue(QStringLiteral("QuestionNo")).toString(), no);

        // Back to the list: right after the save nothing counts as changed, so nothing is asked.
        // Then open it again.
        prompts.clear();
        w->tabHeader(0)->Click();
        ASSERT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join('|').toStdString();
        ASSERT_EQ(w->currentPage(), DataWindow::ListPage);
        // Emptied by hand, so that the texts compared after reopening must have been loaded again
        // and can't be what the boxes still held.
        w->rtxtQuestionText->clear();
        w->txtRemark->clear();
        w->g_ModifyRecord();
        ASSERT_EQ(w->txtQuestionNo->text(), no);
        EXPECT_EQ(w->rtxtQuestionText->Text(), QStringLiteral("下列哪个是质数？"));
        EXPECT_EQ(w->rtxtExplainText->Text(), QStringLiteral("只有两个因数"));
        EXPECT_EQ(w->txtRemark->text(), QStringLiteral("期中"));
        EXPECT_EQ(w->cboScore->currentText(), QStringLiteral("2.5"));
        EXPECT_EQ(w->cboDegree->currentText(), QStringLiteral("4"));
        // The box shows the login name, whereas the table keeps the user's number, 000002 for the
        // user logged in here.
        EXPECT_EQ(w->txtBuilder->text(), QStringLiteral("zhang"));
        EXPECT_FALSE(w->cboQuestionType->isEnabled());
        if (typeIndex == 0) {
            EXPECT_TRUE(w->optSingle[1]->isChecked());
            EXPECT_EQ(w->rtxtSingle[2]->Text(), QStringLiteral("选项2"));
            // The count is of the choices filled, A to C, and not of the five the page offers.
            EXPECT_EQ(value(QStringLiteral("SELECT ChoiceCount FROM t_WebSingletonQuestion")), QStringLiteral("3"));
        } else if (typeIndex == 1) {
            EXPECT_TRUE(w->chkMulti[0]->isChecked() && w->chkMulti[2]->isChecked());
            EXPECT_FALSE(w->chkMulti[1]->isChecked());
            EXPECT_EQ(w->g_Question->Answer(), answer);
            EXPECT_EQ(value(QStringLiteral("SELECT ChoiceCount FROM t_WebMultiQuestion")), QStringLiteral("4"));
        } else if (typeIndex == 2) {
            EXPECT_TRUE(w->optYesNo[0]->isChecked());
            EXPECT_EQ(value(QStringLiteral("SELECT Answer FROM t_WebYesNoQuestion")), QStringLiteral("1"));
        } else {
            EXPECT_EQ(w->answerBox(typeIndex)->Text(), QStringLiteral("答案%1").arg(typeIndex));
        }
        EXPECT_FALSE(changed(w));

        // A second save updates the same question.
        type(w->txtRemark, QStringLiteral("改"));
        // Drops the prompts so far, so the check below sees those of the second save alone.
        prompts.clear();
        save(w);
        EXPECT_EQ(prompts.texts(), QStringList({kSaved}));
        EXPECT_EQ(w->txtQuestionNo->text(), no);
        EXPECT_EQ(value(QStringLiteral("SELECT Remark FROM %1 WHERE QuestionNo=?").arg(QuestionTables::byIndex(typeIndex)->questionTable),
                        {no}),
                  QStringLiteral("期中改"));
        // Still a single row: the second save updated it and did not insert another.
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QuestionTables::byIndex(typeIndex)->questionTable)),
                  QStringLiteral("1"));
        toList(w, prompts);
    }
}

// --- a frozen server ---

// A save that meets a frozen server (its session stopped in the middle of the save, while the
// question's row is held elsewhere) ends after the statement limit with the connection-lost text;
// the window's timers run meanwhile. Nothing is stored, what was typed stays, and the next save goes
// through on a new connection.
TEST_P(EditorTest, ASaveMeetingAFrozenServerSaysTheConnectionWasLost)
{
    // SQLite works inside the test's own process, so there is no server session that could be
    // stopped.
    if (GetParam() != DbEngine::PostgreSQL)
        GTEST_SKIP() << "an embedded database has no server";
    const QString table = QuestionTables::byIndex(0)->questionTable;
    stored(0, QStringLiteral("000007"));
    frmQuestion *w = openStored(0, QStringLiteral("000007"));
    type(w->txtRemark, QStringLiteral("改"));

    SessionLimits limits;
    // Short limits keep the test quick; with the usual ones the save would wait far longer for the
    // frozen session.
    limits.statementTimeout = 2;
    limits.statementGraceMs = 300;
    clsConnection::setSessionLimits(limits);
    // The limits are shared by all connections. Restoring them in a destructor covers the early
    // returns of ASSERT and GTEST_SKIP as well.
    struct Limits { ~Limits() { clsConnection::setSessionLimits(SessionLimits()); } } defaultLimits;
    clsConnection &c = database().connection();
    ASSERT_EQ(c.OpenConnection(), QString());
    // The process to stop must be the one that will serve the save, so its number is asked for on
    // the editor's own connection.
    qint64 pid = 0;
    {
        QSqlQuery q = c.exec(QStringLiteral("SELECT pg_backend_pid()"));
        ASSERT_TRUE(q.next());
        pid = q.value(0).toLongLong();
    }
    c.CloseConnection();   // kept open underneath: the save reuses this session
    if (const QString why = FrozenProcesses::whyNot(pid); !why.isEmpty())
        GTEST_SKIP() << "this test may not stop the server's processes (" << why.toStdString()
                     << "): run it as the super user or as the server's owner";

    // A second session locks the question's row. The save's own statement then has to wait for the
    // lock, which keeps it busy long enough to be caught in the middle.
    auto holder = database().openAnother();
    ASSERT_EQ(holder->OpenConnection(), QString());
    holder->BeginTransaction();
    holder->exec(QStringLiteral("SELECT QuestionNo FROM %1 WHERE QuestionNo = ? FOR UPDATE").arg(table), {QStringLiteral("000007")});
    FrozenProcesses frozen;
    bool stopped = false;
    QTimer whileSaving;
    // Looks every 10 ms whether the editor's connection is at work and freezes the session once.
    // The timer can fire only if the save lets the event loop run, so a freeze that happened
    // proves that as well.
    whileSaving.setInterval(10);
    QObject::connect(&whileSaving, &QTimer::timeout, [&] {
        if (!stopped && c.isBusy())
            stopped = frozen.freeze(pid);
    });
    whileSaving.start();
    Prompt::Recorder prompts;
    save(w);
    whileSaving.stop();
    EXPECT_TRUE(stopped) << "the save never waited with the event loop running";
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("与数据库的连接已经中断,请重设置数据源尝试")})
        << prompts.texts().join('|').toStdString();
    EXPECT_TRUE(changed(w)) << "what was typed is kept";

    // The lock is released before the stopped process goes on, so that it can run to its end. The
    // wait that follows lasts until the server no longer lists the session; an earlier look at the
    // row could miss a change it still had to finish.
    holder->RollbackTransaction();
    frozen.thaw();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return value(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = ?"), {pid}) == QStringLiteral("0");
        },
        60000));
    // The empty remark shows that the save reported as lost did not store its change after all.
    EXPECT_EQ(value(QStringLiteral("SELECT COALESCE(Remark, '') FROM %1 WHERE QuestionNo = ?").arg(table), {QStringLiteral("000007")}),
              QString());
    prompts.clear();
    // The text typed before is still in the box, so saving again without typing is enough.
    save(w);
    EXPECT_EQ(prompts.texts(), QStringList({kSaved}));
    EXPECT_EQ(value(QStringLiteral("SELECT Remark FROM %1 WHERE QuestionNo = ?").arg(table), {QStringLiteral("000007")}),
              QStringLiteral("改"));
}

// --- the change test over every box ---

struct BoxEdit {
    const char *name;
    int typeIndex;
    // Makes one single change to the open question. It is given the window as a parameter because
    // the table of cases is built before the window exists.
    std::function<void(frmQuestion *)> edit;
    // Whether that edit must count as a change, and so whether leaving the question must ask.
    bool counts;
};

TEST_P(EditorTest, EveryEditedBoxIsAskedAboutAndUntouchedOnesAreNot)
{
    // Every type gets a question 000001, each in its own table. The last answer, 1, reaches the
    // yes/no type only; stored ignores it for the types that keep their answer in a text part.
    for (int typeIndex = 0; typeIndex < QuestionTables::TypeCount; ++typeIndex)
        stored(typeIndex, QStringLiteral("000001"), QStringLiteral("000002"),
               typeIndex == 0 ? QStringLiteral("B") : typeIndex == 1 ? QStringLiteral("A,C") : QStringLiteral("1"));
    // Builds an edit that types at the end of a box. The box is picked by a function and not by
    // pointer, since it is looked up when the case runs.
    const auto text = [](RichTextBox *(*pick)(frmQuestion *), const QString &typed) {
        return [pick, typed](frmQuestion *w) {
            RichTextBox *box = pick(w);
            box->setFocus();
            box->moveCursor(QTextCursor::End);
            type(box, typed);
        };
    };
    // A blank is judged by where it stands: one added after the question text is a change, while
    // blanks added after a choice are not. An edit that clicks an option must hit one that isn't
    // the stored answer, such as D where B is stored.
    const std::vector<BoxEdit> cases = {
        {"question text", 3, text([](frmQuestion *w) { return w->rtxtQuestionText; }, QStringLiteral("改")), true},
        {"blank after question text", 3, text([](frmQuestion *w) { return w->rtxtQuestionText; }, QStringLiteral(" ")), true},
        {"explanation", 4, text([](frmQuestion *w) { return w->rtxtExplainText; }, QStringLiteral("x")), true},
        {"single C", 0, text([](frmQuestion *w) { return w->rtxtSingle[2]; }, QStringLiteral("x")), true},
        {"blank after single C", 0, text([](frmQuestion *w) { return w->rtxtSingle[2]; }, QStringLiteral("  ")), false},
        {"single E filled", 0, text([](frmQuestion *w) { return w->rtxtSingle[4]; }, QStringLiteral("新")), true},
        {"multi F", 1, text([](frmQuestion *w) { return w->rtxtMulti[5]; }, QStringLiteral("x")), true},
        {"fill-in", 3, text([](frmQuestion *w) { return w->rtxtFillEmpty; }, QStringLiteral("x")), true},
        {"reading", 4, text([](frmQuestion *w) { return w->rtxtRead; }, QStringLiteral("x")), true},
        {"short answer", 5, text([](frmQuestion *w) { return w->rtxtAnswer; }, QStringLiteral("x")), true},
        {"composition", 6, text([](frmQuestion *w) { return w->rtxtComposition; }, QStringLiteral("x")), true},
        {"calculation", 7, text([](frmQuestion *w) { return w->rtxtCalculate; }, QStringLiteral("x")), true},
        {"experiment", 8, text([](frmQuestion *w) { return w->rtxtLaboratorial; }, QStringLiteral("x")), true},
        {"drawing", 9, text([](frmQuestion *w) { return w->rtxtConstruct; }, QStringLiteral("x")), true},
        {"single option", 0, [](frmQuestion *w) { w->optSingle[3]->click(); }, true},
        {"multi option", 1, [](frmQuestion *w) { w->chkMulti[1]->click(); }, true},
        {"yes/no option", 2, [](frmQuestion *w) { w->optYesNo[1]->click(); }, true},
        {"remark", 5, [](frmQuestion *w) { type(w->txtRemark, QStringLiteral("r")); }, true},
        {"knowledge point", 5, [](frmQuestion *w) { type(w->txtContentKind, QStringLiteral("k")); }, true},
        {"ability", 5, [](frmQuestion *w) { type(w->txtAbilityKind, QStringLiteral("a")); }, true},
        {"source number", 5, [](frmQuestion *w) { type(w->txtparentClass, QStringLiteral("9")); }, true},
        {"score", 6, [](frmQuestion *w) { w->cboScore->setEditText(QStringLiteral("5")); }, true},
        {"difficulty", 6, [](frmQuestion *w) { w->cboDegree->setCurrentText(QStringLiteral("7")); }, true},
        {"builder", 6, [](frmQuestion *w) { w->txtBuilder->setText(QStringLiteral("li")); }, true},
        {"nothing", 7, [](frmQuestion *) {}, false},
    };
    Prompt::Recorder prompts;
    for (const BoxEdit &c : cases) {
        SCOPED_TRACE(c.name);
        frmQuestion *w = openStored(c.typeIndex, QStringLiteral("000001"));
        // Guards the cases: if reading and showing a question already counted as a change, all
        // edits below would seem to work.
        ASSERT_FALSE(changed(w)) << "a question read and shown is unchanged";
        c.edit(w);
        EXPECT_EQ(changed(w), c.counts);
        // F5 asks exactly when there is a change; Cancel keeps the question.
        prompts.clear();
        if (c.counts)
            prompts.answer(Prompt::Cancel);
        // F5 begins a new question, which means leaving the present one.
        QTest::keyClick(w->txtRemark, Qt::Key_F5);
        EXPECT_EQ(prompts.texts().contains(kChanged), c.counts);
        if (c.counts) {
            EXPECT_EQ(w->txtQuestionNo->text(), QStringLiteral("000001")) << "Cancel keeps the question";
            EXPECT_EQ(prompts.requests().at(0).title, w->windowTitle() + QStringLiteral(" - 提示")) << "the window is named";
            // After Cancel the change is still there, so a second F5 asks again; No then drops it
            // and lets the new question begin.
            prompts.answer(Prompt::No);
            QTest::keyClick(w->txtRemark, Qt::Key_F5);
        }
        // A new question has no number until it is saved, so an empty box shows that the old one
        // is gone.
        EXPECT_EQ(w->txtQuestionNo->text(), QString()) << "a new question";
        // Back to the list for the next case.
        toList(w, prompts);
        ASSERT_EQ(w->currentPage(), DataWindow::ListPage);
    }
    // Nothing was saved by any of it.
    EXPECT_EQ(value(QStringLiteral("SELECT Remark FROM t_WebAnswerQuestion")), QString());

    // A new question switched to a type whose page still shows an earlier question's answer
    // starts that answer empty.
    frmQuestion *w = openStored(3, QStringLiteral("000001"));
    // The case needs a leftover in the fill-in box; without one the empty box at the end would
    // prove nothing.
    ASSERT_FALSE(w->rtxtFillEmpty->Text().isEmpty());
    toList(w, prompts);
    w->ShowMe(QStringLiteral("New"), {kLibrary, 1});
    w->cboQuestionType->setCurrentIndex(3);
    // setCurrentIndex doesn't emit activated, which Qt reserves for a choice made by the user, so
    // the signal is sent by hand.
    emit w->cboQuestionType->activated(3);
    EXPECT_EQ(w->g_Question->g_QuestionType, 3);
    EXPECT_TRUE(w->SSTab->isTabVisible(3));
    EXPECT_EQ(w->rtxtFillEmpty->Text(), QString());
    EXPECT_FALSE(changed(w));
}

TEST_P(EditorTest, AQuestionWithoutTextFormulaOrPictureIsRefusedWithTheFocusOnIt)
{
    Prompt::Recorder prompts;
    frmQuestion *w = open(QStringLiteral("New"), {kLibrary, 6});
    ASSERT_EQ(w->currentPage(), DataWindow::DetailPage);
    type(w->rtxtAnswer, QStringLiteral("答案"));
    w->cboScore->setEditText(QStringLiteral("5"));
    // Blanks alone don't make a question text, even though the box isn't empty.
    type(w->rtxtQuestionText, QStringLiteral("   "));
    save(w);
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("题目内容不能为空,请输入文字、公式或图片!")});
    EXPECT_TRUE(w->rtxtQuestionText->hasFocus());
    // The refusal comes before anything is written: the table is still without a row.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM t_WebAnswerQuestion")), QStringLiteral("0"));
    EXPECT_EQ(w->currentPage(), DataWindow::DetailPage);
    EXPECT_TRUE(w->g_Question->g_blnNewRecord);

    // Leaving it asks, and Yes meets the same refusal: the question stays.
    prompts.clear();
    // The first prompt is the question whether to save, answered Yes, and the second the refusal.
    // value(1) gives an empty text if that second one fails to come, so the test fails cleanly.
    prompts.answer(Prompt::Yes);
    QTest::keyClick(w->txtRemark, Qt::Key_Escape);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(prompts.texts().value(1), QStringLiteral("题目内容不能为空,请输入文字、公式或图片!"));

    // A formula alone is a question text.
    prompts.clear();
    // The formula goes into the box that last had the focus, and the box is emptied first so that
    // the formula is all it holds.
    w->rtxtQuestionText->setFocus();
    w->rtxtQuestionText->selectAll();
    w->rtxtQuestionText->textCursor().removeSelectedText();
    // Queued ahead of the click: it is what the formula prompt will return.
    prompts.answerValue(QStringLiteral("x^2"));
    w->cmdInserE->Click();
    ASSERT_EQ(w->rtxtQuestionText->objectCount(), 1);
    save(w);
    EXPECT_EQ(prompts.texts().last(), kSaved);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM t_WebAnswerQuestion")), QStringLiteral("1"));
}

TEST_P(EditorTest, ANewQuestionCountsEveryBoxAndAnswerButNotItsStartingLibrary)
{
    // These edits start from an untouched new question. What the program sets by itself, such as
    // the library it was opened with, must not count; one entry of the user must.
    const std::vector<BoxEdit> cases = {
        {"a choice only", 0, [](frmQuestion *w) { type(w->rtxtSingle[0], QStringLiteral("x")); }, true},
        {"an option only", 0, [](frmQuestion *w) { w->optSingle[2]->click(); }, true},
        {"a multi box only", 1, [](frmQuestion *w) { type(w->rtxtMulti[3], QStringLiteral("x")); }, true},
        {"right answer", 2, [](frmQuestion *w) { w->optYesNo[0]->click(); }, true},
        {"drawing answer", 9, [](frmQuestion *w) { type(w->rtxtConstruct, QStringLiteral("x")); }, true},
        {"another library", 3, [](frmQuestion *w) {
             // Setting the text by program isn't an entry by the user, so the box is told with
             // libraryEntered that the input is finished.
             w->txtParentNode->setText(QStringLiteral("0002"));
             w->libraryEntered();
         }, true},
        {"the builder", 4, [](frmQuestion *w) { w->txtBuilder->setText(QStringLiteral("li")); }, true},
        {"nothing", 5, [](frmQuestion *) {}, false},
    };
    // The second library must exist before its number is entered, or the box would refuse it as
    // unknown.
    exec("INSERT INTO t_QuestionLibrary (QuestionLibraryNo, QuestionLibraryName, Level, ContainQuestionType, "
         "ParentNode, RootNode) VALUES ('0002', '初二数学', 2, ',', '0', '0002')");
    Prompt::Recorder prompts;
    for (const BoxEdit &c : cases) {
        SCOPED_TRACE(c.name);
        frmQuestion *w = open(QStringLiteral("New"), {kLibrary, c.typeIndex + 1});
        ASSERT_FALSE(changed(w));
        // A yes/no question has no state without an answer: option 1, wrong, is checked from the
        // start, and the check above shows that this default is no change.
        EXPECT_EQ(w->optYesNo[1]->isChecked(), c.typeIndex == 2) << "a new yes/no question starts wrong";
        if (c.typeIndex == 0) {
            // The window is reused, so the option clicked in the case before would still be
            // checked if a new question didn't clear it.
            for (QRadioButton *o : w->optSingle)
                EXPECT_FALSE(o->isChecked()) << "whatever the previous question showed";
        }
        c.edit(w);
        EXPECT_EQ(changed(w), c.counts);
        toList(w, prompts);
    }
}

TEST_P(EditorTest, ARichPartLoadedAndLeftAloneIsNoChangeAndAFormulaIsOne)
{
    stored(5, QStringLiteral("000001"));
    Prompt::Recorder prompts;
    frmQuestion *w = openStored(5, QStringLiteral("000001"));
    // A formula into the question text and one into the answer, saved: both parts are rich now.
    w->rtxtQuestionText->setFocus();
    prompts.answerValue(QStringLiteral("x^2+1"));
    w->cmdInserE->Click();
    w->rtxtAnswer->setFocus();
    prompts.answerValue(QStringLiteral("\\frac{1}{2}"));
    w->cmdInserE->Click();
    EXPECT_TRUE(changed(w));
    save(w);
    ASSERT_EQ(prompts.texts().last(), kSaved);
    // With a formula in it the part can't be kept as plain text. The text column is left empty,
    // and the picture column holds a file name made from the part and the question's number.
    EXPECT_EQ(value(QStringLiteral("SELECT QuestionText FROM t_WebAnswerQuestion")), QString());
    EXPECT_EQ(value(QStringLiteral("SELECT QuestionPicture FROM t_WebAnswerQuestion")), QStringLiteral("Answer_QestionText000001.bmp"));
    toList(w, prompts);

    // Reopened: the formulas are back, nothing counts as changed until the user edits.
    g_QuestionParts.clearAll();
    // The parts held in memory were cleared just before, so opening the question has to fetch the
    // formulas from the database.
    w->g_ModifyRecord();
    EXPECT_EQ(w->rtxtQuestionText->objectCount(), 1);
    EXPECT_EQ(w->rtxtAnswer->objectCount(), 1);
    EXPECT_FALSE(changed(w));
    // Opening the zoom window and closing it rewrites the box with the same content.
    whenModal([](QWidget *zoom) { static_cast<frmZoomout *>(zoom)->cmdExit->click(); });
    // The zoom window is modal and this click doesn't return until it is closed, so the step that
    // closes it was prepared beforehand.
    w->zoomButton(w->rtxtAnswer)->click();
    EXPECT_FALSE(changed(w));
    // Deleting the formula is a change.
    w->rtxtAnswer->selectAll();
    // Removed through the text cursor, as the formula is an object in the document and not typed
    // text.
    w->rtxtAnswer->textCursor().removeSelectedText();
    EXPECT_TRUE(changed(w));
}

// --- formulas and the zoom window ---

TEST_P(EditorTest, TheFormulaGoesIntoTheBoxThatHadTheFocusLast)
{
    Prompt::Recorder prompts;
    frmQuestion *w = open(QStringLiteral("New"), {kLibrary, 1});
    // No box had the focus yet: nothing happens.
    w->cmdInserE->Click();
    // Not even the formula prompt may come up while there is no box to receive the result.
    EXPECT_TRUE(prompts.requests().isEmpty());
    // A choice and the question text are taken in turn, so the second round also shows that the
    // target follows the focus. The click goes to the viewport, the child widget that receives the
    // mouse in a scrolling text box.
    for (RichTextBox *box : {w->rtxtSingle[2], w->rtxtQuestionText}) {
        QTest::mouseClick(box->viewport(), Qt::LeftButton);
        w->txtRemark->setFocus();   // the button takes no box's place
        prompts.answerValue(QStringLiteral("a_1"));
        w->cmdInserE->Click();
        EXPECT_EQ(box->objectCount(), 1) << box->objectName().toStdString();
    }
    // Boxes that were not clicked stay without objects, so the formula went to its target alone.
    EXPECT_EQ(w->rtxtExplainText->objectCount(), 0);
    EXPECT_EQ(w->rtxtSingle[0]->objectCount(), 0);
    // The calculation family's boxes are formula targets too.
    w->SetQuestionType(7);
    // SetQuestionType counts from 0, so 7 is the calculation type; its answer box must join the
    // boxes a formula can go to.
    w->rtxtCalculate->setFocus();
    EXPECT_EQ(w->activeBox(), w->rtxtCalculate);
    prompts.answerValue(QStringLiteral("v=s/t"));
    w->cmdInserE->Click();
    EXPECT_EQ(w->rtxtCalculate->objectCount(), 1);
    EXPECT_TRUE(changed(w));
}

TEST_P(EditorTest, ZoomButtonsAndTheRightClickOpenTheZoomWindowOnTheirBox)
{
    Prompt::Recorder prompts;
    frmQuestion *w = open(QStringLiteral("New"), {kLibrary, 1});
    // One way of opening the zoom window, with the caption it must then carry.
    struct Zoom {
        QString caption;
        RichTextBox *box;
        bool rightClick;
    };
    // The buttons add the name of their part to the caption, while a right click opens the window
    // with the bare caption. The composition box lies on a page that is hidden for a single-choice
    // question, and its button is driven all the same.
    const std::vector<Zoom> cases = {
        {QStringLiteral("放大窗体--选项C"), w->rtxtSingle[2], false},
        {QStringLiteral("放大窗体--答案"), w->rtxtComposition, false},
        {QStringLiteral("放大窗体--题目"), w->rtxtQuestionText, false},
        {QStringLiteral("放大窗体"), w->rtxtQuestionText, true},
    };
    for (const Zoom &z : cases) {
        SCOPED_TRACE(z.caption.toStdString());
        // Copied out while the window is open, for it can no longer be asked once the click has
        // returned.
        QString caption;
        whenModal(
            [&caption](QWidget *modal) {
                auto *zoom = static_cast<frmZoomout *>(modal);
                caption = zoom->windowTitle();
                zoom->rtxt->moveCursor(QTextCursor::End);
                type(zoom->rtxt, QStringLiteral("放大"));
                QTest::keyClick(zoom->rtxt, Qt::Key_Escape);   // Esc closes and keeps what was typed
            },
            true);
        if (z.rightClick)
            QTest::mouseClick(z.box->viewport(), Qt::RightButton);
        else
            w->zoomButton(z.box)->click();
        EXPECT_EQ(caption, z.caption);
        // The text typed in the zoom window has to be back in the original box. Two cases work on
        // the question text, so only its end is compared.
        EXPECT_TRUE(z.box->Text().endsWith(QStringLiteral("放大"))) << z.box->Text().toStdString();
    }
    // Left and middle buttons open nothing.
    QTest::mouseClick(w->rtxtQuestionText->viewport(), Qt::LeftButton);
    QTest::mouseClick(w->rtxtQuestionText->viewport(), Qt::MiddleButton);
    // A zoom window opened by one of these clicks would still be the active modal widget or would
    // have held up the test.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // The zoom window's box writes 宋体 9 pt as the rich boxes do, whatever font its window has.
    frmZoomout zoom;
    // A text box normally takes over the font of its window, so a clearly different one shows that
    // the document keeps its own.
    zoom.setFont(QFont(QStringLiteral("Sans"), 14));
    for (RichTextBox *box : {zoom.rtxt, w->rtxtSingle[2]}) {
        EXPECT_EQ(box->document()->defaultFont().families().value(0), "宋体");
        EXPECT_EQ(box->document()->defaultFont().pointSizeF(), 9.0);
    }
    // The zoom window's layout survives a size below its button's.
    zoom.load(w->rtxtSingle[2], QString());
    zoom.show();
    // Button and text box share the height: the button sits at the bottom right and the box gets
    // the 300 px less the button's height.
    zoom.resize(400, 300);
    EXPECT_EQ(zoom.cmdExit->geometry().bottomRight(), zoom.rect().bottomRight());
    EXPECT_EQ(zoom.rtxt->height(), 300 - zoom.cmdExit->height());
    // Ten pixels are less than the button needs, so the height left for the box would be negative;
    // the resize has to get through all the same.
    zoom.resize(20, 10);
    EXPECT_EQ(zoom.windowTitle(), QStringLiteral("放大窗体"));
}

// --- saving: the builder rule, the library box, media ---

TEST_P(EditorTest, ATeacherSavingAnothersQuestionGetsHisOwnCopy)
{
    // Question 000001 belongs to user 000003, and the logged-in teacher is 000002. The second
    // question has no builder at all.
    stored(5, QStringLiteral("000001"), QStringLiteral("000003"));
    stored(5, QStringLiteral("000002"), QString());
    // stored writes numbers without counting them, so the sequence is moved to 2 here. The next
    // question saved then gets 000003 and doesn't meet an existing number.
    exec("UPDATE t_Sequence SET MaximumCode = 2 WHERE TableName = 't_WebAnswerQuestion'");
    Prompt::Recorder prompts;
    frmQuestion *w = openStored(5, QStringLiteral("000001"));
    type(w->txtRemark, QStringLiteral("我改"));
    // No: nothing is saved.
    prompts.answer(Prompt::No);
    save(w);
    // The only prompt is the question about the missing right; after No there is neither a save
    // message nor a change in the row.
    ASSERT_EQ(prompts.texts().size(), 1);
    EXPECT_TRUE(prompts.texts().at(0).startsWith(QStringLiteral("你没有权限修改此题目")));
    EXPECT_EQ(value(QStringLiteral("SELECT Remark FROM t_WebAnswerQuestion WHERE QuestionNo='000001'")), QString());
    // Yes: a new question of his, the other teacher's stays.
    prompts.clear();
    prompts.answer(Prompt::Yes);
    save(w);
    EXPECT_EQ(prompts.texts().last(), kSaved);
    // The copy takes number 000003, the next after 2. In the Builder column the same digits mean a
    // user, so the checks below always name the column they read.
    EXPECT_EQ(w->txtQuestionNo->text(), QStringLiteral("000003"));
    EXPECT_EQ(w->txtBuilder->text(), QStringLiteral("zhang"));
    EXPECT_EQ(value(QStringLiteral("SELECT Builder FROM t_WebAnswerQuestion WHERE QuestionNo='000003'")), QStringLiteral("000002"));
    EXPECT_EQ(value(QStringLiteral("SELECT Remark FROM t_WebAnswerQuestion WHERE QuestionNo='000003'")), QStringLiteral("我改"));
    EXPECT_EQ(value(QStringLiteral("SELECT Builder FROM t_WebAnswerQuestion WHERE QuestionNo='000001'")), QStringLiteral("000003"));
    // A copy is a question in its own right and needs its own GuId; a shared one would tie both
    // questions to the same rich text rows.
    EXPECT_NE(value(QStringLiteral("SELECT GuId FROM t_WebAnswerQuestion WHERE QuestionNo='000003'")),
              value(QStringLiteral("SELECT GuId FROM t_WebAnswerQuestion WHERE QuestionNo='000001'")));
    // His own copy now saves in place; so does a question without a builder, and an administrator
    // saves anyone's.
    prompts.clear();
    type(w->txtRemark, QStringLiteral("再改"));
    save(w);
    EXPECT_EQ(prompts.texts(), QStringList({kSaved}));
    toList(w, prompts);
    // The level belongs to the person logged in: with 3 he saves the question without a builder,
    // with 2 the one that is still another teacher's. Neither may lead to a copy.
    for (const auto &[no, level] : {std::pair{QStringLiteral("000002"), 3}, std::pair{QStringLiteral("000001"), 2}}) {
        logInAs(QStringLiteral("zhang"), QStringLiteral("000002"), level);
        prompts.clear();
        ASSERT_TRUE(w->g_Question->moveToQuestion(no));
        w->g_ModifyRecord();
        w->txtBuilder->setText(QStringLiteral("zhang"));   // a question needs a builder to be saved
        type(w->txtRemark, QStringLiteral("管"));
        save(w);
        EXPECT_EQ(prompts.texts(), QStringList({kSaved}));
        EXPECT_EQ(value(QStringLiteral("SELECT Remark FROM t_WebAnswerQuestion WHERE QuestionNo=?"), {no}), QStringLiteral("管"));
        toList(w, prompts);
    }
    // The two stored questions and the one copy. More would mean that a save in place had made
    // another.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM t_WebAnswerQuestion")), QStringLiteral("3"));
}

TEST_P(EditorTest, TheLibraryBoxShowsNamesAndRefusesUnknownLibrariesClearly)
{
    Prompt::Recorder prompts;
    // Opened without a library, so the box starts empty and entering one is a real change.
    frmQuestion *w = open(QStringLiteral("New"), {});
    EXPECT_EQ(w->txtParentNode->text(), QString());
    w->txtParentNode->setFocus();
    type(w->txtParentNode, QStringLiteral("初一数学"));
    // Return finishes the entry: the name typed is looked up, the box goes on showing it, and the
    // question keeps the library's number.
    QTest::keyClick(w->txtParentNode, Qt::Key_Return);
    EXPECT_EQ(w->txtParentNode->text(), QStringLiteral("初一数学"));
    EXPECT_EQ(w->g_Question->ParentNode(), kLibrary);
    EXPECT_TRUE(prompts.requests().isEmpty());
    EXPECT_TRUE(changed(w)) << "a library chosen for a question started without one";

    w->txtParentNode->selectAll();
    type(w->txtParentNode, QStringLiteral("没有这个"));
    QTest::keyClick(w->txtParentNode, Qt::Key_Return);
    // An unknown name clears the box and the question's library together, so the two can't
    // disagree and the earlier library isn't kept unseen.
    EXPECT_EQ(w->txtParentNode->text(), QString());
    EXPECT_EQ(w->g_Question->ParentNode(), QString());
    EXPECT_EQ(prompts.texts(), QStringList({QStringLiteral("所属题库不存在!")}));

    // A save without a library stops at its check, with the focus in the box.
    prompts.clear();
    type(w->rtxtQuestionText, QStringLiteral("题"));
    save(w);
    // The text is there and the library isn't, so the save must stop at this check and say nothing
    // else.
    EXPECT_EQ(prompts.texts(), QStringList({QStringLiteral("所属题库不能为空!")}));
    EXPECT_EQ(QApplication::focusWidget(), w->txtParentNode);
}

TEST_P(EditorTest, ScoreKeepsNumbersOnlyAndMediaPlayOnlyWhatExists)
{
    Prompt::Recorder prompts;
    frmQuestion *w = open(QStringLiteral("New"), {kLibrary, 6});
    w->cboScore->setEditText(QStringLiteral("3"));
    EXPECT_EQ(w->g_Question->DefaultScore(), 3);
    // The text as a whole must be a number. An entry that isn't one is put back to the last good
    // value at once, and the same goes for an empty one.
    w->cboScore->setEditText(QStringLiteral("3x"));
    EXPECT_EQ(w->cboScore->currentText(), QStringLiteral("3"));
    w->cboScore->setEditText(QString());
    EXPECT_EQ(w->cboScore->currentText(), QStringLiteral("3"));

    // Playing: an empty box does nothing, a missing file says so and puts the focus in the box.
    w->cmdPlayAudio->Click();
    EXPECT_TRUE(prompts.requests().isEmpty());
    // The path lies in the test's own folder, where no file of that name was made.
    w->txtAudio->setText(database().folder() + QStringLiteral("gone.wav"));
    w->cmdPlayAudio->Click();
    EXPECT_EQ(prompts.texts(), QStringList({QStringLiteral("音频文件不存在!")}));
    EXPECT_EQ(prompts.requests().at(0).title, QStringLiteral("系统警告"));
    EXPECT_EQ(QApplication::focusWidget(), w->txtAudio);

    // The file dialog's filter takes the extension in any case.
    prompts.clear();
    // Stands for the choice in the file dialog. The path needn't exist, since choosing it merely
    // fills the box.
    prompts.answerValue(QStringLiteral("/media/song.WAV"));
    w->ctrlSelectAudio->Click();
    EXPECT_EQ(w->txtAudio->text(), QStringLiteral("/media/song.WAV"));
    const QString filter = prompts.requests().at(0).filter;
    // Takes the wildcard pattern out of the filter: what follows the first bracket, without the
    // closing one.
    const QString pattern = filter.section('(', 1).chopped(1);
    // The expression is case-sensitive, so the pattern itself has to allow for capital letters in
    // the extension to match b.WAV and c.Wav.
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern));
    for (const char *name : {"a.wav", "b.WAV", "c.Wav"})
        EXPECT_TRUE(re.match(QString::fromLatin1(name)).hasMatch()) << name;
    EXPECT_FALSE(re.match(QStringLiteral("d.avi")).hasMatch());
    EXPECT_TRUE(filter.startsWith(QStringLiteral("声音文件")));
}

TEST_P(EditorTest, PickersWriteNamesAndTheBuilderPickerOffersNoStudents)
{
    exec("INSERT INTO t_User (UserNo, LoginName, UserName) VALUES ('000004', 'xue', '学生')");
    // The place of the 1 in the string tells the kind of user. The two with it in first or second
    // place are to be offered, and the one with it in third place, the student, is not.
    for (const auto &[no, right] : {std::pair{"000002", "010000000"}, std::pair{"000003", "100000000"},
                                    std::pair{"000004", "001000000"}})
        exec("INSERT INTO t_FunctionRight (FunctionName, FunctionType, ObjectNo, \"Right\") VALUES ('UserType', 6, ?, ?)",
             {QStringLiteral("User_") + QLatin1String(no), QString::fromLatin1(right)});
    exec("INSERT INTO t_Knowledge (KnowledgeNo, KnowledgeName, Kind) VALUES ('K1', '质数', '数论')");
    Prompt::Recorder prompts;
    frmQuestion *w = open(QStringLiteral("New"), {kLibrary, 6});

    QStringList offered;
    whenModal([&offered](QWidget *modal) {
        auto *dlg = static_cast<frmSelectObject *>(modal);
        RowSet *rows = dlg->rows();
        // Walks the picker's own rows and notes the login names. This has to happen while the
        // picker is open.
        rows->moveFirst();
        for (int i = 0; i < rows->recordCount(); ++i, rows->moveNext())
            offered << NzText(rows->value(1));
        dlg->grid()->setCurrentIndex(dlg->grid()->model()->index(1, 1));
        dlg->Choose();
    });
    w->ctrlSelectBuilder->Click();
    // Sorted because the test is about who is offered and not about the order.
    offered.sort();
    EXPECT_EQ(offered, QStringList({QStringLiteral("li"), QStringLiteral("zhang")}));
    EXPECT_FALSE(w->txtBuilder->text().isEmpty());
    // Which of the two names stood in the second row isn't fixed, so the number is checked against
    // whichever name the box now shows.
    EXPECT_EQ(w->g_Question->builderNo(), w->txtBuilder->text() == QStringLiteral("li") ? QStringLiteral("000003")
                                                                                        : QStringLiteral("000002"));

    whenModal([](QWidget *modal) {
        auto *dlg = static_cast<frmSelectObject *>(modal);
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("知识点选择"));
        dlg->grid()->setCurrentIndex(dlg->grid()->model()->index(0, 1));
        dlg->Choose();
    });
    w->ctrlContentKind->Click();
    EXPECT_EQ(w->txtContentKind->text(), QStringLiteral("质数"));
    // The value must reach the question as well as the box, or the save would miss it.
    EXPECT_EQ(w->g_Question->ContentKind(), QStringLiteral("质数"));

    // A cancelled picker changes nothing.
    whenModal([](QWidget *modal) { static_cast<frmSelectObject *>(modal)->Cancel(); });
    // The picker prepared above is cancelled, so the box must stay as empty as it was.
    w->ctrlAbilityKind->Click();
    EXPECT_EQ(w->txtAbilityKind->text(), QString());
}

TEST_P(EditorTest, AChosenAudioFileIsCopiedIntoTheProgramFolderWithTheSave)
{
    // Lies outside the program's Audio folder, with a capital extension that must survive the
    // copying.
    const QString source = database().folder() + QStringLiteral("chosen/Lesson.WAV");
    QDir().mkpath(database().folder() + QStringLiteral("chosen"));
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The content is never played here; the file just has to exist for the copy.
        f.write("RIFF");
    }
    Prompt::Recorder prompts;
    frmQuestion *w = open(QStringLiteral("New"), {kLibrary, 7});
    type(w->rtxtQuestionText, QStringLiteral("听录音"));
    prompts.answerValue(source);
    w->ctrlSelectAudio->Click();
    // Until the save the box holds the full path, because that is where the file must be copied
    // from.
    ASSERT_EQ(w->txtAudio->text(), source);
    save(w);
    EXPECT_EQ(prompts.texts().last(), kSaved);
    EXPECT_TRUE(QFileInfo::exists(AppContext::path(QStringLiteral("Audio/Lesson.WAV"))));
    // Only the bare name is stored, as the file is looked for in the program's Audio folder
    // afterwards.
    EXPECT_EQ(value(QStringLiteral("SELECT ExplainAudio FROM t_WebCompositionQuestion")), QStringLiteral("Lesson.WAV"));
    EXPECT_EQ(w->txtAudio->text(), QStringLiteral("Lesson.WAV"));
    // The save itself replaces the path in the box by the name; this must not look like an edit by
    // the user.
    EXPECT_FALSE(changed(w));
}

// --- the paper editor's entry ---

TEST_P(EditorTest, APapersQuestionIsEditedAsACopyAfterTheOpenQuestionIsSettled)
{
    // Both questions carry the number 000001, one as fill-in and one as single choice. A number
    // identifies a question only together with its type, and the entry has to pick the right one.
    stored(3, QStringLiteral("000001"));
    stored(0, QStringLiteral("000001"), QStringLiteral("000002"), QStringLiteral("A"));
    // One question is counted, so the copy will be given number 000002.
    exec("UPDATE t_Sequence SET MaximumCode = 1 WHERE TableName = 't_WebFillEmptyQuestion'");
    exec("INSERT INTO t_TestPaperDetail (TestPaperNo, QuestionNo, QuestionTypeNo, ParentNode) VALUES ('P1', '000001', '4', ?)",
         {kLibrary});
    Prompt::Recorder prompts;
    // A single-choice question is open and edited on the Detail page.
    frmQuestion *w = openStored(0, QStringLiteral("000001"));
    type(w->txtRemark, QStringLiteral("未存"));

    // Cancel at the save question cancels the entry.
    prompts.answer(Prompt::Cancel);
    // Type 4 is index 3, the fill-in questions. False tells the caller that nothing was opened,
    // and the question being edited must be untouched.
    EXPECT_FALSE(w->EditPaperQuestion(QStringLiteral("P1"), kLibrary, QStringLiteral("000001"), 4));
    EXPECT_EQ(prompts.texts(), QStringList({kChanged}));
    EXPECT_EQ(w->g_Question->g_QuestionType, 0);
    EXPECT_EQ(w->txtRemark->text(), QStringLiteral("未存"));

    // No drops the edit; the paper's question is shown, as an existing question saved as new. The
    // paper editor reaches the one editor window through the window registry.
    FormRegistry::instance().add(w, QStringLiteral("frmQuestion"));
    prompts.clear();
    prompts.answer(Prompt::No);
    QStringList copies;
    // The callback is how the paper editor learns the number under which the copy is finally
    // saved.
    ASSERT_TRUE(frmQuestion::OpenPaperQuestionAsCopy(QStringLiteral("P1"), kLibrary, QStringLiteral("000001"), 4,
                                                     [&copies](const QString &no) { copies << no; }));
    EXPECT_EQ(prompts.texts(), QStringList({kChanged}));
    EXPECT_EQ(w->currentPage(), DataWindow::DetailPage);
    EXPECT_EQ(w->cboQuestionType->currentIndex(), 3);
    EXPECT_FALSE(w->cboQuestionType->isEnabled());
    EXPECT_EQ(w->stateLabel()->text(), QStringLiteral("修改状态"));
    EXPECT_EQ(w->txtParentNode->text(), QStringLiteral("初一数学"));
    EXPECT_EQ(w->rtxtFillEmpty->Text(), QStringLiteral("第2部分"));
    // The label speaks of modifying, yet the record counts as new: this is what makes the save
    // insert a copy and leave the original alone.
    EXPECT_TRUE(w->g_Question->g_blnNewRecord);

    w->rtxtFillEmpty->moveCursor(QTextCursor::End);
    type(w->rtxtFillEmpty, QStringLiteral("改"));
    prompts.clear();
    save(w);
    EXPECT_EQ(prompts.texts(), QStringList({kSaved}));
    EXPECT_EQ(w->txtQuestionNo->text(), QStringLiteral("000002"));
    EXPECT_EQ(copies, QStringList({QStringLiteral("000002")})) << "the paper editor is told the copy's number";
    // The save did two things: it wrote the copy and pointed the paper's row from 000001 to it.
    EXPECT_EQ(value(QStringLiteral("SELECT QuestionNo FROM t_TestPaperDetail WHERE TestPaperNo='P1'")), QStringLiteral("000002"));
    // The library's original keeps its answer, so other papers that use it are not affected by the
    // edit.
    EXPECT_EQ(value(QStringLiteral("SELECT Answer FROM t_WebFillEmptyQuestion WHERE QuestionNo='000001'")), QStringLiteral("第2部分"));
    EXPECT_EQ(value(QStringLiteral("SELECT Answer FROM t_WebFillEmptyQuestion WHERE QuestionNo='000002'")), QStringLiteral("第2部分改"));
    EXPECT_EQ(value(QStringLiteral("SELECT Remark FROM t_WebSingletonQuestion")), QString()) << "the earlier question is not saved";
    EXPECT_EQ(w->g_Question->GetFieldValue(QStringLiteral("QuestionNo")).toString(), QStringLiteral("000002"));

    // The copy is done: a new question saved afterwards leaves the paper alone.
    prompts.clear();
    QTest::keyClick(w->txtRemark, Qt::Key_F5);
    type(w->rtxtQuestionText, QStringLiteral("另一题"));
    save(w);
    EXPECT_EQ(prompts.texts(), QStringList({kSaved}));
    // The link to the paper ended with the copy's save. If it were still there, this unrelated
    // question would now have replaced 000002 in the paper.
    EXPECT_EQ(value(QStringLiteral("SELECT QuestionNo FROM t_TestPaperDetail WHERE TestPaperNo='P1'")), QStringLiteral("000002"));
    EXPECT_EQ(copies.size(), 1);

    // A question that is gone is refused with a message.
    prompts.clear();
    prompts.answer(Prompt::No);
    EXPECT_FALSE(w->EditPaperQuestion(QStringLiteral("P1"), kLibrary, QStringLiteral("000099"), 4));
    EXPECT_EQ(prompts.texts().last(), QStringLiteral("这道题已经不在题库中,无法修改!"));
}

// --- list commands and the screenshot ---

// Every list heading comes from the catalogue in the workstation's script, and the file columns
// say in words whether there is a file, never the stored file name.
TEST_P(EditorTest, ListHeadingsAndFileColumnsAreWords)
{
    stored(7, QStringLiteral("000001"));
    stored(7, QStringLiteral("000002"));
    // Question 000001 gets a question picture and a sound file but no explanation picture and no
    // video, so both wordings occur in its row; 000002 has none of the four.
    exec(QStringLiteral("UPDATE %1 SET QuestionPicture = ?, ExplainAudio = ? WHERE QuestionNo = ?")
             .arg(QuestionTables::byIndex(7)->questionTable),
         {QStringLiteral("Construct_QestText000001.bmp"), QStringLiteral("a.wav"), QStringLiteral("000001")});
    struct Case {
        int page;
        QStringList headings;   // columns 2, 11, 12, 13
        QStringList first;      // the same columns of question 000001
        QStringList second;     // and of 000002
    };
    // In Traditional Chinese the heading and the cells use different words for sound and film, so
    // the cell texts can't be derived from the headings.
    const Case cases[] = {
        {936, {"图片内容", "解析图片", "音频", "视频"}, {"有图片", "无图片", "有音频", "无视频"},
         {"无图片", "无图片", "无音频", "无视频"}},
        {950, {"圖片內容", "解析圖片", "音頻", "視頻"}, {"有圖片", "無圖片", "有音訊", "無影片"},
         {"無圖片", "無圖片", "無音訊", "無影片"}},
    };
    for (const Case &c : cases) {
        CodePage::Pin page(c.page);
        // The headings belong to the window, so it is deleted and the next open builds a new one
        // under the code page just pinned. The QPointer turns null by itself.
        delete m_window.data();
        frmQuestion *w = open(QStringLiteral("List"), {kLibrary, 8});
        RecordSetModel *model = w->gridModel();
        ASSERT_EQ(model->rowCount(), 2);
        QStringList headings, first, second;
        for (int column : {2, 11, 12, 13}) {
            headings << model->headerData(column, Qt::Horizontal).toString();
            first << model->index(0, column).data().toString();
            second << model->index(1, column).data().toString();
        }
        EXPECT_EQ(headings, c.headings) << c.page;
        EXPECT_EQ(first, c.first) << c.page;
        EXPECT_EQ(second, c.second) << c.page;
        for (int column = 0; column < model->columnCount(); ++column) {
            const QString heading = model->headerData(column, Qt::Horizontal).toString();
            // A heading of nothing but Latin letters would be the name of a database column shown
            // for want of a catalogue entry.
            EXPECT_FALSE(heading.contains(QRegularExpression("^[A-Za-z]+$"))) << heading.toStdString();
        }
    }
}

TEST_P(EditorTest, TheListShowsARichStemsWordsAndColumnsWideEnoughForWhatTheyHold)
{
    // Question 000001 has a stem of text and a formula, stored rich (its text column empty);
    // 000002 a plain stem. No widths are kept yet.
    const QuestionTables::TypeTables *t = QuestionTables::byIndex(7);
    stored(7, QStringLiteral("000001"));
    stored(7, QStringLiteral("000002"));
    QTextDocument doc;
    QTextCursor cursor(&doc);
    cursor.insertText(QStringLiteral("计算:"));
    richtext::insertFormula(cursor, QStringLiteral("x^{2}+1"));
    // An empty text together with a picture name is how a rich part looks in the question's own
    // table; the words must then come from the rich table.
    exec(QStringLiteral("UPDATE %1 SET QuestionText = ?, QuestionPicture = ? WHERE QuestionNo = ?").arg(t->questionTable),
         {QString(), QStringLiteral("Calculate_QuestionText000001.bmp"), QStringLiteral("000001")});
    // The GuID has to match the one stored made up for type index 7 and this number, since it ties
    // the two rows together.
    exec(QStringLiteral("INSERT INTO %1 (GuID, QuestionNo, QuestionText) VALUES (?, ?, ?)").arg(t->richTable),
         {QStringLiteral("guid-7-000001"), QStringLiteral("000001"), QString::fromLatin1(richtext::writeRtf(doc))});

    frmQuestion *w = open(QStringLiteral("List"), {kLibrary, 8});
    RecordSetModel *model = w->gridModel();
    ASSERT_EQ(model->rowCount(), 2);
    // The formula appears as its source text, set off by a blank from the words before it.
    EXPECT_EQ(model->index(0, 1).data().toString(), QStringLiteral("计算: x^{2}+1"));
    EXPECT_EQ(model->index(0, 2).data().toString(), QStringLiteral("有图片"));
    EXPECT_EQ(model->index(1, 1).data().toString(), QStringLiteral("第0部分"));
    EXPECT_EQ(model->index(0, 9).data().toString(), QStringLiteral("2024-09-01")) << "the day, without a time";

    // Every heading and every cell shows whole: nothing is cut to 「2024-09-01 00:…」.
    QHeaderView *h = w->grid()->horizontalHeader();
    const QFontMetrics cells(w->grid()->font());
    const QFontMetrics headings(h->font());
    // Qt leaves the focus frame margin plus one pixel free on both sides of a cell's text. Without
    // this allowance a column could pass the test and still show its text cut off.
    const int textMargins = 2 * (w->grid()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w->grid()) + 1);
    const int headingMargins = 2 * w->grid()->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, w->grid());
    for (int column = 0; column <= 10; ++column) {
        const QString heading = model->headerData(column, Qt::Horizontal).toString();
        EXPECT_GE(h->sectionSize(column), headings.horizontalAdvance(heading) + headingMargins) << heading.toStdString();
        for (int row = 0; row < 2; ++row) {
            const QString text = model->index(row, column).data().toString();
            EXPECT_GE(h->sectionSize(column), cells.horizontalAdvance(text) + textMargins)
                << heading.toStdString() << ": " << text.toStdString();
        }
    }
    // Column 1 is the stem and 9 the date. A width of three dates keeps the stem from shrinking to
    // its two short sample texts.
    EXPECT_GE(h->sectionSize(1), 3 * h->sectionSize(9)) << "the stem's column holds a line of text";
}

TEST_P(EditorTest, ListFollowsTheTypeListsAndDeletesOnlyFromTheList)
{
    stored(7, QStringLiteral("000001"));
    stored(7, QStringLiteral("000002"));
    Prompt::Recorder prompts;
    // Type 0 isn't a type number, so the list falls back to single choice, for which nothing is
    // stored here.
    frmQuestion *w = open(QStringLiteral("List"), {kLibrary, 0});
    EXPECT_EQ(w->g_Question->g_QuestionType, 0);
    EXPECT_EQ(w->recordCountShown(), 0);
    // "Modify", "Delete" and "Query" with an empty list do nothing.
    for (const char *status : {"Modify", "Delete", "Query"})
        w->ShowMe(QString::fromLatin1(status), {});
    EXPECT_EQ(w->currentPage(), DataWindow::ListPage);
    // With no row to work on, the commands must neither leave the list nor raise a message.
    EXPECT_TRUE(prompts.requests().isEmpty());

    // The Detail header on an empty list starts a new question whose type may still change.
    w->tabHeader(1)->Click();
    EXPECT_EQ(w->currentPage(), DataWindow::DetailPage);
    EXPECT_TRUE(w->g_Question->g_blnNewRecord);
    EXPECT_TRUE(w->cboQuestionType->isEnabled());
    EXPECT_EQ(w->SSTab->tabText(0), QStringLiteral("单选题"));
    toList(w, prompts);
    prompts.clear();
    // "New" with a type the lists do not have: single choice; "List" with type 7: compositions.
    w->ShowMe(QStringLiteral("New"), {kLibrary, 11});
    EXPECT_EQ(w->g_Question->g_QuestionType, 0);
    toList(w, prompts);
    // Numbers from outside count from 1, so 7 becomes index 6.
    w->ShowMe(QStringLiteral("List"), {kLibrary, 7});
    EXPECT_EQ(w->g_Question->g_QuestionType, 6);
    EXPECT_TRUE(w->SSTab->isTabVisible(6));
    prompts.clear();

    w->cboListQuestionType->setCurrentIndex(7);
    // Sent by hand, as setCurrentIndex reports no choice by the user; the list is read again on
    // this signal.
    emit w->cboListQuestionType->activated(7);
    EXPECT_EQ(w->recordCountShown(), 2);
    // The choice in the list carries over to the Detail page, so a new question would start with
    // the type just listed.
    EXPECT_EQ(w->cboQuestionType->currentIndex(), 7);
    EXPECT_TRUE(w->SSTab->isTabVisible(7));
    EXPECT_FALSE(w->SSTab->isTabVisible(0));
    EXPECT_TRUE(ToolbarState::ToolbarButton(w->toolbar(), QStringLiteral("Delete"))->isEnabled());

    // F11 does nothing; Delete asks and removes the current row.
    w->grid()->setFocus();
    QTest::keyClick(w->grid(), Qt::Key_F11);
    EXPECT_EQ(w->currentPage(), DataWindow::ListPage);
    prompts.answer(Prompt::Yes);
    // F7 is the key for Delete. The Yes queued above confirms it, and the checks look at both the
    // list's count and the table.
    QTest::keyClick(w->grid(), Qt::Key_F7);
    EXPECT_EQ(prompts.texts(), QStringList({QStringLiteral("真的要删除该道题吗？")}));
    EXPECT_EQ(w->recordCountShown(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM t_WebCalculateQuestion")), QStringLiteral("1"));
    // On the Detail page F7 deletes nothing.
    w->g_ModifyRecord();
    // One row is left, and the same key on the Detail page must not remove the question being
    // edited.
    QTest::keyClick(w->txtRemark, Qt::Key_F7);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM t_WebCalculateQuestion")), QStringLiteral("1"));
    // Closing a changed question asks whether to save; Cancel keeps the window.
    type(w->txtRemark, QStringLiteral("改"));
    prompts.clear();
    prompts.answer(Prompt::Cancel);
    // close() returns false when the window refuses to go, which is what Cancel must bring about.
    EXPECT_FALSE(w->close());
    EXPECT_EQ(prompts.texts(), QStringList({QStringLiteral("保存数据吗?")}));
    // The question names the window that asks it.
    EXPECT_EQ(prompts.requests().last().title, w->windowTitle() + QStringLiteral(" - 系统信息"));
    EXPECT_FALSE(w->windowTitle().isEmpty());
    // No closes it, and the list's column widths are kept though none was resized.
    prompts.answer(Prompt::No);
    EXPECT_TRUE(w->close());
    QFile ini(AppContext::path(QStringLiteral("Config.ini")));
    // The file is written while the window closes, so it can be read only after close() has
    // returned true.
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("frmQuestion"));
}

// --- a long list ---

namespace {

// Question i of the long list (1 to 600): number Q<1000 + i>, difficulty i mod 11, remark r<i>,
// choices 甲<i> and 乙<i>, answer B.
QString longNo(int i) { return QStringLiteral("Q%1").arg(1000 + i); }

// The numbers have equal length, so their order as text is the order of i and the result can be
// compared with a list sorted by number.
QStringList longNos(const std::function<bool(int)> &keep)
{
    QStringList out;
    for (int i = 1; i <= 600; ++i)
        if (keep(i))
            out << longNo(i);
    return out;
}

// Gives only the rows the model has read so far, which for a long list may be one page.
QStringList listedNos(RecordSetModel *model)
{
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r)
        out << model->index(r, 0).data().toString();
    return out;
}

} // namespace

// Adds 600 single-choice questions to the editor's fixture, enough for two full pages and part of
// a third.
class LongListTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // A recursive query makes the rows in one statement that both engines understand, which is
        // much quicker than 600 separate inserts.
        exec(QStringLiteral("INSERT INTO t_WebSingletonQuestion (GuId, QuestionNo, ParentNode, Builder, BuildDate, Degree, "
                            "DefaultScore, Remark, QuestionText, ChoiceAText, ChoiceBText, Answer, ChoiceCount) "
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
                            "SELECT 'guid-' || i, 'Q' || (1000 + i), '%1', '000002', '2024-09-01 00:00:00', i % 11, 2, "
                            "'r' || i, '第' || i || '题', '甲' || i, '乙' || i, 'B', 2 FROM n")
                 .arg(kLibrary));
    }
    // Must equal the number of rows the list reads at a time; 600 is 256 + 256 + 88.
    static constexpr int kPage = 256;
};

TEST_P(LongListTest, TheListReadsPagesAsItIsScrolledAndCountsEveryQuestion)
{
    Prompt::Recorder prompts;
    frmQuestion *w = open(QStringLiteral("List"), {kLibrary, 1});
    RecordSetModel *model = w->gridModel();
    EXPECT_EQ(model->rowCount(), kPage);
    EXPECT_EQ(w->recordCountShown(), 600);
    // Paging down reads the next page when the view reaches the rows read.
    w->grid()->setFocus();
    // Stops as soon as a second page has arrived. The limit of 100 key presses keeps a list that
    // never reads on from hanging the test.
    for (int i = 0; i < 100 && model->rowCount() == kPage; ++i)
        QTest::keyClick(w->grid(), Qt::Key_PageDown);
    EXPECT_EQ(model->rowCount(), 2 * kPage);
    // Ctrl+End goes to the last question: its page alone is read, in place of the rows read.
    QTest::keyClick(w->grid(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(model->rowCount(), kPage);
    EXPECT_EQ(w->grid()->currentIndex().row(), kPage - 1);
    // The last 256 of 600 are the questions 345 to 600, so the rows read at the top have been
    // replaced and not added to.
    EXPECT_EQ(listedNos(model), longNos([](int i) { return i > 600 - kPage; }));
    EXPECT_EQ(w->recordCountShown(), 600);
    EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join('|').toStdString();
}

TEST_P(LongListTest, AnOpenedQuestionIsReadWholeAndSavedWhole)
{
    Prompt::Recorder prompts;
    frmQuestion *w = open(QStringLiteral("List"), {kLibrary, 1});
    RecordSetModel *model = w->gridModel();
    // Another workstation changes a choice, which the grid does not show: the opened question shows it.
    exec(QStringLiteral("UPDATE t_WebSingletonQuestion SET ChoiceAText = '新甲' WHERE QuestionNo = 'Q1010'"));
    w->grid()->setFocus();
    // Row 9 is the tenth question, Q1010, the one just changed from outside.
    w->grid()->setCurrentIndex(model->index(9, 0));
    QTest::keyClick(w->grid(), Qt::Key_Return);
    ASSERT_EQ(w->currentPage(), DataWindow::DetailPage);
    EXPECT_EQ(w->txtQuestionNo->text(), QStringLiteral("Q1010"));
    // The new choice text shows that opening reads the question from the table again; the list's
    // own row was read before the change.
    EXPECT_EQ(w->rtxtSingle[0]->Text(), QStringLiteral("新甲"));
    EXPECT_EQ(w->rtxtSingle[1]->Text(), QStringLiteral("乙10"));
    EXPECT_TRUE(w->optSingle[1]->isChecked());
    EXPECT_EQ(w->txtRemark->text(), QStringLiteral("r10"));
    EXPECT_FALSE(changed(w));
    type(w->txtRemark, QStringLiteral("改"));
    // Puts the cursor at the end, so that the typed character is appended to 乙10.
    QTest::keyClick(w->rtxtSingle[1], Qt::Key_End, Qt::ControlModifier);
    type(w->rtxtSingle[1], QStringLiteral("丙"));
    save(w);
    ASSERT_EQ(prompts.texts(), QStringList({kSaved})) << prompts.texts().join('|').toStdString();
    const QString row = QStringLiteral("SELECT %1 FROM t_WebSingletonQuestion WHERE QuestionNo = 'Q1010'");
    EXPECT_EQ(value(row.arg("Remark")), QStringLiteral("r10改"));
    EXPECT_EQ(value(row.arg("ChoiceBText")), QStringLiteral("乙10丙"));
    // The other workstation's choice survives, since the save wrote back what it had read on
    // opening.
    EXPECT_EQ(value(row.arg("ChoiceAText")), QStringLiteral("新甲"));
    EXPECT_EQ(value(row.arg("GuId")), QStringLiteral("guid-10"));
    EXPECT_EQ(value(row.arg("Answer")), QStringLiteral("B"));
    // The list stands on the question, refreshed in place; the grid shows the new remark.
    EXPECT_EQ(w->g_Question->GetFieldValue(QStringLiteral("Remark")).toString(), QStringLiteral("r10改"));
    // The list's row was brought up to date without reading the list again; it is still row 9 and
    // still current.
    EXPECT_EQ(model->index(9, model->columnOf(QStringLiteral("Remark"))).data().toString(), QStringLiteral("r10改"));
    EXPECT_EQ(w->grid()->currentIndex().row(), 9);
    EXPECT_EQ(w->recordCountShown(), 600);

    // A question far past the first page (as the paper editor asks for one) is found and opened.
    prompts.clear();
    w->tabHeader(0)->Click();
    ASSERT_EQ(w->currentPage(), DataWindow::ListPage);
    ASSERT_EQ(model->rowCount(), kPage);
    // Question 500 lies on the second page while only the first is read, so the search can't stop
    // at the rows in the grid.
    ASSERT_TRUE(w->g_Question->moveToQuestion(longNo(500)));
    // The row is taken from the grid's current index, because its position depends on which pages
    // are held.
    EXPECT_EQ(model->index(w->grid()->currentIndex().row(), 0).data().toString(), longNo(500));
    w->g_ModifyRecord();
    EXPECT_EQ(w->txtQuestionNo->text(), longNo(500));
    EXPECT_EQ(w->rtxtSingle[0]->Text(), QStringLiteral("甲500"));
    EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join('|').toStdString();
}

TEST_P(LongListTest, QueryAndSortGiveTheRowsOfTheWholeList)
{
    Prompt::Recorder prompts;
    frmQuestion *w = open(QStringLiteral("List"), {kLibrary, 1});
    RecordSetModel *model = w->gridModel();
    ASSERT_EQ(model->rowCount(), kPage);
    struct Case {
        // Uses * as the wildcard, not the % of SQL.
        const char *condition;   // as the query builder hands it to the list
        std::function<bool(int)> keep;
    };
    // The functions repeat the conditions by calculation. Question 108 meets the first one, with
    // difficulty 9 and remark r108; question 58 meets the second, with difficulty 3 and choice
    // 甲58.
    const Case cases[] = {
        {"Degree >= 9 And Remark Like 'r1*'",
         [](int i) { return i % 11 >= 9 && QStringLiteral("r%1").arg(i).startsWith(QLatin1String("r1")); }},
        // ChoiceAText is no column of the grid
        {"ChoiceAText Like '甲5*' And Degree = 3",
         [](int i) { return i % 11 == 3 && QString::number(i).startsWith(u'5'); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.condition);
        w->record()->setFilter(QString::fromUtf8(c.condition));
        const QStringList expected = longNos(c.keep);
        // Matching questions from all three pages must be there, so the condition has to be
        // applied to the table and not to the rows read.
        EXPECT_EQ(listedNos(model), expected);
        EXPECT_EQ(w->recordCountShown(), expected.size());
        // F4 clears the condition: the list is read again from its first page.
        QTest::keyClick(w->grid(), Qt::Key_F4);
        EXPECT_EQ(model->rowCount(), kPage);
        EXPECT_EQ(w->recordCountShown(), 600);
    }
    // A heading click sorts every question, not the rows read.
    QHeaderView *heading = w->grid()->horizontalHeader();
    const int degree = model->columnOf(QStringLiteral("Degree"));
    // The click lands a few pixels inside the heading, away from its left edge, where a header
    // lets the user drag the column's width.
    QTest::mouseClick(heading->viewport(), Qt::LeftButton, {},
                      QPoint(heading->sectionViewportPosition(degree) + 4, heading->height() / 2));
    QStringList expected;
    // Questions of equal difficulty stay in the order of their numbers, so the expected list is
    // the eleven groups one after another.
    for (int d = 0; d <= 10; ++d)
        expected << longNos([d](int i) { return i % 11 == d; });
    EXPECT_EQ(listedNos(model), expected);
    EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join('|').toStdString();
}

TEST_P(LongListTest, QuestionsDeletedOrAddedWhileTheListIsReadInPartAreCountedOnce)
{
    Prompt::Recorder prompts;
    frmQuestion *w = open(QStringLiteral("List"), {kLibrary, 1});
    RecordSetModel *model = w->gridModel();
    w->grid()->setFocus();
    // Row 4 holds question 5, which is the one missing from the expected numbers further down.
    w->grid()->setCurrentIndex(model->index(4, 0));
    prompts.answer(Prompt::Yes);
    QTest::keyClick(w->grid(), Qt::Key_F7);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM t_WebSingletonQuestion")), QStringLiteral("599"));
    EXPECT_EQ(w->recordCountShown(), 599);
    // The list keeps its place: the next question stands where the deleted one stood.
    EXPECT_EQ(w->grid()->currentIndex().row(), 4);
    EXPECT_EQ(model->index(4, 0).data().toString(), longNo(6));
    // Reads the remaining pages. If the next page were still counted from the old position, the
    // delete would make one question drop out or appear twice.
    while (model->canFetchMore({}))
        model->fetchMore({});
    EXPECT_EQ(listedNos(model), longNos([](int i) { return i != 5; }));

    // A new question (numbered 000001 here, so first in the list): the list stands on it.
    prompts.clear();
    w->ShowMe(QStringLiteral("New"), {kLibrary, 1});
    type(w->rtxtQuestionText, QStringLiteral("新题"));
    type(w->rtxtSingle[0], QStringLiteral("甲"));
    w->optSingle[0]->click();
    save(w);
    ASSERT_EQ(prompts.texts(), QStringList({kSaved})) << prompts.texts().join('|').toStdString();
    // The 599 left after the delete and the new one.
    EXPECT_EQ(w->recordCountShown(), 600);
    EXPECT_EQ(w->g_Question->GetFieldValue(QStringLiteral("QuestionNo")).toString(), w->txtQuestionNo->text());
    w->tabHeader(0)->Click();
    ASSERT_EQ(w->currentPage(), DataWindow::ListPage);
    EXPECT_EQ(w->grid()->currentIndex().row(), 0);
    // 000001 sorts before Q1001, so the saved question stands at the top.
    EXPECT_EQ(model->index(0, 0).data().toString(), w->txtQuestionNo->text());
    EXPECT_EQ(model->index(1, 0).data().toString(), longNo(1));
    while (model->canFetchMore({}))
        model->fetchMore({});
    EXPECT_EQ(model->rowCount(), 600);
    // The row was placed in the list by the save and also belongs to the range read from the
    // table; it may appear once only.
    EXPECT_EQ(listedNos(model).count(w->txtQuestionNo->text()), 1);
}

// Only the long list's tests run through this line; the other suites have their own further down.
QUORIN_BOTH_ENGINES(LongListTest);

// --- a long list numbered as the program numbers it ---

namespace {

// Question i (1 to 600) of the numbered list: number 000<i>, difficulty i mod 11, remark r<i>.
QString numberedNo(int i) { return QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')); }

// last is a parameter because the tests add questions beyond the 600 stored at the start.
QStringList numberedNos(int last, const std::function<bool(int)> &keep)
{
    QStringList out;
    for (int i = 1; i <= last; ++i)
        if (keep(i))
            out << numberedNo(i);
    return out;
}

} // namespace

// Like LongListTest, but with six-digit numbers and a sequence to match, so a newly saved question
// sorts behind all the others and not in front of them.
class NumberedListTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // Pads with zeros by means both engines have: five zeros are put in front and the last six
        // characters kept. For 7 that is 000007 as it stands; for 600 it is 00000600 cut to
        // 000600.
        exec(QStringLiteral("INSERT INTO t_WebSingletonQuestion (GuId, QuestionNo, ParentNode, Builder, BuildDate, Degree, "
                            "DefaultScore, Remark, QuestionText, ChoiceAText, ChoiceBText, Answer, ChoiceCount) "
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
                            "SELECT 'guid-' || i, substr('00000' || i, length('00000' || i) - 5, 6), '%1', '000002', "
                            "'2024-09-01 00:00:00', i % 11, 2, 'r' || i, '第' || i || '题', '甲' || i, '乙' || i, 'B', 2 "
                            "FROM n")
                 .arg(kLibrary));
        // The rows were written without the sequence, so it is set by hand; a new question would
        // otherwise start at 000001, which exists already.
        exec(QStringLiteral("UPDATE t_Sequence SET MaximumCode = 600 WHERE TableName = 't_WebSingletonQuestion'"));
    }
    // A new single-choice question of the test library, begun with F5 in the list and saved with
    // F2; its number.
    QString addQuestion(frmQuestion *w, Prompt::Recorder &prompts, const QString &degree = QString())
    {
        prompts.clear();
        // Sent to the grid, so the question starts from the list with its library and type.
        QTest::keyClick(w->grid(), Qt::Key_F5);
        EXPECT_EQ(w->currentPage(), DataWindow::DetailPage);
        type(w->rtxtQuestionText, QStringLiteral("新题"));
        type(w->rtxtSingle[0], QStringLiteral("甲"));
        w->optSingle[0]->click();
        // Without a given difficulty the question keeps the one the editor starts with.
        if (!degree.isEmpty())
            w->cboDegree->setCurrentText(degree);
        save(w);
        EXPECT_EQ(prompts.texts(), QStringList({kSaved})) << prompts.texts().join('|').toStdString();
        w->tabHeader(0)->Click();
        EXPECT_EQ(w->currentPage(), DataWindow::ListPage);
        // The Detail page's boxes keep their content after the return to the list, so the number
        // can still be read there.
        return w->txtQuestionNo->text();
    }
    // Number of the list's current row, read from the grid and not from the editor's boxes.
    static QString currentNo(frmQuestion *w)
    {
        return w->gridModel()->index(w->grid()->currentIndex().row(), 0).data().toString();
    }
    static constexpr int kPage = 256;
};

// A new question lands at the end of the list: the list stands on it with the questions before it,
// another workstation's question saved meanwhile among them, without reading the rows between.
// An edit of the last question is refreshed in place; a delete keeps the list's place.
TEST_P(NumberedListTest, SavesAndDeletesPlaceTheirRowAmongTheRightRows)
{
    Prompt::Recorder prompts;
    frmQuestion *w = open(QStringLiteral("List"), {kLibrary, 1});
    RecordSetModel *model = w->gridModel();
    ASSERT_EQ(model->rowCount(), kPage);
    // Another workstation saves a question meanwhile (it takes the next number).
    exec(QStringLiteral("INSERT INTO t_WebSingletonQuestion (GuId, QuestionNo, ParentNode, Builder, QuestionText, "
                        "Remark) VALUES ('guid-other', '000601', '%1', '000002', '别处的题', 'other')")
             .arg(kLibrary));
    // Counts the other workstation's question, as its program would have done; the next number is
    // then 602.
    exec(QStringLiteral("UPDATE t_Sequence SET MaximumCode = 601 WHERE TableName = 't_WebSingletonQuestion'"));
    const QString mine = addQuestion(w, prompts);
    EXPECT_EQ(mine, numberedNo(602));
    EXPECT_EQ(currentNo(w), mine);
    const int at = w->grid()->currentIndex().row();
    // The new question has the highest number, so it must be the last row read. The two checks
    // after this need two rows before it.
    EXPECT_EQ(at, model->rowCount() - 1);
    ASSERT_GE(at, 2);
    EXPECT_EQ(model->index(at - 1, 0).data().toString(), numberedNo(601));
    EXPECT_EQ(model->index(at - 2, 0).data().toString(), numberedNo(600));
    // Reading everything up to the new question would give 602 rows; at most one page may be held.
    EXPECT_LE(model->rowCount(), kPage);   // the rows around it, not the list up to it
    EXPECT_EQ(w->recordCountShown(), 602);
    // The grid shows the saved row as the table holds it, its builder's name too.
    const int builder = model->columnOf(QStringLiteral("BuilderName"));
    // The comparison is made only if the list has this column; columnOf gives a negative index
    // otherwise.
    if (builder >= 0) {
        EXPECT_EQ(model->index(at, builder).data().toString(),
                  value(QStringLiteral("SELECT LoginName FROM t_User WHERE UserNo = (SELECT Builder FROM "
                                       "t_WebSingletonQuestion WHERE QuestionNo = ?)"),
                        {mine}));
    }
    // Scrolling up reads the pages before, in order, each question once.
    for (int i = 0; i < 10 && w->g_Question->rowSet()->canFetchBefore(); ++i) {
        // The key Up on the first row read is what fetches the page before it. The loop goes on
        // until there is nothing before, with a limit against running for ever.
        w->grid()->setCurrentIndex(model->index(0, 0));
        QTest::keyClick(w->grid(), Qt::Key_Up);
    }
    // Pages put in front must join without a gap or an overlap, from 1 to 602.
    EXPECT_EQ(listedNos(model), numberedNos(602, [](int) { return true; }));

    // An edit of the last question: in place, the rows around it as they were.
    QTest::keyClick(w->grid(), Qt::Key_End, Qt::ControlModifier);
    ASSERT_EQ(currentNo(w), mine);
    QTest::keyClick(w->grid(), Qt::Key_Return);
    ASSERT_EQ(w->currentPage(), DataWindow::DetailPage);
    type(w->txtRemark, QStringLiteral("改"));
    prompts.clear();
    save(w);
    ASSERT_EQ(prompts.texts(), QStringList({kSaved})) << prompts.texts().join('|').toStdString();
    w->tabHeader(0)->Click();
    EXPECT_EQ(currentNo(w), mine);
    // The row is asked for again, as the scrolling above has shifted the positions.
    const int last = w->grid()->currentIndex().row();
    EXPECT_EQ(model->index(last, model->columnOf(QStringLiteral("Remark"))).data().toString(), QStringLiteral("改"));
    EXPECT_EQ(model->index(last - 1, 0).data().toString(), numberedNo(601));
    EXPECT_EQ(w->recordCountShown(), 602);

    // A delete: the next question takes the deleted one's place.
    w->grid()->setCurrentIndex(model->index(last - 2, 0));
    // The last three rows are 600, 601 and 602, so two rows before the end stands 600.
    ASSERT_EQ(currentNo(w), numberedNo(600));
    prompts.clear();
    prompts.answer(Prompt::Yes);
    QTest::keyClick(w->grid(), Qt::Key_F7);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM t_WebSingletonQuestion WHERE QuestionNo = '000600'")),
              QStringLiteral("0"));
    // The current row's index stays while 601 moves up into it, with 599 still above.
    EXPECT_EQ(w->grid()->currentIndex().row(), last - 2);
    EXPECT_EQ(currentNo(w), numberedNo(601));
    EXPECT_EQ(model->index(last - 3, 0).data().toString(), numberedNo(599));
    EXPECT_EQ(w->recordCountShown(), 601);
}

// Sorted by another column the whole list is read: a saved row goes to its place by the sort,
// an edit that changes the sorted value moves, and a delete keeps the place.
TEST_P(NumberedListTest, InASortedListTheSavedRowGoesToItsPlaceBySort)
{
    Prompt::Recorder prompts;
    frmQuestion *w = open(QStringLiteral("List"), {kLibrary, 1});
    RecordSetModel *model = w->gridModel();
    QHeaderView *heading = w->grid()->horizontalHeader();
    const int degree = model->columnOf(QStringLiteral("Degree"));
    ASSERT_GE(degree, 0);
    QTest::mouseClick(heading->viewport(), Qt::LeftButton, {},
                      QPoint(heading->sectionViewportPosition(degree) + 4, heading->height() / 2));
    // The expected order of a list sorted by difficulty: the groups 0 to 10, and within a group by
    // number.
    auto byDegree = [](int last, const std::function<bool(int)> &keep) {
        QStringList out;
        for (int d = 0; d <= 10; ++d)
            out << numberedNos(last, [&](int i) { return i % 11 == d && keep(i); });
        return out;
    };
    // All 600 rows are present without scrolling, so sorting has read the complete list.
    ASSERT_EQ(listedNos(model), byDegree(600, [](int) { return true; }));
    // A new question of difficulty 3 (601 mod 11 is 7): after the other questions of difficulty 3.
    const QString mine = addQuestion(w, prompts, QStringLiteral("3"));
    ASSERT_EQ(mine, numberedNo(601));
    QStringList expected = byDegree(600, [](int) { return true; });
    // 597 is 54 times 11 plus 3, and the next of that difficulty would be 608. The new question
    // has the higher number, so it goes right behind.
    expected.insert(expected.indexOf(numberedNo(597)) + 1, mine);   // 597 is the last of difficulty 3
    EXPECT_EQ(listedNos(model), expected);
    EXPECT_EQ(currentNo(w), mine);
    // An edit to difficulty 0: it moves to the end of those.
    QTest::keyClick(w->grid(), Qt::Key_Return);
    ASSERT_EQ(w->currentPage(), DataWindow::DetailPage);
    // Changes the value the list is sorted by, so a refresh in place would leave the row in the
    // wrong group.
    w->cboDegree->setCurrentText(QStringLiteral("0"));
    prompts.clear();
    save(w);
    ASSERT_EQ(prompts.texts(), QStringList({kSaved})) << prompts.texts().join('|').toStdString();
    w->tabHeader(0)->Click();
    expected.removeOne(mine);
    // 594 is 54 times 11, the last with difficulty 0. The row must be gone from its old place and
    // not stand there a second time.
    expected.insert(expected.indexOf(numberedNo(594)) + 1, mine);   // 594 is the last of difficulty 0
    EXPECT_EQ(listedNos(model), expected);
    EXPECT_EQ(currentNo(w), mine);
    // A delete: the next row in the sort's order is current.
    const int row = w->grid()->currentIndex().row();
    // Read before the delete, while the row still has a neighbour; here it is 000001, the first of
    // difficulty 1.
    const QString next = model->index(row + 1, 0).data().toString();
    prompts.answer(Prompt::Yes);
    QTest::keyClick(w->grid(), Qt::Key_F7);
    expected.removeOne(mine);
    EXPECT_EQ(listedNos(model), expected);
    EXPECT_EQ(currentNo(w), next);
}

// Runs the numbered list's tests on both engines.
QUORIN_BOTH_ENGINES(NumberedListTest);

TEST_P(EditorTest, ScreenshotOfTheDetailPageWithChineseTextAndAFormula)
{
    // The picture doesn't depend on the engine, so the second run is left out.
    if (GetParam() != DbEngine::SQLite)
        GTEST_SKIP() << "one screenshot is enough";
    Prompt::Recorder prompts;
    frmQuestion *w = open(QStringLiteral("New"), {kLibrary, 1});
    type(w->rtxtQuestionText, QStringLiteral("已知二次函数 "));
    w->rtxtQuestionText->setFocus();
    // Text, formula and text again in one line, so the picture shows a formula set among Chinese
    // words.
    prompts.answerValue(QStringLiteral("y=ax^2+bx+c"));
    w->cmdInserE->Click();
    type(w->rtxtQuestionText, QStringLiteral(" 的图像过原点，则 c 等于多少？"));
    type(w->rtxtExplainText, QStringLiteral("过原点即 x=0 时 y=0。"));
    for (int i = 0; i < 4; ++i)
        type(w->rtxtSingle[i], QStringList{"0", "1", "-1", "2"}.at(i));
    w->optSingle[0]->click();
    type(w->txtRemark, QStringLiteral("单元测验"));
    QApplication::processEvents();
    // ARTEFACTS is a string literal supplied by the build; the folder is created if need be, for
    // save doesn't do it.
    const QString artefacts = QStringLiteral(ARTEFACTS);
    QDir().mkpath(artefacts);
    EXPECT_TRUE(w->grab().save(artefacts + QStringLiteral("/question_editor.png")));
    EXPECT_EQ(w->rtxtQuestionText->objectCount(), 1);
    EXPECT_EQ(w->zoomButton(w->rtxtQuestionText)->text(), QStringLiteral("放大"));
    // Checked for a box on a hidden page too, since its button must be labelled before the page is
    // first shown.
    EXPECT_EQ(w->zoomButton(w->rtxtConstruct)->text(), QStringLiteral("放大"));
}

// Stands after all of the fixture's tests and gives them both engines. The two derived suites are
// instantiated separately.
QUORIN_BOTH_ENGINES(EditorTest);

} // namespace
