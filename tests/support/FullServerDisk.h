#pragma once
// A full disk on the PostgreSQL test server, for one session and one table, without a file system
// of its own: the table is grown past the server's write-ahead log segment (16 MB) with filler rows
// (copies of one of its rows under keys of their own, a column padded) and kept from filling its
// pages again, and the session's server process may then grow no file beyond a half page past the
// table's end (the process's file-size limit, set as the server's owner). The next row that needs
// a new page of the table meets a write the disk cut short, and the server answers as it does on
// a full disk. The write-ahead log and every other file stay below the limit. The limit ends with
// the session: release the connection's physical link afterwards.
#include "clsConnection.h"

#include <QSqlQuery>
#include <QString>
#include <cerrno>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace FullServerDisk {

// Grows `table` to more than 17 MB: filler rows copied from its first row whose `keyColumn` is
// "F<n>" (a number from 100000000 on with `numericKey`), `padColumn` a text of `padLength`
// characters and `overrides` (a JSON object of lower-case column names) as given. Raises DbError.
inline void grow(clsConnection &c, const QString &table, const QString &keyColumn, const QString &padColumn,
                 int padLength, const QString &overrides = QStringLiteral("{}"), bool numericKey = false)
{
    c.exec(QStringLiteral("ALTER TABLE %1 SET (autovacuum_enabled = false)").arg(table));
    const QString copy = QStringLiteral(
                             "INSERT INTO %1 SELECT (jsonb_populate_record(NULL::%1, to_jsonb(x) || ?::jsonb"
                             " || jsonb_build_object(?::text, %2, ?::text, left(repeat(md5(g::text || ?::text), 200), ?::integer)))).*"
                             " FROM (SELECT * FROM %1 LIMIT 1) x, generate_series(1, 500) g")
                             .arg(table, numericKey ? QStringLiteral("100000000 + g + ?::integer") : QStringLiteral("'F' || (g + ?::integer)"));
    for (int round = 0; round < 1000; ++round) {
        QSqlQuery size = c.exec(QStringLiteral("SELECT pg_relation_size(?)"), {table.toLower()});
        if (size.next() && size.value(0).toLongLong() > 17 * 1024 * 1024)
            break;
        c.exec(copy, {overrides, keyColumn.toLower(), round * 500, padColumn.toLower(), table, padLength});
    }
    // A new row finds no room in the pages the filler left.
    c.exec(QStringLiteral("ALTER TABLE %1 SET (fillfactor = 10)").arg(table));
}

// The size of the table's file in bytes.
inline qint64 tableBytes(clsConnection &c, const QString &table)
{
    QSqlQuery q = c.exec(QStringLiteral("SELECT pg_relation_size(?)"), {table.toLower()});
    return q.next() ? q.value(0).toLongLong() : 0;
}

// Sets the file-size limit of process `pid` (as its owner where this test runs as the super user).
// "" when set, otherwise why not.
inline QString limitProcess(qint64 pid, qint64 bytes)
{
    rlimit limit{rlim_t(bytes), rlim_t(bytes)};
    if (::prlimit(pid_t(pid), RLIMIT_FSIZE, &limit, nullptr) == 0)
        return QString();
    const int first = errno;
    struct stat owner {};
    if (first != EPERM || ::geteuid() != 0
        || ::stat(QByteArray("/proc/" + QByteArray::number(pid)).constData(), &owner) != 0)
        return QString::fromLocal8Bit(std::strerror(first));
    const pid_t child = ::fork();
    if (child == 0) {
        const bool ok = ::setgid(owner.st_gid) == 0 && ::setuid(owner.st_uid) == 0
                        && ::prlimit(pid_t(pid), RLIMIT_FSIZE, &limit, nullptr) == 0;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("the server's owner may not set the limit");
    return QString();
}

// Fills the disk for the session of `c` (open) as far as `table` (grown) is concerned. "" when done,
// otherwise why not.
inline QString fill(clsConnection &c, const QString &table)
{
    QSqlQuery q = c.exec(QStringLiteral("SELECT pg_backend_pid()"));
    if (!q.next())
        return QStringLiteral("no server process");
    const qint64 pid = q.value(0).toLongLong();
    q.finish();
    return limitProcess(pid, tableBytes(c, table) + 4096);
}

} // namespace FullServerDisk
