#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// The files one update writes, kept undoable until the whole update has succeeded. A new file is
// first written under a temporary name beside its target and then renamed into place; the file it
// replaces is renamed aside and kept. commit() deletes the kept files; rollback() puts every one
// back (and removes files and folders the update created), newest first.
class Installation {
public:
    Installation() = default;
    ~Installation();   // an installation neither committed nor rolled back is rolled back
    Installation(const Installation &) = delete;
    Installation &operator=(const Installation &) = delete;

    // The temporary name a new file for `target` is written under.
    static QString stagingPath(const QString &target);

    // Creates the missing folders of `folder`, outermost first, noting the ones it created.
    bool createFolders(const QString &folder);

    // Moves the complete file `staged` to `target`, keeping a file already there. The new file
    // takes the permissions of the file it replaces; `executable` adds the owner's execute right.
    bool place(const QString &staged, const QString &target, bool executable, QString *error);

    void commit();
    void rollback();
    int placedCount() const { return int(m_placed.size()); }

private:
    struct Placed {
        QString target;
        QString kept;   // empty when there was no file before
    };
    QList<Placed> m_placed;
    QStringList m_createdFolders;
    bool m_done = false;
};
