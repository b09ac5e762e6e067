#pragma once
// Helpers shared by the Word document tests: fixture pictures, reading a part of a written
// package as XML, and running the outside readers (python-docx, LibreOffice) where installed.
#include "DocxModel.h"
#include "DocxPackage.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace docxtest {

inline QByteArray pngBytes(int w, int h, QRgb color)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

inline QByteArray part(const QByteArray &package, const QString &name)
{
    docx::PackageReader pkg;
    pkg.openBytes(package);
    return pkg.read(name, 64 << 20);
}

// A package whose main document part is the given XML.
inline QByteArray packageWith(const QByteArray &documentXml)
{
    return docx::buildPackage({{QStringLiteral("_rels/.rels"),
                                "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
                                "</Relationships>"},
                               {QStringLiteral("word/document.xml"), documentXml}});
}

// The Python that has python-docx, or an empty text.
inline QString pythonWithDocx()
{
    for (const QString &py : {QStringLiteral("/usr/bin/python3"), QStandardPaths::findExecutable(QStringLiteral("python3"))}) {
        if (py.isEmpty())
            continue;
        QProcess p;
        p.start(py, {QStringLiteral("-c"), QStringLiteral("import docx")});
        if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return py;
    }
    return {};
}

// Runs a Python script with the document's path as argv[1]; returns its standard output (UTF-8).
inline QString runPython(const QString &python, const QString &script, const QString &docPath, QString *err = nullptr)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PYTHONIOENCODING"), QStringLiteral("utf-8"));
    p.setProcessEnvironment(env);
    p.start(python, {QStringLiteral("-c"), script, docPath});
    p.waitForFinished(60000);
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Whether LibreOffice has its formula module (without it, Word's math is left out of a conversion).
inline bool libreOfficeHasMath()
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        return false;
    const QDir program = QFileInfo(QFileInfo(soffice).canonicalFilePath()).dir();
    if (program.exists(QStringLiteral("libsmlo.so")))
        return true;
    QProcess dpkg;
    dpkg.start(QStringLiteral("dpkg-query"), {QStringLiteral("-W"), QStringLiteral("-f=${Status}"), QStringLiteral("libreoffice-math")});
    return dpkg.waitForFinished(30000) && dpkg.readAllStandardOutput().contains("install ok installed");
}

// Converts the document with LibreOffice headless into the given format; the converted file's
// path, or empty when the conversion failed. Skipped (null text) where LibreOffice is missing.
inline QString convertWithLibreOffice(const QString &docPath, const QString &format, const QTemporaryDir &dir)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        return QString();
    QProcess p;
    p.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + dir.path() + QStringLiteral("/profile"),
                      QStringLiteral("--headless"), QStringLiteral("--convert-to"), format,
                      QStringLiteral("--outdir"), dir.path() + QStringLiteral("/out"), docPath});
    // A fresh profile on a machine busy with other builds can take LibreOffice minutes to set up:
    // the wait is only bounded by the test's own time-out.
    if (!p.waitForFinished(450000)) {
        p.kill();
        p.waitForFinished();
        return QStringLiteral("");
    }
    const QString out = dir.path() + QStringLiteral("/out/") + QFileInfo(docPath).completeBaseName()
        + QLatin1Char('.') + format.section(QLatin1Char(':'), 0, 0);
    return QFile::exists(out) ? out : QStringLiteral("");
}

} // namespace docxtest
