/*
 * Flattens the differently shaped catalogue tables into one series of callbacks, each passing a
 * text and a slash-separated path that tells a failing check where the text sits. Local lambdas
 * cover the row shapes that recur, and the remaining tables are walked by loops of their own. The
 * walk is synchronous and keeps no state, so whatever a check gathers must live in its own
 * callback. A table missing from this list escapes the checks built on it, so a new table needs a
 * line here.
 */
#pragma once
// A walk over every text of the catalogue's tables, for the checks that read them all.
#include "Catalogue.h"

#include <QString>
#include <functional>

namespace modLanguage::catalogue {

// Every text of every table, with where it comes from.
inline void forEachText(const std::function<void(const Text &, const QString &)> &visit)
{
    // Adds the row's key to the prefix, so a row of the main menu table is reported as "menu/"
    // followed by its key.
    auto keyed = [&](const std::vector<KeyText> &table, const QString &where) {
        for (const KeyText &k : table)
            visit(k.text, where + QLatin1Char('/') + k.key.toString());
    };
    // An entry shared by several windows is visited once, under its first window name. The list of
    // windows must therefore not be empty, because front() has no meaning on an empty one.
    auto controls = [&](const std::vector<ControlsEntry> &table, const QString &where) {
        for (const ControlsEntry &e : table)
            keyed(e.controls, where + QLatin1Char('/') + e.windows.front().toString());
    };
    // Texts of one entry share one path; their position is not part of it.
    auto indexed = [&](const std::vector<IndexedEntry> &table, const QString &where) {
        for (const IndexedEntry &e : table)
            for (const Text &t : e.texts)
                visit(t, where + QLatin1Char('/') + e.windows.front().toString());
    };
    // Only the caption is a text to check; the value serves as the last part of the path.
    auto pairs = [&](const std::vector<Pair> &table, const QString &where) {
        for (const Pair &p : table)
            visit(p.caption, where + QLatin1Char('/') + p.value.toString());
    };
    for (const CaptionEntry &e : formCaptions())
        visit(e.title, QStringLiteral("caption/") + e.window.toString());
    keyed(mainMenuItems(), QStringLiteral("menu"));
    keyed(statusBarPanels(), QStringLiteral("status"));
    for (const ToolbarSet &s : toolbarSets())
        keyed(s.buttons, QStringLiteral("toolbar/") + s.setName.toString());
    keyed(navigationPanelTexts(), QStringLiteral("navigation"));
    keyed(helpPanelTexts(), QStringLiteral("help"));
    keyed(toolbarPanelTexts(), QStringLiteral("toolbarpanel"));
    keyed(exitTexts(), QStringLiteral("exit"));
    controls(labelEntries(), QStringLiteral("label"));
    controls(buttonEntries(), QStringLiteral("button"));
    controls(optionEntries(), QStringLiteral("option"));
    controls(frameEntries(), QStringLiteral("frame"));
    indexed(tabHeaderEntries(), QStringLiteral("tabheader"));
    indexed(ssTabEntries(), QStringLiteral("tab"));
    indexed(questionGridEntries(), QStringLiteral("questiongrid"));
    for (const GridEntry &e : gridEntries())
        for (const Text &t : e.headings)
            visit(t, QStringLiteral("grid/") + e.window.toString());
    for (const ComboEntry &e : comboEntries())
        for (const ComboList &l : e.lists)
            for (const Text &t : l.items)
                visit(t, QStringLiteral("combo/") + e.window.toString() + QLatin1Char('/') + l.combo.toString());
    keyed(sharedConfirmations(), QStringLiteral("message"));
    // Taking addresses lets one loop run over both tables without copying them; both functions
    // must return references to the same type.
    for (const auto *groups : {&messageGroups(), &keyedMessageGroups()})
        for (const MessageGroup &g : *groups)
            keyed(g.messages, QStringLiteral("message/") + g.windows.front().toString());
    for (const QueryFieldEntry &e : queryFieldEntries())
        pairs(e.fields, QStringLiteral("queryfield/") + e.window.toString());
    pairs(compareOperators(), QStringLiteral("compare"));
    pairs(logicOperators(), QStringLiteral("logic"));
}

} // namespace modLanguage::catalogue
