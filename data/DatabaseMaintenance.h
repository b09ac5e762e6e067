#pragma once
#include "DatabaseStore.h"
#include "DatabaseTarget.h"

#include <QString>
#include <QStringList>

// Backing up, restoring, creating and replacing whole databases, on both engines. Links the data
// layer only: the maintenance window and the database installer share it. Each operation is the
// work of the target engine's store (DatabaseStore, given by the dialect); see there and the two
// stores for how each engine does it.
namespace DatabaseMaintenance {

// The database a connection string names (DatabaseTarget::parse reads it).
using Target = DatabaseTarget;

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

// True when the target's engine keeps databases as files a database file can be taken in as.
bool takesFiles(const Target &target);
// Takes a database file of the system in beside the target's database under the name given
// (refused with AlreadyExists when that database exists, NotAvailable where the engine keeps no
// files). Raises DbError.
void attachFile(const Target &target, const QString &file, const QString &name);

// Removes the databases whole-database work of this program left behind when it was killed half
// way (see DatabaseStore::removeLeftovers); answers their names. Raises DbError.
QStringList removeLeftovers(const Target &target);

} // namespace DatabaseMaintenance
