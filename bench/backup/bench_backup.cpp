// Backing up and restoring the embedded database against the floor of a plain file copy of the
// same database file in the same run, made as lasting as the backup is (the copy flushed, then
// its folder). Builds a database of question-sized rows with an index, of the size asked for, in a
// scratch folder below the working folder (so on the disk the program would use, not in memory),
// then times each operation five times, the floor and the backup taking turns at going first, and
// prints the best of each.
//
//   bench_backup [megabytes]      (default 256; Release build)
#include "AppContext.h"
#include "DatabaseStore.h"
#include "DatabaseTarget.h"
#include "FoundationSchema.h"
#include "Schema.h"
#include "SqlDialect.h"
#include "TransactionGuard.h"
#include "clsConnection.h"
#include "LastingCopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

void registerBenchTable()
{
    registerFoundationSchema();
    Schema::registerModule(
        QStringLiteral("backup-bench"), 100,
        {{QStringLiteral("t_BackupProbe"),
          QStringLiteral("CREATE TABLE t_BackupProbe (ProbeNo {VARCHAR(20)} NOT NULL PRIMARY KEY, Subject {VARCHAR(20)}, "
                         "Body {TEXT})"),
          {QStringLiteral("CREATE INDEX ix_BackupProbe_Subject ON t_BackupProbe (Subject)")},
          {}}});
}

// Fills the database until its file holds about the size asked for.
void fill(clsConnection &c, const QString &file, qint64 bytes)
{
    QRandomGenerator random(42);
    int next = 0;
    while (QFileInfo(file).size() < bytes) {
        TransactionGuard tx(c);
        QSqlQuery q(c.Connection());
        q.prepare(QStringLiteral("INSERT INTO t_BackupProbe (ProbeNo, Subject, Body) VALUES (?, ?, ?)"));
        for (int i = 0; i < 20000; ++i, ++next) {
            QString body;
            for (int k = 0; k < 40; ++k)
                body += QString::number(random.generate64(), 36);
            q.addBindValue(QStringLiteral("Q%1").arg(next, 9, 10, QLatin1Char('0')));
            q.addBindValue(QStringLiteral("S%1").arg(random.bounded(20)));
            q.addBindValue(body);
            q.exec();
        }
        tx.commit();
        QSqlQuery(c.Connection()).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
}

double timed(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 256;
    QTemporaryDir folder(QDir::currentPath() + QStringLiteral("/bench-backup-XXXXXX"));
    AppContext::setProgramFolder(folder.path());
    registerBenchTable();

    const DatabaseTarget target = DatabaseTarget::parse(QStringLiteral("Data Source=.;Initial Catalog=BackupBench"));
    const QString live = target.sqliteFile();
    {
        clsConnection c;
        c.setConnectionString(target.connectionString(target.database));
        c.openOrRaise(true);
        fill(c, live, megabytes << 20);
        c.releasePhysical();
    }
    const double size = QFileInfo(live).size() / double(1 << 20);
    const DatabaseStore &store = target.dialect().store();
    const QString copy = folder.filePath(QStringLiteral("copy.db"));
    const QString backup = folder.filePath(QStringLiteral("backup.dat"));

    double floor = 1e300, backupMs = 1e300, restoreMs = 1e300;
    // Five rounds, the floor and the backup taking turns at going first; the best of each.
    for (int round = 0; round < 5; ++round) {
        QFile::remove(copy);
        QFile::remove(backup);
        ::sync();
        const auto copyOnce = [&] { floor = std::min(floor, timed([&] { bench::lastingCopy(live, copy); })); };
        const auto backupOnce = [&] { backupMs = std::min(backupMs, timed([&] { store.backup(target, backup); })); };
        bench::inTurns(round, copyOnce, backupOnce);
        restoreMs = std::min(restoreMs, timed([&] { store.restore(target, backup); }));
    }
    std::printf("database of %.0f MB\n", size);
    std::printf("file copy (floor)             ms %8.1f\n", floor);
    std::printf("backup                        ms %8.1f  ratio %.2f (aim ≤ 1.3)\n", backupMs, backupMs / floor);
    // The restore reads the chosen file once more for its integrity check before the copy.
    std::printf("restore (checked, then put)   ms %8.1f  ratio %.2f\n", restoreMs, restoreMs / floor);
    return 0;
}
