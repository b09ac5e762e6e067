#pragma once
#include <QList>
#include <QString>

// The question types a library holds, as its ContainQuestionType stores them: the type numbers
// joined by "," behind a leading "," (",1,2,5"); a library without types holds ",".
//
// Items are always compared whole: ",10" holds type 10 and not type 1. Only the ten built-in
// types (1 to 10) are type numbers; anything else in a list is not a type. Every type list or
// question-table name taken from the data goes through these functions before it reaches a
// statement.
namespace LibraryTypes {

// Whether the number is one of the ten built-in types.
bool isKnownType(int type);
// The type number of one item ("5", " 5 "): 1 to 10, or 0 when the item is no known type.
int typeOfItem(const QString &item);

// The known types of a list in the order they appear, each once; other items are passed over.
QList<int> parse(const QString &list);
// Whether every non-empty item of the list is a known type ("" and "," are valid).
bool isValid(const QString &list);
// Whether the list holds the type as a whole item.
bool holdsType(const QString &list, int type);
bool holdsType(const QString &list, const QString &type);

// The stored form of a set of types: ",1,2,5"; "," for none. Unknown numbers are left out.
QString format(const QList<int> &types);
// The list with the type appended as ",<type>" when it does not hold it yet; a list without its
// leading "," gets one (so "" becomes ",5"). An unknown type leaves the list as it is.
QString addType(const QString &list, int type);
// The list without the type (every whole item equal to it); the rest keeps its order.
QString removeType(const QString &list, int type);

// The question table of a known type ("t_WebSingletonQuestion" for 1); "" for any other number.
QString tableOfType(int type);
// The built-in spelling of a question table when the name (compared without case, blanks
// trimmed) is one of the ten; "" otherwise. Use the result, never the data's text, in a statement.
QString knownTable(const QString &tableName);

} // namespace LibraryTypes
