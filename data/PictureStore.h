#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QVariantList>
#include <memory>

class RowSet;
class clsPersistentDataAccess;

// The picture store: the question bank's pictures live in t_AllPicture (PictureName,
// PictureData), and each picture fetched is also kept as a file of the same name in the program
// folder's SysImage cache. The renderer writes the cache file and stores it; windows load the
// cache file when it exists and fetch otherwise (LoadCachedPicture does both).
//
// Names are trimmed before they are stored or looked up, and are file names inside the cache
// folder only: a name that is empty, holds a path separator, is "." or "..", or holds a control
// character is refused. Names compare without case, as every key of the database does.
//
// The three database members open the shared connection when it is closed and leave it open; they
// run inside the caller's transaction, and every failure reaches the caller as DbError.
class clsAllPicture {
public:
    clsAllPicture();
    ~clsAllPicture();
    clsAllPicture(const clsAllPicture &) = delete;
    clsAllPicture &operator=(const clsAllPicture &) = delete;

    // Opens the store's record set on the statement (values bound to its "?" marks) and returns
    // it; an empty statement becomes "Select * From t_AllPicture Where 1=2", in the caller's
    // variable too (an empty set to add pictures to). The record set belongs to the store and
    // holds the rows until the next call; its changes are written through dataAccess(). A lost
    // connection raises DbError rather than handing back a closed record set.
    RowSet *DataSource(QString &strSql, const QVariantList &params = {});
    clsPersistentDataAccess &dataAccess() { return *m_access; }

    // Stores the cache file of that name as the picture of that name, replacing a stored picture of
    // the same name. A missing or empty cache file is refused (DbError), never stored as nothing.
    void SavePicture(const QString &strPictureName);

    // Fetches the picture, writes its cache file (replacing one of that name) and returns it; a null
    // image when the name is not stored (no file is written). Stored bytes that are no picture
    // raise DbError and leave no cache file.
    QImage GetPicture(const QString &strPictureName);

    // Deletes the stored picture of that name; True when none remains. The cache file stays.
    bool DeletePicture(const QString &strPictureName);

    // The cache file when it holds exactly the stored picture (same size and digest) and is a
    // picture, otherwise GetPicture; a cache file the store does not back is removed, never shown.
    QImage LoadCachedPicture(const QString &strPictureName);
    // Whether the cache file holds the stored bytes of that name (size and MD5 digest compared).
    bool cacheMatchesStore(const QString &strPictureName);

    // A whole file as bytes; empty when the file is missing, unreadable or empty.
    static QByteArray Image2Chunk(const QString &FileName);

    // Writes the bytes to the file (replacing it whole) and loads it as a picture, recognised by its
    // content. A blank file name uses a unique temporary file in the program folder that is removed
    // again. A null image when the bytes are no picture or cannot be written; the file is removed.
    static QImage Chunk2Image(const QByteArray &Chunk, const QString &FileName);

    // The cache file of a picture name ("" when the name is refused), and the check itself.
    static QString cachePath(const QString &strPictureName);
    static bool isValidName(const QString &strPictureName);

private:
    std::unique_ptr<clsPersistentDataAccess> m_access;
};
