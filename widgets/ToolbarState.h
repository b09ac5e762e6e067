#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QAction;
class QToolBar;
class QWidget;

// The standard command toolbar of the data windows and the states that switch its buttons.
// Buttons are QActions found by key (their object name, matched without regard to case).
// Layout: a button without key first, then "New", "Modify", "Delete", "Save", "Query", "Refresh",
// "Print", "Preview", "Help", "Quit".
namespace ToolbarState {

inline const QStringList StandardKeys = {
    QStringLiteral("New"),   QStringLiteral("Modify"),  QStringLiteral("Delete"), QStringLiteral("Save"),
    QStringLiteral("Query"), QStringLiteral("Refresh"), QStringLiteral("Print"),  QStringLiteral("Preview"),
    QStringLiteral("Help"),  QStringLiteral("Quit")};

// A toolbar with the standard buttons (texts and pictures are set by the window and the text
// catalogue). Triggering a button emits QToolBar::actionTriggered; commandOf() names it.
QToolBar *CreateStandardToolbar(QWidget *parent = nullptr);

// The button with the key, or null.
QAction *ToolbarButton(const QToolBar *toolbar, const QString &key);
// The lower-case command word of a button ("" for the button without key).
QString commandOf(const QAction *button);

// Switches the buttons for an edit state word ("NewState", "ModifyState", "DeleteState",
// "SaveState", "NoneState", exact case) and the number of records shown; saveFlag is used by
// "SaveState" only. Any other word changes nothing. Returns false when the toolbar lacks one of
// the buttons the state addresses (the others are still set).
bool SetToolbarState(const QString &state, int recordCount, QToolBar *toolbar, bool saveFlag = false);

// Switches one button by its command word ("new" ... "quit", "auditing"; any case). A word that
// names no button changes nothing and returns false.
bool SetToolbarButtonEnabled(QToolBar *toolbar, const QString &command, bool enabled);

// The command a function key stands for: F5 "new", F6 "modify", F7 "delete", F2 "save",
// F3 "query", F4 "refresh", F8 "print", F9 "preview", F1 "help", Esc "quit", F11 "list"
// (back to the list page), F12 "edit" (edit the current row); "" for any other key.
QString commandForKey(int key);

// The function keys of a window, active while the focus is anywhere inside it, reported as
// command words. With a toolbar given, a key whose button is disabled does nothing, so the keys
// obey the same state as the buttons. Lives as a child of the window.
class FunctionKeys : public QObject {
    Q_OBJECT
public:
    explicit FunctionKeys(QWidget *window, QToolBar *toolbar = nullptr);

signals:
    void command(const QString &word);

private:
    void fire(const QString &word);
    QPointer<QToolBar> m_toolbar;
};

} // namespace ToolbarState
