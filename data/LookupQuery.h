#pragma once
#include <QString>
#include <QVariantList>

// The rows of a lookup grid: a statement whose columns carry their plain names, the values bound
// to its "?" placeholders, and the name under which the catalogue holds the grid's headings (the
// lookup dialog's grid entries), so the headings follow the workstation's script.
struct LookupQuery {
    QString sql;
    QVariantList params;
    QString headings;
};
