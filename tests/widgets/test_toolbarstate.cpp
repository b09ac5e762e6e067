/*
 * Checks the standard toolbar: its layout, how a state word and record count switch its buttons,
 * single buttons named by command word, and function keys that emit command words. The state tests
 * put the buttons in a known start, act, and read the result as one digit per key in StandardKeys
 * order. The last test needs a shown, active window with keyboard focus, since it sends real key
 * events and counts the emitted signals.
 */
#include "ToolbarState.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace ToolbarState;

namespace {

// Enabled flags of New, Modify, Delete, Save, Query, Refresh, Print, Preview, Help, Quit.
QString flags(const QToolBar *bar)
{
    // The lookup result is used unchecked, so the bar must still hold all ten standard buttons.
    // That is why the test that removes Print reads single buttons instead of calling this.
    QString out;
    for (const QString &key : StandardKeys)
        out += ToolbarButton(bar, key)->isEnabled() ? '1' : '0';
    return out;
}

void setAll(QToolBar *bar, bool on)
{
    for (const QString &key : StandardKeys)
        ToolbarButton(bar, key)->setEnabled(on);
}

TEST(Toolbar, StandardLayout)
{
    std::unique_ptr<QToolBar> bar(CreateStandardToolbar());
    const QList<QAction *> actions = bar->actions();
    // Ten keys plus the position without one, so key i sits at action i + 1: Preview is key 7 and
    // action 8, Save is key 3 and action 4.
    ASSERT_EQ(actions.size(), 11);
    EXPECT_TRUE(actions.at(0)->objectName().isEmpty());   // the first position has no key
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(actions.at(i + 1)->objectName(), StandardKeys.at(i));
    EXPECT_EQ(ToolbarButton(bar.get(), "preview"), actions.at(8));
    EXPECT_EQ(commandOf(actions.at(4)), QString("save"));
    // The first action's object name is empty too, so an empty word must not be matched against
    // it.
    EXPECT_EQ(ToolbarButton(bar.get(), ""), nullptr);
}

TEST(Toolbar, StateWordsAndRecordCounts)
{
    // A digit that follows startOn belongs to a button the state leaves alone. NoneState with no
    // records gives 1000010000 from all off and 1000010011 from all on, so Help and Quit keep
    // their start. The save flag counts in the SaveState rows; ModifyState turns Save off although
    // the flag is true.
    struct Case { const char *state; int count; bool save; bool startOn; const char *expected; };
    const Case cases[] = {
        {"newstate", 5, false, true, "1111111111"},     // state words are exact
        {"NewState", 5, false, true, "1000000011"},
        {"ModifyState", 5, true, true, "1000000011"},
        {"DeleteState", 0, false, true, "1001010011"},
        {"DeleteState", 1, false, false, "0110101100"},
        {"DeleteState", -3, false, true, "1001010011"}, // a negative count counts as none
        {"SaveState", 0, true, false, "0001000000"},
        {"SaveState", 9, false, true, "1110111111"},
        {"NoneState", 0, false, false, "1000010000"},
        {"NoneState", 0, false, true, "1000010011"},
        {"NoneState", 40000, false, false, "1110111100"},
        {"", 3, true, false, "0000000000"},
    };
    std::unique_ptr<QToolBar> bar(CreateStandardToolbar());
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.state) + " " + std::to_string(c.count));
        // The cases share one bar, so each must wipe what the one before it left.
        setAll(bar.get(), c.startOn);
        // Unknown words also return true: "newstate" and the empty word change no button and are
        // not reported as failures.
        EXPECT_TRUE(SetToolbarState(c.state, c.count, bar.get(), c.save));
        EXPECT_EQ(flags(bar.get()), QString(c.expected));
    }
}

TEST(Toolbar, AToolbarWithoutAButtonStillGetsTheOthers)
{
    std::unique_ptr<QToolBar> bar(CreateStandardToolbar());
    // All buttons start off, so one found on afterwards was switched by the call. Modify and
    // Preview lie on either side of Print in key order, which shows that the missing button costs
    // the return value and not the rest of the update.
    setAll(bar.get(), false);
    bar->removeAction(ToolbarButton(bar.get(), "Print"));
    EXPECT_FALSE(SetToolbarState("NoneState", 2, bar.get()));
    EXPECT_TRUE(ToolbarButton(bar.get(), "Preview")->isEnabled());
    EXPECT_TRUE(ToolbarButton(bar.get(), "Modify")->isEnabled());
}

TEST(Toolbar, SingleButtonsByCommandWord)
{
    std::unique_ptr<QToolBar> bar(CreateStandardToolbar());
    setAll(bar.get(), true);
    EXPECT_TRUE(SetToolbarButtonEnabled(bar.get(), "SAVE", false));
    EXPECT_EQ(flags(bar.get()), QString("1110111111"));
    EXPECT_TRUE(SetToolbarButtonEnabled(bar.get(), "Quit", false));
    EXPECT_EQ(flags(bar.get()), QString("1110111110"));
    EXPECT_FALSE(SetToolbarButtonEnabled(bar.get(), "", false));
    EXPECT_FALSE(SetToolbarButtonEnabled(bar.get(), "close", false));
    // Save is off at this point and the call asks for on, so a match that ignored the trailing
    // space would show as a 1 in the fourth digit below.
    EXPECT_FALSE(SetToolbarButtonEnabled(bar.get(), "Save ", true));   // not a command word
    EXPECT_FALSE(SetToolbarButtonEnabled(bar.get(), "auditing", false)); // no such button here
    EXPECT_EQ(flags(bar.get()), QString("1110111110"));
    // The same word failed just above for want of a button; once an action bears that object name,
    // it succeeds in any of the tested spellings.
    QAction *auditing = bar->addAction("Auditing");
    auditing->setObjectName("Auditing");
    EXPECT_TRUE(SetToolbarButtonEnabled(bar.get(), "AUDITING", false));
    EXPECT_FALSE(auditing->isEnabled());
}

TEST(Toolbar, FunctionKeysNameTheirCommands)
{
    const std::pair<int, const char *> keys[] = {
        {Qt::Key_F5, "new"}, {Qt::Key_F6, "modify"}, {Qt::Key_F7, "delete"}, {Qt::Key_F2, "save"},
        {Qt::Key_F3, "query"}, {Qt::Key_F4, "refresh"}, {Qt::Key_F8, "print"}, {Qt::Key_F9, "preview"},
        {Qt::Key_F1, "help"}, {Qt::Key_Escape, "quit"}, {Qt::Key_F11, "list"}, {Qt::Key_F12, "edit"},
        {Qt::Key_F10, ""}, {Qt::Key_Return, ""}};
    for (auto [key, word] : keys)
        EXPECT_EQ(commandForKey(key), QString(word)) << word;
}

TEST(Toolbar, FunctionKeysActInTheFocusedWindowAndFollowTheButtons)
{
    QWidget window, other;
    auto *layout = new QVBoxLayout(&window);
    QToolBar *bar = CreateStandardToolbar(&window);
    layout->addWidget(bar);
    auto *field = new QLineEdit(&window);
    layout->addWidget(field);
    auto *otherField = new QLineEdit(&other);
    auto *keys = new FunctionKeys(&window, bar);
    auto *otherKeys = new FunctionKeys(&other);
    QSignalSpy commands(keys, &FunctionKeys::command);
    QSignalSpy otherCommands(otherKeys, &FunctionKeys::command);
    window.show();
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Qt gives a widget focus only while its window is the active one, so activation has to come
    // before setFocus.
    QApplication::setActiveWindow(&window);
    field->setFocus();

    QTest::keyClick(field, Qt::Key_F5);
    // F12 stands for "edit", which has no standard button, yet it is still emitted: a key is held
    // back by a disabled button, not by a missing one.
    QTest::keyClick(field, Qt::Key_F12);
    QTest::keyClick(field, Qt::Key_Escape);
    ToolbarButton(bar, "Delete")->setEnabled(false);
    QTest::keyClick(field, Qt::Key_F7);   // its button is off: nothing happens
    // Four clicks give three signals, F7 being the one dropped. The ASSERT also keeps the indexed
    // reads below within the list.
    ASSERT_EQ(commands.count(), 3);
    EXPECT_EQ(commands.at(0).at(0).toString(), QString("new"));
    EXPECT_EQ(commands.at(1).at(0).toString(), QString("edit"));
    EXPECT_EQ(commands.at(2).at(0).toString(), QString("quit"));
    EXPECT_EQ(otherCommands.count(), 0);

    QApplication::setActiveWindow(&other);
    otherField->setFocus();
    // The same key was held back in the first window, whose count must stay at 3.
    QTest::keyClick(otherField, Qt::Key_F7);   // no toolbar given: the key always acts
    ASSERT_EQ(otherCommands.count(), 1);
    EXPECT_EQ(otherCommands.at(0).at(0).toString(), QString("delete"));
    EXPECT_EQ(commands.count(), 3);
}

} // namespace
