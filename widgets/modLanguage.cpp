/*
 * Writes the catalogue's texts for the current script into the widgets of a window. Each Apply
 * function first asks currentScript() and changes nothing when it is None or the widget is null,
 * then picks a catalogue entry and writes its texts by object name or position. A window without
 * an entry keeps its texts, but an entry naming an element that the window lacks raises
 * ElementNotFound. The texts written before such a throw stay written, so a window can be left
 * partly changed.
 */
#include "modLanguage.h"
#include "Catalogue.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMetaProperty>
#include <QTabWidget>
#include <QTableWidget>

namespace modLanguage {

using namespace catalogue;

// The message is kept twice: as UTF-8 bytes for what(), and as a QString so that it can be shown
// without converting it back.
ElementNotFound::ElementNotFound(const QString &window, const QString &element)
    : std::runtime_error(QStringLiteral("窗体“%1”上找不到元素“%2”").arg(window, element).toStdString()),
      m_window(window), m_element(element),
      m_description(QStringLiteral("窗体“%1”上找不到元素“%2”").arg(window, element))
{
}

namespace {

QString nameOf(const QObject *object) { return object ? object->objectName() : QString(); }

// A descendant of the window (menu actions included) by object name, letter case not counting.
QObject *findControl(QObject *window, QStringView name)
{
    // Both sides are folded to lower case, so "cmdok" finds "cmdOK". The window itself is not
    // searched, and the first match wins when several descendants share a name.
    const QString wanted = name.toString().toLower();
    const QList<QObject *> all = window->findChildren<QObject *>();
    for (QObject *o : all) {
        if (o->objectName().toLower() == wanted)
            return o;
    }
    throw ElementNotFound(nameOf(window), name.toString());
}

// A tool-bar button: an action of the tool bar whose object name is the key.
QAction *findToolbarButton(QWidget *toolbar, QStringView key)
{
    // Searches the actions attached to the tool bar rather than its child objects, so an action
    // owned by another object is found as well.
    const QString wanted = key.toString().toLower();
    for (QAction *a : toolbar->actions()) {
        if (a->objectName().toLower() == wanted)
            return a;
    }
    throw ElementNotFound(nameOf(toolbar), key.toString());
}

// Writes a caption the way the control's kind takes it.
void setCaption(QObject *control, const QString &text, const QString &windowName)
{
    // The common kinds are tried by cast first. Anything else falls through to the property search
    // below.
    if (auto *a = qobject_cast<QAction *>(control)) { a->setText(text); return; }
    if (auto *m = qobject_cast<QMenu *>(control)) { m->setTitle(text); return; }
    if (auto *g = qobject_cast<QGroupBox *>(control)) { g->setTitle(text); return; }
    if (auto *l = qobject_cast<QLabel *>(control)) { l->setText(text); return; }
    if (auto *b = qobject_cast<QAbstractButton *>(control)) { b->setText(text); return; }
    const QMetaObject *meta = control->metaObject();
    // The outer loop runs over the names, so "caption" wins over "text" and "text" over "title",
    // whatever order the class declares them in.
    for (const char *wanted : {"caption", "text", "title"}) {
        for (int i = 0; i < meta->propertyCount(); ++i) {
            QMetaProperty p = meta->property(i);
            if (p.isWritable() && QString::fromLatin1(p.name()).toLower() == QLatin1String(wanted)) {
                p.write(control, text);
                return;
            }
        }
    }
    throw ElementNotFound(windowName, control->objectName());
}

// Whether setCaption can give the object a text.
bool takesCaption(const QObject *o)
{
    // Keep these kinds and property names in step with setCaption(). If they differ,
    // findCaptionedControl() may pass over a control that could take the text, or pick one on
    // which setCaption() throws.
    if (qobject_cast<const QAction *>(o) || qobject_cast<const QMenu *>(o) || qobject_cast<const QGroupBox *>(o)
        || qobject_cast<const QLabel *>(o) || qobject_cast<const QAbstractButton *>(o))
        return true;
    const QMetaObject *meta = o->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QString n = QString::fromLatin1(meta->property(i).name()).toLower();
        if (meta->property(i).isWritable() && (n == QLatin1String("caption") || n == QLatin1String("text") || n == QLatin1String("title")))
            return true;
    }
    return false;
}

// The window's descendants (menu actions included) by object name, letter case not counting, in
// the order findChildren gives them. Built once for the captions of a window: each name is folded
// once, not once for every caption looked up.
class ControlIndex {
public:
    // Holds plain pointers to the descendants found now. Controls added later are missing from it,
    // and one deleted later leaves a dangling pointer, so build it afresh for each run.
    explicit ControlIndex(QObject *window)
    {
        for (QObject *o : window->findChildren<QObject *>())
            m_byName[o->objectName().toLower()].append(o);
    }
    const QList<QObject *> &named(QStringView name) const
    {
        // The result is a reference, so a name that is not found needs an empty list that outlives
        // the call.
        static const QList<QObject *> none;
        const auto it = m_byName.constFind(name.toString().toLower());
        return it == m_byName.constEnd() ? none : it.value();
    }

private:
    QHash<QString, QList<QObject *>> m_byName;
};

// The control a caption is for: of the descendants with the name, the first that takes a caption
// (a composite control may hold parts named like the window's own labels, such as the caption
// layer "Label1" of a button-tab header).
QObject *findCaptionedControl(const ControlIndex &index, const QString &windowName, QStringView name)
{
    const QList<QObject *> &named = index.named(name);
    if (named.isEmpty())
        throw ElementNotFound(windowName, name.toString());
    for (QObject *o : named)
        if (takesCaption(o))
            return o;
    // None of the namesakes takes a caption. The first is returned all the same, and setCaption()
    // then throws ElementNotFound for it.
    return named.first();
}

// Builds the index once and uses it for every caption. A throw part of the way through leaves the
// captions before it set.
void applyControls(QWidget *window, const std::vector<KeyText> &controls, Script script)
{
    const QString windowName = nameOf(window);
    const ControlIndex index(window);
    for (const KeyText &c : controls)
        setCaption(findCaptionedControl(index, windowName, c.key), c.text.in(script), windowName);
}

// The first entry whose window list holds the name.
template <typename Entry>
const Entry *firstEntry(const std::vector<Entry> &table, const QString &name, bool ignoreCase)
{
    // Table order decides: when two entries list the same window, the later one is never used. The
    // returned pointer points into the table, so the table must outlive it.
    for (const Entry &e : table) {
        if (windowListed(e.windows, name, ignoreCase))
            return &e;
    }
    return nullptr;
}

// For tables that hold entries for several windows: the window's object name selects the entry, so
// the name must be set before this is called.
void applyControlsEntry(QWidget *window, const std::vector<ControlsEntry> &table, bool ignoreCase)
{
    const Script script = currentScript();
    if (script == Script::None || !window)
        return;
    if (const ControlsEntry *e = firstEntry(table, window->objectName(), ignoreCase))
        applyControls(window, e->controls, script);
}

// For a table that belongs to one window. The window's name is not compared with anything, so the
// caller must pass the right window, or the first missing control throws.
void applyFixed(QWidget *window, const std::vector<KeyText> &controls)
{
    const Script script = currentScript();
    if (script == Script::None || !window)
        return;
    applyControls(window, controls, script);
}

void setHeading(const QString &windowName, QAbstractItemView *grid, int column, const QString &text)
{
    // Names the place for the error message. The column number in it counts from 0, as in the
    // code.
    const QString where = QStringLiteral("%1 第%2列").arg(nameOf(grid)).arg(column);
    if (auto *table = qobject_cast<QTableWidget *>(grid)) {
        // Columns count from 0, so a table with 3 columns accepts 0 to 2, and column 3 throws.
        if (column >= table->columnCount())
            throw ElementNotFound(windowName, where);
        // A column may have no header item yet, in which case one is created and the table takes
        // ownership of it. An existing item is reused, which keeps its font and alignment.
        if (QTableWidgetItem *item = table->horizontalHeaderItem(column))
            item->setText(text);
        else
            table->setHorizontalHeaderItem(column, new QTableWidgetItem(text));
        return;
    }
    // Other views have no header items, so the heading goes into the model, and every view that
    // shares this model shows it.
    QAbstractItemModel *model = grid->model();
    if (!model || column >= model->columnCount())
        throw ElementNotFound(windowName, where);
    // A model that refuses header data cannot show the heading: that is the same fault.
    if (!model->setHeaderData(column, Qt::Horizontal, text, Qt::DisplayRole))
        throw ElementNotFound(windowName, where);
}

} // namespace

void ApplyMainMenuTexts(QWidget *mainWindow) { applyFixed(mainWindow, mainMenuItems()); }
void ApplyNavigationPanelText(QWidget *mainWindow) { applyFixed(mainWindow, navigationPanelTexts()); }
void ApplyHelpPanelText(QWidget *mainWindow) { applyFixed(mainWindow, helpPanelTexts()); }
void ApplyToolbarPanelText(QWidget *mainWindow) { applyFixed(mainWindow, toolbarPanelTexts()); }
void ApplyExitText(QWidget *mainWindow) { applyFixed(mainWindow, exitTexts()); }

void ApplyStatusBarTexts(QWidget *statusBar)
{
    const Script script = currentScript();
    if (script == Script::None || !statusBar)
        return;
    for (const KeyText &panel : statusBarPanels()) {
        QString text = panel.text.in(script);
        // This panel's text has a place for the year, filled in when the text is applied: in 2031
        // the marker becomes 2031. It does not change at New Year until the function runs again.
        if (sameExact(panel.key, u"Company"))
            text = text.arg(QDate::currentDate().year());
        setCaption(findControl(statusBar, panel.key), text, nameOf(statusBar));
    }
}

void ApplyToolbarTexts(QWidget *toolbar, const QString &setName)
{
    const Script script = currentScript();
    if (script == Script::None || !toolbar)
        return;
    for (const ToolbarSet &set : toolbarSets()) {
        // Set names must match exactly, letter case included. An unknown set name leaves the tool
        // bar as it is, while a known set with a button the tool bar lacks throws.
        if (!sameExact(set.setName, setName))
            continue;
        for (const KeyText &b : set.buttons)
            findToolbarButton(toolbar, b.key)->setText(b.text.in(script));
        return;
    }
}

void ApplyTabHeaderTexts(QWidget *window)
{
    const Script script = currentScript();
    if (script == Script::None || !window)
        return;
    const IndexedEntry *e = firstEntry(tabHeaderEntries(), window->objectName(), true);
    if (!e)
        return;
    for (size_t i = 0; i < e->texts.size(); ++i) {
        // The position in the entry gives the control's name, counting from 0: the third text goes
        // to ctrlButtonTabMenu_2. An entry with more texts than the window has such controls
        // throws at the first one missing.
        const QString member = QStringLiteral("ctrlButtonTabMenu_%1").arg(i);
        setCaption(findControl(window, member), e->texts[i].in(script), window->objectName());
    }
}

void ApplyGridColumnTexts(const QString &windowName, QAbstractItemView *grid)
{
    if (grid)
        ApplyGridColumnTexts(windowName, grid->objectName(), grid);
}

// Takes the grid's name apart from the grid, so a grid can be looked up under a name other than
// its object name. The shorter overload passes the object name.
void ApplyGridColumnTexts(const QString &windowName, const QString &gridName, QAbstractItemView *grid)
{
    const Script script = currentScript();
    if (script == Script::None || !grid)
        return;
    // Window names are distinct, so the first row matching both window and grid is the entry.
    for (const GridEntry &e : gridEntries()) {
        if (!sameExact(e.window, windowName))
            continue;
        bool match = false;
        switch (e.match) {
        // Accepts whatever grid the window has, so a row for the same window placed after this one
        // is never reached.
        case GridMatch::AnyGrid: match = true; break;
        case GridMatch::Exact: match = sameExact(e.grid, gridName); break;
        // Only the name passed in is folded to lower case, so the catalogue must hold this grid
        // name in lower case. An entry "grdList" would never match.
        case GridMatch::IgnoringCase: match = sameExact(e.grid, gridName.toLower()); break;
        }
        if (!match)
            continue;
        // Headings go to columns 0, 1, 2 and so on. Columns beyond the last heading keep theirs,
        // but more headings than columns makes setHeading() throw.
        for (size_t column = 0; column < e.headings.size(); ++column)
            setHeading(windowName, grid, int(column), e.headings[column].in(script));
        return;
    }
}

void ApplySSTabTexts(const QString &windowName, QTabWidget *tabs)
{
    const Script script = currentScript();
    if (script == Script::None || !tabs)
        return;
    const IndexedEntry *e = firstEntry(ssTabEntries(), windowName, false);
    if (!e)
        return;
    for (size_t i = 0; i < e->texts.size(); ++i) {
        // Tabs beyond the entry's texts keep their captions. With 4 texts and 3 tabs, the first
        // three are set and the fourth throws.
        if (int(i) >= tabs->count())
            throw ElementNotFound(windowName, QStringLiteral("%1 第%2页").arg(tabs->objectName()).arg(i));
        tabs->setTabText(int(i), e->texts[i].in(script));
    }
}

void ApplyOptionTexts(QWidget *window) { applyControlsEntry(window, optionEntries(), false); }
void ApplyFrameTexts(QWidget *window) { applyControlsEntry(window, frameEntries(), false); }
// Of these four, only the label table is searched with letter case ignored. The other three need
// the window's object name spelled as in the catalogue.
void ApplyLabelTexts(QWidget *window) { applyControlsEntry(window, labelEntries(), true); }
void ApplyButtonTexts(QWidget *window) { applyControlsEntry(window, buttonEntries(), false); }

// These headings are ordinary cells in row 0, not the table's header, so the grid needs at least
// one row before the call. Clearing the cells removes the headings, and they must then be applied
// again.
void ApplyQuestionGridTexts(const QString &windowName, QTableWidget *grid)
{
    const Script script = currentScript();
    if (script == Script::None || !grid)
        return;
    const IndexedEntry *e = firstEntry(questionGridEntries(), windowName, false);
    if (!e)
        return;
    for (size_t column = 0; column < e->texts.size(); ++column) {
        if (grid->rowCount() < 1 || int(column) >= grid->columnCount())
            throw ElementNotFound(windowName, QStringLiteral("%1 第0行第%2列").arg(grid->objectName()).arg(column));
        // An existing cell keeps its flags and formatting and gets only a new text. For an empty
        // cell a new item is made, which the grid then owns.
        if (QTableWidgetItem *item = grid->item(0, int(column)))
            item->setText(e->texts[column].in(script));
        else
            grid->setItem(0, int(column), new QTableWidgetItem(e->texts[column].in(script)));
    }
}

void FillComboTexts(QWidget *window)
{
    const Script script = currentScript();
    if (script == Script::None || !window)
        return;
    for (const ComboEntry &e : comboEntries()) {
        if (!sameExact(e.window, window->objectName()))
            continue;
        for (const ComboList &list : e.lists) {
            // The name search can return an object of another kind, so a name that belongs to
            // something other than a combo box is reported as not found.
            auto *combo = qobject_cast<QComboBox *>(findControl(window, list.combo));
            if (!combo)
                throw ElementNotFound(window->objectName(), list.combo.toString());
            QStringList items;
            for (const Text &t : list.items)
                items << t.in(script);
            // Replaces the whole list, so the user's choice and any data stored with the items are
            // lost, and the first item ends up selected. Handlers connected to the combo box's
            // index change may run during this, so call it before restoring a saved choice.
            combo->clear();
            combo->addItems(items);
            combo->setCurrentIndex(0);
        }
        return;
    }
}

} // namespace modLanguage
