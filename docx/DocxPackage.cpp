/*
 * Opens a zip archive held in memory, hands out its members under size limits, and builds new
 * archives in memory. Both ways of opening put the bytes into m_bytes and end in openBuffer, which
 * rejects what is not a zip before any member is looked up. Each read then adds to one running
 * total for the package, so many moderate members can exceed the limit together. Building goes
 * through a growing zip buffer that is read back once the archive is closed. Failures leave as
 * Error after the zip handles are released.
 */
#include "DocxPackage.h"

#include <QFile>
#include <zip.h>

namespace docx {

PackageReader::PackageReader(const Limits &limits) : m_limits(limits) {}

PackageReader::~PackageReader()
{
    if (m_zip)
        zip_discard(m_zip);
}

void PackageReader::openFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(ErrorCode::CannotOpen, QStringLiteral("%1: %2").arg(path, f.errorString()));
    // The size is checked before reading, so an oversized file is refused without being loaded.
    if (f.size() > m_limits.maxFileBytes)
        throw Error(ErrorCode::TooLarge, QStringLiteral("%1: %2 bytes").arg(path).arg(f.size()));
    m_bytes = f.readAll();
    if (f.error() != QFile::NoError)
        throw Error(ErrorCode::CannotOpen, QStringLiteral("%1: %2").arg(path, f.errorString()));
    if (m_bytes.size() > m_limits.maxFileBytes)   // the file grew while it was read
        throw Error(ErrorCode::TooLarge, path);
    openBuffer();
}

void PackageReader::openBytes(const QByteArray &bytes)
{
    if (bytes.size() > m_limits.maxFileBytes)
        throw Error(ErrorCode::TooLarge, QStringLiteral("%1 bytes").arg(bytes.size()));
    m_bytes = bytes;
    openBuffer();
}

void PackageReader::openBuffer()
{
    if (m_zip) {
        zip_discard(m_zip);
        m_zip = nullptr;
    }
    // The total belongs to one opened package and starts again with the next.
    m_unpacked = 0;
    if (m_bytes.isEmpty())
        throw Error(ErrorCode::NotAPackage, QStringLiteral("empty file"));
    // A compound file (the signature D0 CF 11 E0 A1 B1 1A E1) is a legacy Word document.
    if (m_bytes.startsWith(QByteArray::fromHex("d0cf11e0a1b11ae1")))
        throw Error(ErrorCode::LegacyDocument, QStringLiteral("compound file (legacy .doc)"));
    zip_error_t err;
    zip_error_init(&err);
    // The 0 tells libzip not to free the buffer. It reads straight from m_bytes, which must
    // therefore stay unchanged as long as m_zip is in use.
    zip_source_t *src = zip_source_buffer_create(m_bytes.constData(), zip_uint64_t(m_bytes.size()), 0, &err);
    if (!src) {
        QString msg = QString::fromUtf8(zip_error_strerror(&err));
        zip_error_fini(&err);
        throw Error(ErrorCode::NotAPackage, msg);
    }
    m_zip = zip_open_from_source(src, ZIP_RDONLY, &err);
    if (!m_zip) {
        QString msg = QString::fromUtf8(zip_error_strerror(&err));
        zip_error_fini(&err);
        // A failed open leaves the source with the caller; after a successful one it belongs to
        // m_zip and must not be freed here.
        zip_source_free(src);
        throw Error(ErrorCode::NotAPackage, msg);
    }
    zip_error_fini(&err);
    if (zip_get_num_entries(m_zip, 0) > m_limits.maxEntries)
        throw Error(ErrorCode::TooLarge, QStringLiteral("%1 members").arg(zip_get_num_entries(m_zip, 0)));
}

// Returns the member's index, or -1 when nothing is open or the name is not found. Part names may
// carry a leading slash while zip members do not, so "/word/document.xml" finds
// "word/document.xml".
qint64 PackageReader::indexOf(const QString &name) const
{
    if (!m_zip)
        return -1;
    QString n = name;
    if (n.startsWith(QLatin1Char('/')))
        n.remove(0, 1);
    // Part names are compared without regard to case.
    return zip_name_locate(m_zip, n.toUtf8().constData(), ZIP_FL_NOCASE);
}

bool PackageReader::contains(const QString &name) const { return indexOf(name) >= 0; }

QByteArray PackageReader::read(const QString &name, qint64 maxBytes)
{
    const qint64 index = indexOf(name);
    if (index < 0)
        throw Error(ErrorCode::MissingPart, name);
    zip_stat_t st;
    zip_stat_init(&st);
    // A declared size over the limit is refused before any unpacking starts; a member without a
    // declared size goes on to the counted loop.
    if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)
        && st.size > zip_uint64_t(maxBytes))
        throw Error(ErrorCode::TooLarge, QStringLiteral("%1: %2 bytes").arg(name).arg(st.size));
    zip_file_t *zf = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    if (!zf)
        throw Error(ErrorCode::NotAPackage, QStringLiteral("%1: %2").arg(name, QString::fromUtf8(zip_strerror(m_zip))));
    // The declared size is not trusted: reading stops at the limit whatever the header says.
    QByteArray out;
    char buf[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(zf, buf, sizeof buf);
        if (n < 0) {
            QString msg = QString::fromUtf8(zip_file_strerror(zf));
            zip_fclose(zf);
            throw Error(ErrorCode::NotAPackage, QStringLiteral("%1: %2").arg(name, msg));
        }
        if (n == 0)
            break;
        // Bytes are counted before they are kept, so out never grows past maxBytes. The total also
        // includes earlier reads: reading the same member twice counts it twice.
        m_unpacked += n;
        if (out.size() + n > maxBytes || m_unpacked > m_limits.maxTotalBytes) {
            zip_fclose(zf);
            throw Error(ErrorCode::TooLarge, name);
        }
        out.append(buf, qsizetype(n));
    }
    zip_fclose(zf);
    return out;
}

// These formats are compressed already, so deflating them again would cost time and save next to
// nothing.
static bool storedAsIs(const QString &name)
{
    const QString lower = name.toLower();
    return lower.endsWith(QLatin1String(".png")) || lower.endsWith(QLatin1String(".jpeg"))
        || lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".gif"));
}

QByteArray buildPackage(const std::vector<std::pair<QString, QByteArray>> &members)
{
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t *src = zip_source_buffer_create(nullptr, 0, 0, &err);
    if (!src) {
        zip_error_fini(&err);
        throw Error(ErrorCode::CannotWrite, QStringLiteral("zip buffer"));
    }
    // The archive takes over one reference to the source and drops it when it closes. This extra
    // reference keeps the finished bytes reachable for reading back below.
    zip_source_keep(src);
    zip_t *za = zip_open_from_source(src, ZIP_TRUNCATE, &err);
    zip_error_fini(&err);
    if (!za) {
        zip_source_free(src);
        throw Error(ErrorCode::CannotWrite, QStringLiteral("zip open"));
    }
    // Takes the message first, because zip_discard destroys the archive that holds it. The discard
    // drops the archive's reference to src and the free drops ours.
    auto fail = [&](const QString &what) {
        const QString msg = QStringLiteral("%1: %2").arg(what, QString::fromUtf8(zip_strerror(za)));
        zip_discard(za);
        zip_source_free(src);
        throw Error(ErrorCode::CannotWrite, msg);
    };
    for (const auto &[name, data] : members) {
        // The member's bytes stay alive in `members` until zip_close below.
        zip_source_t *s = zip_source_buffer(za, data.constData(), zip_uint64_t(data.size()), 0);
        if (!s)
            fail(name);
        // On success the archive owns s; on failure it is still ours to free. A repeated name
        // replaces the earlier member instead of adding a second one.
        const zip_int64_t idx = zip_file_add(za, name.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (idx < 0) {
            zip_source_free(s);
            fail(name);
        }
        zip_set_file_compression(za, zip_uint64_t(idx), storedAsIs(name) ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
        zip_file_set_mtime(za, zip_uint64_t(idx), 315532800 + 86400 * 365, 0);   // fixed: same content, same bytes
    }
    // Compression and writing happen here, so this is where bad member data or lack of memory
    // shows. A failed close leaves the archive open, which is why fail can still discard it.
    if (zip_close(za) < 0)
        fail(QStringLiteral("zip close"));

    QByteArray out;
    if (zip_source_open(src) < 0) {
        zip_source_free(src);
        throw Error(ErrorCode::CannotWrite, QStringLiteral("zip read back"));
    }
    char buf[65536];
    for (;;) {
        const zip_int64_t n = zip_source_read(src, buf, sizeof buf);
        if (n < 0) {
            zip_source_close(src);
            zip_source_free(src);
            throw Error(ErrorCode::CannotWrite, QStringLiteral("zip read back"));
        }
        if (n == 0)
            break;
        out.append(buf, qsizetype(n));
    }
    zip_source_close(src);
    zip_source_free(src);
    return out;
}

} // namespace docx
