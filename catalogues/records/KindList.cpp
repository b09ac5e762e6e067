/*
 * Converts between a "|"-joined Kind text and a list of names, compares two such texts, and vets
 * an edit before the caller applies it. The functions keep no state, and check changes nothing: it
 * only returns a key.
 */
#include "KindList.h"

#include "TextHelpers.h"

#include <algorithm>

namespace KindList {

QStringList split(const QString &kind)
{
    // Splitting an empty QString would give one empty name instead of an empty list.
    return kind.isEmpty() ? QStringList() : kind.split(QLatin1Char('|'));
}

QString join(const QStringList &rows)
{
    return TrimSpaces(rows.join(QLatin1Char('|')));
}

bool isChanged(const QString &stored, const QString &edited)
{
    QStringList a = split(stored);
    QStringList b = split(edited);
    if (a.size() != b.size())
        return true;
    // Sorting the copies ignores order but keeps duplicates: "a|b" equals "b|a", while "a|a"
    // differs from "a|b".
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a != b;
}

bool contains(const QString &kind, const QString &category)
{
    return split(kind).contains(category, Qt::CaseSensitive);
}

QString check(const QString &action, const QStringList &rows, int selected, const QString &name)
{
    const bool adding = action.compare(QLatin1String(NewKind), Qt::CaseInsensitive) == 0;
    const bool renaming = action.compare(QLatin1String(ModifyKind), Qt::CaseInsensitive) == 0;
    if (!adding && (selected < 0 || selected >= rows.size()))
        return QStringLiteral("SelectKindFirst");
    // A delete needs only the selected row, so the typed name isn't looked at.
    if (!adding && !renaming)
        return QString();
    const QString n = TrimSpaces(name);
    if (n.isEmpty())
        return QStringLiteral("KindNameIsEmpty");
    if (n.contains(QLatin1Char('|')))
        return QStringLiteral("KindNameHasBar");
    for (int i = 0; i < rows.size(); ++i) {
        // A renamed row may keep its own name.
        if (renaming && i == selected)
            continue;
        if (rows.at(i) == n)
            return QStringLiteral("KindNameIsExist");
    }
    return QString();
}

} // namespace KindList
