/*
 * Drives keyboard navigation between the fields of a window and limits on text length counted in
 * bytes, on real widgets that are shown and focused. NavigationTest first calls MoveFocusByKey
 * directly and reads the resulting tab index, then lets a FieldNavigator handle key events sent to
 * the focused widget. LimitTest has ApplyTextLimits set up line edits and then types, pastes and
 * sets text under a pinned code page, since the page decides how many bytes a character takes.
 * Both fixtures build a fresh window for each test and wait until it is exposed before they set
 * the focus.
 */
#include "CodePage.h"
#include "FieldNavigation.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace FieldNavigation;

namespace {

// A data window with six fields in tab order 0..5: two text fields, a combo box, a check box,
// a multi-line text box and a date field.
class FieldWindow : public QWidget {
public:
    FieldWindow()
    {
        auto *layout = new QVBoxLayout(this);
        // Gives a widget its name and tab index and puts it in the layout, which makes the window
        // its parent. The calls run in index order, so a field's position in the list equals its
        // tab index; the tests rely on that when they use fields.at(i).
        auto add = [&](QWidget *w, const char *name, int index) {
            w->setObjectName(name);
            setTabIndex(w, index);
            layout->addWidget(w);
            fields.append(w);
        };
        add(new QLineEdit("first"), "txtA", 0);
        add(new QLineEdit("second"), "txtB", 1);
        auto *combo = new QComboBox;
        combo->addItems({"x", "y", "z"});
        add(combo, "cboC", 2);
        add(new QCheckBox("d"), "chkD", 3);
        add(new QPlainTextEdit("line 1\nline 2\nline 3"), "txtE", 4);
        add(new QDateEdit, "dtpF", 5);
        auto *label = new QLabel("label");   // not a field, even with a tab index
        setTabIndex(label, 9);
        layout->addWidget(label);
        resize(300, 400);
    }
    QList<QWidget *> fields;
};

// The widget with the focus may be an inner part of a field and have no tab index itself, so the
// search climbs through the parents until one has an index. The result is -1 when there is none.
int focusedIndex(QWidget *window)
{
    QWidget *f = window->focusWidget();
    while (f && tabIndex(f) < 0)
        f = f->parentWidget();
    return f ? tabIndex(f) : -1;
}

class NavigationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.show();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
    }
    void focus(int index)
    {
        window.fields.at(index)->setFocus();
        QApplication::processEvents();
        // A failed assertion here leaves only this helper, not the test that called it; the test
        // goes on but is marked as failed.
        ASSERT_EQ(focusedIndex(&window), index);
    }
    FieldWindow window;
};

TEST_F(NavigationTest, WalksTheCycleInTabOrder)
{
    struct Case {
        const char *name;
        int from;
        int key;
        bool arrowMode;
        int target;
        QList<int> disabled;
        QList<int> hidden;
        int expected;
    };
    // A target of -1 means none. Without arrow mode Left and Right move the focus while Down does
    // not; with arrow mode Down moves it and Right does not. A disabled target is only a starting
    // point, so 3 leads on to 4, and a target outside 0 to 5 leaves the focus where it is.
    const Case cases[] = {
        {"enter forward", 0, Qt::Key_Return, true, -1, {}, {}, 1},
        {"keypad enter", 1, Qt::Key_Enter, true, -1, {}, {}, 2},
        {"last wraps to first", 5, Qt::Key_Return, true, -1, {}, {}, 0},
        {"up from first wraps to last", 0, Qt::Key_Up, true, -1, {}, {}, 5},
        {"down in arrow mode", 2, Qt::Key_Down, true, -1, {}, {}, 3},
        {"down without arrow mode", 1, Qt::Key_Down, false, -1, {}, {}, 1},
        {"right in arrow mode", 1, Qt::Key_Right, true, -1, {}, {}, 1},
        {"right without arrow mode", 1, Qt::Key_Right, false, -1, {}, {}, 2},
        {"left without arrow mode", 0, Qt::Key_Left, false, -1, {}, {}, 5},
        {"other key", 1, Qt::Key_A, true, -1, {}, {}, 1},
        {"one disabled skipped", 1, Qt::Key_Return, true, -1, {2}, {}, 3},
        {"two disabled skipped", 1, Qt::Key_Return, true, -1, {2, 3}, {}, 4},
        {"disabled skipped backwards", 5, Qt::Key_Up, true, -1, {4, 3}, {}, 2},
        {"hidden skipped", 1, Qt::Key_Return, true, -1, {}, {2}, 3},
        {"skip wraps past the last", 3, Qt::Key_Return, true, -1, {4, 5}, {}, 0},
        {"target", 0, Qt::Key_Return, true, 4, {}, {}, 4},
        {"disabled target goes on", 0, Qt::Key_Return, true, 3, {3}, {}, 4},
        {"nothing can take the focus", 1, Qt::Key_Return, true, -1, {0, 2, 3, 4, 5}, {}, 1},
        {"target outside the cycle", 1, Qt::Key_Return, true, 7, {}, {}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every field is set again for each case, so nothing stays disabled or hidden from the one
        // before. This has to come before focus(), because a disabled or hidden field cannot take
        // the focus.
        for (int i = 0; i < window.fields.size(); ++i) {
            window.fields.at(i)->setEnabled(!c.disabled.contains(i));
            window.fields.at(i)->setVisible(!c.hidden.contains(i));
        }
        focus(c.from);
        EXPECT_FALSE(MoveFocusByKey(&window, c.key, 0, 5, c.arrowMode, c.target));
        EXPECT_EQ(focusedIndex(&window), c.expected);
    }
}

TEST_F(NavigationTest, AGapInTheTabOrderStopsTheWalk)
{
    // From 1 the walk wants 2 and finds no field there. It ends at once and does not try 3, unlike
    // with a disabled field, which it passes over.
    setTabIndex(window.fields.at(2), 7);   // no field has index 2 any more; the label has 9
    focus(1);
    MoveFocusByKey(&window, Qt::Key_Return, 0, 5, true);
    EXPECT_EQ(focusedIndex(&window), 1);
    // A label in the wanted place stops it as well.
    focus(5);
    MoveFocusByKey(&window, Qt::Key_Return, 5, 9, true);
    EXPECT_EQ(focusedIndex(&window), 5);
}

TEST_F(NavigationTest, MultiLineBoxKeepsItsKeysInsideItsLines)
{
    auto *box = qobject_cast<QPlainTextEdit *>(window.fields.at(4));
    // Lines are counted from 1 in the cases but from 0 as text blocks, hence line - 1.
    auto caretOnLine = [&](int line) {
        focus(4);
        QTextCursor c(box->document()->findBlockByNumber(line - 1));
        box->setTextCursor(c);
    };
    struct Case { const char *name; int line; int key; bool arrowMode; bool result; int expected; };
    // The result is true where Up is pressed on the first line or Down on the last, the keys with
    // which the caret could go no further. Without arrow mode it is still true, but the focus
    // stays. Enter gives false on any line and never leaves the box.
    const Case cases[] = {
        {"down on line 1", 1, Qt::Key_Down, true, false, 4},
        {"down on line 2", 2, Qt::Key_Down, true, false, 4},
        {"down on the last line", 3, Qt::Key_Down, true, true, 5},
        {"up on the first line", 1, Qt::Key_Up, true, true, 3},
        {"up on line 2", 2, Qt::Key_Up, true, false, 4},
        {"up on line 1 without arrow mode", 1, Qt::Key_Up, false, true, 4},
        {"enter inside", 2, Qt::Key_Return, true, false, 4},
        {"enter on the last line", 3, Qt::Key_Return, true, false, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        caretOnLine(c.line);
        EXPECT_EQ(MoveFocusByKey(&window, c.key, 0, 5, c.arrowMode), c.result);
        EXPECT_EQ(focusedIndex(&window), c.expected);
    }
}

TEST_F(NavigationTest, NavigatorDrivesTheWindowFromTheKeyboard)
{
    new FieldNavigator(&window, 0, 5);
    auto *combo = qobject_cast<QComboBox *>(window.fields.at(2));
    auto *box = qobject_cast<QPlainTextEdit *>(window.fields.at(4));
    focus(0);
    // Keys go to whichever widget has the focus at that moment, so each step also depends on the
    // step before it having moved the focus.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(focusedIndex(&window), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(focusedIndex(&window), 2);
    // Down moved the focus and did not also change the combo box's choice.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(focusedIndex(&window), 3);
    EXPECT_EQ(combo->currentIndex(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(focusedIndex(&window), 4);
    // Inside the multi-line box Enter is its own: a new line, the focus stays.
    const int blocks = box->blockCount();
    box->moveCursor(QTextCursor::Start);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(focusedIndex(&window), 4);
    EXPECT_EQ(box->blockCount(), blocks + 1);
    // Down leaves the box only from its last line, so the caret has to go to the end first.
    box->moveCursor(QTextCursor::End);
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(focusedIndex(&window), 5);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(focusedIndex(&window), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(focusedIndex(&window), 5);
}

TEST_F(NavigationTest, AFocusedFieldSelectsItsText)
{
    new FieldNavigator(&window, 0, 5);
    auto *b = qobject_cast<QLineEdit *>(window.fields.at(1));
    focus(0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Lets pending events run before the selection is checked.
    QApplication::processEvents();
    EXPECT_EQ(b->selectedText(), QString("second"));

    // From the caret to the end of the caret's line.
    b->deselect();
    b->setCursorPosition(3);
    // With the caret at 3 in "second" the selection is "ond". In the box below it ends with the
    // first line and does not run on to the end of the text.
    SelectTextToEnd(b);
    EXPECT_EQ(b->selectedText(), QString("ond"));
    auto *box = qobject_cast<QPlainTextEdit *>(window.fields.at(4));
    box->moveCursor(QTextCursor::Start);
    SelectTextToEnd(box);
    EXPECT_EQ(box->textCursor().selectedText(), QString("line 1"));
}

// ---- byte limits ----

void typeText(QWidget *w, const QString &text)
{
    // Sends a press and a release for each character straight to the widget. The key code is
    // unknown, so only the text of the event can have an effect, and characters without a key of
    // their own, such as Chinese ones, can be typed too.
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &release);
    }
}

class LimitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&window);
        // The four fields differ in what decides about a byte limit: the txt prefix, the same in
        // capitals, the length 32767, which is a line edit's default, and a name without the
        // prefix.
        for (auto [name, max] : {std::pair{"txtName", 8}, {"TXTUPPER", 8}, {"txtFree", 32767}, {"nameField", 8}}) {
            auto *e = new QLineEdit;
            e->setObjectName(name);
            e->setMaxLength(max);
            layout->addWidget(e);
        }
        ApplyTextLimits(&window);
        name = window.findChild<QLineEdit *>("txtName");
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
        name->setFocus();
    }
    QWidget window;
    QLineEdit *name = nullptr;
};

TEST_F(LimitTest, TextFieldsCountTheirLimitInBytes)
{
    // The prefix counts in either case, and the field's maximum length becomes its limit in bytes.
    // A limit of 0 means none: that is the result for a field left at the default length and for
    // one without the prefix.
    EXPECT_EQ(byteLimit(name), 8);
    EXPECT_EQ(byteLimit(window.findChild<QLineEdit *>("TXTUPPER")), 8);
    EXPECT_EQ(byteLimit(window.findChild<QLineEdit *>("txtFree")), 0);
    auto *other = window.findChild<QLineEdit *>("nameField");
    EXPECT_EQ(byteLimit(other), 0);
    EXPECT_EQ(other->maxLength(), 8);   // keeps its character count
    EXPECT_GT(name->maxLength(), 8);    // the character count no longer applies
}

TEST_F(LimitTest, TypedAndPastedInputIsCutAtTheLimit)
{
    struct Case { int page; QString start; int caret; QString typed; QString pasted; QString expected; int expectedCaret; };
    // A Chinese character takes two bytes in both pages, so four fill the 8 bytes. In the fourth
    // row a中b文c is 1 + 2 + 1 + 2 + 1 = 7 bytes and the next character would make 9, so it is
    // dropped whole. The caret is counted in characters, not bytes.
    const Case cases[] = {
        {936, "", 0, "abcdefghij", "", "abcdefgh", 8},
        {936, "", 0, "中文字体模", "", "中文字体", 4},
        {936, "", 0, "ab中文字c", "", "ab中文字", 5},
        {936, "", 0, "", "a中b文c字", "a中b文c", 5},        // 7 bytes; the next character would split
        {936, "ab", 1, "", "中文字体", "a中文字b", 4},         // pasted in the middle, the tail kept
        {950, "", 0, "繁體中文字", "", "繁體中文", 4},
        {950, "x", 1, "", "題庫abc", "x題庫abc", 6},
        {950, "x", 1, "", "題庫abcd", "x題庫abc", 6},
        {936, "abcdefgh", 8, "z", "", "abcdefgh", 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        CodePage::Pin pin(c.page);
        name->setText(c.start);
        // setText leaves the caret at the end, so it is placed afterwards. The case that pastes
        // between a and b needs this.
        name->setCursorPosition(c.caret);
        typeText(name, c.typed);
        if (!c.pasted.isEmpty()) {
            QApplication::clipboard()->setText(c.pasted);
            name->paste();
        }
        EXPECT_EQ(name->text(), c.expected);
        EXPECT_EQ(name->cursorPosition(), c.expectedCaret);
        EXPECT_LE(CodePage::byteLength(name->text()), 8);
    }
}

TEST_F(LimitTest, TextSetByTheProgramIsNeverCut)
{
    CodePage::Pin pin(936);
    name->setText("一二三四五六");   // 12 bytes
    EXPECT_EQ(name->text(), QString("一二三四五六"));
    typeText(name, "x");            // no room: nothing is added
    EXPECT_EQ(name->text(), QString("一二三四五六"));
    // Five characters are still 10 bytes and over the limit, yet the change is accepted, because
    // it makes the text shorter. Otherwise a user could not correct a text that was set too long.
    QTest::keyClick(name, Qt::Key_Backspace);   // removing still works
    EXPECT_EQ(name->text(), QString("一二三四五"));
    name->insert("七");              // the program's insert is input like the user's
    EXPECT_EQ(name->text(), QString("一二三四五"));
}

TEST_F(LimitTest, AFieldsOwnValidatorStillApplies)
{
    CodePage::Pin pin(936);
    auto *number = new QLineEdit(&window);
    number->setObjectName("txtNumber");
    number->setValidator(new QIntValidator(0, 999999999, number));
    number->setMaxLength(4);
    // The field was made after SetUp, so the limits are applied to the window once more to include
    // it.
    ApplyTextLimits(&window);
    number->setFocus();
    // The validator refuses the letter, the digits 1 to 4 fill the four bytes, and 5 and 6 find no
    // room.
    typeText(number, "12a3456");
    EXPECT_EQ(number->text(), QString("1234"));
    // After this the 5 is accepted as a fifth character, so the old length of 4 does not come
    // back, while the b is still refused by the validator.
    setByteLimit(number, 0);   // lifting the limit leaves the field's own validator
    typeText(number, "5b");
    EXPECT_EQ(number->text(), QString("12345"));
    EXPECT_EQ(byteLimit(number), 0);
}

} // namespace
