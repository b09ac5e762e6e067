/*
 * Builds the command toolbar, switches its buttons by state word and turns function keys into
 * command words. A button is tied to its command by the object name of its QAction: callers' words
 * are mapped to such a key and ToolbarButton searches the toolbar for it. The enabled flag of the
 * action is the only state kept, and FunctionKeys reads it at each key press, so keys follow
 * whatever the two Set functions did last.
 */
#include "ToolbarState.h"

#include <QAction>
#include <QKeySequence>
#include <QShortcut>
#include <QToolBar>

namespace ToolbarState {
namespace {

struct KeyCommand {
    int key;
    const char *word;
};
// Serves both commandForKey and the shortcuts of FunctionKeys, so a new row reaches both.
constexpr KeyCommand FunctionKeyTable[] = {
    {Qt::Key_F5, "new"},     {Qt::Key_F6, "modify"},  {Qt::Key_F7, "delete"}, {Qt::Key_F2, "save"},
    {Qt::Key_F3, "query"},   {Qt::Key_F4, "refresh"}, {Qt::Key_F8, "print"},  {Qt::Key_F9, "preview"},
    {Qt::Key_F1, "help"},    {Qt::Key_Escape, "quit"}, {Qt::Key_F11, "list"}, {Qt::Key_F12, "edit"},
};

// Command words that SetToolbarButtonEnabled knows, and the button key each one addresses.
QString keyForCommand(const QString &word)
{
    // Must keep the order of StandardKeys, since the index found here is used there: "delete" is 2
    // in both and gives "Delete".
    static const QStringList words = {"new", "modify", "delete", "save", "query", "refresh",
                                      "print", "preview", "help", "quit"};
    const QString w = word.toLower();
    int i = int(words.indexOf(w));
    if (i >= 0)
        return StandardKeys.at(i);
    if (w == QLatin1String("auditing"))
        return QStringLiteral("Auditing");
    return {};
}

} // namespace

QToolBar *CreateStandardToolbar(QWidget *parent)
{
    auto *bar = new QToolBar(parent);
    bar->setObjectName(QStringLiteral("tlbStandard"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->addSeparator();   // the first position carries no command
    for (const QString &key : StandardKeys) {
        QAction *a = bar->addAction(key);
        a->setObjectName(key);
    }
    return bar;
}

QAction *ToolbarButton(const QToolBar *toolbar, const QString &key)
{
    // The empty key is refused because separators have an empty object name and would otherwise
    // match.
    if (!toolbar || key.isEmpty())
        return nullptr;
    const QList<QAction *> actions = toolbar->actions();
    for (QAction *a : actions)
        if (a->objectName().compare(key, Qt::CaseInsensitive) == 0)
            return a;
    return nullptr;
}

QString commandOf(const QAction *button)
{
    return button ? button->objectName().toLower() : QString();
}

bool SetToolbarState(const QString &state, int recordCount, QToolBar *toolbar, bool saveFlag)
{
    bool complete = true;
    // A missing button only clears the result; the remaining ones are still switched.
    auto set = [&](const char *key, bool enabled) {
        if (QAction *a = ToolbarButton(toolbar, QLatin1String(key)))
            a->setEnabled(enabled);
        else
            complete = false;
    };
    const bool any = recordCount > 0;
    // New, Help and Quit keep their state here, and the record count plays no part.
    if (state == QLatin1String("NewState") || state == QLatin1String("ModifyState")) {
        for (const char *key : {"Modify", "Delete", "Save", "Query", "Refresh", "Print", "Preview"})
            set(key, false);
    } else if (state == QLatin1String("DeleteState")) {
        // With 0 records all five go grey, with 3 all five are enabled; the other buttons stay as
        // they were.
        for (const char *key : {"Modify", "Delete", "Query", "Print", "Preview"})
            set(key, any);
    } else if (state == QLatin1String("SaveState")) {
        set("Save", saveFlag);
    } else if (state == QLatin1String("NoneState")) {
        set("New", true);
        set("Save", false);
        set("Refresh", true);
        for (const char *key : {"Modify", "Delete", "Query", "Print", "Preview"})
            set(key, any);
    }
    return complete;
}

bool SetToolbarButtonEnabled(QToolBar *toolbar, const QString &command, bool enabled)
{
    QAction *a = ToolbarButton(toolbar, keyForCommand(command));
    if (!a)
        return false;
    a->setEnabled(enabled);
    return true;
}

QString commandForKey(int key)
{
    for (const KeyCommand &k : FunctionKeyTable)
        if (k.key == key)
            return QString::fromLatin1(k.word);
    return {};
}

FunctionKeys::FunctionKeys(QWidget *window, QToolBar *toolbar) : QObject(window), m_toolbar(toolbar)
{
    for (const KeyCommand &k : FunctionKeyTable) {
        auto *shortcut = new QShortcut(QKeySequence(k.key), window);
        // Limits the key to focus within this window, so other windows can use the same keys.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        const QString word = QString::fromLatin1(k.word);
        connect(shortcut, &QShortcut::activated, this, [this, word] { fire(word); });
    }
}

void FunctionKeys::fire(const QString &word)
{
    if (m_toolbar) {
        // Only a button that exists and is disabled blocks the key. "list" and "edit" map to no
        // button, so F11 and F12 are always reported.
        if (QAction *a = ToolbarButton(m_toolbar, keyForCommand(word)); a && !a->isEnabled())
            return;
    }
    emit command(word);
}

} // namespace ToolbarState
