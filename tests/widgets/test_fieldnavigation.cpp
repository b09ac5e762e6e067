/*
 * Exercises keyboard movement between form fields and byte-counted input limits on real widgets in
 * a shown, active window. The navigation half calls MoveFocusByKey directly for tables of keys and
 * field states, then installs a FieldNavigator and sends key events to whichever widget has the
 * focus. The limit half names its fields, gives them a maximum, calls ApplyTextLimits and then
 * types, pastes, composes and undoes under a pinned code page, since a character's byte count
 * depends on that page. Fixtures build a fresh window for each test, but table rows share it, so a
 * row has to set up its own start state.
 */
#include "CodePage.h"
#include "FieldNavigation.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QInputMethodEvent>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace FieldNavigation;

namespace {

// A data window with six fields in tab order 0..5: two text fields, a combo box, a check box,
// a multi-line text box and a date field.
class FieldWindow : public QWidget {
public:
    // A field's position in the list equals its tab index. The tests rely on this: they pick a
    // widget with fields.at(i) and then compare its tab index with i, so a new field must be added
    // with the next index.
    FieldWindow()
    {
        auto *layout = new QVBoxLayout(this);
        auto add = [&](QWidget *w, const char *name, int index) {
            w->setObjectName(name);
            setTabIndex(w, index);
            layout->addWidget(w);
            fields.append(w);
        };
        add(new QLineEdit("first"), "txtA", 0);
        add(new QLineEdit("second"), "txtB", 1);
        auto *combo = new QComboBox;
        // Filling an empty combo box selects its first item, so currentIndex is 0 from the start.
        // The keyboard test needs that known value to see that Down has not also changed the
        // choice to 1.
        combo->addItems({"x", "y", "z"});
        add(combo, "cboC", 2);
        add(new QCheckBox("d"), "chkD", 3);
        add(new QPlainTextEdit("line 1\nline 2\nline 3"), "txtE", 4);
        add(new QDateEdit, "dtpF", 5);
        auto *label = new QLabel("label");   // not a field, even with a tab index
        // Index 9 lies beyond the cycle 0..5 that most of the tests walk, so the label takes no
        // part there.
        setTabIndex(label, 9);
        layout->addWidget(label);
        resize(300, 400);
    }
    QList<QWidget *> fields;
};

// Climbs from the focused widget to the nearest one that has a tab index, so focus on an inner
// part of a field counts as focus on the field. Gives -1 when the window has no focus widget or no
// ancestor carries an index.
int focusedIndex(QWidget *window)
{
    QWidget *f = window->focusWidget();
    while (f && tabIndex(f) < 0)
        f = f->parentWidget();
    return f ? tabIndex(f) : -1;
}

// Active-window state matters here: without it QApplication::focusWidget() would give no widget to
// send keys to. A failed wait in SetUp makes the test body be skipped.
class NavigationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
    }
    // The field must be enabled and visible, otherwise setFocus does not take effect and the
    // assertion fails. A failed ASSERT leaves only this helper, so the calling test still goes on,
    // marked as failed.
    void focus(int index)
    {
        window.fields.at(index)->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(focusedIndex(&window), index);
    }
    FieldWindow window;
};

// Each row starts on one field, presses one key and names the field that must then have the focus.
// For example, from 3 with 4 and 5 disabled, Enter passes over both, wraps and lands on 0.
TEST_F(NavigationTest, WalksTheCycleInTabOrder)
{
    struct Case {
        const char *name;
        int from;
        int key;
        // Chooses which arrow keys walk. When true, Up and Down move and Right stays put; when
        // false, Left and Right move and Down stays put. Enter is tested with true only.
        bool arrowMode;
        // -1 asks for the next field in order. Any other value is the field to try first: a
        // disabled target 3 leads on to 4, and 7, outside 0..5, leaves the focus where it was.
        int target;
        QList<int> disabled;
        QList<int> hidden;
        int expected;
    };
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
        // Rows share the window, so every field is set both ways from the row; otherwise a field
        // disabled by one row would stay disabled for the next. This comes before focus(), because
        // the start field must be able to take the focus.
        for (int i = 0; i < window.fields.size(); ++i) {
            window.fields.at(i)->setEnabled(!c.disabled.contains(i));
            window.fields.at(i)->setVisible(!c.hidden.contains(i));
        }
        focus(c.from);
        // The result is false in every row, whether or not the focus moved. No row starts in the
        // multi-line box, which is where the function can return true.
        EXPECT_FALSE(MoveFocusByKey(&window, c.key, 0, 5, c.arrowMode, c.target));
        EXPECT_EQ(focusedIndex(&window), c.expected);
    }
}

TEST_F(NavigationTest, AGapInTheTabOrderStopsTheWalk)
{
    // Enter on 1 looks for index 2, finds no field there and stays on 1. A missing index is thus
    // treated differently from a disabled or hidden field, which is passed over.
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
    // Lines are counted from 1 in the table but blocks from 0 in the document, hence the
    // subtraction. The caret lands at the start of the line.
    auto caretOnLine = [&](int line) {
        focus(4);
        QTextCursor c(box->document()->findBlockByNumber(line - 1));
        box->setTextCursor(c);
    };
    struct Case { const char *name; int line; int key; bool arrowMode; bool result; int expected; };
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
    // Keys go to the widget that has the focus at that moment, as real input would, so each step
    // depends on the one before having moved the focus correctly.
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
    // Down leaves the box only from its last line, so the caret is first put there. With the caret
    // on an earlier line the focus would stay on 4.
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
    // Lets work queued by the focus change run before the selection is read.
    QApplication::processEvents();
    EXPECT_EQ(b->selectedText(), QString("second"));

    // From the caret to the end of the caret's line.
    b->deselect();
    // Position 3 stands between "sec" and "ond", so the selection to the end is "ond".
    b->setCursorPosition(3);
    SelectTextToEnd(b);
    EXPECT_EQ(b->selectedText(), QString("ond"));
    auto *box = qobject_cast<QPlainTextEdit *>(window.fields.at(4));
    box->moveCursor(QTextCursor::Start);
    SelectTextToEnd(box);
    // The box has two more lines, but the selection stops at the end of the caret's line.
    EXPECT_EQ(box->textCursor().selectedText(), QString("line 1"));
}

// ---- byte limits ----

void typeText(QWidget *w, const QString &text)
{
    // Sends one press and release per character, so each character meets the limit on its own and
    // the ones before it are already in the text. The key code is unknown; the character travels
    // as the event's text.
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &release);
    }
}

// The four fields cover the conditions for a byte limit: a name starting with txt in lower or
// upper case, and a maximum other than 32767, which is QLineEdit's default. The field named
// nameField has a maximum but not the prefix.
class LimitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&window);
        for (auto [name, max] : {std::pair{"txtName", 8}, {"TXTUPPER", 8}, {"txtFree", 32767}, {"nameField", 8}}) {
            auto *e = new QLineEdit;
            e->setObjectName(name);
            e->setMaxLength(max);
            layout->addWidget(e);
        }
        // Names and maximum lengths have to be in place before this call, because it decides from
        // them which fields get a byte limit.
        ApplyTextLimits(&window);
        // Inside the loop above, name is the loop's own variable and hides the member, so the
        // member gets its value here.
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
    // The limit counts bytes, the caret counts characters. Pasting four Chinese characters between
    // a and b: the two letters use 2 of the 8 bytes, the other 6 hold three characters, and the
    // caret moves from 1 to 4. What is cut is the end of the input, not the text behind the caret.
    struct Case { int page; QString start; int caret; QString typed; QString pasted; QString expected; int expectedCaret; };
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
        // Held to the end of the row, so that the cutting and the byteLength check count with the
        // same code page.
        CodePage::Pin pin(c.page);
        name->setText(c.start);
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
    // Five characters are 10 bytes, still over the limit of 8. Removal therefore has to be
    // accepted even when it does not bring the text within the limit, or an overlong text could
    // not be shortened key by key.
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
    // Called again for a field added after SetUp. Of "12a3456" the validator refuses the a, 1 to 4
    // fill the 4 bytes, and 5 and 6 find no room.
    ApplyTextLimits(&window);
    number->setFocus();
    typeText(number, "12a3456");
    EXPECT_EQ(number->text(), QString("1234"));
    // The former maximum of 4 characters does not come back either: the 5 is accepted as a fifth
    // character, while the b is still refused by the validator.
    setByteLimit(number, 0);   // lifting the limit leaves the field's own validator
    typeText(number, "5b");
    EXPECT_EQ(number->text(), QString("12345"));
    EXPECT_EQ(byteLimit(number), 0);
}

// ---- byte limits of multi-line text boxes ----

// Clicks the keys of text into w: Latin letters by their key, other characters as key events that
// carry the character, a line break as Enter.
void keyClicks(QWidget *w, const QString &text)
{
    // keyClick with a character serves ASCII only, so anything from 0x80 up is sent as an unknown
    // key that carries its text.
    for (QChar ch : text) {
        if (ch == QLatin1Char('\n'))
            QTest::keyClick(w, Qt::Key_Return);
        else if (ch.unicode() < 0x80)
            QTest::keyClick(w, ch.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// A committed input-method composition, as a Chinese input method sends it.
void commitComposition(QWidget *w, const QString &text)
{
    // The first event only shows the text as a composition, which is not yet part of the document.
    // The second has an empty composition and a commit string, so it ends the composing and
    // inserts the text.
    QInputMethodEvent composing(text, {});
    QApplication::sendEvent(w, &composing);
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(w, &commit);
}

// One interface over the two kinds of multi-line box.
struct Box {
    // Exactly one of the two pointers must be set: the methods test plain and otherwise use rich
    // without a check. The struct does not own the widget, so copies of a Box act on the same one.
    QPlainTextEdit *plain = nullptr;
    QTextEdit *rich = nullptr;
    // The two widget types are unrelated pointers to the conditional operator; casting one to
    // their common base lets the other convert.
    QWidget *widget() const { return plain ? static_cast<QWidget *>(plain) : rich; }
    QString text() const { return plain ? plain->toPlainText() : rich->toPlainText(); }
    void setText(const QString &t) const { plain ? plain->setPlainText(t) : rich->setPlainText(t); }
    QTextCursor cursor() const { return plain ? plain->textCursor() : rich->textCursor(); }
    // The anchor goes to from and the caret to to; equal values give a bare caret. textCursor()
    // returns a copy, so the changed cursor has to be set back to take effect.
    void select(int from, int to) const
    {
        QTextCursor c = cursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        plain ? plain->setTextCursor(c) : rich->setTextCursor(c);
    }
    void paste() const { plain ? plain->paste() : rich->paste(); }
    void insert(const QString &t) const { plain ? plain->insertPlainText(t) : rich->insertPlainText(t); }
    void undo() const { plain ? plain->undo() : rich->undo(); }
    void redo() const { plain ? plain->redo() : rich->redo(); }
    int limit() const { return plain ? byteLimit(plain) : byteLimit(rich); }
};

// Multi-line boxes have no maximum length of their own in Qt, so the limit is handed over as a
// dynamic property, which must be set before ApplyTextLimits runs.
class BoxLimitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&window);
        auto add = [&](QWidget *w, const char *name, QVariant max) {
            w->setObjectName(name);
            // An invalid value leaves the property unset, which is a different case from an
            // explicit 0. Both end up without a limit.
            if (max.isValid())
                w->setProperty(MaxLengthProperty, max);
            layout->addWidget(w);
        };
        add(new QPlainTextEdit, "txtNote", 8);
        add(new QTextEdit, "TXTMEMO", 8);
        add(new QPlainTextEdit, "txtFree", 0);
        add(new QPlainTextEdit, "txtBare", QVariant());
        add(new QPlainTextEdit, "memoField", 8);
        ApplyTextLimits(&window);
        ApplyTextLimits(&window);   // a second call changes nothing
        note.plain = window.findChild<QPlainTextEdit *>("txtNote");
        memo.rich = window.findChild<QTextEdit *>("TXTMEMO");
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
    }
    QWidget window;
    Box note;
    Box memo;
};

TEST_F(BoxLimitTest, OnlyTextBoxesWithALimitCountBytes)
{
    EXPECT_EQ(note.limit(), 8);
    EXPECT_EQ(memo.limit(), 8);
    // One object per limited box. SetUp calls ApplyTextLimits twice, so a second set of objects
    // would show up here as 4.
    EXPECT_EQ(window.findChildren<QObject *>("FieldNavigation_byteLimit").size(), 2);
    CodePage::Pin pin(936);
    for (const char *name : {"txtFree", "txtBare", "memoField"}) {
        SCOPED_TRACE(name);
        auto *box = window.findChild<QPlainTextEdit *>(name);
        EXPECT_EQ(byteLimit(box), 0);
        box->setFocus();
        // 8 letters and 3 Chinese characters make 14 bytes, well past the 8 that would apply if a
        // limit had been set by mistake.
        keyClicks(box, "abcdefgh中文字");
        EXPECT_EQ(box->toPlainText(), QString("abcdefgh中文字"));
    }
}

TEST_F(BoxLimitTest, TypedPastedAndComposedInputIsCutAtTheLimit)
{
    struct Case {
        const char *name;
        int page;
        QString start;
        int selectFrom;   // -1: the caret at the end of the start text
        int selectTo;
        QString typed;
        QString pasted;
        // Ctrl+V passes through the box's key handling, while false calls its paste() directly;
        // both ways must be cut alike.
        bool pasteByKey;
        QString composed;
        QString expected;
        int expectedCaret;
    };
    // Replaced text frees its bytes first. Typing two Chinese characters over cd in abcdefgh: the
    // first leaves 6 letters plus 2 bytes, which is 8, and the second is refused. In the pasted
    // lines, three characters and two breaks make 8 bytes, so the final break is dropped.
    const Case cases[] = {
        {"latin past the limit", 936, "", -1, -1, "abcdefghij", "", false, "", "abcdefgh", 8},
        {"chinese up to the limit", 936, "", -1, -1, "中文字体", "", false, "", "中文字体", 4},
        {"chinese past the limit", 936, "", -1, -1, "中文字体模", "", false, "", "中文字体", 4},
        {"a chinese character would split", 936, "", -1, -1, "ab中文字c", "", false, "", "ab中文字", 5},
        {"traditional", 950, "", -1, -1, "繁體中文字", "", false, "", "繁體中文", 4},
        {"line breaks count one byte", 936, "abc\nde", -1, -1, "fgh", "", false, "", "abc\ndefg", 8},
        {"enter in a full box", 936, "abcdefgh", -1, -1, "\nx", "", false, "", "abcdefgh", 8},
        {"typing over a selection", 936, "abcdefgh", 2, 4, "中文", "", false, "", "ab中efgh", 3},
        {"pasted", 936, "", -1, -1, "", "a中b文c字", false, "", "a中b文c", 5},
        {"pasted in the middle", 936, "ab", 1, 1, "", "中文字体", false, "", "a中文字b", 4},
        {"pasted with ctrl+v", 950, "x", -1, -1, "", "題庫abcd", true, "", "x題庫abc", 6},
        {"pasted lines", 936, "", -1, -1, "", "一\n二\n三\n", false, "", "一\n二\n三", 5},
        {"pasted over a selection", 950, "abcdefgh", 0, 8, "", "一二三四五六", true, "", "一二三四", 4},
        {"composed", 936, "abcdef", -1, -1, "", "", false, "中文", "abcdef中", 7},
        {"composed over a selection", 950, "abcdefgh", 2, 4, "", "", false, "體中文", "ab體efgh", 3},
    };
    for (const Box &box : {note, memo}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(box.plain ? "plain: " : "rich: ") + c.name);
            CodePage::Pin pin(c.page);
            box.widget()->setFocus();
            box.setText(c.start);
            // Positions in the document count a line break as one, just as the string does, so the
            // string's size is the position after the last character.
            const int end = int(c.start.size());
            box.select(c.selectFrom < 0 ? end : c.selectFrom, c.selectTo < 0 ? end : c.selectTo);
            keyClicks(box.widget(), c.typed);
            if (!c.pasted.isEmpty()) {
                QApplication::clipboard()->setText(c.pasted);
                if (c.pasteByKey)
                    QTest::keyClick(box.widget(), Qt::Key_V, Qt::ControlModifier);
                else
                    box.paste();
            }
            if (!c.composed.isEmpty())
                commitComposition(box.widget(), c.composed);
            EXPECT_EQ(box.text(), c.expected);
            EXPECT_EQ(box.cursor().position(), c.expectedCaret);
            EXPECT_LE(CodePage::byteLength(box.text()), 8);
        }
    }
}

TEST_F(BoxLimitTest, TextSetByTheProgramIsNeverCut)
{
    CodePage::Pin pin(936);
    const QString longText = "一二三四五六\n第二行";   // 19 bytes
    for (const Box &box : {note, memo}) {
        SCOPED_TRACE(box.plain ? "plain" : "rich");
        box.widget()->setFocus();
        box.setText(longText);
        EXPECT_EQ(box.text(), longText);
        // Setting the text leaves the caret at the start. It is moved to the end so that Backspace
        // below removes the last character.
        box.select(int(longText.size()), int(longText.size()));
        keyClicks(box.widget(), "x中");   // no room: nothing is added
        box.insert("七");                 // the program's insert is input like the user's
        commitComposition(box.widget(), "八");
        EXPECT_EQ(box.text(), longText);
        QTest::keyClick(box.widget(), Qt::Key_Backspace);   // removing still works
        EXPECT_EQ(box.text(), QString("一二三四五六\n第二"));
        (box.plain ? box.plain->document() : box.rich->document())->setPlainText(longText + longText);
        // Text set on the document itself, past the widget, is left whole too.
        EXPECT_EQ(box.text(), longText + longText);
    }
    // The two paragraphs read back as two lines of plain text, 19 bytes, uncut.
    memo.rich->setHtml("<p><b>一二三四五六</b></p><p>第二行</p>");
    EXPECT_EQ(memo.text(), longText);
    memo.rich->setText("一二三四五六七八九十");
    EXPECT_EQ(memo.text(), QString("一二三四五六七八九十"));
    note.plain->clear();
    // The 12 bytes are cut to four characters, 8 bytes, unlike the same text given to
    // setPlainText.
    note.plain->appendPlainText("一二三四五六");   // appended by the program: input as well
    EXPECT_EQ(note.text(), QString("一二三四"));
}

TEST_F(BoxLimitTest, CutInputIsOneUndoStep)
{
    CodePage::Pin pin(936);
    for (const Box &box : {note, memo}) {
        SCOPED_TRACE(box.plain ? "plain" : "rich");
        // Setting the text also resets the undo history, so the undo steps counted below are only
        // those made in this test.
        box.setText("");
        box.widget()->setFocus();
        keyClicks(box.widget(), "abc");
        QApplication::clipboard()->setText("中文字体");
        box.paste();
        // 3 letters and two characters make 7 bytes; a third character would make 9.
        EXPECT_EQ(box.text(), QString("abc中文"));
        box.undo();   // back to what stood before the paste, not to the uncut paste
        EXPECT_EQ(box.text(), QString("abc"));
        box.redo();
        EXPECT_EQ(box.text(), QString("abc中文"));
        // The first undo takes back the paste, the second the three typed letters, which form a
        // single step.
        box.undo();
        box.undo();
        EXPECT_EQ(box.text(), QString());

        // Keys typed into a full box leave nothing that undo could bring back over the limit.
        keyClicks(box.widget(), "abcdefg中文");
        EXPECT_EQ(box.text(), QString("abcdefg"));
        box.undo();
        EXPECT_LE(CodePage::byteLength(box.text()), 8);
        // Only the byte count is checked after this undo, so how the steps are grouped is left
        // open.
        commitComposition(box.widget(), "一二三四五");
        box.undo();
        EXPECT_LE(CodePage::byteLength(box.text()), 8);
    }
}

TEST_F(BoxLimitTest, TheLimitCanBeLifted)
{
    CodePage::Pin pin(936);
    setByteLimit(note.plain, 0);
    EXPECT_EQ(note.limit(), 0);
    note.plain->setFocus();
    keyClicks(note.plain, "abcdefgh中文字");
    EXPECT_EQ(note.text(), QString("abcdefgh中文字"));
    // Replaces the limit of 8 set up by the fixture. Two characters fill the 4 bytes and the third
    // is refused.
    setByteLimit(memo.rich, 4);
    EXPECT_EQ(memo.limit(), 4);
    memo.rich->setFocus();
    keyClicks(memo.rich, "中文字");
    EXPECT_EQ(memo.text(), QString("中文"));
}

} // namespace
