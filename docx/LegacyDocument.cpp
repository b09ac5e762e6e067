#include "LegacyDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <csignal>
#include <unistd.h>

namespace docx {

bool isLegacyWordDocument(const QString &path)
{
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray head = f.read(8);
        if (head == QByteArray::fromHex("d0cf11e0a1b11ae1"))
            return true;
        if (head.startsWith("PK"))
            return false;
    }
    return QFileInfo(path).suffix().compare(QLatin1String("doc"), Qt::CaseInsensitive) == 0;
}

QString Conversion::messageKey() const
{
    switch (status) {
    case Converted: return QString();
    case NotInstalled: return QStringLiteral("LegacyNoConverter");
    case TimedOut: return QStringLiteral("LegacyTimedOut");
    case Failed: break;
    }
    return QStringLiteral("LegacyFailed");
}

Conversion convertLegacyDocument(const QString &path, const QString &folder, int timeoutMs)
{
    Conversion result;
    QString soffice = qEnvironmentVariable("QUORIN_SOFFICE");
    if (soffice.isEmpty())
        soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty() || !QFileInfo(soffice).isExecutable()) {
        result.status = Conversion::NotInstalled;
        return result;
    }
    const QString out = QDir(folder).filePath(QStringLiteral("converted"));
    QDir(out).removeRecursively();
    if (!QDir().mkpath(out))
        return result;
    // The document is handed over under a fixed name, so nothing in its name can reach the
    // converter's command line as an option.
    const QString input = QDir(out).filePath(QStringLiteral("source.doc"));
    if (!QFile::copy(path, input))
        return result;
    QProcess p;
    p.setProgram(soffice);
    p.setArguments({QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("profile"))).toString(),
                    QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                    QStringLiteral("docx"), QStringLiteral("--outdir"), out, input});
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The launcher starts the office program as a child of its own: the converter runs in a
    // process group of its own, so a time-out stops all of it and leaves nothing behind.
    p.setChildProcessModifier([] { ::setsid(); });
    p.start();
    if (!p.waitForStarted(10000)) {
        result.status = Conversion::NotInstalled;
        return result;
    }
    if (!p.waitForFinished(timeoutMs)) {
        if (p.processId() > 0)   // the group's leader still runs, so the group is the converter's
            ::kill(-pid_t(p.processId()), SIGKILL);
        p.kill();
        p.waitForFinished(5000);
        result.status = Conversion::TimedOut;
        QFile::remove(input);
        return result;
    }
    QFile::remove(input);
    const QString docx = QDir(out).filePath(QStringLiteral("source.docx"));
    if (p.exitStatus() != QProcess::NormalExit || !QFileInfo(docx).isFile() || QFileInfo(docx).size() == 0)
        return result;
    result.status = Conversion::Converted;
    result.output = docx;
    return result;
}

} // namespace docx
