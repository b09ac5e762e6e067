#pragma once
#include <QMap>
#include <QString>

// The six connection settings of section ServerSetting in the per-user settings store, under the
// application name (the application title), and the connection string built from them.
struct ConnectionSettings {
    QString dataSource;      // "Data Source"
    QString initialCatalog;  // "Initial CataLog"
    QString userId;          // "User ID"
    QString password;        // "Password" (clear in memory, protected in the store)
    QString loginMode;       // "LoginMode": "Windows" or "SQLServer"
    QString visible;         // "Visible": "True" shows the connection dialog at every start

    // Reads the stored values (no defaults applied, password unprotected). A plain password left by
    // an earlier version is read as it stands.
    static ConnectionSettings load(const QString &appName);
    // Writes all six values; the password is stored protected (not at all in Windows log-in mode).
    // "" when everything was written; otherwise why not (the key file or the settings file could
    // not be written), and the stored values may be incomplete.
    QString save(const QString &appName) const;

    // True when the stored password is still plain text (it is protected at the next save).
    static bool passwordIsPlain(const QString &appName);

    // The connection string:
    //   Provider=SQLOLEDB.1;Data Source=<trimmed>;Initial Catalog=<as stored>
    //   then ";Integrated Security=SSPI;" when the trimmed LoginMode is exactly "Windows",
    //   otherwise ";User ID=<user>;Password=<password>;".
    // A value holding ';' or a double quote (or starting/ending with a blank) is quoted, so no
    // value can add an attribute.
    QString connectionString() const;
};

// The embedded database: data source "." or empty names the SQLite file Data/<catalog>.db in the
// program folder.
namespace EmbeddedDatabase {
bool isEmbedded(const QString &dataSource);
// Whether the catalog name can name the file: no path separators or characters a file name cannot
// hold, not "." or "..", not starting with a dot.
bool isValidName(const QString &catalog);
// The file of the catalog ("QuorinDB" when the name is empty).
QString filePath(const QString &catalog);
} // namespace EmbeddedDatabase

// Limits of a server session, so that a stalled server, a lost workstation or a forgotten lock
// never holds a window: keys of section ServerSetting, in seconds, 0 for no limit. Missing or
// invalid values keep the defaults.
struct SessionLimits {
    int statementTimeout = 30;           // "StatementTimeout": one statement at most this long
    int lockTimeout = 10;                // "LockTimeout": waiting for a row another user holds
    int idleInTransactionTimeout = 300;  // "IdleInTransactionTimeout": the server ends a session
                                         // that keeps a transaction open doing nothing
    int keepAliveIdle = 30;              // "KeepAliveIdle": TCP keepalive probes after this silence
    // Not stored: how much longer than statementTimeout the program itself waits for a server's
    // answer before it gives the connection up. The server's own time-out answers first while the
    // server runs; a server that stops without closing the connection (a frozen machine) still
    // answers keepalives from its kernel, so only the program's own limit ends that wait.
    int statementGraceMs = 2000;

    // The program's own limit for the answer to one statement, in milliseconds; 0 for none.
    qint64 clientLimitMs() const
    {
        return statementTimeout > 0 ? qint64(statementTimeout) * 1000 + qMax(0, statementGraceMs) : 0;
    }

    static SessionLimits load(const QString &appName);
};

namespace ConnectionString {
// Quotes a value when needed: "...", inner quotes doubled.
QString quoteValue(const QString &value);
// Splits a server's data source into host and port: "host", "host:port", "[v6]", "[v6]:port" and a
// bare IPv6 address ("::1", which has no port). The port stays `port` when none is given; false
// when a given port is not a number from 1 to 65535.
bool splitHostPort(const QString &source, QString &host, int &port);
// Parses key=value pairs; keys are returned in lower case, values unquoted.
QMap<QString, QString> parse(const QString &connectionString);
} // namespace ConnectionString

// Protection of secrets at rest: libsodium secretbox under a per-user random key kept in a 0600
// file beside the settings. Protected values carry the marker "qprot1:".
namespace SecretStore {
// "" when the key file cannot be read or created (then nothing is protected).
QString protect(const QString &clear);
// Returns the clear text; a value without the marker is returned unchanged (plain legacy value).
// A protected value that cannot be opened (other user, lost key) gives an empty text.
QString unprotect(const QString &stored);
bool isProtected(const QString &stored);
QString keyFilePath();
} // namespace SecretStore
