/*
 * Converts between a connection string and the parts of a target. Parsing picks the engine from
 * the data source and lets that engine's dialect finish the address; the way back fills a
 * ConnectionSettings and reuses its quoting.
 */
#include "DatabaseTarget.h"

#include "ConnectionSettings.h"
#include "SqlDialect.h"

DatabaseTarget DatabaseTarget::parse(const QString &connectionString)
{
    const auto v = ConnectionString::parse(connectionString);
    DatabaseTarget t;
    // The keys are looked up in lower case because ConnectionString::parse returns them that way.
    t.dataSource = v.value(QStringLiteral("data source")).trimmed();
    t.database = v.value(QStringLiteral("initial catalog"));
    const QString integrated = v.value(QStringLiteral("integrated security"));
    t.integrated = integrated.compare(QLatin1String("SSPI"), Qt::CaseInsensitive) == 0
        || integrated.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    t.user = v.value(QStringLiteral("user id"));
    t.password = v.value(QStringLiteral("password"));
    // The engine must be set before dialect() is called, as that selects by it; locate therefore
    // comes last.
    t.engine = SqlDialect::engineFor(t.dataSource);
    t.dialect().locate(t);
    return t;
}

const SqlDialect &DatabaseTarget::dialect() const { return SqlDialect::of(engine); }

QString DatabaseTarget::connectionString(const QString &databaseName) const
{
    ConnectionSettings s;
    s.dataSource = dialect().dataSourceOf(*this);
    s.initialCatalog = databaseName;
    s.userId = user;
    s.password = password;
    // "Windows" makes the string carry SSPI, which parse reads back as integrated.
    s.loginMode = integrated ? QStringLiteral("Windows") : QStringLiteral("SQLServer");
    return s.connectionString();
}

QString DatabaseTarget::sqliteFile(const QString &databaseName) const
{
    return EmbeddedDatabase::filePath(databaseName.isEmpty() ? database : databaseName);
}
