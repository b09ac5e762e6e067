#pragma once
#include <QString>
#include <QStringList>

// Questions name their knowledge point and ability by name, in the columns ContentKind and
// Ability of every question table. These run on the open shared connection, inside whatever
// transaction it has; the names are bound values. Raise DbError.
namespace QuestionUsage {

// The question tables that hold the names.
QStringList tables();
// How many questions hold the name in the column (compared as the server compares text).
int count(const QString &column, const QString &name);
// Writes the new name into every question that holds the old one.
void rename(const QString &column, const QString &from, const QString &to);

} // namespace QuestionUsage
