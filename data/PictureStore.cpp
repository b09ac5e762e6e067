#include "PictureStore.h"

#include "AppContext.h"
#include "DbError.h"
#include "MessageSource.h"
#include "clsConnection.h"
#include "clsPersistentDataAccess.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <filesystem>

namespace {

clsConnection &openConnection(const QString &source)
{
    if (!g_Connection)
        throw DbError(DbError::ConnectionLost, source, MessageSource::sharedText(QStringLiteral("ConnectionNotOpen")));
    const QString error = g_Connection->OpenConnection();
    if (!error.isEmpty())
        throw DbError(DbError::Unreachable, source, error);
    return *g_Connection;
}

QString checkedName(const QString &name, const QString &source)
{
    const QString n = name.trimmed();
    if (!clsAllPicture::isValidName(n))
        throw DbError(DbError::Other, source, MessageSource::sharedText(QStringLiteral("PictureNameInvalid")) + name);
    return n;
}

// The longest file name the file systems take, in bytes of the name's file-system encoding.
constexpr int kMaxFileNameBytes = 255;

bool fitsFileSystem(const QString &name) { return QFile::encodeName(name).size() <= kMaxFileNameBytes; }

QImage readPicture(const QString &file)
{
    QImageReader reader(file);
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

// A cache file is only a copy: it is compared with the store (size and digest) before it is ever
// shown, so it is written without waiting for the disk, which would cost a flush for every picture
// of a preview. It is written beside its place and renamed over it, so that no reader sees it
// half-written.
bool writeCacheFile(const QString &file, const QByteArray &data)
{
    const QString folder = QFileInfo(file).absolutePath();
    QTemporaryFile tmp(folder + QStringLiteral("/.cache-XXXXXX"));
    if (!tmp.open()) {
        QDir().mkpath(folder);
        if (!tmp.open())
            return false;
    }
    if (tmp.write(data) != data.size() || !tmp.flush())
        return false;
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(tmp.fileName()).toStdString(), QFile::encodeName(file).toStdString(),
                            error);
    if (error)
        return false;
    tmp.setAutoRemove(false);   // it is the cache file now
    return true;
}

} // namespace

clsAllPicture::clsAllPicture() : m_access(std::make_unique<clsPersistentDataAccess>()) {}
clsAllPicture::~clsAllPicture() = default;

RowSet *clsAllPicture::DataSource(QString &strSql, const QVariantList &params)
{
    if (strSql.isEmpty())
        strSql = QStringLiteral("Select * From t_AllPicture Where 1=2");
    m_access->OpenConnection();
    RowSet *rs = m_access->DataSourceEx(strSql, params);
    if (!rs->isOpen())
        throw DbError(DbError::ConnectionLost, QStringLiteral("clsAllPicture.DataSource"),
                      clsPersistentDataAccess::ConnectionLostText());
    return rs;
}

bool clsAllPicture::isValidName(const QString &strPictureName)
{
    const QString n = strPictureName.trimmed();
    if (n.isEmpty() || n == QLatin1String(".") || n == QLatin1String(".."))
        return false;
    for (const QChar ch : n) {
        if (ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch.unicode() < 0x20 || ch.unicode() == 0x7f)
            return false;
    }
    // A drive letter ("C:x") names another folder on the systems that have them.
    if (n.size() >= 2 && n.at(1) == QLatin1Char(':') && n.at(0).isLetter())
        return false;
    return true;
}

QString clsAllPicture::cachePath(const QString &strPictureName)
{
    if (!isValidName(strPictureName) || !fitsFileSystem(strPictureName.trimmed()))
        return QString();
    return AppContext::path(QStringLiteral("SysImage/")) + strPictureName.trimmed();
}

void clsAllPicture::SavePicture(const QString &strPictureName)
{
    static const QString source = QStringLiteral("clsAllPicture.SavePicture");
    const QString name = checkedName(strPictureName, source);
    // A name no file can carry could never be fetched into the cache again.
    if (!fitsFileSystem(name))
        throw DbError(DbError::Other, source, MessageSource::sharedText(QStringLiteral("PictureNameTooLong")) + name);
    const QByteArray data = Image2Chunk(cachePath(name));
    if (data.isEmpty())
        throw DbError(DbError::Other, source, MessageSource::sharedText(QStringLiteral("PictureFileMissing")) + name);
    clsConnection &c = openConnection(source);
    c.exec(QStringLiteral("INSERT INTO t_AllPicture (PictureName, PictureData) VALUES (?, ?) "
                          "ON CONFLICT (PictureName) DO UPDATE SET PictureData = excluded.PictureData"),
           {name, data}, source);
}

QImage clsAllPicture::GetPicture(const QString &strPictureName)
{
    static const QString source = QStringLiteral("clsAllPicture.GetPicture");
    const QString name = checkedName(strPictureName, source);
    clsConnection &c = openConnection(source);
    QSqlQuery q = c.exec(QStringLiteral("SELECT PictureData FROM t_AllPicture WHERE PictureName = ?"), {name}, source);
    if (!q.next())
        return QImage();
    const QByteArray data = q.value(0).toByteArray();
    q.finish();
    if (data.isEmpty())
        throw DbError(DbError::Other, source, MessageSource::sharedText(QStringLiteral("PictureDataEmpty")) + name);
    // Judged from the bytes themselves: whether the cache file can be written (a name longer than
    // the file system takes, a full disk) says nothing about the picture.
    const QImage image = QImage::fromData(data);
    if (image.isNull())
        throw DbError(DbError::Other, source, MessageSource::sharedText(QStringLiteral("PictureDataDamaged")) + name);
    const QString file = cachePath(name);
    if (!file.isEmpty() && !writeCacheFile(file, data))
        QFile::remove(file);
    return image;
}

bool clsAllPicture::DeletePicture(const QString &strPictureName)
{
    static const QString source = QStringLiteral("clsAllPicture.DeletePicture");
    // Only the database is touched, so any name may be deleted (one stored by another program too).
    const QString name = strPictureName.trimmed();
    clsConnection &c = openConnection(source);
    c.exec(QStringLiteral("DELETE FROM t_AllPicture WHERE PictureName = ?"), {name}, source);
    QSqlQuery q = c.exec(QStringLiteral("SELECT COUNT(*) FROM t_AllPicture WHERE PictureName = ?"), {name}, source);
    return q.next() && q.value(0).toLongLong() == 0;
}

bool clsAllPicture::cacheMatchesStore(const QString &strPictureName)
{
    static const QString source = QStringLiteral("clsAllPicture.cacheMatchesStore");
    const QString file = cachePath(strPictureName);
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return false;
    clsConnection &c = openConnection(source);
    QSqlQuery q = c.exec(QStringLiteral("SELECT length(PictureData), md5(PictureData) FROM t_AllPicture WHERE PictureName = ?"),
                         {strPictureName.trimmed()}, source);
    if (!q.next())
        return false;
    const qint64 size = q.value(0).toLongLong();
    const QString digest = q.value(1).toString();
    q.finish();
    QFile f(file);
    if (f.size() != size || !f.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&f))
        return false;
    return QString::fromLatin1(hash.result().toHex()).compare(digest, Qt::CaseInsensitive) == 0;
}

QImage clsAllPicture::LoadCachedPicture(const QString &strPictureName)
{
    const QString file = cachePath(strPictureName);
    if (cacheMatchesStore(strPictureName)) {
        const QImage image = readPicture(file);
        if (!image.isNull())
            return image;
    }
    const QImage stored = GetPicture(strPictureName);
    // A cache file that the store does not back (left by a save that was rolled back, or a
    // picture deleted elsewhere) is never shown.
    if (stored.isNull() && !file.isEmpty())
        QFile::remove(file);
    return stored;
}

QByteArray clsAllPicture::Image2Chunk(const QString &FileName)
{
    if (FileName.isEmpty())
        return QByteArray();
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    const qint64 size = f.size();
    if (size <= 0)
        return QByteArray();
    QByteArray data = f.readAll();
    if (data.size() != size)
        return QByteArray();
    return data;
}

QImage clsAllPicture::Chunk2Image(const QByteArray &Chunk, const QString &FileName)
{
    if (FileName.trimmed().isEmpty()) {
        QTemporaryFile tmp(AppContext::programFolder() + QStringLiteral("tmpXXXXXX.bmp"));
        if (!tmp.open())
            return QImage();
        if (tmp.write(Chunk) != Chunk.size() || !tmp.flush())
            return QImage();
        return readPicture(tmp.fileName());   // the file goes with tmp
    }
    // Written whole or not at all: a reader never sees a half-written cache file.
    QSaveFile f(FileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(Chunk) != Chunk.size() || !f.commit()) {
        QFile::remove(FileName);
        return QImage();
    }
    const QImage image = readPicture(FileName);
    if (image.isNull())
        QFile::remove(FileName);
    return image;
}
