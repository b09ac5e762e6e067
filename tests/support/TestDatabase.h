#pragma once
#include "clsConnection.h"

#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// A fresh database on one engine for one test: an SQLite file in a temporary program folder, or a
// new PostgreSQL database on the server that ./test.sh started (QUORIN_TEST_PG_HOST, _PORT, _USER,
// _PASSWORD). The fixture's connection becomes g_Connection, the program folder points at the
// temporary folder, the connection failure hook is a recorder, and the schema registered so far is
// created at the first open. Everything is dropped at the end. Without a server the PostgreSQL
// variant fails the test.
class TestDatabase {
public:
    explicit TestDatabase(DbEngine engine);
    ~TestDatabase();

    DbEngine engine() const { return m_engine; }
    clsConnection &connection() { return *m_connection; }
    QString connectionString() const { return m_connectionString; }
    QString folder() const { return m_dir.path() + "/"; }
    // How many times the connection failure hook ran (the dialog in the program).
    int failureHookCalls() const { return m_hookCalls; }

    // A second, independent connection to the same database (as another workstation would open).
    std::unique_ptr<clsConnection> openAnother() const;

    // Connection string for the PostgreSQL test server with the given database and credentials.
    static QString pgConnectionString(const QString &database, const QString &user = QString(),
                                      const QString &password = QString());
    static bool pgConfigured();
    // Runs one administrative statement (CREATE/DROP DATABASE) on the test server.
    static bool pgAdmin(const QString &sql, QString *error = nullptr);

private:
    DbEngine m_engine;
    QTemporaryDir m_dir;
    QString m_connectionString;
    QString m_pgDatabase;
    std::unique_ptr<clsConnection> m_connection;
    clsConnection *m_previous = nullptr;
    int m_hookCalls = 0;
};

// Parameterised tests over both engines:
//   class MyTest : public EngineTest {};
//   TEST_P(MyTest, Something) { auto &db = database(); ... }
//   QUORIN_BOTH_ENGINES(MyTest);
class EngineTest : public ::testing::TestWithParam<DbEngine> {
protected:
    void SetUp() override { m_db = std::make_unique<TestDatabase>(GetParam()); }
    void TearDown() override { m_db.reset(); }
    TestDatabase &database() { return *m_db; }
    std::unique_ptr<TestDatabase> m_db;
};

std::string engineName(const ::testing::TestParamInfo<DbEngine> &info);

#define QUORIN_BOTH_ENGINES(Suite) \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::Values(DbEngine::SQLite, DbEngine::PostgreSQL), engineName)

// One statement on a second connection to the test database, as another workstation would run it.
inline void execOnAnother(const TestDatabase &db, const QString &sql, const QVariantList &params = {})
{
    auto other = db.openAnother();
    ASSERT_EQ(other->OpenConnection(), QString());
    other->exec(sql, params);
}
// The first value of a query on a second connection (null when there is no row).
inline QVariant scalarOnAnother(const TestDatabase &db, const QString &sql, const QVariantList &params = {})
{
    auto other = db.openAnother();
    EXPECT_EQ(other->OpenConnection(), QString());
    QSqlQuery q = other->exec(sql, params);
    return q.next() ? q.value(0) : QVariant();
}
