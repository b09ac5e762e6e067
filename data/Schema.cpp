#include "Schema.h"
#include "CodePage.h"
#include "SqlDialect.h"
#include "TransactionGuard.h"

#include <QHash>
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

// lower-case "table.column" -> what the column takes
QHash<QString, ColumnRule> &rules()
{
    static QHash<QString, ColumnRule> r;
    return r;
}

// The column definitions of a CREATE TABLE in the neutral form, split at the commas that stand
// outside parentheses.
QStringList columnDefinitions(const QString &ddl)
{
    QStringList defs;
    const qsizetype open = ddl.indexOf(QLatin1Char('('));
    if (open < 0)
        return defs;
    int depth = 0;
    qsizetype start = open + 1;
    QChar quote;   // inside a quoted name or text: its quote
    for (qsizetype i = start; i < ddl.size(); ++i) {
        const QChar ch = ddl.at(i);
        if (!quote.isNull()) {
            if (ch == quote)
                quote = QChar();
            continue;
        }
        if (ch == QLatin1Char('\'') || ch == QLatin1Char('"'))
            quote = ch;
        else if (ch == QLatin1Char('('))
            ++depth;
        else if (ch == QLatin1Char(')') && depth-- == 0) {
            defs << ddl.mid(start, i - start).trimmed();
            break;
        } else if (ch == QLatin1Char(',') && depth == 0) {
            defs << ddl.mid(start, i - start).trimmed();
            start = i + 1;
        }
    }
    return defs;
}

void recordRules(const Table &t)
{
    static const QRegularExpression name(QStringLiteral("^(?:\"([^\"]+)\"|(\\w+))\\s+(.*)$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression constraint(QStringLiteral("^(CONSTRAINT|PRIMARY|UNIQUE|CHECK|FOREIGN)\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression type(QStringLiteral("^\\{(\\w+)(?:\\((\\d+)\\))?\\}"));
    static const QRegularExpression notNull(QStringLiteral("\\bNOT\\s+NULL\\b"), QRegularExpression::CaseInsensitiveOption);
    // A width written by hand: CHECK (cpbytes("Right") <= 10).
    static const QRegularExpression widthCheck(QStringLiteral("cpbytes\\(\"?\\w+\"?\\)\\s*<=\\s*(\\d+)"),
                                               QRegularExpression::CaseInsensitiveOption);
    for (const QString &def : columnDefinitions(t.ddl)) {
        if (constraint.match(def).hasMatch())
            continue;
        const auto m = name.match(def);
        if (!m.hasMatch())
            continue;
        ColumnRule r;
        r.column = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
        const QString rest = m.captured(3).trimmed();
        const auto ty = type.match(rest);
        const QString kind = ty.hasMatch() ? ty.captured(1).toUpper() : QString();
        if (kind == QLatin1String("VARCHAR"))
            r.width = ty.captured(2).toInt();
        else if (const auto w = widthCheck.match(rest); w.hasMatch())
            r.width = w.captured(1).toInt();
        r.date = kind == QLatin1String("DATETIME");
        r.required = notNull.match(rest).hasMatch() || kind == QLatin1String("ROWID");
        rules().insert(t.name.toLower() + QLatin1Char('.') + r.column.toLower(), r);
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
        recordRules(t);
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

ColumnRule columnRule(const QString &table, const QString &column)
{
    return rules().value(table.toLower() + QLatin1Char('.') + column.toLower());
}

bool isDateColumn(const QString &table, const QString &column) { return columnRule(table, column).date; }

int columnWidth(const QString &table, const QString &column) { return columnRule(table, column).width; }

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
