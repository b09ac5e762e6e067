/*
 * Runs an update from the offered list to the restarted program. start() makes sure Config.db is
 * there and checkUpdates() fills m_components from it; next() then downloads the ticked packages,
 * verifies them, asks for confirmation, stops the main program and installs record by record.
 * Downloads are asynchronous, but next() reads as one sequence: it waits in a local event loop
 * that onDownloadFinished() or cancel() ends through m_wait. m_busy guards against a second run,
 * and an Installation object holds the undo list until everything has succeeded.
 */
#include "UpdateFlow.h"
#include "Cabinet.h"
#include "DbError.h"
#include "Downloader.h"
#include "IniFile.h"
#include "Installation.h"
#include "PackageSignature.h"
#include "ProcessControl.h"
#include "Prompt.h"
#include "RowSet.h"
#include "SavedRecordSet.h"
#include "UpdaterTexts.h"
#include "Versions.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>

namespace {

using UpdaterTexts::text;

const QString kCrLf = QStringLiteral("\r\n");

bool removeForced(const QString &path)
{
    // A file that is not there counts as removed, so callers can clear a path without testing it.
    // The link test is needed because exists() is false for a dangling link.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return true;
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
    return QFile::remove(path);
}

bool isInside(const QString &path, const QString &folder)
{
    // The added separator keeps "/p/app2" from counting as inside "/p/app".
    return path == folder || path.startsWith(folder + u'/');
}

} // namespace

// The final separator matters, since Downloader puts the file name directly behind the address.
const char UpdateFlow::kDefaultServerAddress[] = "https://update.quorin.invalid/upvelle/";
const char UpdateFlow::kDefaultPublisherKey[] = "383812789c775f5114ef531337895302b7e9373da9b77d3dc77ac437b7f8b78e";

UpdateFlow::Options UpdateFlow::optionsFor(const QString &programFolder)
{
    Options o;
    o.programFolder = QDir::cleanPath(programFolder);
    o.folders = PackageFolders::forProgram(o.programFolder);
    IniFile ini(o.programFolder + QStringLiteral("/Config.ini"));
    ini.load();
    o.serverAddress = ini.value("Update", "ServerAddress", QString::fromLatin1(kDefaultServerAddress)).trimmed();
    // A setting that is no key gives an empty array, and verify() then refuses the packages; there
    // is no fall back to the default key.
    o.publisherKey = PackageSignature::publicKeyFromText(
        ini.value("Update", "PublisherKey", QString::fromLatin1(kDefaultPublisherKey)));
    return o;
}

UpdateFlow::UpdateFlow(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)),
      m_downloader(new Downloader(m_options.serverAddress, m_options.programFolder, this))
{
    // Paths below are built by adding a separator and a name, so the folder must not end in one.
    // Downloader cleans its own copy.
    m_options.programFolder = QDir::cleanPath(m_options.programFolder);
    m_downloader->setTransferTimeoutMs(m_options.transferTimeoutMs);
    connect(m_downloader, &Downloader::finished, this, &UpdateFlow::onDownloadFinished);
    connect(m_downloader, &Downloader::progress, this, &UpdateFlow::onDownloadProgress);
}

UpdateFlow::~UpdateFlow() = default;

QString UpdateFlow::mainProgramPath() const
{
    return m_options.programFolder + u'/' + m_options.mainProgram;
}

// ---------------------------------------------------------------- the list

void UpdateFlow::start()
{
    m_components.clear();
    emit listChanged();
    if (QFileInfo(m_options.programFolder + QStringLiteral("/Config.db")).isFile()) {
        checkUpdates();
        // m_started is set before ready() goes out, so a receiver of the signal finds it set. The
        // download route in onDownloadFinished() keeps the same order.
        m_started = true;
        emit ready();
        return;
    }
    m_downloader->download(QStringLiteral("Config"));   // goes on in onDownloadFinished
}

void UpdateFlow::checkUpdates()
{
    const QString exe = mainProgramPath();
    // Without the main program there is no version to compare, so the list stays empty and no
    // message is shown; the callers still emit ready().
    if (!QFileInfo(exe).isFile())
        return;
    const QString installed = Versions::productVersion(exe);
    RowSet config;
    try {
        SavedRecordSet::open(m_options.programFolder + QStringLiteral("/Config.db"), config);
        if (config.recordCount() == 0)
            throw DbError(DbError::NoCurrentRow, "UpdateFlow", "no record");
        config.moveFirst();
        const QString offered = config.value("SysVersion").toString().trimmed();
        // An equal version counts as nothing new, and so does an older one on the server.
        if (Versions::compare(offered, installed) <= 0) {
            Prompt::message(text("NoNewVersion"), text("TitleInfo"), Prompt::Icon::Information);
            return;
        }
        // One record describes up to four components in numbered fields: slot 2 is read from N2,
        // F2, V2 and D2 and gets the key "B". A slot without name or file is skipped, while one
        // lacking version or description ends the reading with an error.
        for (int i = 1; i <= 4; ++i) {
            const QString n = QString::number(i);
            const QVariant name = config.value("N" + n);
            const QVariant file = config.value("F" + n);
            if (name.isNull() || file.isNull() || file.toString().trimmed().isEmpty())
                continue;
            const QVariant version = config.value("V" + n);
            const QVariant desc = config.value("D" + n);
            if (version.isNull() || desc.isNull())
                throw DbError(DbError::Other, "UpdateFlow", "slot " + n + " without version or description");
            const QString package = file.toString().trimmed();
            // The package name becomes part of local paths in the temp folder, so a name with
            // separators must not get this far.
            if (!PackagePaths::isPlainPackageName(package))
                throw DbError(DbError::Other, "UpdateFlow", text("UnsafePackage").arg(package));
            UpdateComponent c;
            c.key = QString(QChar(u'A' + (i - 1)));
            c.name = name.toString();
            c.version = version.toString();
            c.description = desc.toString();
            c.package = package;
            m_components.append(c);
        }
    } catch (const DbError &) {
        emit listChanged();   // the items added before the error stay
        Prompt::message(text("ConfigError"), text("TitleError"), Prompt::Icon::Warning);
        return;
    }
    emit listChanged();
}

void UpdateFlow::setTicked(int row, bool ticked)
{
    // Ticks are frozen during a run because next() reads them twice, once to download and once to
    // choose what is installed.
    if (row >= 0 && row < m_components.size() && !m_busy)
        m_components[row].ticked = ticked;
}

// ---------------------------------------------------------------- downloads

void UpdateFlow::onDownloadFinished(bool ok, const QString &name)
{
    // The configuration is fetched by start(), outside next(), so this branch finishes the start
    // and leaves the wait flags alone. ready() is emitted after a failure too.
    if (name.compare(u"config", Qt::CaseInsensitive) == 0) {
        if (ok)
            checkUpdates();
        else
            Prompt::message(text("NoConfig"), text("TitleError"), Prompt::Icon::Warning);
        m_started = true;
        emit ready();
        return;
    }
    const QString current = m_currentRow >= 0 ? m_components.at(m_currentRow).name : name;
    setStatus(ok ? text("Downloaded") + current : current + text("DownloadFailed"));
    m_downloadOk = ok;
    // The flag is kept apart from m_wait so that an outcome arriving before the loop exists is not
    // lost; next() looks at it before waiting.
    m_downloadDone = true;
    if (m_wait)
        m_wait->quit();
}

void UpdateFlow::onDownloadProgress(const QString &name, qint64 received, qint64 total)
{
    // A total of 0 means the server sent no length, so no percentage can be worked out and the old
    // text stays.
    if (name.compare(u"config", Qt::CaseInsensitive) == 0 || received <= 0 || total <= 0 || m_currentRow < 0)
        return;
    const double percent = std::min(double(received) / double(total) * 100.0, 100.0);
    // nearbyint() rounds halves to the even number by default: 1000 of 8000 bytes is 12.5 and
    // shows as 12.
    setProgress(int(std::nearbyint(percent)), 100);
    m_components[m_currentRow].progressText = QString::number(int(std::nearbyint(percent))) + u'%';
    emit componentChanged(m_currentRow);
}

// ---------------------------------------------------------------- next

QString UpdateFlow::packagePath(const UpdateComponent &c) const
{
    return m_downloader->targetPath(c.package);
}

bool UpdateFlow::verifyPackage(const UpdateComponent &c, QByteArray *cabinet) const
{
    QFile f(packagePath(c));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The check and the bytes handed out come from one read of the file, so they cannot differ.
    return PackageSignature::verify(f.readAll(), m_options.publisherKey, cabinet);
}

void UpdateFlow::refuseUnsigned(int row)
{
    UpdateComponent &c = m_components[row];
    // Deleting the file and clearing the flag makes a later run fetch the package again instead of
    // reusing the refused one.
    removeForced(packagePath(c));
    c.downloaded = false;
    c.progressText = QStringLiteral("0%");
    emit componentChanged(row);
    Prompt::message(text("SignatureFailed").arg(c.name), text("TitleError"), Prompt::Icon::Warning);
}

void UpdateFlow::cancel()
{
    // The flag is set before abort(), which reports the failed transfer at once; next() then sees
    // a cancel and not a download error. Once the downloads are over, next() no longer looks at
    // it, so an installation under way runs to its end.
    m_cancelled = true;
    m_downloader->abort();
    if (m_wait)
        m_wait->quit();
}

void UpdateFlow::restartMainProgram()
{
    ProcessControl::startDetached(mainProgramPath(), {}, m_options.programFolder);
}

UpdateFlow::Outcome UpdateFlow::next()
{
    // The event loop run below can deliver another call while this one waits.
    if (m_busy)
        return Outcome::Idle;
    m_cancelled = false;
    // Kept up to date before the work it stands for, because the DbError handler at the end
    // reports this number.
    int step = 1;
    bool stopped = false;        // the main program has been stopped by this run
    bool mainWasRunning = false;
    // Declared outside the try block so that fail() can still roll back from the catch blocks.
    Installation installation;
    const QString temp = m_options.programFolder + QStringLiteral("/temp");
    QStringList scratch;         // our own files in temp, deleted whatever happens

    auto cleanScratch = [&] {
        for (const QString &p : std::as_const(scratch))
            removeForced(p);
        scratch.clear();
    };
    // A failure after the main program was stopped puts every replaced file back and starts the
    // main program again before the window returns to its list.
    auto fail = [&](const QString &boxText) {
        // Worked out first, because rollback() empties the list that placedCount() counts.
        const bool putBack = stopped && installation.placedCount() > 0;
        if (stopped)
            installation.rollback();
        cleanScratch();
        setProgress(0, 100);
        Prompt::message(putBack ? boxText + kCrLf + text("RolledBack") : boxText, text("TitleError"),
                        Prompt::Icon::Warning);
        // The program is started again only if it was running before, and after rollback(), so
        // that it starts with its old files.
        if (stopped && mainWasRunning)
            restartMainProgram();
        exitSteps();
        return Outcome::Idle;
    };

    try {
        // [1, 2] the download folder
        step = 2;
        if (!QDir().mkpath(temp))
            throw StepError{2, text("TempFolder").arg(temp)};
        // [3, 4]
        step = 4;
        setBusy(true);

        // ------------------------------------------------ download phase
        step = 5;
        bool anyTicked = false;
        for (int row = 0; row < m_components.size(); ++row) {
            step = 6;
            if (!m_components.at(row).ticked)
                continue;
            step = 7;
            anyTicked = true;
            step = 8;
            // A package fetched earlier in this run is not fetched again, whatever its progress
            // text shows (a server that sends no length leaves it without a percentage).
            if (m_components.at(row).downloaded && QFileInfo::exists(packagePath(m_components.at(row))))
                continue;
            step = 10;
            // The download handlers use this row for names and progress; -1 afterwards makes them
            // ignore stray progress.
            m_currentRow = row;
            const UpdateComponent &c = m_components.at(row);
            step = 11;
            setStatus(text("Downloading") + c.name);
            step = 13;
            setProgress(0, 100);
            step = 14;
            // Flags left from the previous row would otherwise make the wait below end before this
            // package has arrived.
            m_downloadDone = false;
            m_downloadOk = false;
            step = 15;
            m_downloader->download(c.package);
            step = 16;
            if (!m_downloadDone && !m_cancelled) {
                QEventLoop loop;
                // The loop is a local object, so the pointer is cleared right after it ends,
                // before a handler could call quit() on a dead loop.
                m_wait = &loop;
                loop.exec();
                m_wait = nullptr;
            }
            m_currentRow = -1;
            if (m_cancelled)
                return Outcome::Cancelled;
            step = 18;
            // Packages fetched before the failure keep their downloaded flag, so another attempt
            // goes on from here.
            if (!m_downloadOk) {
                step = 19;
                Prompt::message(c.name + text("DownloadFailed") + kCrLf + text("CheckNetwork"), text("TitleWarning"),
                                Prompt::Icon::Warning);
                exitSteps();
                return Outcome::Idle;
            }
            step = 24;
            m_components[row].downloaded = true;
            m_components[row].progressText = QStringLiteral("100%");
            emit componentChanged(row);
        }
        step = 26;
        if (!anyTicked) {
            step = 27;
            Prompt::message(text("NothingTicked"), text("TitleWarning"), Prompt::Icon::Warning);
            exitSteps();
            return Outcome::Idle;
        }

        // Only packages ticked and fetched in this run are installed, in list order.
        QList<int> install;
        // A package fetched earlier but no longer ticked is left out and its file stays in the
        // temp folder.
        for (int row = 0; row < m_components.size(); ++row)
            if (m_components.at(row).ticked && m_components.at(row).downloaded)
                install.append(row);

        // Every package must carry the publisher's signature before anything is stopped or written.
        step = 28;
        for (int row : std::as_const(install)) {
            setStatus(text("Verifying") + m_components.at(row).name);
            // This first pass needs just the verdict, so no cabinet is asked for. One bad package
            // ends the run for the whole selection, while the main program is still untouched.
            if (!verifyPackage(m_components.at(row), nullptr)) {
                refuseUnsigned(row);
                exitSteps();
                return Outcome::Idle;
            }
        }

        // ------------------------------------------------ confirmation
        step = 29;
        if (Prompt::message(text("Confirm"), text("TitleConfirm"), Prompt::Icon::Warning, Prompt::Ok | Prompt::Cancel)
            != Prompt::Ok) {
            exitSteps();
            return Outcome::Idle;
        }
        step = 31;
        const QList<qint64> running = ProcessControl::findByExecutable(mainProgramPath());
        // Recorded before stopping, as the processes can no longer be found afterwards.
        mainWasRunning = !running.isEmpty();
        ProcessControl::stop(running, m_options.stopGraceMs);
        // From here on fail() undoes the placed files and restarts the program, even if no copy
        // had been running to stop.
        stopped = true;

        // ------------------------------------------------ install phase
        QStringList runQueue;
        for (int row : std::as_const(install)) {
            const UpdateComponent &c = m_components.at(row);
            step = 32;
            setStatus(text("Updating") + c.name);
            step = 33;
            setProgress(0, 100);

            // The members are read from a copy of the very bytes that are verified here.
            step = 34;
            QByteArray cabinetBytes;
            // The package is read and checked a second time because the file may have changed
            // while the confirmation was open.
            if (!verifyPackage(c, &cabinetBytes))
                return fail(text("SignatureFailed").arg(c.name));
            const QString cabinetPath = temp + u'/' + c.package + QStringLiteral(".cab");
            const QString listPath = temp + QStringLiteral("/UpdateList.db");
            // Both paths are listed before they are created, so a half-written file is cleaned up
            // as well.
            scratch << cabinetPath << listPath;
            {
                // QSaveFile gives the copy its name only on commit(), so a failed write leaves no
                // partial cabinet under it.
                QSaveFile copy(cabinetPath);
                if (!copy.open(QIODevice::WriteOnly) || copy.write(cabinetBytes) != cabinetBytes.size()
                    || !copy.commit())
                    throw StepError{34, text("WriteFile").arg(cabinetPath, copy.errorString())};
            }
            Cabinet cabinet;
            // The packages share this list name, so a leftover must go before it could be read as
            // the list of the present one.
            removeForced(listPath);
            const bool listOk =
                cabinet.open(cabinetPath) && cabinet.extract(QStringLiteral("@UpdateList.db"), listPath);
            step = 35;
            if (!listOk)
                return fail(text("ListFormat"));

            step = 40;
            RowSet list;
            try {
                SavedRecordSet::open(listPath, list);
            } catch (const DbError &e) {
                throw StepError{40, e.description()};
            }
            const int destField = list.fieldIndex("Dest");
            const int nameField = list.fieldIndex("FileName");
            const int typeField = list.fieldIndex("FileType");
            // The columns are checked once before the loop, since valueAt() below is given these
            // indexes for each record.
            if (destField < 0 || nameField < 0 || typeField < 0)
                throw StepError{40, text("ListFormat")};
            step = 41;
            // The maximum is at least 1, so an empty list does not give a range of 0 to 0.
            setProgress(0, std::max(1, list.recordCount()));

            for (int r = 0; r < list.recordCount(); ++r) {
                step = 43;
                const QVariant dest = list.valueAt(r, destField);
                // Records are counted from 1 in messages, while r starts at 0.
                const PackagePaths::Target target = PackagePaths::targetFolder(dest, r + 1, m_options.folders);
                if (!target.ok())
                    throw StepError{target.step, target.error};
                step = target.step;
                const QVariant nameValue = list.valueAt(r, nameField);
                const QString fileName = nameValue.isNull() ? QString() : nameValue.toString();
                if (!PackagePaths::isPlainFileName(fileName))
                    throw StepError{80, text("UnsafeName").arg(fileName)};
                // The folder must exist before the link check that follows, because
                // canonicalFilePath() is empty for a missing path. Folders made here are noted for
                // rollback().
                if (!installation.createFolders(target.folder))
                    throw StepError{target.step, text("CreateFolder").arg(target.folder)};
                // the folder reached must still lie inside its base (no link leads out of it)
                const QString realFolder = QFileInfo(target.folder).canonicalFilePath();
                const QString realBase = QFileInfo(target.base).canonicalFilePath();
                // Both sides are resolved, so a base that is itself reached through a link still
                // matches.
                if (realFolder.isEmpty() || realBase.isEmpty() || !isInside(realFolder, realBase))
                    throw StepError{target.step, text("UnsafeDest").arg(dest.toString())};
                const QString targetPath = target.folder + u'/' + fileName;
                // The second test covers a link inside the program folder that leads back to it:
                // with "sub" as such a link, "sub/Config.db" is caught only by its resolved path.
                if (PackagePaths::isProtected(targetPath, m_options.folders)
                    || PackagePaths::isProtected(realFolder + u'/' + fileName, m_options.folders))
                    throw StepError{80, text("ProtectedFile").arg(fileName)};

                step = 80;
                const QString staged = Installation::stagingPath(targetPath);
                // A staged file left by an interrupted run would otherwise be in the way.
                removeForced(staged);
                step = 81;
                if (!cabinet.extract(u'@' + fileName, staged)) {
                    removeForced(staged);
                    return fail(text("PackageBad"));
                }
                // Type 9 marks a set-up program: it gets the execute right in place() and is
                // queued to be started later.
                const bool setup = list.valueAt(r, typeField).toInt() == 9;
                QString why;
                if (!installation.place(staged, targetPath, setup, &why)) {
                    // place() leaves the staged file where it is when it fails, and it is not in
                    // the scratch list, so it is removed here.
                    removeForced(staged);
                    throw StepError{80, text("WriteFile").arg(targetPath, why)};
                }
                step = 84;
                if (setup)
                    runQueue.append(targetPath);   // [85, 86]
                step = 87;
                setProgress(r + 1, std::max(1, list.recordCount()));
                step = 88;
                // Lets the window repaint between records while holding back clicks and keys,
                // which could otherwise act in the middle of an installation.
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
            // The cabinet is closed before its file is deleted. Emptying the scratch list here
            // lets the next package start with its own two paths.
            cabinet.close();
            cleanScratch();
        }

        // [90, 91] The set-up programs start once every package's files are in place, in package
        // and record order, and are not waited for. Their arguments are the program, Windows,
        // system and temporary folders (the last with its final separator).
        for (const QString &program : std::as_const(runQueue)) {
            step = 91;
            QString why;
            const QStringList args = {m_options.programFolder, m_options.folders.windows, m_options.folders.system,
                                      m_options.folders.temp + u'/'};
            // A program that cannot be started still leads to a full undo of the files, because
            // commit() comes after this loop.
            if (!ProcessControl::startDetached(program, args, m_options.programFolder, &why))
                throw StepError{91, text("StartProgram").arg(program, why)};
        }

        // Everything is in place: the replaced files go, then the packages.
        installation.commit();
        for (int row : std::as_const(install)) {
            step = 93;
            UpdateComponent &c = m_components[row];
            // After commit() there is nothing left to undo: an error here leaves the new files in
            // place, and fail() shows its message without the rolled-back text.
            if (!removeForced(packagePath(c)))
                throw StepError{93, text("DeleteFile").arg(packagePath(c))};
            // With the flag cleared, ticking the component again fetches a fresh package, as the
            // file is gone.
            c.downloaded = false;
        }
        step = 95;
        cleanScratch();

        step = 97;
        setProgress(0, 100);
        Prompt::message(text("Success"), text("TitleInfo"), Prompt::Icon::Information);
        // [98] errors from here on are ignored
        if (m_openAfter)
            restartMainProgram();
        // The success path ends without exitSteps(), so the status line keeps its last text.
        setBusy(false);
        return Outcome::Finished;
    } catch (const StepError &e) {
        // A StepError carries its own number, which can differ from the running one:
        // targetFolder() reports 45 for an absolute path while step is still 43.
        return fail(text("UpdateFailed") + kCrLf + QString::number(e.step) + kCrLf + e.description);
    } catch (const DbError &e) {
        return fail(text("UpdateFailed") + kCrLf + QString::number(step) + kCrLf + e.description());
    }
}

// Shared end of the runs that return to the list. The status is reset before busyChanged() goes
// out, so a receiver already finds the ready text.
void UpdateFlow::exitSteps()
{
    setStatus(text("Ready"));   // [99]
    setBusy(false);             // [100, 101]
}

// ---------------------------------------------------------------- state for the window

void UpdateFlow::setStatus(const QString &t)
{
    m_status = t;
    emit statusChanged(t);
}

void UpdateFlow::setProgress(int value, int maximum)
{
    m_progress = value;
    m_progressMax = maximum;
    emit progressChanged(value, maximum);
}

void UpdateFlow::setBusy(bool busy)
{
    // No signal goes out without a change, so a failure before the run became busy stays silent
    // when exitSteps() resets the state.
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged(busy);
}
