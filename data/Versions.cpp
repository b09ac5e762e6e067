/*
 * Orders dotted version texts and digs the version out of an executable's raw bytes. Both jobs
 * reduce each part through the same digit reader, so suffixes are dropped alike when comparing and
 * when extracting. No state is kept between calls.
 */
#include "Versions.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cctype>

namespace {

qint64 leadingNumber(const QString &part)
{
    const QString t = part.trimmed();
    qint64 n = 0;
    for (QChar c : t) {
        // isDigit also accepts digits of other scripts; the 127 limit keeps the subtraction below
        // within 0 to 9.
        if (!c.isDigit() || c.unicode() > 127)
            break;
        n = n * 10 + (c.unicode() - '0');
        if (n > (qint64(1) << 40))   // absurd lengths stop growing rather than overflow
            break;
    }
    return n;
}

} // namespace

namespace Versions {

int compare(const QString &a, const QString &b) { return compare(a, b, -1); }

int compare(const QString &a, const QString &b, int parts)
{
    const QStringList pa = a.trimmed().split(u'.');
    const QStringList pb = b.trimmed().split(u'.');
    // A negative count means the longer list decides: "1.2" against "1.2.0" runs three rounds, the
    // last 0 against 0.
    const qsizetype n = parts < 0 ? std::max(pa.size(), pb.size()) : qsizetype(parts);
    for (qsizetype i = 0; i < n; ++i) {
        const qint64 x = i < pa.size() ? leadingNumber(pa.at(i)) : 0;
        const qint64 y = i < pb.size() ? leadingNumber(pb.at(i)) : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

QString productVersion(const QString &executable)
{
    QFile f(executable);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray data = f.readAll();
    const QByteArray marker(kRecordMarker);
    // The first occurrence followed by a version (the marker alone may also appear as a constant).
    QString text;
    for (qsizetype at = data.indexOf(marker); at >= 0; at = data.indexOf(marker, at + 1)) {
        const qsizetype start = at + marker.size();
        const qsizetype end = data.indexOf('\0', start);
        // With no NUL found, end is -1 and fails the first test, which also keeps data.at(start)
        // in range.
        if (end > start && end - start <= 64 && std::isdigit(static_cast<unsigned char>(data.at(start)))) {
            text = QString::fromLatin1(data.mid(start, end - start)).trimmed();
            break;
        }
    }
    if (text.isEmpty())
        return QStringLiteral("0.0.0");
    // major.minor.revision, each a number
    QStringList parts = text.split(u'.');
    // "2.5" becomes "2.5.0"; a fourth part is ignored by the loop below.
    while (parts.size() < 3)
        parts.append(QStringLiteral("0"));
    QStringList out;
    for (int i = 0; i < 3; ++i)
        out.append(QString::number(leadingNumber(parts.at(i))));
    return out.join(u'.');
}

} // namespace Versions
