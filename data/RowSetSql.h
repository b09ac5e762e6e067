#pragma once
#include "RowSet.h"

#include <QSet>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>
#include <algorithm>
#include <future>
#include <vector>

// Moving rows between the database and a RowSet: loading a result, and writing one row's changes
// back to its table by key. Used by the two data-access classes only.
namespace RowSetSql {

// Opens the row set on the query's result: its columns (also when there is no row), then every row.
void load(RowSet &rs, QSqlQuery &query);
// Loads the rows again into an open row set with the same columns, keeping filter and sort.
void reload(RowSet &rs, QSqlQuery &query);
// A column of the query's current row as a row set keeps it (a text without spare room).
QVariant storedValue(const QSqlQuery &q, int column);

// The texts of the rows a load reads, held compactly. Equal short texts of a column (a
// builder's name, a date, a type) are read once and shared by the rows that hold them; a column
// whose texts mostly differ is let go after a window of values. The other texts are copied end
// to end into large blocks which the rows' texts share: one allocation for many texts, on memory
// the system may back with large pages, which a big list fills many times faster than pages of
// its own. Texts are implicitly shared, so a change of one row's value copies that text out and
// leaves the others as they were; a block is freed when the last text in it goes.
class LoadedTexts {
public:
    explicit LoadedTexts(int columns) : m_columns(size_t(std::max(columns, 0))) {}
    // Replaces a text value by the equal one held for the column, or by its copy in a block.
    void keep(int column, QVariant &v);

private:
    static constexpr int kLongest = 64;     // longer texts seldom repeat
    static constexpr int kWindow = 256;     // values looked at between checks of the column
    static constexpr int kMostHeld = 4096;  // distinct texts held per column
    static constexpr qsizetype kFirstBlock = 1024;            // characters (2 KB)
    static constexpr qsizetype kLargestBlock = 4 << 20;       // characters (8 MB)
    static constexpr qsizetype kLargestPacked = 64 << 10;     // longer texts keep their own
    struct Column {
        QSet<QString> held;
        int looked = 0;
        int found = 0;
        bool off = false;
    };
    // True when the value is now the column's held text.
    bool share(Column &c, QVariant &v);
    void pack(QString &s);
    std::vector<Column> m_columns;
    struct Block {
        QString::DataPointer data;    // holds one reference
        qsizetype used = 0;           // characters taken
        qsizetype end = 0;            // characters to fill
    };
    static Block makeBlock(qsizetype size, bool populate);
    Block m_block;                    // the block being filled
    std::future<Block> m_ahead;       // the next one, being made ready
    qsizetype m_nextBlock = kFirstBlock;
};

// The single table a statement reads from ("Select ... From t_X [A] [Where ...]"), or "" when the
// statement joins tables, reads a sub-query, or cannot be read. Nested selects in the field list
// are skipped.
QString tableOfStatement(const QString &sql);
// The table of a table list ("t_User", "t_User A", "t_User As A"); "" for a list of tables or a join.
QString tableOfTableList(const QString &tableList);

// Write-back of one row to one table, on g_Connection inside whatever transaction it has.
class Writer {
public:
    // Reads the table's columns and key from the open connection and matches them with the row
    // set's fields. keyFields empty: the table's primary key. Raises DbError when the table has no
    // such name or the row set shares no column with it.
    void prepare(const RowSet &rs, const QString &table, const QStringList &keyFields, const QString &source);
    bool isPrepared() const { return !m_table.isEmpty(); }
    QString table() const { return m_table; }
    void reset() { m_table.clear(); }

    // Each writes one statement and returns the row as the table now holds it (server defaults
    // included) for the fields that belong to the table; `changed` tells which fields it carries.
    // A row that is gone, or whose written columns changed meanwhile, raises DbError::RowChanged.
    // The values are checked against their columns before anything is sent (the connection checks
    // every statement's values, see Schema::checkStatementValues): a text too wide raises
    // DbError::TooLong, a date that is no date or a null in a NOT NULL column DbError::Other.
    QVector<QVariant> insert(const QVector<QVariant> &values, QVector<bool> &changed, const QString &source) const;
    QVector<QVariant> update(const QVector<QVariant> &values, const QVector<QVariant> &original,
                             QVector<bool> &changed, const QString &source) const;
    void remove(const QVector<QVariant> &original, const QString &source) const;

private:
    QString criteria(const QVector<QVariant> &original, const QVector<bool> *alsoChanged, QVariantList &params) const;
    QVector<QVariant> readBack(QSqlQuery &q, QVector<bool> &changed, const QString &source) const;
    void finish(QSqlQuery &q, const QString &source) const;

    QString m_table;
    QString m_quotedTable;       // the table's name as stored, quoted by the driver
    int m_fieldCount = 0;
    QVector<QString> m_column;   // table column for each row-set field; empty when computed
    QVector<QString> m_quoted;   // the same, quoted by the driver
    QVector<int> m_keys;         // row-set fields of the key; empty: every comparable column
    QVector<bool> m_comparable;  // may appear in a WHERE by value (not blob, not floating)
    QString m_returning;         // " RETURNING" and the table's columns, in row-set order
    QVector<int> m_returned;     // the row-set field of each returned column
};

// Same value for write-back purposes: both null, or equal values of the same kind (text exactly).
bool sameValue(const QVariant &a, const QVariant &b);

} // namespace RowSetSql
