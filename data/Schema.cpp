#include "Schema.h"
#include "CodePage.h"
#include "SqlDialect.h"
#include "TransactionGuard.h"

#include <QMap>
#include <QMutex>
#include <QSet>
#include <QRegularExpression>
#include <QSqlQuery>
#include <algorithm>

namespace Schema {
namespace {
struct Module {
    QString name;
    int order = 0;
    QList<Table> tables;
};

QList<Module> &modules()
{
    static QList<Module> m;
    return m;
}
int &gen()
{
    static int g = 0;
    return g;
}

// lower-case "table.column" -> width in bytes
QMap<QString, int> &widths()
{
    static QMap<QString, int> w;
    return w;
}

QSet<QString> &dateColumns()
{
    static QSet<QString> d;
    return d;
}

void recordWidths(const Table &t)
{
    static const QRegularExpression date(QStringLiteral("(\\w+)\\s+\\{DATETIME\\}"));
    for (auto it = date.globalMatch(t.ddl); it.hasNext();)
        dateColumns().insert(t.name.toLower() + "." + it.next().captured(1).toLower());
    static const QRegularExpression re(QStringLiteral("(\\w+)\\s+\\{VARCHAR\\((\\d+)\\)\\}"));
    auto it = re.globalMatch(t.ddl);
    while (it.hasNext()) {
        auto m = it.next();
        widths().insert(t.name.toLower() + "." + m.captured(1).toLower(), m.captured(2).toInt());
    }
}

bool tableExists(clsConnection &c, const QString &name)
{
    const SqlDialect &d = c.dialect();
    return c.exec(d.tableExistsStatement(), {d.tableKey(name)}, "Schema").next();
}

// The index a plain index statement names ("CREATE INDEX name ON ..."), lower case; empty for a
// unique index, which is made only with its table: added later, rows stored meanwhile could break
// it and keep the database from opening.
QString indexName(const QString &statement)
{
    static const QRegularExpression re(QStringLiteral("^\\s*CREATE\\s+INDEX\\s+(\\w+)\\s+ON\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(statement);
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

QSet<QString> indexNames(clsConnection &c)
{
    QSet<QString> names;
    QSqlQuery q = c.exec(c.dialect().indexNamesStatement(), {}, "Schema");
    while (q.next())
        names.insert(q.value(0).toString().toLower());
    return names;
}

// A database made before an index was added to its table's definition gains it at the next open.
bool indexMissing(const Table &t, const QSet<QString> &existing)
{
    for (const QString &ix : t.indexes) {
        const QString name = indexName(ix);
        if (!name.isEmpty() && !existing.contains(name))
            return true;
    }
    return false;
}

// True when the database lacks nothing registered. Only reads, so a database that lacks nothing
// (or a file that may only be read) is opened without taking the writer lock.
bool complete(clsConnection &c)
{
    if (!tableExists(c, QStringLiteral("t_DatabaseCodePage")) || c.dialect().functionsMissing(c))
        return false;
    for (const Module &m : modules())
        for (const Table &t : m.tables)
            if (!tableExists(c, t.name))
                return false;
    const QSet<QString> existing = indexNames(c);
    for (const Module &m : modules())
        for (const Table &t : m.tables)
            if (indexMissing(t, existing))
                return false;
    return true;
}

// The code page in which the database counts text widths: the page of the workstation that
// created it, kept in the database so that every workstation sharing it counts alike.
void ensureWidthPage(clsConnection &c)
{
    const SqlDialect &d = c.dialect();
    if (!tableExists(c, QStringLiteral("t_DatabaseCodePage"))) {
        const int page = CodePage::current();
        c.exec(d.translate(QStringLiteral("CREATE TABLE t_DatabaseCodePage (CodePage {INT} NOT NULL)")), {}, "Schema");
        c.exec(QStringLiteral("INSERT INTO t_DatabaseCodePage (CodePage) VALUES (?)"), {page}, "Schema");
        d.createFunctions(c, page);
    } else if (d.functionsMissing(c)) {
        d.createFunctions(c, readWidthPage(c));
    }
}
} // namespace

void registerModule(const QString &module, int order, const QList<Table> &tables)
{
    auto &ms = modules();
    ms.erase(std::remove_if(ms.begin(), ms.end(), [&](const Module &m) { return m.name == module; }), ms.end());
    ms.append(Module{module, order, tables});
    std::stable_sort(ms.begin(), ms.end(), [](const Module &a, const Module &b) { return a.order < b.order; });
    for (const Table &t : tables)
        recordWidths(t);
    ++gen();
}

int generation() { return gen(); }

QStringList tableNames()
{
    QStringList names;
    for (const Module &m : modules())
        for (const Table &t : m.tables)
            names.append(t.name);
    return names;
}

bool isDateColumn(const QString &table, const QString &column)
{
    return dateColumns().contains(table.toLower() + "." + column.toLower());
}

int columnWidth(const QString &table, const QString &column)
{
    return widths().value(table.toLower() + "." + column.toLower(), 0);
}

int readWidthPage(clsConnection &c)
{
    QSqlQuery q = c.exec(QStringLiteral("SELECT CodePage FROM t_DatabaseCodePage"), {}, "Schema");
    return q.next() ? q.value(0).toInt() : CodePage::current();
}

QString translate(const QString &neutral, DbEngine engine)
{
    return SqlDialect::of(engine).translate(neutral);
}

namespace {
CreationProgress &creationProgress()
{
    static CreationProgress progress;
    return progress;
}

// Tells the progress of one creation; its end is told whatever way the creation ends.
class ProgressReport {
public:
    explicit ProgressReport(int total) : m_total(total)
    {
        if (creationProgress())
            creationProgress()(0, m_total);
    }
    ~ProgressReport()
    {
        if (creationProgress())
            creationProgress()(m_total, m_total);
    }
    void step()
    {
        if (creationProgress() && m_done < m_total)
            creationProgress()(++m_done, m_total);
    }

private:
    int m_total;
    int m_done = 0;
};
} // namespace

void setCreationProgress(CreationProgress progress) { creationProgress() = std::move(progress); }

void ensure(clsConnection &c)
{
    const SqlDialect &d = c.dialect();
    if (complete(c))
        return;
    int tableCount = 0;
    for (const Module &m : modules())
        tableCount += int(m.tables.size());
    ProgressReport report(tableCount);
    // One creator at a time: other workstations may open a new database at the same moment.
    TransactionGuard tx(c, TransactionGuard::Join);
    if (const QString lock = d.schemaLockStatement(); !lock.isEmpty())
        c.exec(lock, {}, "Schema");
    ensureWidthPage(c);
    const QSet<QString> existing = indexNames(c);
    for (const Module &m : modules()) {
        for (const Table &t : m.tables) {
            if (tableExists(c, t.name)) {
                for (const QString &ix : t.indexes) {
                    const QString name = indexName(ix);
                    if (!name.isEmpty() && !existing.contains(name))
                        c.exec(d.translate(ix), {}, "Schema");
                }
                report.step();
                continue;
            }
            c.exec(d.translate(t.ddl), {}, "Schema");
            for (const QString &ix : t.indexes)
                c.exec(d.translate(ix), {}, "Schema");
            for (const QString &seed : t.seeds)
                c.exec(d.translate(seed), {}, "Schema");
            if (t.afterCreate)
                t.afterCreate(c);
            report.step();
        }
    }
    tx.commit();
}

} // namespace Schema
