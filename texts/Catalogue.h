#pragma once
// The catalogue's tables, one set of types for all of them. Each row carries its Simplified text
// and its Traditional text side by side, both written out as constants; nothing is converted at run
// time. Tables are listed in the order the routines test them.
#include <QString>
#include <QStringView>
#include <vector>

namespace modLanguage::catalogue {

enum class Script { None, Simplified, Traditional };

// The script of the current code page: 936 Simplified, 950 Traditional, anything else None.
Script currentScript();

struct Text {
    QStringView simplified;
    QStringView traditional;
    QString in(Script script) const
    {
        return (script == Script::Traditional ? traditional : simplified).toString();
    }
};

// A control name, key or button key with its text.
struct KeyText {
    QStringView key;
    Text text;
};

// Window names: exact, or both sides lowered then compared.
inline bool sameExact(QStringView a, QStringView b) { return a == b; }
inline bool sameIgnoringCase(QStringView a, QStringView b)
{
    return a.toString().toLower() == b.toString().toLower();
}
// Whether an entry's window list holds the name.
bool windowListed(const std::vector<QStringView> &windows, const QString &name, bool ignoreCase);

// ---- window titles
struct CaptionEntry {
    QStringView window;
    Text title;
};
const std::vector<CaptionEntry> &formCaptions();

// ---- main window
const std::vector<KeyText> &mainMenuItems();
const std::vector<KeyText> &statusBarPanels();     // "Company" holds %1 for the year
struct ToolbarSet {
    QStringView setName;
    std::vector<KeyText> buttons;
};
const std::vector<ToolbarSet> &toolbarSets();
const std::vector<KeyText> &navigationPanelTexts();
const std::vector<KeyText> &helpPanelTexts();
const std::vector<KeyText> &toolbarPanelTexts();
const std::vector<KeyText> &exitTexts();

// ---- entries that set a list of controls by name (labels, buttons, options, frames)
struct ControlsEntry {
    std::vector<QStringView> windows;   // one entry may serve several window names
    std::vector<KeyText> controls;      // in the order they are set
};
const std::vector<ControlsEntry> &labelEntries();
const std::vector<ControlsEntry> &buttonEntries();
const std::vector<ControlsEntry> &optionEntries();
const std::vector<ControlsEntry> &frameEntries();

// ---- entries that set texts by index (tab headers, tabs, question-grid cells)
struct IndexedEntry {
    std::vector<QStringView> windows;
    std::vector<Text> texts;            // index 0 first
};
const std::vector<IndexedEntry> &tabHeaderEntries();
const std::vector<IndexedEntry> &ssTabEntries();
const std::vector<IndexedEntry> &questionGridEntries();

// ---- grid headings
enum class GridMatch { AnyGrid, Exact, IgnoringCase };
struct GridEntry {
    QStringView window;
    GridMatch match;
    QStringView grid;                   // unused for AnyGrid
    std::vector<Text> headings;         // column 0 first
};
const std::vector<GridEntry> &gridEntries();

// ---- fixed combo lists
struct ComboList {
    QStringView combo;
    std::vector<Text> items;
};
struct ComboEntry {
    QStringView window;
    std::vector<ComboList> lists;       // in the order they are filled
};
const std::vector<ComboEntry> &comboEntries();

// ---- messages
const std::vector<KeyText> &sharedConfirmations();
struct MessageGroup {
    std::vector<QStringView> windows;
    bool exactKeys;
    std::vector<KeyText> messages;
};
const std::vector<MessageGroup> &messageGroups();
// Further groups, looked up after messageGroups() by the same rules: the data layer's and the
// record classes' messages and further window texts.
const std::vector<MessageGroup> &keyedMessageGroups();

// ---- query builder
struct Pair {
    Text caption;
    QStringView value;
};
struct QueryFieldEntry {
    QStringView window;
    std::vector<Pair> fields;
};
const std::vector<QueryFieldEntry> &queryFieldEntries();
const std::vector<Pair> &compareOperators();
const std::vector<Pair> &logicOperators();

// The application title.
inline constexpr QStringView AppTitle = u"墨棱题库管理系统";

} // namespace modLanguage::catalogue
