#pragma once
#include <functional>
#include "DbError.h"
#include "clsConnection.h"

#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <memory>

struct DatabaseTarget;

namespace DatabaseMaintenance {
// Failures carry the numbers of DbError; these are added for what only whole-database work meets.
enum : qint64 {
    InUse = 3702,          // other connections use the database
    NotABackup = 3241,     // the file is no backup of the system's database, or it is damaged
    AlreadyExists = 1801,  // a database of that name exists
    InvalidName = 15150,   // a name no database can have
    NoFolder = 3201,       // the folder of the databases cannot be made or written
    NotAvailable = 3250,   // the engine keeps no databases as files to take in
};
} // namespace DatabaseMaintenance

// Backing up, restoring, creating and replacing whole databases: the work that differs most
// between the engines, one store per engine, given by its dialect (SqlDialect::store()). Callers
// go through DatabaseMaintenance. Every operation raises DbError; the texts come from the
// catalogue.
//
// Whatever a store writes is written whole or not at all: a backup or a restored database is made
// in a scratch place first and put in place in one step; a failure (a full disk included) removes
// the scratch and leaves the old file or database as it was.
class DatabaseStore {
public:
    virtual ~DatabaseStore() = default;

    // Writes a backup of the target's database to the file, replacing a file of that name only
    // once the new backup is complete.
    virtual void backup(const DatabaseTarget &target, const QString &file) const = 0;
    // Replaces the target's database with the backup in the file. Every connection of this
    // program to it must be closed first. A file that is no backup of the system's database, or a
    // damaged one, is refused with NotABackup; other users of the database refuse it with InUse;
    // nothing changes then.
    virtual void restore(const DatabaseTarget &target, const QString &file) const = 0;
    // True when a database of that name exists beside the target's (same server or folder).
    virtual bool exists(const DatabaseTarget &target, const QString &name) const = 0;
    // Creates the named database with every registered table. With replace, an existing database
    // of that name is replaced by the new, empty one (refused with InUse while others use it);
    // without, an existing one is refused with AlreadyExists.
    virtual void create(const DatabaseTarget &target, const QString &name, bool replace) const = 0;
    // True when a database file of the system can be taken in as a database of its own
    // (attachFile); otherwise attachFile raises NotAvailable.
    virtual bool takesFiles() const = 0;
    virtual void attachFile(const DatabaseTarget &target, const QString &file, const QString &name) const = 0;
    // Removes what whole-database work of this program left behind when it was killed half way
    // (a restore's new database of full size), recognised by its name and by nobody working on it
    // any more; answers the names removed.
    virtual QStringList removeLeftovers(const DatabaseTarget &target) const = 0;
};

// What the stores share.
namespace StoreSupport {
[[noreturn]] void raise(qint64 number, const QString &description);
// The catalogue's text of a key of whole-database work.
QString text(const char *key);
QString randomSuffix();
// The tables a database must hold to be taken for a database of the system.
QStringList expectedTables();
// A name that a new database may take on the engine (not empty, no path characters, not too long).
bool isValidName(const QString &name, DbEngine engine);
// A new empty file beside the target, removed again unless it was moved into place.
std::unique_ptr<QTemporaryFile> scratchBeside(const QString &target);
// Puts a finished file in the place of the target, replacing a file there in one step, and makes
// both lasting on disk.
void replaceFile(const QString &finished, const QString &target);
// Flushes a file or a folder to disk; raises DbError when the disk does not keep it (the full-disk
// text when it finds no room).
void syncPath(const QString &path, bool directory);
// Opens the new database under the name once, which creates its tables; when that fails, undo
// takes away what was made and the failure goes on to the caller.
void createTables(const DatabaseTarget &target, const QString &name, const std::function<void()> &undo);
} // namespace StoreSupport

// The store of each engine (SqlDialect::store() gives the connection's).
const DatabaseStore &sqliteFileStore();
const DatabaseStore &postgresServerStore();
