// The rate sets of the composing engine: how many questions to take per difficulty band, per
// knowledge point, per knowledge point and ability, and question type; their upkeep while the
// user edits them, their totals, and the save that draws a paper to them.
#include "clsNewTestPaper.h"

#include "AppContext.h"
#include "ComposerPlan.h"
#include "ComposerSupport.h"
#include "DbError.h"
#include "MessageSource.h"
#include "RowSet.h"
#include "TextHelpers.h"
#include "clsConnection.h"
#include "clsPersistentDataAccess.h"

#include <QSqlQuery>
#include <algorithm>
#include <array>

using namespace ComposerSupport;

namespace {

// These texts are the column names of the rate sets. The builders append the columns under them,
// and editing, totals and saving find the same columns again by them, so both sides must go
// through these constants.
const QString kGroupDegree = QStringLiteral("难度");
const QString kGroupKnowledge = QStringLiteral("知识点");
const QString kType = QStringLiteral("题目类型");
// The six number columns, in the order in which newRateSet appends them. The builders fill their
// row vectors by position, so a change of order here or there must be made in both places.
const QString kAvailable = QStringLiteral("可选题数");
const QString kChosen = QStringLiteral("选择题数");
const QString kPercent = QStringLiteral("选择百分比");
const QString kGroupChosen = QStringLiteral("选择总题数");
const QString kGroupAvailable = QStringLiteral("可选总题数");
const QString kGroupPercent = QStringLiteral("选择总百分比");

// The bands and the question degrees each takes.
struct Band {
    // Also stored as the group text of the difficulty set. The save finds a band's rows by
    // comparing that text with this name.
    QString name;
    // Both ends belong to the band: 3 to 7 takes the degrees 3, 4, 5, 6 and 7.
    int from;
    int to;
};
// The bands cover 0 to 10 without gap or overlap, matching the eleven slots of DegreeCounts, so a
// question counted there falls into exactly one band. Their position is used as an index in the
// builder and as the pool key in the save.
const std::array<Band, 3> kBands = {{{QStringLiteral("简单"), 0, 2}, {QStringLiteral("适中"), 3, 7}, {QStringLiteral("困难"), 8, 10}}};

QString msg(const QString &key)
{
    return MessageSource::text(QStringLiteral("frmNewTestPaper"), key);
}

QString blanks(qsizetype n)
{
    return QString(n, QLatin1Char(' '));
}

// A whole number of a rate cell (rounded, halves to even); 32 bits are plenty for counts.
qint64 wholeNumber(const QVariant &v)
{
    // Whole numbers are clamped directly. Doubles are rounded as they are, and any other value
    // goes through its text. 2.5 gives 2 and 3.5 gives 4.
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return qBound<qint64>(qint64(-2e9), v.toLongLong(), qint64(2e9));
    default:
        break;
    }
    const double d = RoundHalfEven(v.metaType().id() == QMetaType::Double ? v.toDouble() : Val(v.toString()));
    // The limits are applied before the conversion, because converting a double that does not fit
    // into a 64-bit integer is undefined in C++.
    return d > 2e9 ? qint64(2e9) : d < -2e9 ? qint64(-2e9) : qint64(d);
}

// A chosen count that a save takes: a number, or the save stops.
qint64 chosenCount(const QVariant &v, int row)
{
    // Null is refused, and a text must be a number as a whole once trimmed: " 12 " passes, while
    // "12a" and an empty text stop the save. The edit path uses wholeNumber alone, which raises
    // nothing.
    bool ok = !v.isNull();
    if (ok && v.metaType().id() == QMetaType::QString) {
        v.toString().trimmed().toDouble(&ok);
    }
    // The message counts rows from 1, the grid from 0.
    if (!ok)
        throw DbError(DbError::Other, kSource,
                      msg(QStringLiteral("RateCountNotNumeric"))
                          .arg(row + 1));
    return wholeNumber(v);
}

// The section grid's rows as the rate sets read them.
struct SectionRow {
    QString typeName;
    QString table;
    QString chapter;   // lower case
};

// The section grid's rows with their question tables, and the chapters of each table. Raises
// DbError for a type without a question table (its count could not be asked).
struct SectionRows {
    // Exactly one entry is pushed per grid row, so the index here equals the grid's row number.
    // The builders rely on that when they turn a row number from rowsByTableChapter back into a
    // type name.
    std::vector<SectionRow> rows;
    QHash<QString, QStringList> chaptersByTable;
    // The chapter key is in lower case because the builders look it up with the chapter that comes
    // back in a grouped count, not with the spelling of the grid.
    QHash<QString, QHash<QString, QList<int>>> rowsByTableChapter;   // table -> chapter -> section rows

    void read(RowSet *grid)
    {
        TypeCache types;
        types.load();
        const int typeField = grid->requireField(QStringLiteral("QuestionTypeName"));
        const int chapterField = grid->requireField(QStringLiteral("QuestionLibraryNo"));
        for (int r = 0; r < grid->recordCount(); ++r) {
            SectionRow s;
            s.typeName = NzText(grid->valueAt(r, typeField));
            const QString chapter = NzText(grid->valueAt(r, chapterField));
            s.chapter = chapter.toLower();
            s.table = withTable(types.named(s.typeName), s.typeName).table;
            // An empty list means that this table and chapter are met for the first time. Only
            // then is the chapter added to the table's list, so two types sharing a table and a
            // chapter ask for its count once. The reference stays valid because nothing else is
            // inserted into the hash before the append.
            QList<int> &same = rowsByTableChapter[s.table][s.chapter];
            if (same.isEmpty())
                chaptersByTable[s.table].append(chapter);
            // Row numbers are appended in rising order, so each list stands in grid order.
            same.append(r);
            rows.push_back(std::move(s));
        }
    }
};

// Rows of a rate set being built: appended once per (group, type), in append order.
struct RateRows {
    struct Row {
        QString group;
        QString type;
        qint64 available = 0;
    };
    std::vector<Row> rows;
    QHash<QString, int> index;   // group \x1f type

    int accumulate(const QString &group, const QString &type, qint64 n)
    {
        // The separator keeps the two parts apart: without it, group "ab" with type "c" and group
        // "a" with type "bc" would share one row.
        const QString key = group + QChar(0x1f) + type;
        auto it = index.constFind(key);
        if (it == index.constEnd()) {
            // The index is taken before the row is pushed, so it is the position the new row is
            // about to get.
            it = index.insert(key, int(rows.size()));
            rows.push_back({group, type, 0});
        }
        rows[size_t(*it)].available += n;
        return *it;
    }
};

// Whether the selection grid is a section grid with rows (what the builders build from).
bool hasSectionRows(RowSet *grid, bool automatic)
{
    return automatic && grid->isOpen() && grid->recordCount() > 0;
}

} // namespace

// --- building ---

RowSet *clsNewTestPaper::newRateSet(std::unique_ptr<RowSet> &set, const QString &group)
{
    // The RowSet object is made once and then reused. A pointer returned by an earlier build, and
    // the key in m_rateIndexes, therefore still name the same object after a rebuild.
    if (!set)
        set = std::make_unique<RowSet>();
    RowSet *rs = set.get();
    rs->close();
    if (group.isEmpty())
        return rs;   // the caller appends its own columns
    const QMetaType text(QMetaType::QString);
    const QMetaType variant = QMetaType::fromType<QVariant>();
    rs->appendField(group, text);
    rs->appendField(kType, text);
    // These columns are variants because their cells change type: a build of the difficulty set
    // stores group totals as numbers and percentages as text, while an edit writes a row's
    // percentage as a number and the totals as text with blanks.
    for (const QString &f : {kAvailable, kChosen, kPercent, kGroupChosen, kGroupAvailable, kGroupPercent})
        rs->appendField(f, variant);
    rs->open();
    return rs;
}

RowSet *clsNewTestPaper::GetDegreeRateDataSource()
{
    // The old set, its counts and the flag are dropped before anything is read. The flag is raised
    // only after the rows are loaded, so an exception on the way leaves it false and a later save
    // counts its pools afresh.
    RowSet *rs = newRateSet(m_degreeRates, kGroupDegree);
    m_degreeCounts.clear();
    m_degreeCountsKept = false;
    RowSet *grid = m_grid->DataSource();
    if (!IsAutoDataSource() || !hasSectionRows(grid, true))
        return rs;

    ReadScope scope;
    SectionRows section;
    section.read(grid);
    // Every chapter counted, with or without questions; the groups come chapter by chapter.
    for (auto it = section.chaptersByTable.constBegin(); it != section.chaptersByTable.constEnd(); ++it) {
        const QString prefix = it.key() + QLatin1Char('|');
        // The zero entry for a chapter without questions matters to the save: planRateDetails
        // takes the presence of the key as proof that the chapter was counted, and would otherwise
        // ask the database again.
        for (const QString &chapter : it.value())
            m_degreeCounts.insert(prefix + chapter.toLower(), {});
        QString chapter;
        DegreeCounts *counts = nullptr;
        for (const GroupCount &g : groupedCounts(it.key(), it.value(), Grouping::Degree)) {
            // The pointer into the hash is kept while the chapter stays the same and is fetched
            // anew when it changes. It must not be used across another insertion, which may move
            // the entries.
            if (!counts || g.chapter != chapter) {
                chapter = g.chapter;
                counts = &m_degreeCounts[prefix + chapter];
            }
            // A degree outside 0 to 10 has no slot and no band, so its questions do not appear in
            // the difficulty set.
            const int degree = g.key1.toInt();
            if (degree >= 0 && degree < int(counts->size()))
                (*counts)[size_t(degree)] += g.count;
        }
    }

    // Section row by section row, band by band; the rows then stand band by band.
    std::array<RateRows, 3> bands;
    std::array<qint64, 3> totals = {0, 0, 0};
    // A type ticked in several chapters ends in one row per band. With 4 questions of degree 1 and
    // 3 of degree 5 in one chapter, and 6 of degree 2 in another, the first band shows 10 and the
    // second 3.
    for (const SectionRow &s : section.rows) {
        const auto it = m_degreeCounts.constFind(s.table + QLatin1Char('|') + s.chapter);
        if (it == m_degreeCounts.constEnd())
            continue;
        for (size_t b = 0; b < 3; ++b) {
            qint64 n = 0;
            for (int d = kBands[b].from; d <= kBands[b].to; ++d)
                n += (*it)[size_t(d)];
            // A band without questions of the type adds nothing, so the difficulty set holds no
            // row whose available count is zero.
            if (n <= 0)
                continue;
            totals[b] += n;
            bands[b].accumulate(kBands[b].name, s.typeName, n);
        }
    }
    std::vector<QVector<QVariant>> rows;
    // A fresh set starts with everything chosen: chosen equals available, and both group totals
    // are equal. The group percentage carries 1, 2 or 3 trailing blanks by band, so the three
    // bands hold different texts although all read 100.
    for (size_t b = 0; b < 3; ++b)
        for (const RateRows::Row &r : bands[b].rows)
            rows.push_back({r.group, r.type, r.available, r.available, QStringLiteral("100"), totals[b], totals[b],
                            QStringLiteral("100") + blanks(qsizetype(b) + 1)});
    loadRows(rs, rows);
    m_degreeCountsKept = true;
    return rs;
}

RowSet *clsNewTestPaper::GetKnowledgeRateDataSource()
{
    RowSet *rs = newRateSet(m_knowledgeRates, kGroupKnowledge);
    // Cleared before the first return, so a set left without rows does not keep the names of an
    // earlier build, which the name check and the save would read.
    m_knowledgeGroups.clear();
    if (!IsAutoDataSource())
        return rs;
    RowSet *grid = m_grid->DataSource();

    ReadScope scope;
    // The catalogue in its order; each name with the key under which the database compares it.
    std::vector<NameKey> points;
    {
        // The key is lowered by the database because it is matched with keys that the grouped
        // counts bring back from there. It is not trimmed: two stored names that differ only in
        // trailing blanks keep separate keys and meet only in the group's name.
        QSqlQuery q = g_Connection->exec(
            QStringLiteral("SELECT KnowledgeName, lower(KnowledgeName) FROM t_Knowledge ORDER BY KnowledgeNo"), {}, kSource);
        while (q.next())
            points.push_back({q.value(0).toString(), q.value(1).toString()});
    }
    if (!hasSectionRows(grid, true))
        return rs;
    SectionRows section;
    section.read(grid);
    // Per knowledge point's key, its counts by section row in grid order.
    QHash<QString, std::vector<std::pair<int, qint64>>> byKey;
    for (auto it = section.chaptersByTable.constBegin(); it != section.chaptersByTable.constEnd(); ++it) {
        const QHash<QString, QList<int>> rowsOf = section.rowsByTableChapter.value(it.key());
        // A count belongs to a chapter of a table, so it is entered for every section row that
        // uses that chapter in that table. The type name comes later, from the row number.
        for (const GroupCount &g : groupedCounts(it.key(), it.value(), Grouping::Knowledge))
            for (int r : rowsOf.value(g.chapter))
                byKey[g.key1].emplace_back(r, g.count);
    }
    // The tables come out of a hash in no fixed order. Sorting by section row brings the counts
    // back into grid order, so the order of the rate rows does not depend on the hash.
    for (auto &list : byKey)
        std::stable_sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.first < b.first; });

    // Knowledge point by knowledge point: its rows, its total, its place (the blanks after its
    // totals). Names that trim alike share their rows, and their totals add up under the place of
    // the first of them.
    RateRows rates;
    // The sum over all stored names that share the group's text, and the group's place in the
    // catalogue. Places start at 1, so 0 means that the place is not set yet.
    struct Group {
        qint64 total = 0;
        int place = 0;
    };
    QHash<QString, Group> groups;
    int place = 0;
    for (const NameKey &p : points) {
        // The place advances for every catalogue name, also for one without questions or one that
        // joins an earlier group, so two groups cannot get the same number of blanks.
        ++place;
        const QString name = NzText(p.name);
        Group &g = groups[name];
        if (g.place == 0)
            g.place = place;
        m_knowledgeGroups[name].append(p);
        const auto it = byKey.constFind(p.key);
        if (it == byKey.constEnd())
            continue;
        // If a name at place 2 brings 5 questions and one at place 4 that trims to the same text
        // brings 3, the group totals 8 and its total is written as "8" followed by two blanks.
        for (const auto &[row, n] : *it) {
            g.total += n;
            rates.accumulate(name, section.rows[size_t(row)].typeName, n);
        }
    }
    std::vector<QVector<QVariant>> rows;
    for (const RateRows::Row &r : rates.rows) {
        const Group &g = groups[r.group];
        // The blanks are part of the stored total. CalculatePercent reads them back from the cell
        // when it rewrites the group, so a builder that left them out would lose them for all
        // later edits.
        const QString tail = blanks(g.place);
        rows.push_back({r.group, r.type, r.available, r.available, QStringLiteral("100"),
                        QString::number(g.total) + tail, QString::number(g.total) + tail, QStringLiteral("100") + tail});
    }
    loadRows(rs, rows);
    return rs;
}

RowSet *clsNewTestPaper::GetKnowledgeAbilityDataSource()
{
    // The empty group name asks for a closed set without columns, because the columns here depend
    // on the ability catalogue and are appended below.
    RowSet *rs = newRateSet(m_abilityRates, QString());
    m_hiddenFields.clear();
    m_abilityKnowledgeKeys.clear();
    m_abilityKeys.clear();
    ReadScope scope;
    // The abilities in catalogue order. A name that would give a column a name already taken
    // (twice the same name, a name equal to another's maximum column) gets no column.
    QStringList names;
    QHash<QString, QList<int>> columnsOfKey;   // ability key -> ability positions
    {
        // Seeded with the two fixed column names, so an ability that is called like one of them
        // gets no column. Names are compared in lower case.
        QSet<QString> used = {kGroupKnowledge.toLower(), kType.toLower()};
        QSqlQuery q = g_Connection->exec(
            QStringLiteral("SELECT AbilityName, lower(trim(AbilityName)) FROM t_Ability ORDER BY AbilityNo"), {}, kSource);
        while (q.next()) {
            const QString name = NzText(q.value(0));
            const QString hidden = name + QLatin1Char('2');
            // An ability takes two names. "A" takes "a" and "a2", so a later "A2" is left out. In
            // the other order "A2" takes "a2" and "a22", and then "A" is left out because its
            // maximum column would be "a2".
            if (name.isEmpty() || used.contains(name.toLower()) || used.contains(hidden.toLower()))
                continue;
            used.insert(name.toLower());
            used.insert(hidden.toLower());
            // The position is the size of the list before the name is added. It indexes both the
            // counts of a row and the ability's two columns.
            columnsOfKey[q.value(1).toString()].append(int(names.size()));
            m_abilityKeys.insert(name, q.value(1).toString());
            names << name;
        }
    }
    const QMetaType variant = QMetaType::fromType<QVariant>();
    rs->appendField(kGroupKnowledge, QMetaType(QMetaType::QString));
    rs->appendField(kType, QMetaType(QMetaType::QString));
    QStringList hidden;
    for (const QString &n : names)
        rs->appendField(n, variant);
    for (const QString &n : names) {
        rs->appendField(n + QLatin1Char('2'), variant);
        hidden << n + QLatin1Char('2');
    }
    // Readers split this list at the bar and cut the last character to get the ability's visible
    // column. The order is that of the columns, so the suffix must stay one character long.
    m_hiddenFields = hidden.join(QLatin1Char('|'));
    // Opened before the checks that follow, so the caller gets a set with its columns even in
    // manual selection or when no rows can be built.
    rs->open();
    if (!IsAutoDataSource())
        return rs;

    std::vector<NameKey> points;
    {
        QSqlQuery q = g_Connection->exec(
            QStringLiteral("SELECT KnowledgeName, lower(trim(KnowledgeName)) FROM t_Knowledge ORDER BY KnowledgeNo"), {},
            kSource);
        while (q.next()) {
            points.push_back({NzText(q.value(0)), q.value(1).toString()});
            m_abilityKnowledgeKeys.insert(points.back().name, points.back().key);
        }
    }
    RowSet *grid = m_grid->DataSource();
    if (!hasSectionRows(grid, true) || names.isEmpty())
        return rs;
    SectionRows section;
    section.read(grid);
    struct Entry {
        int row;
        // Points into columnsOfKey, which is complete by now. Inserting into that hash while
        // entries exist would leave the pointers dangling.
        const QList<int> *columns;   // the ability's
        qint64 count;
    };
    // The groups come chapter by chapter and knowledge point by knowledge point, one per ability:
    // the last chapter's rows and the last knowledge point's list are looked up once for them.
    QHash<QString, std::vector<Entry>> byKey;   // knowledge key -> counts by section row
    for (auto it = section.chaptersByTable.constBegin(); it != section.chaptersByTable.constEnd(); ++it) {
        const QHash<QString, QList<int>> rowsOf = section.rowsByTableChapter.value(it.key());
        QString chapter, key;
        QList<int> rows;
        std::vector<Entry> *list = nullptr;
        for (const GroupCount &g : groupedCounts(it.key(), it.value(), Grouping::KnowledgeAbility)) {
            // Counts for an ability without a column are skipped, so they do not create a row of
            // zeros either.
            const auto columns = columnsOfKey.constFind(g.key2);
            if (columns == columnsOfKey.constEnd())
                continue;
            if (g.chapter != chapter) {
                chapter = g.chapter;
                rows = rowsOf.value(chapter);
            }
            // The pointer into byKey is replaced whenever a new key is looked up, since that
            // insertion may move the lists. Between two lookups nothing is inserted, so it stays
            // usable.
            if (!list || g.key1 != key) {
                key = g.key1;
                list = &byKey[key];
            }
            for (int r : std::as_const(rows))
                list->push_back({r, &*columns, g.count});
        }
    }
    for (auto &list : byKey)
        std::stable_sort(list.begin(), list.end(), [](const Entry &a, const Entry &b) { return a.row < b.row; });

    // Knowledge point by knowledge point, section row by section row: a row per knowledge point
    // and type, each ability's count in its column and its maximum column. A name that trims like
    // an earlier one names the same questions: it is counted once.
    const int abilities = int(names.size());
    struct Row {
        QString knowledge;
        QString type;
        std::vector<qint64> counts;
    };
    std::vector<Row> built;
    QSet<QString> counted;
    for (const NameKey &p : points) {
        if (counted.contains(p.key))
            continue;
        counted.insert(p.key);
        const auto it = byKey.constFind(p.key);
        if (it == byKey.constEnd())
            continue;
        QHash<QString, size_t> rowOfType;   // this knowledge point's rows
        const QString *lastType = nullptr;
        size_t at = 0;
        for (const Entry &e : *it) {
            const QString &type = section.rows[size_t(e.row)].typeName;
            // Entries are sorted by section row, so the same type often follows itself. The hash
            // is asked only when the type changes.
            if (!lastType || type != *lastType) {
                lastType = &type;
                auto found = rowOfType.constFind(type);
                if (found == rowOfType.constEnd()) {
                    found = rowOfType.insert(type, built.size());
                    // The index is recorded before the push, and rows are reached by index rather
                    // than by a kept reference, because the vector may move its rows when it
                    // grows.
                    built.push_back({p.name, type, std::vector<qint64>(size_t(abilities), 0)});
                }
                at = *found;
            }
            Row &row = built[at];
            // Counts of the same type from several chapters add up in one cell: 4 in one chapter
            // and 6 in another give 10.
            for (int a : *e.columns)
                row.counts[size_t(a)] += e.count;
        }
    }
    std::vector<QVector<QVariant>> rows;
    rows.reserve(built.size());
    for (const Row &b : built) {
        // The layout follows the order in which the columns were appended: two texts, the
        // abilities, then their maxima. With three abilities, the second one has its count in cell
        // 3 and its maximum in cell 6.
        QVector<QVariant> row(2 + 2 * abilities);
        row[0] = b.knowledge;
        row[1] = b.type;
        // Both cells start with the same number, so everything is chosen at first. Edits change
        // the visible column, while the maximum keeps what was available.
        for (int a = 0; a < abilities; ++a)
            row[2 + a] = row[2 + abilities + a] = qlonglong(b.counts[size_t(a)]);
        rows.push_back(std::move(row));
    }
    loadRows(rs, rows);
    return rs;
}

// --- upkeep while the user edits ---

void clsNewTestPaper::CalculatePercent(const QString &strType, bool blnIsPercent)
{
    // The mode is compared exactly, with case, while the kind of set below is compared without
    // case.
    if (GetQuestionType != QLatin1String("Auto"))
        return;
    const bool degree = SameText(strType, QStringLiteral("Degree"));
    if (!degree && !SameText(strType, QStringLiteral("Knowledge")))
        return;
    RowSet *rs = degree ? m_degreeRates.get() : m_knowledgeRates.get();
    if (!rs || !rs->isOpen() || rs->currentRow() < 0)
        return;
    const int row = rs->currentRow();
    const int groupField = rs->requireField(degree ? kGroupDegree : kGroupKnowledge);
    const int available = rs->requireField(kAvailable);
    const int chosen = rs->requireField(kChosen);
    const int percent = rs->requireField(kPercent);
    const int groupChosen = rs->requireField(kGroupChosen);
    const int groupAvailable = rs->requireField(kGroupAvailable);
    const int groupPercent = rs->requireField(kGroupPercent);

    const QString group = rs->valueAt(row, groupField).toString();
    const double a = Val(rs->valueAt(row, available).toString());
    if (blnIsPercent) {
        // Only the partner value is written and the edited one stays as typed. With 40 available,
        // 25 percent gives 10 chosen, and 10 chosen gives 25 percent. A row with nothing available
        // gets 0, which also avoids a division by zero.
        const double p = Val(rs->valueAt(row, percent).toString());
        rs->setValueAt(row, chosen, qlonglong(a > 0 ? CLng(a * p / 100) : 0));
    } else {
        const double n = Val(rs->valueAt(row, chosen).toString());
        rs->setValueAt(row, percent, qlonglong(a > 0 ? CLng(n * 100 / a) : 0));
    }

    // The group's blanks: the knowledge point's own, the band's by its name.
    QString suffix;
    if (degree) {
        suffix = group == kBands[0].name ? QString() : group == kBands[1].name ? QStringLiteral(" ") : QStringLiteral("  ");
    } else {
        // The blanks must be read before the totals are overwritten below. Everything from the
        // first blank on is kept, so a group's tail survives any number of edits.
        const QString total = rs->valueAt(row, groupChosen).toString();
        const qsizetype blank = total.indexOf(QLatin1Char(' '));
        suffix = blank < 0 ? QString() : total.mid(blank);
    }
    // The group's total is the sum of its rows' counts.
    const std::vector<int> members = rateIndex(rs).groupRows(groupField, group);
    // The sum is taken after the current row's count has been set above, so it includes the edit.
    // Taken earlier, it would lag one edit behind when a percentage was changed.
    qint64 total = 0;
    for (int r : members)
        total += wholeNumber(rs->valueAt(r, chosen));
    // The texts are made once and shared by the rows (the blanks can be hundreds long).
    const QString chosenText = QString::number(total) + suffix;
    QString percentText;
    double percentOf = -1;
    // The percentage is worked out again only when a row shows another available total. Counts of
    // 5 and 3 in a group with 16 available give a total of 8 and 50 percent on both rows.
    for (int r : members) {
        const double groupAvail = Val(rs->valueAt(r, groupAvailable).toString());
        if (percentText.isNull() || groupAvail != percentOf) {
            percentOf = groupAvail;
            percentText = QString::number(groupAvail > 0 ? CLng(double(total) * 100 / groupAvail) : 0) + suffix;
        }
        rs->setValueAt(r, groupChosen, chosenText);
        rs->setValueAt(r, groupPercent, percentText);
    }
}

RateGridIndex &clsNewTestPaper::rateIndex(RowSet *rs)
{
    std::unique_ptr<RateGridIndex> &index = m_rateIndexes[rs];
    // An index is made on first use and kept for its set. The map holds it by pointer and does not
    // move its entries, so the returned reference stays valid when another set gets its own index.
    if (!index || index->rowSet() != rs)
        index = std::make_unique<RateGridIndex>(rs);
    return *index;
}

QVariant clsNewTestPaper::GetRateFieldValue(const QString &strType, int intFieldType, const QString &strFieldName)
{
    if (GetQuestionType != QLatin1String("Auto"))
        return {};
    RowSet *rs = nullptr;
    QString field;
    if (SameText(strType, QStringLiteral("Degree")) || SameText(strType, QStringLiteral("Knowledge"))) {
        rs = SameText(strType, QStringLiteral("Degree")) ? m_degreeRates.get() : m_knowledgeRates.get();
        field = intFieldType == 1 ? kChosen : kPercent;
    } else if (SameText(strType, QStringLiteral("KnowledgeAbility"))) {
        rs = m_abilityRates.get();
        field = strFieldName;
    }
    if (!rs || !rs->isOpen() || rs->currentRow() < 0)
        return {};
    // An unknown ability name gives an empty value here. The lookups with requireField are kept
    // for columns that the set must have.
    const int f = rs->fieldIndex(field);
    if (f < 0)
        return {};
    const QVariant v = rs->valueAt(rs->currentRow(), f);
    if (SameText(strType, QStringLiteral("KnowledgeAbility")))
        return NzText(v);
    return v;
}

// --- totals ---

QHash<QString, double> clsNewTestPaper::compositionScores() const
{
    QHash<QString, double> scores;
    const RowSet *grid = m_scores->DataSource();
    // Without an open grid the map is empty. The callers treat that differently: rateTotals scores
    // an absent type 0, while planRateDetails falls back to the type's own default score.
    if (!grid->isOpen())
        return scores;
    const int name = grid->fieldIndex(QStringLiteral("QuestionTypeName"));
    const int score = grid->fieldIndex(QStringLiteral("DefaultScore"));
    if (name < 0 || score < 0)
        return scores;
    for (int r = 0; r < grid->recordCount(); ++r) {
        const QString key = NzText(grid->valueAt(r, name)).toLower();
        // When two rows name the same type in different case, the first one counts.
        if (!scores.contains(key))
            scores.insert(key, Val(NzText(grid->valueAt(r, score))));
    }
    return scores;
}

bool clsNewTestPaper::rateTotals(const QString &method, qint64 &count, float &score)
{
    const QString word = TrimSpaces(method);
    RowSet *rs = nullptr;
    bool abilities = false;
    if (SameText(word, QStringLiteral("Degree")))
        rs = m_degreeRates.get();
    else if (SameText(word, QStringLiteral("Knowledge")))
        rs = m_knowledgeRates.get();
    else if (SameText(word, QStringLiteral("KnowledgeAbility")))
        rs = m_abilityRates.get(), abilities = true;
    else
        return false;
    // True means that the word names a rate set, even if that set is not built. The caller's count
    // and score are then left as they came in.
    if (!rs || !rs->isOpen())
        return true;
    const QHash<QString, double> scores = compositionScores();
    const int type = rs->requireField(kType);
    QList<int> columns;
    if (abilities) {
        // Cutting the last character of a maximum column's name gives the ability column, whose
        // counts are the chosen ones. The maxima are not summed.
        for (const QString &h : m_hiddenFields.split(QLatin1Char('|'), Qt::SkipEmptyParts))
            if (const int f = rs->fieldIndex(h.chopped(1)); f >= 0)
                columns << f;
    } else {
        columns << rs->requireField(kChosen);
    }
    // The counts by the type's spelling in the grid, each spelling scored once.
    double sum = 0;
    const RateGridIndex::TypeCounts &byType = rateIndex(rs).countsByType(type, columns, wholeNumber);
    for (size_t i = 0; i < byType.types.size(); ++i) {
        const qint64 n = byType.counts[i];
        // Counts are added to what the caller passed in, while the score is replaced. The caller
        // must therefore start with a count of 0.
        count += n;
        // Spellings that differ only in case share one score. Three questions of a type scoring
        // 2.5 add 7.5. The sum is kept in double and narrowed once at the end.
        sum += double(n) * scores.value(byType.types[i].toLower());
    }
    score = float(sum);
    return true;
}

// --- saving by rates ---

void clsNewTestPaper::checkRateNames(const QString &method)
{
    // The method is compared exactly and must arrive in lower case. Saving by difficulty returns
    // here, because its bands are constants and no catalogue name can change under them.
    const bool knowledge = method == QLatin1String("knowledgerate");
    const bool abilities = method == QLatin1String("knowledgeabilityrate");
    if (!knowledge && !abilities)
        return;
    RowSet *rs = knowledge ? m_knowledgeRates.get() : m_abilityRates.get();
    if (!rs || !rs->isOpen() || rs->recordCount() == 0)
        return;
    auto keys = [](const QString &sql) {
        QSet<QString> set;
        QSqlQuery q = g_Connection->exec(sql, {}, kSource);
        while (q.next())
            set.insert(q.value(0).toString());
        return set;
    };
    QStringList missing;
    auto report = [&missing](const QString &name) {
        if (!missing.contains(name))
            missing << name;
    };
    const int group = rs->requireField(kGroupKnowledge);
    if (knowledge) {
        // The expression must match the one with which the set's keys were built: lower case
        // without trimming for the knowledge set, lower case and trimmed for the knowledge and
        // ability set.
        const QSet<QString> present = keys(QStringLiteral("SELECT lower(KnowledgeName) FROM t_Knowledge"));
        const int chosen = rs->requireField(kChosen);
        const int available = rs->requireField(kAvailable);
        for (int r = 0; r < rs->recordCount(); ++r) {
            // A row that asks for nothing is passed over, as in planRateDetails, so a name that
            // vanished from the catalogue stops the save only if questions are wanted for it.
            if (wholeNumber(rs->valueAt(r, chosen)) < 1 || Val(rs->valueAt(r, available).toString()) <= 0)
                continue;
            const QString name = NzText(rs->valueAt(r, group));
            const QList<NameKey> names = m_knowledgeGroups.value(name);
            if (names.isEmpty())
                report(name);
            // All stored names behind the group must still exist. If one of two is gone, it is
            // reported although the other could still supply questions.
            for (const NameKey &n : names)
                if (!present.contains(n.key))
                    report(NzText(n.name));
        }
    } else {
        const QSet<QString> points = keys(QStringLiteral("SELECT lower(trim(KnowledgeName)) FROM t_Knowledge"));
        const QSet<QString> known = keys(QStringLiteral("SELECT lower(trim(AbilityName)) FROM t_Ability"));
        const QStringList hidden = m_hiddenFields.split(QLatin1Char('|'), Qt::SkipEmptyParts);
        QList<QPair<int, int>> columns;   // ability, its maximum
        for (const QString &h : hidden)
            columns.append({rs->requireField(h.chopped(1)), rs->requireField(h)});
        for (int r = 0; r < rs->recordCount(); ++r) {
            bool used = false;
            for (qsizetype i = 0; i < hidden.size(); ++i) {
                const QString a = hidden.at(i).chopped(1);
                if (wholeNumber(rs->valueAt(r, columns.at(i).first)) < 1 || wholeNumber(rs->valueAt(r, columns.at(i).second)) < 1)
                    continue;
                used = true;
                // A name without a recorded key is looked up as a lone control character, so it is
                // reported as changed instead of being compared as an empty key.
                if (!known.contains(m_abilityKeys.value(a, QStringLiteral("\x1f"))))
                    report(a);
            }
            const QString name = NzText(rs->valueAt(r, group));
            // A knowledge point is checked only if at least one of its abilities is asked for.
            if (used && !points.contains(m_abilityKnowledgeKeys.value(name, QStringLiteral("\x1f"))))
                report(name);
        }
    }
    if (!missing.isEmpty())
        throw DbError(DbError::Other, kSource,
                      msg(QStringLiteral("RateNamesChanged"))
                          .arg(missing.join(QStringLiteral("、"))));
}

void clsNewTestPaper::planRateDetails(Plan &plan, const QString &method)
{
    RowSet *grid = m_grid->DataSource();
    if (!IsAutoDataSource() || !hasSectionRows(grid, true))
        return;
    plan.load();
    plan.totalsFromRows = true;
    const QHash<QString, double> scores = compositionScores();

    // The section grid's rows of each type, in grid order.
    const int typeField = grid->requireField(QStringLiteral("QuestionTypeName"));
    const int chapterField = grid->requireField(QStringLiteral("QuestionLibraryNo"));
    // Keyed by the type name in lower case and used twice: for the chapters whose questions are
    // counted and for the buckets of a pool. Both must come from the same rows, or a bucket would
    // find no count.
    QHash<QString, QList<int>> rowsOfType;
    for (int r = 0; r < grid->recordCount(); ++r)
        rowsOfType[NzText(grid->valueAt(r, typeField)).toLower()].append(r);

    // What each rate row asks for: so many questions of a type from a pool named by its key; the
    // pool's buckets per chapter and condition.
    struct Ask {
        ComposerWant want;
        QString poolKey;
        QString typeName;
        QList<QList<QPair<QString, QVariant>>> conditions;   // per bucket of a chapter
        QList<QStringList> countKeys;                        // the same buckets' count keys
    };
    std::vector<Ask> asks;
    QHash<QString, QStringList> chaptersByTable;
    QHash<QString, CountLimits> limitsByTable;   // the groups each table's count needs
    auto limitTo = [](QVariantList &list, const QVariant &v) {
        if (!list.contains(v))
            list << v;
    };
    auto ask = [&](const QString &typeName, qint64 n, const QString &poolKey, const QList<QList<QPair<QString, QVariant>>> &conditions,
                   const QList<QStringList> &countKeys) {
        if (n < 1)
            return;
        const TypeInfo *t = &withTable(plan.types.named(typeName), typeName);
        Ask a;
        a.want.table = t->table;
        a.want.count = n;
        a.want.row.typeNo = t->no;
        // The composition's score comes first, and the type's own default is used only when the
        // default-score grid does not name the type.
        a.want.row.score = scores.value(typeName.toLower(), Val(t->defaultScore));
        // A type that is not in the order is placed behind all listed ones: with five names in the
        // list it gets index 5.
        int order = int(m_typeOrder.indexOf(typeName));
        a.want.row.orderIndex = order < 0 ? int(m_typeOrder.size()) : order;
        // Rows with the same type number and the same condition get the same key and so draw from
        // one shared pool. The type number keeps types apart that ask for the same band or
        // knowledge point.
        a.poolKey = t->no.toLower() + QChar(0x1f) + poolKey;
        a.typeName = typeName;
        a.conditions = conditions;
        a.countKeys = countKeys;
        // A chapter can be added several times, once for each rate row of the type. The duplicates
        // are removed before the counts are asked for.
        for (int r : rowsOfType.value(typeName.toLower()))
            chaptersByTable[t->table].append(NzText(grid->valueAt(r, chapterField)));
        CountLimits &limits = limitsByTable[t->table];
        // The values of the conditions are gathered per table, abilities in the second list and
        // degrees or knowledge points in the first, so that the count can be limited to the groups
        // that are asked for.
        for (const auto &bucket : conditions)
            for (const auto &[column, value] : bucket)
                limitTo(column == QLatin1String("Ability") ? limits.second : limits.first, value);
        // Counts what is asked for, whatever the pool turns out to hold.
        plan.wanted += n;
        asks.push_back(std::move(a));
    };

    Grouping grouping = Grouping::Degree;
    if (method == QLatin1String("degreerate")) {
        RowSet *rs = m_degreeRates.get();
        if (!rs || !rs->isOpen())
            return;
        const int group = rs->requireField(kGroupDegree);
        const int type = rs->requireField(kType);
        const int chosen = rs->requireField(kChosen);
        for (size_t b = 0; b < kBands.size(); ++b) {
            QList<QList<QPair<QString, QVariant>>> conditions;
            QList<QStringList> countKeys;
            // Each degree is a bucket of its own, because the counts are kept per degree. The
            // middle band gives five buckets per chapter, 3 to 7, all in one pool.
            for (int d = kBands[b].from; d <= kBands[b].to; ++d) {
                conditions.append({{QStringLiteral("Degree"), d}});
                countKeys.append({QString::number(d)});
            }
            for (int r = 0; r < rs->recordCount(); ++r)
                if (NzText(rs->valueAt(r, group)) == kBands[b].name)
                    ask(NzText(rs->valueAt(r, type)), chosenCount(rs->valueAt(r, chosen), r), QString::number(b), conditions,
                        countKeys);
        }
    } else if (method == QLatin1String("knowledgerate")) {
        grouping = Grouping::Knowledge;
        RowSet *rs = m_knowledgeRates.get();
        if (!rs || !rs->isOpen())
            return;
        const int group = rs->requireField(kGroupKnowledge);
        const int type = rs->requireField(kType);
        const int chosen = rs->requireField(kChosen);
        const int available = rs->requireField(kAvailable);
        for (int r = 0; r < rs->recordCount(); ++r) {
            // The count is checked before the row can be skipped, so a text that is no number
            // stops the save even in a row with nothing available.
            const qint64 n = chosenCount(rs->valueAt(r, chosen), r);
            if (n < 1 || Val(rs->valueAt(r, available).toString()) <= 0)
                continue;
            QList<QList<QPair<QString, QVariant>>> conditions;
            QList<QStringList> countKeys;
            QStringList keys;
            // Stored names that share the group's text become separate buckets of one pool. The
            // condition takes the name as stored, the count key takes the database's lower-case
            // form.
            for (const NameKey &p : m_knowledgeGroups.value(NzText(rs->valueAt(r, group)))) {
                conditions.append({{QStringLiteral("ContentKind"), p.name}});
                countKeys.append({p.key});
                keys << p.key;
            }
            ask(NzText(rs->valueAt(r, type)), n, keys.join(QChar(0x1f)), conditions, countKeys);
        }
    } else {
        // Any method other than the two above ends here, so the word must have been settled by the
        // caller.
        grouping = Grouping::KnowledgeAbility;
        RowSet *rs = m_abilityRates.get();
        if (!rs || !rs->isOpen())
            return;
        const int group = rs->requireField(kGroupKnowledge);
        const int type = rs->requireField(kType);
        const QStringList hidden = m_hiddenFields.split(QLatin1Char('|'), Qt::SkipEmptyParts);
        QList<QPair<int, int>> columns;   // ability, its maximum
        for (const QString &h : hidden)
            columns.append({rs->requireField(h.chopped(1)), rs->requireField(h)});
        for (int r = 0; r < rs->recordCount(); ++r) {
            for (qsizetype i = 0; i < hidden.size(); ++i) {
                const qint64 n = chosenCount(rs->valueAt(r, columns.at(i).first), r);
                const qint64 m = wholeNumber(rs->valueAt(r, columns.at(i).second));
                // The maximum only decides whether the cell takes part. The wanted number is not
                // cut to it here.
                if (m < 1 || n < 1)
                    continue;
                const QString k = NzText(rs->valueAt(r, group));
                const QString kKey = m_abilityKnowledgeKeys.value(k);
                const QString a = hidden.at(i).chopped(1);
                const QString aKey = m_abilityKeys.value(a);
                // One bucket per chapter with both conditions together, so a question must match
                // the knowledge point and the ability. The two keys stand in the order in which
                // the count key is joined.
                ask(NzText(rs->valueAt(r, type)), n, kKey + QChar(0x1f) + aKey,
                    {{{QStringLiteral("ContentKind"), k}, {QStringLiteral("Ability"), a}}}, {{kKey, aKey}});
            }
        }
    }
    if (asks.empty())
        return;

    // The pools of the asks from the counts given, drawn; false when `whole` and a drawn place
    // is gone.
    auto drawFrom = [&](const QHash<QString, qint64> &counts, bool whole) {
        // The wants hold plain pointers to the pools. Each pool is allocated on its own, so the
        // pointers survive the growth of the vector, and the vector lives until drawWants has
        // returned.
        std::vector<std::unique_ptr<Pool>> pools;
        QHash<QString, Pool *> poolOf;
        std::vector<ComposerWant> wants;
        for (Ask &a : asks) {
            Pool *&pool = poolOf[a.poolKey];
            if (!pool) {
                pools.push_back(std::make_unique<Pool>());
                pool = pools.back().get();
                for (int r : rowsOfType.value(a.typeName.toLower())) {
                    const QString chapter = NzText(grid->valueAt(r, chapterField));
                    for (qsizetype c = 0; c < a.conditions.size(); ++c) {
                        Bucket b;
                        b.chapter = chapter;
                        b.conditions = a.conditions.at(c);
                        b.sectionRow = r;
                        // The key must be put together exactly as in the loop below: table,
                        // lower-case chapter, then one or two group keys. A combination without an
                        // entry gives 0, an empty bucket.
                        b.count = counts.value(a.want.table + QLatin1Char('|') + chapter.toLower() + QLatin1Char('|')
                                               + a.countKeys.at(c).join(QLatin1Char('|')));
                        pool->add(std::move(b));
                    }
                }
            }
            a.want.pool = pool;
            // The want is copied, and the pools are built anew in every call, so a second draw
            // starts from the full numbers and not from what the first one left.
            wants.push_back(a.want);
        }
        return drawWants(plan, wants, whole);
    };

    // A save by difficulty draws from the pools the teacher saw: the counts the difficulty set was
    // built from, when it counted every chapter asked of. Should a place drawn from them be gone
    // (its question deleted since), the pools are counted afresh and drawn again. Every other save
    // counts its pools afresh: one grouped statement per table and chunk of chapters.
    bool seen = grouping == Grouping::Degree && m_degreeCountsKept;
    for (auto it = chaptersByTable.begin(); it != chaptersByTable.end(); ++it) {
        it.value().removeDuplicates();
        // One chapter that the difficulty set did not count is enough to drop all kept counts, so
        // a draw does not mix old and fresh numbers.
        for (const QString &chapter : std::as_const(it.value()))
            seen = seen && m_degreeCounts.contains(it.key() + QLatin1Char('|') + chapter.toLower());
    }
    // At most one repeat is meant: the first pass may use the kept counts and insist on every
    // place, the second counts afresh and no longer insists. The loop ends because drawWants
    // refuses a draw only when asked for a whole one.
    for (;;) {
        QHash<QString, qint64> counts;   // table|chapter|key|key
        if (seen) {
            for (auto it = chaptersByTable.constBegin(); it != chaptersByTable.constEnd(); ++it)
                for (const QString &chapter : it.value()) {
                    const QString key = it.key() + QLatin1Char('|') + chapter.toLower();
                    const DegreeCounts &degrees = m_degreeCounts[key];
                    // Only the degrees that some rate row asks for are copied. Saving just the
                    // first band needs 0, 1 and 2.
                    for (const QVariant &d : limitsByTable.value(it.key()).first)
                        if (const int degree = d.toInt(); degree >= 0 && degree < int(degrees.size()))
                            counts.insert(key + QLatin1Char('|') + QString::number(degree), degrees[size_t(degree)]);
                }
        } else {
            for (auto it = chaptersByTable.constBegin(); it != chaptersByTable.constEnd(); ++it)
                for (const GroupCount &g : groupedCounts(it.key(), it.value(), grouping, limitsByTable.value(it.key()))) {
                    // The chapter is taken as it comes back, while the lookup above lowers its
                    // own, so grouped counts must deliver chapters in lower case. The second key
                    // is added only for abilities, matching the two count keys of such an ask.
                    QString key = it.key() + QLatin1Char('|') + g.chapter + QLatin1Char('|') + g.key1;
                    if (grouping == Grouping::KnowledgeAbility)
                        key += QLatin1Char('|') + g.key2;
                    counts[key] += g.count;
                }
        }
        if (drawFrom(counts, seen))
            return;
        seen = false;
    }
}

