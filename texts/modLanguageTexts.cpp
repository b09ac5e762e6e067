/*
 * Looks up program texts by window and key and returns them in the script that fits the current
 * code page. A look-up walks its catalogue table from the front and returns at the first match, so
 * row order decides between duplicates, and an empty string means no match. The query-builder
 * lists pass through joinPairs, which flattens captions and values into one string. InitLanguage
 * fills the shared title g_AppTitle that ShowErrorMessage reads.
 */
#include "modLanguageTexts.h"
#include "Catalogue.h"

#include "AppContext.h"
#include "CodePage.h"
#include "MessageSource.h"
#include "Prompt.h"

#include <QStringList>

namespace modLanguage {

using namespace catalogue;

namespace catalogue {
Script currentScript()
{
    switch (CodePage::current()) {
    case CodePage::Traditional: return Script::Traditional;
    // Simplified on 936 and on every other page, so no window shows designer names or empty captions.
    default: return Script::Simplified;
    }
}

// An empty list matches no window.
bool windowListed(const std::vector<QStringView> &windows, const QString &name, bool ignoreCase)
{
    for (QStringView w : windows) {
        if (ignoreCase ? sameIgnoringCase(w, name) : sameExact(w, name))
            return true;
    }
    return false;
}
} // namespace catalogue

namespace {

// Two pairs give four fields, as in 与|And|或|Or, so a reader splits at | and takes them two at a
// time. No pairs give an empty string.
QString joinPairs(const std::vector<Pair> &pairs, Script script)
{
    QStringList items;
    for (const Pair &p : pairs) {
        items << p.caption.in(script);
        items << p.value.toString();
    }
    return items.join(QLatin1Char('|'));
}

} // namespace

void InitLanguage()
{
    // The title names the program on every code page: message boxes and the settings store need it.
    g_AppTitle = AppTitle.toString();
}

QString GetFormCaption(const QString &windowName)
{
    const Script script = currentScript();
    if (script == Script::None)
        return QString();
    for (const CaptionEntry &e : formCaptions()) {
        if (sameIgnoringCase(e.window, windowName))
            return e.title.in(script);
    }
    return QString();
}

QString GetMessageText(const QString &windowName, const QString &key)
{
    Script script = currentScript();
    if (script == Script::None)
        script = Script::Simplified;  // no message box may come up empty
    // These are tested before any window's group, so a group message whose key equals a shared
    // one, ignoring case, is not reached.
    for (const KeyText &c : sharedConfirmations()) {
        if (sameIgnoringCase(c.key, key))
            return c.text.in(script);
    }
    // Pointers are used because a braced list of vectors would copy both tables on every call.
    for (const std::vector<MessageGroup> *table : {&messageGroups(), &keyedMessageGroups()}) {
        for (const MessageGroup &g : *table) {
            // A group that lists the window but lacks the key does not end the search; later
            // groups and the second table are still tried.
            if (!windowListed(g.windows, windowName, false))
                continue;
            for (const KeyText &m : g.messages) {
                if (g.exactKeys ? sameExact(m.key, key) : sameIgnoringCase(m.key, key))
                    return m.text.in(script);
            }
        }
    }
    return QString();
}

void InstallMessageSource()
{
    MessageSource::install(&GetMessageText);
}

QString ShowErrorMessage(const QString &name, const QString &errorSource, const QString &errorDescription,
                         int errorNumber)
{
    Q_UNUSED(name);
    Q_UNUSED(errorSource);
    // The constant covers an error shown before InitLanguage has run.
    const QString title = g_AppTitle.isEmpty() ? AppTitle.toString() : g_AppTitle;
    // Without a description the number is reported, so 5 gives 发生错误（错误号：5）.
    const QString text = errorDescription.isEmpty()
        ? QStringLiteral("发生错误（错误号：%1）").arg(errorNumber)
        : errorDescription;
    Prompt::critical(text, title);
    return QString();
}

QString GetQueryFieldList(const QString &windowName)
{
    const Script script = currentScript();
    if (script == Script::None)
        return QString();
    for (const QueryFieldEntry &e : queryFieldEntries()) {
        if (sameExact(e.window, windowName))
            return joinPairs(e.fields, script);
    }
    return QString();
}

QString GetCompareOperatorList()
{
    const Script script = currentScript();
    return script == Script::None ? QString() : joinPairs(compareOperators(), script);
}

QString GetLogicOperatorList()
{
    const Script script = currentScript();
    return script == Script::None ? QString() : joinPairs(logicOperators(), script);
}

QString GetDefaultFilter(const QString &windowName)
{
    Q_UNUSED(windowName);
    return QString();
}

} // namespace modLanguage
