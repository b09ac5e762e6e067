/*
 * Lists and extracts the members of a cabinet file through libmspack. A successful open leaves a
 * decompressor and a cabinet handle that memberNames and extract work on; close, also run by the
 * destructor, releases both. Without an open cabinet the list is empty and extract returns false.
 */
#include "Cabinet.h"

#include <QFile>
#include <mspack.h>

namespace {

QString memberName(const mscabd_file *f)
{
    return (f->attribs & MSCAB_ATTRIB_UTF_NAME) ? QString::fromUtf8(f->filename) : QString::fromLatin1(f->filename);
}

} // namespace

Cabinet::Cabinet() = default;

Cabinet::~Cabinet()
{
    close();
}

bool Cabinet::open(const QString &path)
{
    close();
    m_decompressor = mspack_create_cab_decompressor(nullptr);
    if (!m_decompressor)
        return false;
    // Kept in a member because libmspack goes on using the file name pointer until the cabinet is
    // closed.
    m_path = QFile::encodeName(path);
    m_cabinet = m_decompressor->open(m_decompressor, m_path.constData());
    if (!m_cabinet) {
        close();
        return false;
    }
    return true;
}

void Cabinet::close()
{
    // The cabinet goes first, as releasing it needs the decompressor.
    if (m_decompressor && m_cabinet)
        m_decompressor->close(m_decompressor, m_cabinet);
    m_cabinet = nullptr;
    if (m_decompressor)
        mspack_destroy_cab_decompressor(m_decompressor);
    m_decompressor = nullptr;
}

QStringList Cabinet::memberNames() const
{
    QStringList names;
    if (m_cabinet)
        for (const mscabd_file *f = m_cabinet->files; f; f = f->next)
            names.append(memberName(f));
    return names;
}

bool Cabinet::extract(const QString &member, const QString &destination)
{
    if (!m_cabinet)
        return false;
    // One leading @ is dropped, so @a.dll finds the member A.DLL.
    const QString wanted = member.startsWith(u'@') ? member.mid(1) : member;
    for (mscabd_file *f = m_cabinet->files; f; f = f->next) {
        if (memberName(f).compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        const QByteArray out = QFile::encodeName(destination);
        if (m_decompressor->extract(m_decompressor, f, out.constData()) == MSPACK_ERR_OK)
            return true;
        QFile::remove(destination);   // never leave half a member behind
        return false;
    }
    return false;
}
