#pragma once
#include <QString>
#include <QVariant>

// The folders a package may write into. `program` is the installation (the folder of the main
// program and of the updater); the named folders "@Windows", "@System" and "@Temp" of a file list
// stand for `windows`, `system` and `temp`. Paths carry no final '/'.
struct PackageFolders {
    QString program;
    QString windows;
    QString system;
    QString temp;

    // The folders of this machine for an installation in `programFolder`: "@Windows" is the
    // user's data folder, "@System" the user's library folder, "@Temp" the temporary folder.
    static PackageFolders forProgram(const QString &programFolder);
};

// Where the files of a package go, worked out from a record of its file list. Every name stays
// inside its folder: absolute paths, drive letters, ".." and "@" folders other than the three
// above are refused, and a package can never replace the installation's configuration.
namespace PackagePaths {

struct Target {
    QString folder;      // the target folder, without a final '/'
    QString base;        // the folder it lies in (program, windows, system or temp)
    int step = 0;        // the step a failure reports (also when it succeeds: the creation step)
    QString error;       // empty when the record is accepted
    bool ok() const { return error.isEmpty(); }
};

// The target folder for `Dest`: split at every "\" (and "/"); the part after the last separator
// is never used; blank parts are left out. A first part "@Windows", "@System" or "@Temp" (any
// case) names the base, anything else is below the program folder.
Target targetFolder(const QVariant &dest, int record, const PackageFolders &folders);

// A file name that names one file inside its folder (no separators, no "..", no drive).
bool isPlainFileName(const QString &name);

// The installation's configuration (Config.db, Config.ini of the program folder), which no
// package may overwrite.
bool isProtected(const QString &path, const PackageFolders &folders);

// A package base name from the remote configuration: a plain file name.
inline bool isPlainPackageName(const QString &name) { return isPlainFileName(name); }

} // namespace PackagePaths
