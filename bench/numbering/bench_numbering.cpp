// Numbers taken per second by 1, 4 and 16 workstations at once (each a process with its own
// connection, running the whole numbering protocol), on SQLite and, when a server is given by
// QUORIN_TEST_PG_HOST/_PORT/_USER/_PASSWORD (scripts/with-test-pg.sh), on PostgreSQL. Each figure
// is printed with its ratio to a bare loop of single-row UPDATEs of the counter on one connection
// of the same engine, which is the most any locking scheme could reach; it runs on the program's
// own connection, so with the same durability (SQLite's synchronous=FULL) as the protocol. The protocol opens and
// closes the connection around every number; a second figure shows the same with the connection
// kept open, which is the cost of the lock, the counter and the insert alone.
//
//   bench_numbering [numbers per run]      (default 600)
#include "AppContext.h"
#include "ConnectionSettings.h"
#include "TestDatabase.h"
#include "FoundationSchema.h"
#include "Schema.h"
#include "clsConnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const QString kTable = QStringLiteral("t_NumberingProbe");

void registerProbeTable()
{
    registerFoundationSchema();
    Schema::registerModule(
        QStringLiteral("numbering-bench"), 100,
        {{kTable,
          QStringLiteral("CREATE TABLE t_NumberingProbe (ProbeNo {VARCHAR(20)} NOT NULL PRIMARY KEY, Worker {INT})"),
          {},
          {QStringLiteral("INSERT INTO t_Sequence (TableName, MaximumCode, BeforeCode) "
                          "VALUES ('t_NumberingProbe', 0, '000000')")}}});
}


struct Engine {
    QString name;
    QString folder;
    QString connection;
};

// Empties the probe table and resets the counter between runs.
bool reset(const Engine &e)
{
    clsConnection c;
    c.setConnectionString(e.connection);
    clsConnection *previous = g_Connection;
    g_Connection = &c;
    const bool ok = c.OpenConnection().isEmpty();
    if (ok) {
        c.exec("DELETE FROM t_NumberingProbe");
        c.exec("UPDATE t_Sequence SET MaximumCode = 0 WHERE TableName = ?", {kTable});
        c.CloseConnection();
    }
    g_Connection = previous;
    return ok;
}

// Starts `workers` processes of `each` numbers in the given mode; returns numbers per second, or
// -1 when a worker failed.
double run(const Engine &e, int workers, int each, const QString &mode)
{
    const QString worker = QCoreApplication::applicationDirPath() + QStringLiteral("/numbering_worker");
    std::vector<std::unique_ptr<QProcess>> ps;
    for (int i = 0; i < workers; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(worker, {e.folder, e.connection, kTable, QString::number(each), mode, QString::number(i + 1)});
        if (!p->waitForStarted(10000))
            return -1;
        ps.push_back(std::move(p));
    }
    for (auto &p : ps) {   // all connected before the clock starts
        while (!p->canReadLine())
            if (!p->waitForReadyRead(30000))
                return -1;
        if (!p->readLine().startsWith("READY"))
            return -1;
    }
    QElapsedTimer t;
    t.start();
    for (auto &p : ps)
        p->write("go\n");
    bool ok = true;
    for (auto &p : ps) {
        p->waitForFinished(600000);
        const QByteArray out = p->readAll();
        if (p->exitCode() != 0 || out.contains("FAIL")) {
            std::fprintf(stderr, "%s", out.constData());
            ok = false;
        }
    }
    const double seconds = t.nsecsElapsed() / 1e9;
    return ok ? workers * each / seconds : -1;
}

void bench(const Engine &e, int total)
{
    if (!reset(e)) {
        std::printf("%s: cannot open the database\n", qPrintable(e.name));
        return;
    }
    const double bare = run(e, 1, total * 4, QStringLiteral("bare"));
    std::printf("%-10s bare UPDATE loop, 1 connection: %10.0f updates/s\n", qPrintable(e.name), bare);
    for (int workers : {1, 4, 16}) {
        reset(e);
        const int each = qMax(1, total / workers);
        const double rate = run(e, workers, each, QStringLiteral("insert"));
        reset(e);
        const double kept = run(e, workers, each, QStringLiteral("keep"));
        if (rate < 0 || kept < 0)
            std::printf("%-10s %2d connections: FAILED\n", qPrintable(e.name), workers);
        else
            std::printf("%-10s %2d connections: %10.0f numbers/s (ratio to bare %.3f); connection kept open: %10.0f numbers/s "
                        "(ratio %.3f)\n",
                        qPrintable(e.name), workers, rate, bare > 0 ? rate / bare : 0.0, kept, bare > 0 ? kept / bare : 0.0);
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int total = argc > 1 ? qMax(16, atoi(argv[1])) : 600;
    registerProbeTable();

    QTemporaryDir dir;
    AppContext::setProgramFolder(dir.path());
    ConnectionSettings lite;
    lite.dataSource = ".";
    lite.initialCatalog = "Bench";
    bench({"SQLite", dir.path(), lite.connectionString()}, total);

    if (!TestDatabase::pgConfigured()) {
        std::printf("PostgreSQL: no server given (run through scripts/with-test-pg.sh)\n");
        return 0;
    }
    const QString database = QStringLiteral("quorin_bench_%1").arg(QCoreApplication::applicationPid());
    if (!TestDatabase::pgAdmin("CREATE DATABASE " + database)) {
        std::printf("PostgreSQL: cannot create the benchmark database\n");
        return 1;
    }
    bench({"PostgreSQL", dir.path(), TestDatabase::pgConnectionString(database)}, total);
    TestDatabase::pgAdmin("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
    return 0;
}
