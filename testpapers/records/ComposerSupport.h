#pragma once
// What the composing engine's parts share: the question types read once, the read scope on the
// shared connection, the grouped counts of the question tables and the pools that a save draws
// its questions from.
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <utility>
#include <vector>

class RowSet;

namespace ComposerSupport {

inline const QString kSource = QStringLiteral("clsNewTestPaper");
// Statements bind at most this many values, well inside what both engines take.
constexpr int kChunk = 400;

// A question type as the save and the builders need it.
struct TypeInfo {
    QString no;
    QString name;
    QString table;      // the built-in name of its question table, "" when it names none
    QString defaultScore;
};

// Every type, read once: by number and by name (the first type of a name wins).
struct TypeCache {
    QHash<QString, TypeInfo> byNo;
    QHash<QString, TypeInfo> byName;

    void load();
    const TypeInfo *number(const QString &no) const;
    const TypeInfo *named(const QString &name) const;
};

// The question table of a type found by its name or number; a type unknown or naming no table
// is refused (DbError), as its questions cannot be counted or drawn.
const TypeInfo &withTable(const TypeInfo *type, const QString &typeName);

// The rows into a grid in their order, and the grid's load finished.
void loadRows(RowSet *rs, std::vector<QVector<QVariant>> &rows);

// Opens the shared connection for a read and closes it again unless a caller had it open.
class ReadScope {
public:
    ReadScope();
    ~ReadScope();
    ReadScope(const ReadScope &) = delete;
    ReadScope &operator=(const ReadScope &) = delete;

private:
    bool m_openedHere = false;
};

// Bound place holders for a list of values: "?,?,?".
QString marks(qsizetype count);

// How a table's questions are grouped when counted: by chapter alone, by chapter and Degree (0 to
// 10 only), by chapter and knowledge point (ContentKind), by chapter, knowledge point and ability.
enum class Grouping { Chapter, Degree, Knowledge, KnowledgeAbility };

// One group: the chapter (lower case), the Degree as text or the knowledge point's key, the
// ability's key. A key is the name as the database folds it to compare text (its lower()), so two
// names are the same key exactly when the database finds them equal.
struct GroupCount {
    QString chapter;
    QString key1;
    QString key2;
    qint64 count = 0;
};

// Groups a count may be limited to: the degrees (Degree), the knowledge points (Knowledge and
// KnowledgeAbility) and the abilities (KnowledgeAbility) asked for, compared as the database
// compares them. An empty list limits nothing; so does a list too long to bind.
struct CountLimits {
    QVariantList first;
    QVariantList second;
};

// The groups of the chapters' questions of one table with at least one question, one grouped
// statement per chunk of chapters. Raises DbError.
std::vector<GroupCount> groupedCounts(const QString &table, const QStringList &chapters, Grouping grouping,
                                      const CountLimits &limits = {});

// A part of a pool: the questions of one chapter that meet equality conditions on columns of the
// question table, taken in question-number order.
struct Bucket {
    QString chapter;
    QList<QPair<QString, QVariant>> conditions;   // column (Degree, ContentKind, Ability) = value
    qint64 count = 0;
    int sectionRow = -1;                            // the section grid row of the chapter
};

// A pool: its buckets one after the other. Each draw takes places that no earlier draw of the pool
// took, every place left equally likely (the places are dealt like cards from a shuffled deck
// that is never laid out), so rows that share a pool never write one question twice.
class Pool {
public:
    void add(Bucket bucket);
    qint64 size() const { return m_size; }
    qint64 left() const { return m_size - m_taken; }
    // Up to `wanted` places: (bucket, offset in the bucket).
    std::vector<std::pair<int, qint64>> draw(qint64 wanted);
    const Bucket &bucket(int index) const { return m_buckets.at(size_t(index)); }

private:
    std::vector<Bucket> m_buckets;
    std::vector<qint64> m_starts;
    qint64 m_size = 0;
    qint64 m_taken = 0;
    QHash<qint64, qint64> m_moved;   // place -> the place dealt in its stead
};

// The question at a place of a bucket.
struct Pick {
    const Bucket *bucket = nullptr;
    qint64 offset = 0;
};

// Fetches the picked questions of one table: one statement per chunk of picks, each pick reading
// one row through the table's indexes. The question number per pick, "" when its place holds no
// question any more (questions deleted since the count). Raises DbError.
std::vector<QString> fetchPicks(const QString &table, const std::vector<Pick> &picks);

} // namespace ComposerSupport
