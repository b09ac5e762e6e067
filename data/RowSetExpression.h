#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

// Filter, find and sort expressions over the rows held in memory by a RowSet.
//
// Filter and find conditions take the record-set syntax the windows and the query builder write:
//   FieldName op value        op: = <> != < > <= >= Like
//   value: 'text' (a quote inside doubled), a number, #date#, Null, True/False
//   Like:  * and % match any run of characters, anywhere in the pattern
//   Field Is [Not] Null, Field [Not] Like 'x', Not (...)
//   clauses joined by And and Or (And binds tighter), grouped by parentheses
// Field names are matched without regard to case and may be written in brackets ([Right]); text is
// compared without regard to case; a null value meets no comparison but "Is Null" / "= Null", and
// Not does not turn that round: "Not Name Like 'a*'" skips a null Name as "Name Not Like 'a*'"
// does. The query dialog's "非" arrives as "And Not" before a comparison.
//
// Sort texts: "Field [ASC|DESC], Field2 [ASC|DESC]".
//
// An expression is parsed once into a predicate or comparator; values are never pasted anywhere.
// A malformed expression, an unknown field, or a literal that cannot be compared with the
// field's declared type raises DbError.
namespace RowSetExpression {

// What the parser needs to know of the fields: names and declared types (in order).
struct FieldInfo {
    QString name;
    QMetaType type;
};

using Row = QVector<QVariant>;
using Predicate = std::function<bool(const Row &)>;

// Parses a filter or find condition. An empty or blank text yields an empty (unset) predicate.
// usedFields, when given, receives the index of every field the condition names.
Predicate parseCondition(const QString &text, const QList<FieldInfo> &fields, const QString &source,
                         QList<int> *usedFields = nullptr);

struct SortKey {
    int field = -1;
    bool descending = false;
};

// Parses a sort text. An empty or blank text yields no keys.
QList<SortKey> parseSort(const QString &text, const QList<FieldInfo> &fields, const QString &source);

// Three-way comparison used by Sort: nulls first, numbers numerically, dates by time, text
// without regard to case.
int compareValues(const QVariant &a, const QVariant &b);

// Text order without regard to case (case-folded UTF-16 code units), fast on equal runs.
int compareText(QStringView a, QStringView b);
// The first four case-folded units of a text packed so that a smaller key means an earlier text
// (equal keys need compareText).
quint64 textPrefixKey(QStringView a, int from = 0);

// True when the text matches the pattern (* and % match any run), without regard to case.
bool likeMatch(QStringView text, QStringView pattern);

// Helpers shared with the row set.
bool isNullValue(const QVariant &v);
bool isNumericType(const QMetaType &type);
// Reads a date/time from a value: a date or date-time value, or text in one of the stored forms
// ("yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd", ISO) or "M/d/yyyy [H:mm:ss]".
bool toDateTime(const QVariant &v, class QDateTime &out);

} // namespace RowSetExpression
