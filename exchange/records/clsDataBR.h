#pragma once
#include "DatabaseMaintenance.h"

#include <QString>
#include <optional>

// The database maintenance commands behind frmDataBR: back up the configured database to a file,
// restore it from one, create a new database and load a database file. Every command asks the
// user and reports through the prompt service, so tests drive it without a window.
//
// The commands work on the database the shared connection is configured for at the moment they
// run, so after a change of the data source they name the new database. They are for the super
// user and system administrators (levels 1 and 2) only.
//
// File names: a name without a folder is taken in the program folder, a relative folder below it.
class clsDataBR {
public:
    // True for levels 1 and 2; otherwise tells the user and answers false.
    static bool CheckRight();

    // The database the shared connection names now (its name is empty when none is configured).
    static DatabaseMaintenance::Target CurrentTarget();
    // The configured database for a backup or restore: none (told to the user) without the
    // right or without a database name.
    static std::optional<DatabaseMaintenance::Target> WorkTarget();

    // The absolute file a box text names.
    static QString ResolvePath(const QString &boxText);

    // The checks before a backup: the box text (trimmed) must name a file in an existing folder,
    // or an existing folder, which gets the database name and ".dat" added; ".dat" is added when
    // missing; an existing file is overwritten only when the user agrees. boxText is updated.
    // False when the backup must not run (the user has been told why).
    bool PrepareBackup(QString &boxText);
    // Backs the database up into the file the box text names. False on failure (reported).
    bool BackupDatabase(const QString &boxText);

    // The checks before a restore: the file must exist (the box text, or with ".dat" added) and the
    // user must confirm. file receives the backup to restore. False when the restore must not run.
    bool PrepareRestore(const QString &boxText, QString &file);
    // Closes every connection of the program to the database and replaces the database with the
    // backup. The shared connection is left closed with its configuration unchanged, so the next
    // data access opens the restored database. False on failure (reported; nothing changed).
    bool RestoreDatabase(const QString &file);

    // Removes the databases a restore or a creation that was killed half way left on the server
    // and tells the user which, once (nothing to tell: says nothing). Failures are passed over
    // silently: the leftovers wait for the next try. Run before a restore and at the start of the
    // program for administrators.
    static void RemoveLeftovers();

    // Asks for a name and creates that database with the system's tables. False when nothing was
    // created (cancelled, or the failure has been reported).
    bool CreateDatabase();

    // Loads a database file under the name "Ledgrove" (embedded databases only; on a database
    // server the user is told that files cannot be loaded there). False on failure (reported).
    bool AttachDatabase(const QString &file);

    // The file-chooser filters.
    static QString BackupFilter();
    static QString AttachFilter();

    // The name a loaded database file takes.
    static QString AttachedName() { return QStringLiteral("Ledgrove"); }
};
