/*
 * Builds one test's database and redirects the program's global state to it until the object dies.
 * The constructor sets the program folder, prepares a connection string, on PostgreSQL after
 * creating a database through pgAdmin(), and then swaps in its own connection and failure hook.
 * The destructor takes the hook away, rolls back an open transaction, releases the connection and
 * drops the PostgreSQL database.
 */
#include "TestDatabase.h"

#include "AppContext.h"
#include "ConnectionSettings.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {
QAtomicInt g_serial;

QString env(const char *name) { return qEnvironmentVariable(name); }

} // namespace

// Runs one administrative statement on the server's maintenance database.
bool TestDatabase::pgAdmin(const QString &sql, QString *error)
{
    const QString name = QStringLiteral("quorin-test-admin");
    bool ok = false;
    {
        // Handle and query must be gone before removeDatabase(), or Qt warns that the connection
        // is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", name);
        db.setHostName(env("QUORIN_TEST_PG_HOST"));
        db.setPort(env("QUORIN_TEST_PG_PORT").toInt());
        db.setUserName(env("QUORIN_TEST_PG_USER"));
        db.setPassword(env("QUORIN_TEST_PG_PASSWORD"));
        db.setDatabaseName("postgres");
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec(sql);
            if (!ok && error)
                *error = q.lastError().text();
            db.close();
        } else if (error) {
            *error = db.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

bool TestDatabase::pgConfigured() { return !env("QUORIN_TEST_PG_HOST").isEmpty() && !env("QUORIN_TEST_PG_PORT").isEmpty(); }

QString TestDatabase::pgConnectionString(const QString &database, const QString &user, const QString &password)
{
    ConnectionSettings s;
    s.dataSource = env("QUORIN_TEST_PG_HOST") + ":" + env("QUORIN_TEST_PG_PORT");
    s.initialCatalog = database;
    // Without a user, the password argument is ignored and both credentials come from the
    // environment.
    s.userId = user.isEmpty() ? env("QUORIN_TEST_PG_USER") : user;
    s.password = user.isEmpty() ? env("QUORIN_TEST_PG_PASSWORD") : password;
    s.loginMode = "SQLServer";
    return s.connectionString();
}

TestDatabase::TestDatabase(DbEngine engine) : m_engine(engine)
{
    AppContext::setProgramFolder(m_dir.path());
    g_AppPath = AppContext::programFolder();
    if (engine == DbEngine::SQLite) {
        ConnectionSettings s;
        s.dataSource = ".";
        s.initialCatalog = "QuorinTest";
        m_connectionString = s.connectionString();
    } else {
        // ADD_FAILURE does not leave the constructor: m_pgDatabase stays empty here and the
        // destructor drops nothing.
        if (!pgConfigured()) {
            ADD_FAILURE() << "No PostgreSQL test server: run the tests through ./test.sh";
        } else {
            // Process id and serial keep the names apart: process 4211 gets quorin_t4211_0, then
            // quorin_t4211_1.
            m_pgDatabase = QStringLiteral("quorin_t%1_%2").arg(QCoreApplication::applicationPid()).arg(g_serial.fetchAndAddRelaxed(1));
            QString error;
            if (!pgAdmin("CREATE DATABASE " + m_pgDatabase, &error))
                ADD_FAILURE() << "Cannot create the test database: " << error.toStdString();
        }
        m_connectionString = pgConnectionString(m_pgDatabase);
    }
    m_connection = std::make_unique<clsConnection>();
    m_connection->setConnectionString(m_connectionString);
    m_previous = g_Connection;
    g_Connection = m_connection.get();
    clsConnection::setFailureHook([this] { ++m_hookCalls; });
}

TestDatabase::~TestDatabase()
{
    // The hook captures this object and must not outlive it.
    clsConnection::setFailureHook(nullptr);
    if (m_connection && m_connection->inTransaction()) {
        // An exception leaving a destructor would end the program.
        try { m_connection->RollbackTransaction(); } catch (...) {}
    }
    m_connection.reset();
    g_Connection = m_previous;
    // FORCE ends sessions still on the database, such as one from openAnother(), that would block
    // the drop.
    if (!m_pgDatabase.isEmpty())
        pgAdmin("DROP DATABASE IF EXISTS " + m_pgDatabase + " WITH (FORCE)", nullptr);
    AppContext::setProgramFolder(QString());
}

std::unique_ptr<clsConnection> TestDatabase::openAnother() const
{
    auto c = std::make_unique<clsConnection>();
    // Handed over unopened; the caller calls OpenConnection().
    c->setConnectionString(m_connectionString);
    return c;
}

std::string engineName(const ::testing::TestParamInfo<DbEngine> &info)
{
    return info.param == DbEngine::SQLite ? "SQLite" : "PostgreSQL";
}
