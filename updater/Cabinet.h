#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

struct mscab_decompressor;
struct mscabd_cabinet;

// A cabinet file read with libmspack. Members are asked for by the name stored in the cabinet,
// without regard to case; a name asked for with a leading "@" means the same member without it
// (the package convention: "@UpdateList.db" is the member "UpdateList.db"). The stored names
// never decide where a member is written: the caller gives the full destination path.
class Cabinet {
public:
    Cabinet();
    ~Cabinet();
    Cabinet(const Cabinet &) = delete;
    Cabinet &operator=(const Cabinet &) = delete;

    // False when the file is no cabinet (or cannot be read).
    bool open(const QString &path);
    void close();
    QStringList memberNames() const;
    // Writes the member to `destination` (created or replaced); false when there is no such
    // member or it cannot be unpacked or written.
    bool extract(const QString &member, const QString &destination);

private:
    mscab_decompressor *m_decompressor = nullptr;
    mscabd_cabinet *m_cabinet = nullptr;
    QByteArray m_path;   // libmspack keeps the name and opens the file again for each member
};
