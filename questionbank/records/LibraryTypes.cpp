/*
 * Reads and edits a library's list of question types, kept as text such as ",1,3". typeOfItem()
 * turns one item into a number, and parsing, checking, searching and removing all build on it, so
 * they agree on what counts as a type. The known types and their tables come from
 * builtInQuestionTypes(). The functions keep no state and return new values.
 */
#include "LibraryTypes.h"

#include "QuestionBankSchema.h"

#include <QStringList>

namespace LibraryTypes {

bool isKnownType(int type)
{
    for (const BuiltInQuestionType &t : builtInQuestionTypes())
        if (t.no == type)
            return true;
    return false;
}

// Returns 0 for anything that is no known type. Up to three digits are read, so "3", " 3 " and
// "003" all give 3, while "0003", "+3" and "3a" give 0. The length limit also keeps toInt() from
// overflowing.
int typeOfItem(const QString &item)
{
    const QString t = item.trimmed();
    if (t.isEmpty() || t.size() > 3)
        return 0;
    for (QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    const int n = t.toInt();
    return isKnownType(n) ? n : 0;
}

// Keeps the order of first appearance and drops repeats and unknown items: ",3,1,x,3" gives 3, 1.
QList<int> parse(const QString &list)
{
    QList<int> types;
    for (const QString &item : list.split(QLatin1Char(','))) {
        const int n = typeOfItem(item);
        if (n != 0 && !types.contains(n))
            types.append(n);
    }
    return types;
}

bool isValid(const QString &list)
{
    // Blank items are allowed because a stored list starts with a comma; an empty list is
    // therefore valid too.
    for (const QString &item : list.split(QLatin1Char(',')))
        if (!item.trimmed().isEmpty() && typeOfItem(item) == 0)
            return false;
    return true;
}

bool holdsType(const QString &list, int type)
{
    if (!isKnownType(type))
        return false;
    for (const QString &item : list.split(QLatin1Char(',')))
        if (typeOfItem(item) == type)
            return true;
    return false;
}

bool holdsType(const QString &list, const QString &type)
{
    const int n = typeOfItem(type);
    return n != 0 && holdsType(list, n);
}

QString format(const QList<int> &types)
{
    QString s;
    QList<int> seen;
    for (int n : types) {
        if (!isKnownType(n) || seen.contains(n))
            continue;
        seen.append(n);
        s += QLatin1Char(',') + QString::number(n);
    }
    // A list with no known type becomes a lone comma, keeping the leading comma; 3, 1, 3 becomes
    // ",3,1".
    return s.isEmpty() ? QStringLiteral(",") : s;
}

// The leading comma is added even when the type is unknown or already present. Adding 3 to "1,2"
// gives ",1,2,3", and adding 3 to "," gives ",3" without a doubled comma.
QString addType(const QString &list, int type)
{
    QString s = list;
    if (!s.startsWith(QLatin1Char(',')))
        s.prepend(QLatin1Char(','));
    if (!isKnownType(type) || holdsType(s, type))
        return s;
    if (!s.endsWith(QLatin1Char(',')))
        s += QLatin1Char(',');
    return s + QString::number(type);
}

// Compares by value, so removing 3 also removes "03" and repeats. Other items stay, even unknown
// ones: ",1,99,3" becomes ",1,99". Removing the last item leaves ",".
QString removeType(const QString &list, int type)
{
    QStringList kept;
    for (const QString &item : list.split(QLatin1Char(',')))
        if (!item.trimmed().isEmpty() && typeOfItem(item) != type)
            kept.append(item.trimmed());
    return QLatin1Char(',') + kept.join(QLatin1Char(','));
}

QString tableOfType(int type)
{
    for (const BuiltInQuestionType &t : builtInQuestionTypes())
        if (t.no == type)
            return t.table;
    return {};
}

// Returns the table's name as spelled in the built-in list, whatever case or outer blanks the
// caller used, or an empty string for other names.
QString knownTable(const QString &tableName)
{
    const QString name = tableName.trimmed();
    for (const BuiltInQuestionType &t : builtInQuestionTypes())
        if (t.table.compare(name, Qt::CaseInsensitive) == 0)
            return t.table;
    return {};
}

} // namespace LibraryTypes
