#pragma once
#include "DbError.h"
#include "clsConnection.h"

#include <QString>
#include <QStringList>

// Backing up, restoring, creating and replacing whole databases, on both engines. Links the data
// layer only: the maintenance window and the database installer share it.
//
// Embedded databases (Data Source "." or empty) are the files Data/<name>.db of the program folder.
// A backup is a copy made through SQLite's online backup API; a restore checks the chosen file
// (opened read-only: a database at all, its integrity, the tables every database of the system
// has) and copies it into the live database through the same API, as one write transaction, so a
// reader never sees half a database and a failure changes nothing.
//
// Server databases are backed up with pg_dump in its custom format and restored with pg_restore,
// run as child processes; the password reaches them through a private password file, never the
// command line. A restore goes into a new database first; only when that has worked is it swapped
// in under the configured name, in one transaction with the old one renamed away. Other sessions
// on the configured database make the swap fail, so the restore is refused and nothing changes.
// Server-wide statements (create, rename, drop) run over a connection to the maintenance database
// "postgres".
namespace DatabaseMaintenance {

// Failures carry the numbers of DbError; these are added for what only whole-database work meets.
enum : qint64 {
    InUse = 3702,          // other connections use the database
    NotABackup = 3241,     // the file is no backup of the system's database, or it is damaged
    AlreadyExists = 1801,  // a database of that name exists
    InvalidName = 15150,   // a name no database can have
};

// The database a connection string names, with what reaching it takes.
struct Target {
    DbEngine engine = DbEngine::SQLite;
    QString database;      // the configured name; for SQLite an empty name means "QuorinDB"
    QString host;          // PostgreSQL
    int port = 5432;
    QString user;
    QString password;
    bool integrated = false;   // operating-system log-in: no user name or password is sent

    static Target fromConnectionString(const QString &connectionString);
    // True when the database is a file on this workstation (the engine's dialect says so).
    bool embedded() const;
    // The connection string for another database on the same server (or in the same folder).
    QString connectionString(const QString &databaseName) const;
    // SQLite: the file of the named database (the target's own when empty).
    QString sqliteFile(const QString &databaseName = QString()) const;
};

// A name that a new database may take (not empty, no path characters, not too long).
bool isValidName(const QString &name, DbEngine engine);

// The tables a file must hold to be taken for a database of the system.
QStringList expectedTables();

// Writes a backup of the target's database to the file, replacing a file of that name only once
// the new backup is complete. Raises DbError.
void backup(const Target &target, const QString &file);

// Replaces the target's database with the backup in the file. Every connection of this program to
// it must be closed first. A file that is no backup of the system's database, or a damaged one, is
// refused with NotABackup and nothing changes. Raises DbError.
void restore(const Target &target, const QString &file);

// True when a database of that name exists on the target's server (or in its folder).
bool exists(const Target &target, const QString &name);

// Creates the named database with every registered table. With replace, an existing database of
// that name is replaced by the new, empty one (refused with InUse while others use it); without,
// an existing one is refused with AlreadyExists. Raises DbError.
void create(const Target &target, const QString &name, bool replace);

// SQLite only: takes a database file of the system into the program's Data folder under the name
// given (refused with AlreadyExists when that database exists). Raises DbError.
void attachFile(const QString &file, const QString &name);

} // namespace DatabaseMaintenance
