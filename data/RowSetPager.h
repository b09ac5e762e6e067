#pragma once
#include "RowSet.h"

#include <QString>
#include <QVariantList>

// A list read in pages by its key, for a grid over a long list: the first page when the list
// opens, the next page when the grid asks for it (RowSet::fetchMore), the rows around a key when
// the list jumps there (a saved row's place, RowSet::seekKey, fetchLast for Ctrl+End) and the page
// before the rows read as the grid scrolls up (fetchBefore), the rest when a filter, sort or find
// needs every row, and a whole row (every field) when a row is opened, changed or read beyond the
// list's fields. Each read is a statement of its own, by key ("... and Key > <last key read>
// order by Key limit n", "... and Key < <first key read> order by Key desc limit n"), so no
// cursor stays open between reads, no read walks the rows between the first page and the key it
// wants, and every read opens the shared connection when it is closed and closes it again. The
// key's order is the dialect's (SqlDialect::keyOrder), which the list's index serves.
namespace RowSetSql {

struct PagedList {
    QString listFields;    // the fields the list shows, its key among them ("QuestionNo, QuestionText")
    QString fullFields;    // the fields of a whole row ("*")
    QString table;         // the one table read, or a derived table that joins what the list shows
                           // ("(select Q.*, U.LoginName as BuilderName from ... left join ...) L")
    QString countTable;    // the table its rows are counted in (the plain table under a derived
                           // one, which the embedded engine would otherwise build whole); empty: table
    QString where;         // the list's condition with "?" placeholders; empty for every row
    QVariantList params;   // its values
    QString key;           // a column of the table, unique and never null: the list's order
    int pageRows = 256;
};

// The statement that reads the list's first page (its values: the list's, then the page's rows),
// the key in the given order (SqlDialect::keyOrder). For a look at its plan.
QString firstPageStatement(const PagedList &list, const QString &keyOrder);

// Opens the row set on the list: the fields of a whole row, the first page of rows holding the
// list's fields and the count of the list's rows; the row set reads the rest as it is asked. The
// shared connection must be open. Raises DbError.
void loadPaged(RowSet &rs, const PagedList &list, const QString &source);

} // namespace RowSetSql
