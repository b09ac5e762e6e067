#pragma once
#include "LookupQuery.h"
#include "RowSet.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>

class clsPersistentDataAccess;

// The rows of the lookup dialog and what the dialog does with them, without a window: running
// its query, the incremental search, the category list and the chosen values.
class clsSelectObject {
public:
    clsSelectObject();
    ~clsSelectObject();

    // Runs the statement with its values bound to the "?" placeholders and returns its rows,
    // read into memory and detached from the connection (owned by this object until the next
    // call). Errors raise DbError to the caller.
    RowSet *DataSource(const QString &strSql, const QVariantList &params = {});

    // Every row of a category picker: the knowledge points ("t_Knowledge") or abilities
    // ("t_Ability") with their number, name and categories (column Kind). An empty lookup for any
    // other table tag.
    static LookupQuery catalogueLookup(const QString &tableTag);

    // The statement and values of a category picker's rows for one category: the knowledge points
    // ("t_Knowledge") or abilities ("t_Ability") whose categories hold it as a whole name. False
    // for any other table tag.
    static bool categoryQuery(const QString &tableTag, const QString &category, QString &sql,
                              QVariantList &params);

    // The first view row whose column holds the text (anywhere, letter case not counting, the
    // column's text trimmed); -1 when none does or the text is blank.
    static int findRow(const RowSet &rows, int column, const QString &text);

    // The categories of the rows' column Kind ("|"-separated per row), trimmed, each once (letter
    // case not counting), in the order they first occur. Empty when the rows have no such column.
    static QStringList categories(const RowSet &rows);

    // Whether the value of a tick column counts as ticked (anything but null, 0, "0", false).
    static bool isTicked(const QVariant &value);
    // The trimmed column-1 texts of the ticked rows (column 0) in view order, joined by commas.
    static QString tickedValues(const RowSet &rows);

private:
    std::unique_ptr<clsPersistentDataAccess> m_access;
    std::unique_ptr<clsPersistentDataAccess> m_previous;
};
