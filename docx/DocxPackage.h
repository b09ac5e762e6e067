#pragma once
// The zip package under a .docx: reading members with hard limits (so a hostile file can neither
// exhaust memory nor hang the reader), and building a package in memory.
#include "DocxError.h"
#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

struct zip;

namespace docx {

struct Limits {
    qint64 maxFileBytes = 256ll << 20;      // the .docx file itself
    qint64 maxPartBytes = 128ll << 20;      // one XML part, unpacked
    qint64 maxMediaBytes = 64ll << 20;      // one picture, unpacked
    qint64 maxTotalBytes = 512ll << 20;     // everything unpacked by one read
    qint64 maxEntries = 20000;              // members of the zip
    int maxNesting = 32;                    // tables inside tables
    qint64 maxElements = 20'000'000;        // XML elements of the main part
};

class PackageReader {
public:
    explicit PackageReader(const Limits &limits = {});
    ~PackageReader();
    PackageReader(const PackageReader &) = delete;
    PackageReader &operator=(const PackageReader &) = delete;

    // Throws Error.
    void openFile(const QString &path);
    void openBytes(const QByteArray &bytes);

    bool contains(const QString &name) const;
    // The member's bytes, at most maxBytes of them; throws Error (MissingPart, TooLarge, BadZip).
    QByteArray read(const QString &name, qint64 maxBytes);

private:
    void openBuffer();
    qint64 indexOf(const QString &name) const;

    Limits m_limits;
    QByteArray m_bytes;
    ::zip *m_zip = nullptr;
    qint64 m_unpacked = 0;
};

// Members in the order given; written deflated, except pictures that are compressed already.
QByteArray buildPackage(const std::vector<std::pair<QString, QByteArray>> &members);

} // namespace docx
