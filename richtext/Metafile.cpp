/*
 * Turns metafile bytes into SVG text through an external converter process and draws SVG text into
 * an image. The two steps are separate calls: a caller passes the result of metafileToSvg to
 * renderSvg, and an empty result gives a null image there. Successful conversions are kept in a
 * process-wide cache guarded by a mutex, which is not held while the converter runs. The
 * conversion blocks the calling thread.
 */
#include "Metafile.h"

#include "RtfCodec.h"

#include <QCache>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSvgRenderer>

namespace richtext {

namespace {

constexpr int ToolTimeoutMs = 10000;
constexpr qsizetype MaxSvgBytes = 64 * 1024 * 1024;
constexpr qsizetype MaxMetafileBytes = 32 * 1024 * 1024;

QMutex cacheLock;
// Use only with cacheLock held; a pointer it hands out may dangle after a later insert, so hits
// are copied under the lock.
QCache<QByteArray, QByteArray> &svgCache()
{
    static QCache<QByteArray, QByteArray> cache(64 * 1024 * 1024);   // bytes of SVG
    return cache;
}

} // namespace

QString cjkStandInFont()
{
    return QStringLiteral("WenQuanYi Micro Hei");
}

QString metafileToolPath()
{
    const QString overridden = qEnvironmentVariable("QUORIN_METAFILE_TOOL");
    if (!overridden.isEmpty())
        return overridden;
    const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    return dir + QStringLiteral("/quorin-metafile");
}

QByteArray metafileToSvg(const QByteArray &data, MetafileKind kind)
{
    if (data.isEmpty() || data.size() > MaxMetafileBytes)
        return QByteArray();
    // The kind is part of the key, so the same bytes converted as Wmf and as Emf get separate
    // entries.
    const QByteArray key = QCryptographicHash::hash(data, QCryptographicHash::Sha1) + char(kind);
    {
        QMutexLocker guard(&cacheLock);
        if (QByteArray *hit = svgCache().object(key))
            return *hit;
    }
    const QString tool = metafileToolPath();
    if (!QFileInfo(tool).isExecutable())
        return QByteArray();
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(tool, {kind == MetafileKind::Wmf ? QStringLiteral("wmf") : QStringLiteral("emf")});
    if (!process.waitForStarted(ToolTimeoutMs))
        return QByteArray();
    process.write(data);
    // Closing comes after the write: pending data is still sent, then the converter sees the end
    // of its input.
    process.closeWriteChannel();
    QByteArray svg;
    QElapsedTimer clock;
    clock.start();
    bool failed = false;
    while (process.state() != QProcess::NotRunning) {
        const qint64 left = ToolTimeoutMs - clock.elapsed();
        if (left <= 0) {
            failed = true;
            break;
        }
        // Waits in slices of at most 500 ms; with 9800 ms elapsed, only the remaining 200 ms.
        process.waitForReadyRead(int(qMin<qint64>(left, 500)));
        svg += process.readAllStandardOutput();
        // Error output is read and dropped so that it does not pile up in memory.
        process.readAllStandardError();
        if (svg.size() > MaxSvgBytes) {
            failed = true;
            break;
        }
    }
    if (failed) {
        process.kill();
        process.waitForFinished(2000);
        return QByteArray();
    }
    // Picks up output that arrived with the exit, hence the second size check below.
    svg += process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || svg.size() > MaxSvgBytes)
        return QByteArray();
    {
        QMutexLocker guard(&cacheLock);
        // The cache owns the copy. Failures return earlier and are not stored, so they are tried
        // again on the next call.
        svgCache().insert(key, new QByteArray(svg), int(qMin<qsizetype>(svg.size() + 1, 1 << 30)));
    }
    return svg;
}

QImage renderSvg(const QByteArray &svgIn, QSize pixels)
{
    if (svgIn.isEmpty() || pixels.isEmpty())
        return QImage();
    // Metafiles name the fonts of the machine that made them (宋体, Times New Roman, Symbol ...);
    // one CJK font that is installed stands in for all of them. Text the converter left in the
    // metafile's code page (not UTF-8) is read as GBK.
    QString text = QString::fromUtf8(svgIn);
    // Decodes the original bytes again, because the replacement characters in text have already
    // lost them.
    if (text.contains(QChar::ReplacementCharacter))
        text = decodeCodePage(svgIn, 936);
    static const QRegularExpression attr(QStringLiteral("font-family=\"[^\"]*\""));
    static const QRegularExpression attrSingle(QStringLiteral("font-family='[^']*'"));
    // Stops at a semicolon or quote, so in "font-family:Arial;font-size:12" the size survives.
    static const QRegularExpression style(QStringLiteral("font-family:[^;\"']*"));
    const QString font = cjkStandInFont();
    text.replace(attr, QStringLiteral("font-family=\"%1\"").arg(font));
    text.replace(attrSingle, QStringLiteral("font-family='%1'").arg(font));
    text.replace(style, QStringLiteral("font-family:%1").arg(font));
    QSvgRenderer renderer(text.toUtf8());
    if (!renderer.isValid())
        return QImage();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The drawing is stretched to fill the whole image, so the caller's size decides the
    // proportions.
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    painter.end();
    return image;
}

} // namespace richtext
