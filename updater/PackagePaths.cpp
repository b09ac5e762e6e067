/*
 * Turns the destination text of a package record into a folder at or below one of four bases, or
 * into an error with a step number. targetFolder() picks the base from the first part, then
 * appends the remaining parts after checking them with isPlainFileName(). It works on text and
 * does not look at the disk, so links have to be checked by the caller once the folder exists.
 * isProtected() is a separate test on the finished path.
 */
#include "PackagePaths.h"
#include "UpdaterTexts.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>

PackageFolders PackageFolders::forProgram(const QString &programFolder)
{
    auto clean = [](const QString &p) { return QDir::cleanPath(p); };
    PackageFolders f;
    f.program = clean(programFolder);
    QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        data = QDir::homePath() + "/.local/share";
    f.windows = clean(data);
    f.system = clean(QDir::homePath() + "/.local/lib");
    f.temp = clean(QDir::tempPath());
    return f;
}

namespace PackagePaths {

bool isPlainFileName(const QString &name)
{
    if (name.isEmpty() || name == u"." || name == u".." || name.trimmed().isEmpty())
        return false;
    // Backslash and colon are legal in Linux file names but refused here, since targetFolder()
    // treats them as separator and drive mark.
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

Target targetFolder(const QVariant &dest, int record, const PackageFolders &folders)
{
    Target t;
    if (!dest.isValid() || dest.isNull()) {
        t.step = 43;
        t.error = UpdaterTexts::text("NullDest").arg(record);
        return t;
    }
    const QString text = dest.toString();
    static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
    QStringList parts = text.split(separators);
    if (text.isEmpty()) {
        t.step = 52;
        t.error = UpdaterTexts::text("NullDest").arg(record);
        return t;
    }
    auto refuse = [&](int step) {
        t.step = step;
        t.error = UpdaterTexts::text("UnsafeDest").arg(text);
        t.folder.clear();
        return t;
    };
    // absolute forms: a drive ("C:\..."), a root "/..." of this system
    t.step = 45;
    if ((text.size() >= 2 && text.at(1) == u':') || text.startsWith(u'/'))
        return refuse(45);
    // For "@System\plug\x" the parts "@System" and "plug" remain, giving system/plug with step 65.
    // "Data" without a separator leaves none, so the target is the program folder itself; "Data\"
    // leaves "Data".
    parts.removeLast();   // the part after the last separator is never used

    qsizetype first = 0;
    int lastStep = 79;
    const QString head = parts.isEmpty() ? QString() : parts.first().trimmed();
    if (head.startsWith(u'@')) {
        if (head.compare(u"@Windows", Qt::CaseInsensitive) == 0) {
            t.base = folders.windows, t.step = 52, lastStep = 58;
        } else if (head.compare(u"@System", Qt::CaseInsensitive) == 0) {
            t.base = folders.system, t.step = 59, lastStep = 65;
        } else if (head.compare(u"@Temp", Qt::CaseInsensitive) == 0) {
            t.base = folders.temp, t.step = 66, lastStep = 72;
        } else {
            return refuse(45);
        }
        first = 1;
    } else {
        t.base = folders.program;
        t.step = 74;
    }
    QString folder = t.base;
    for (qsizetype i = first; i < parts.size(); ++i) {
        // Trimming comes before the tests so that " .. " is seen as "..".
        const QString part = parts.at(i).trimmed();
        if (part.isEmpty() || part == u".")
            continue;
        // A refusal reports the step set with the base, such as 52 for "@Windows"; acceptance
        // below reports lastStep, there 58.
        if (part == u".." || part.contains(u':') || !isPlainFileName(part))
            return refuse(t.step);
        folder += u'/' + part;
    }
    t.folder = folder;
    t.step = lastStep;
    return t;
}

bool isProtected(const QString &path, const PackageFolders &folders)
{
    const QString p = QDir::cleanPath(path);
    // Comparing without case also catches "config.DB".
    for (const char *name : {"Config.db", "Config.ini"})
        if (p.compare(folders.program + u'/' + QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace PackagePaths
