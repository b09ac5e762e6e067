#pragma once
#include <QString>
#include <QStringList>

// The categories of a knowledge point or an ability: the names kept in its Kind column, joined
// with "|" in list order ("" for none). Names are whole names: "代数" is not a category of a record
// whose only category is "高等代数".
namespace KindList {

// The names of a Kind text, split at every "|" ("" gives none).
QStringList split(const QString &kind);
// The rows joined with "|", trimmed of blanks at both ends.
QString join(const QStringList &rows);
// Whether two Kind texts name different categories: the same names in another order are no
// change; names that differ only in letter case, or only partly, are.
bool isChanged(const QString &stored, const QString &edited);
// Whether the Kind text holds the category as one of its whole names.
bool contains(const QString &kind, const QString &category);

// The actions of the category editor.
inline constexpr const char *NewKind = "NewKind";
inline constexpr const char *ModifyKind = "ModifyKind";
inline constexpr const char *DeleteKind = "DeleteKind";

// The check before an action on the list (rows, the selected row or -1, the typed name): a
// message key of the window's group, or "" when the action may go ahead:
//   "SelectKindFirst"  rename or remove without a selected row
//   "KindNameIsEmpty"  add or rename with a blank name
//   "KindNameHasBar"   add or rename with a name holding "|"
//   "KindNameIsExist"  another row holds the trimmed name (letter case counts)
QString check(const QString &action, const QStringList &rows, int selected, const QString &name);

} // namespace KindList
