/*
 * Carries out the database maintenance commands: each checks the user's level, works out the
 * target from the shared connection, calls DatabaseMaintenance and turns a DbError into a prompt.
 * Backup and restore come in two steps, a Prepare method that checks the input and asks the user,
 * then the method that does the work and checks the right again. The object holds no state, so the
 * box text or file name passed between the steps is the only link. Restoring also has to release
 * the shared connection first and bring the tables up to date afterwards.
 */
#include "clsDataBR.h"

#include "AppContext.h"
#include "Prompt.h"
#include "Schema.h"
#include "clsConnection.h"
#include "modLanguageTexts.h"

#include <QDir>
#include <QFileInfo>

using modLanguage::GetMessageText;
namespace dm = DatabaseMaintenance;

namespace {

// Ignores case and outer spaces, so "Week.DAT " already counts as having the extension.
bool endsWithDat(const QString &text)
{
    return text.trimmed().endsWith(QLatin1String(".dat"), Qt::CaseInsensitive);
}

// What a failure says about itself, shown below the system's own sentence.
QString detailOf(const DbError &e)
{
    return e.description().trimmed();
}

} // namespace

bool clsDataBR::CheckRight()
{
    if (g_CurrentUserLevel == 1 || g_CurrentUserLevel == 2)
        return true;
    Prompt::critical(GetMessageText("frmDataBR", "NoRight"), GetMessageText("frmDataBR", "TitlePrompt"));
    return false;
}

DatabaseMaintenance::Target clsDataBR::CurrentTarget()
{
    // Parsed afresh on each call, so a changed data source takes effect at once. Without a
    // connection an empty string is parsed.
    return dm::Target::parse(g_Connection ? g_Connection->ConnectionString() : QString());
}

QString clsDataBR::ResolvePath(const QString &boxText)
{
    const QString t = boxText.trimmed();
    // Empty text stays empty; joined like other relative names it would turn into the program
    // folder itself.
    if (t.isEmpty())
        return t;
    // The text is appended without a separator, so programFolder() has to end with one. cleanPath
    // then removes doubled slashes and resolves "." and "..".
    return QDir::cleanPath(QDir::isAbsolutePath(t) ? t : AppContext::programFolder() + t);
}

QString clsDataBR::BackupFilter() { return GetMessageText("frmDataBR", "BackupFilter"); }
QString clsDataBR::AttachFilter() { return GetMessageText("frmDataBR", "AttachFilter"); }

bool clsDataBR::PrepareBackup(QString &boxText)
{
    if (!CheckRight())
        return false;
    const QString t = boxText.trimmed();
    if (t.isEmpty()) {
        Prompt::warning(GetMessageText("frmDataBR", "SelectBackupPath"), GetMessageText("frmDataBR", "TitlePrompt"));
        return false;
    }
    QString box = t;
    // With the database "Main", both "saves" and "saves/" become "saves/Main.dat" when that folder
    // exists.
    if (QFileInfo(ResolvePath(t)).isDir()) {
        // A folder: the backup takes the database's name.
        box = t + (t.endsWith('/') ? QString() : QStringLiteral("/")) + CurrentTarget().database.trimmed() + ".dat";
    } else if (t.contains('/')) {
        // For "/week.dat" the part before the last slash is empty, which means the root folder and
        // not a missing one.
        QString folder = t.left(t.lastIndexOf('/')).trimmed();
        if (folder.isEmpty())
            folder = QStringLiteral("/");
        if (!QFileInfo(ResolvePath(folder)).isDir()) {
            Prompt::critical(GetMessageText("frmDataBR", "BackupPathIsWrong"), GetMessageText("frmDataBR", "TitlePrompt"));
            return false;
        }
    }
    // Another extension is kept and extended: "week" becomes "week.dat", "week.bak" becomes
    // "week.bak.dat".
    if (!endsWithDat(box))
        box += QStringLiteral(".dat");
    // Written back before the overwrite question, so the caller sees the completed name even if
    // the user then answers No.
    boxText = box;
    const QFileInfo target(ResolvePath(box));
    if (target.exists()) {
        const int answer = Prompt::message(GetMessageText("frmDataBR", "BackupFileExists"),
                                           GetMessageText("frmDataBR", "TitleWarning"), Prompt::Icon::Question,
                                           Prompt::Yes | Prompt::No);
        if (answer != Prompt::Yes)
            return false;
    }
    return true;
}

std::optional<DatabaseMaintenance::Target> clsDataBR::WorkTarget()
{
    // Checked here as well as in the Prepare methods, so the work cannot start without the right
    // when it is called directly.
    if (!CheckRight())
        return std::nullopt;
    const dm::Target target = CurrentTarget();
    if (target.database.trimmed().isEmpty()) {
        Prompt::critical(GetMessageText("frmDataBR", "DatabaseNameIsEmpty"), GetMessageText("frmDataBR", "TitleError"));
        return std::nullopt;
    }
    return target;
}

bool clsDataBR::BackupDatabase(const QString &boxText)
{
    const std::optional<dm::Target> work = WorkTarget();
    if (!work)
        return false;
    const dm::Target &target = *work;
    try {
        // Resolves the text in the same way as PrepareBackup, so passing on the updated boxText
        // leads to the file the user agreed to.
        dm::backup(target, ResolvePath(boxText));
        return true;
    } catch (const DbError &e) {
        Prompt::critical(GetMessageText("frmDataBR", "BackupFailed") + "\n" + detailOf(e),
                         GetMessageText("frmDataBR", "TitleInformation"));
        return false;
    }
}

bool clsDataBR::PrepareRestore(const QString &boxText, QString &file)
{
    if (!CheckRight())
        return false;
    if (boxText.trimmed().isEmpty()) {
        Prompt::warning(GetMessageText("frmDataBR", "SelectRestorePath"), GetMessageText("frmDataBR", "TitlePrompt"));
        return false;
    }
    // The file the user named, or that name with the extension added.
    const QString path = ResolvePath(boxText);
    // The exact name wins: if both "week" and "week.dat" exist, "week" is restored. The extension
    // is tried only when the first is no file.
    if (QFileInfo(path).isFile()) {
        file = path;
    } else if (QFileInfo(path + ".dat").isFile()) {
        file = path + ".dat";
    } else {
        Prompt::critical(GetMessageText("frmDataBR", "FileNotExist"), GetMessageText("frmDataBR", "TitleError"));
        return false;
    }
    const int answer = Prompt::message(GetMessageText("frmDataBR", "RestoreConfirm"),
                                       GetMessageText("frmDataBR", "TitleWarning"), Prompt::Icon::Question,
                                       Prompt::Yes | Prompt::No);
    // file is already set at this point, even after a No, so callers must go by the return value.
    return answer == Prompt::Yes;
}

void clsDataBR::RemoveLeftovers()
{
    const dm::Target target = CurrentTarget();
    // Without a database name there is nothing to look for, and no message appears, unlike in
    // WorkTarget.
    if (target.database.trimmed().isEmpty())
        return;
    QStringList removed;
    try {
        removed = dm::removeLeftovers(target);
    } catch (const DbError &) {
        return;
    }
    if (!removed.isEmpty())
        Prompt::information(GetMessageText("frmDataBR", "LeftoversRemoved").arg(removed.join(QStringLiteral(", "))),
                            GetMessageText("frmDataBR", "TitleInformation"));
}

bool clsDataBR::RestoreDatabase(const QString &file)
{
    const std::optional<dm::Target> work = WorkTarget();
    if (!work)
        return false;
    const dm::Target &target = *work;
    // Runs while the shared connection is still untouched, and its failures do not stop the
    // restore.
    RemoveLeftovers();
    const QString title = GetMessageText("frmDataBR", "TitleFailure");
    if (g_Connection) {
        // An open transaction is rolled back before the connection is let go. A failed rollback is
        // ignored because the physical connection is dropped next anyway.
        if (g_Connection->inTransaction()) {
            try {
                g_Connection->RollbackTransaction();
            } catch (const DbError &) {
            }
        }
        g_Connection->releasePhysical();   // the file or database is replaced underneath
    }
    try {
        dm::restore(target, file);
    } catch (const DbError &e) {
        QString text;
        // Known causes get a sentence of their own, with the system's detail added only for
        // NotABackup. Others show the error's description, and an empty one shows no prompt.
        switch (e.number()) {
        case dm::NotABackup: text = GetMessageText("frmDataBR", "NotABackup") + "\n" + detailOf(e); break;
        case dm::InUse: text = GetMessageText("frmDataBR", "DatabaseInUse"); break;
        default: text = e.description(); break;
        }
        if (!text.trimmed().isEmpty())
            Prompt::critical(text.trimmed(), title);
        return false;
    }
    // A backup made before the system gained tables gets them now, and the connection is left
    // closed with its configuration: the next data access opens the restored database.
    if (g_Connection) {
        // The backup is already in place here, so a false from this block means that opening the
        // database or completing its tables failed, not the restore itself.
        try {
            g_Connection->openOrRaise(false);
            Schema::ensure(*g_Connection);
        } catch (const DbError &e) {
            // Drops the connection after a failure, so later work does not go on with a
            // half-prepared one.
            g_Connection->releasePhysical();
            if (!e.description().isEmpty())
                Prompt::critical(e.description(), title);
            return false;
        }
        g_Connection->CloseConnection();
    }
    return true;
}

bool clsDataBR::CreateDatabase()
{
    if (!CheckRight())
        return false;
    QString answer;
    if (!Prompt::input(GetMessageText("frmDataBR", "CreatePrompt"), GetMessageText("frmDataBR", "TitlePrompt"), QString(),
                       answer))
        return false;
    const QString name = answer.trimmed();
    // An empty name is treated like a cancelled prompt: nothing is created and no message follows.
    if (name.isEmpty())
        return false;
    try {
        // The current target tells where to create; the name comes from the user and not from the
        // configuration.
        dm::create(CurrentTarget(), name, false);
        return true;
    } catch (const DbError &e) {
        QString text;
        switch (e.number()) {
        case dm::AlreadyExists: text = GetMessageText("frmDataBR", "DatabaseExists"); break;
        case dm::InvalidName: text = GetMessageText("frmDataBR", "DatabaseNameInvalid"); break;
        default: text = e.description(); break;
        }
        if (!text.trimmed().isEmpty())
            Prompt::critical(text, GetMessageText("frmDataBR", "TitleError"));
        return false;
    }
}

bool clsDataBR::AttachDatabase(const QString &file)
{
    if (!CheckRight())
        return false;
    // Asked before looking at the file, so on a server the user learns that files cannot be loaded
    // whatever was named.
    if (!dm::takesFiles(CurrentTarget())) {
        Prompt::information(GetMessageText("frmDataBR", "AttachNotAvailable"), GetMessageText("frmDataBR", "TitlePrompt"));
        return false;
    }
    // An empty text resolves to an empty path, which is no file, and so ends here too.
    if (!QFileInfo(ResolvePath(file)).isFile()) {
        Prompt::critical(GetMessageText("frmDataBR", "FileNotExist"), QString());
        return false;
    }
    try {
        dm::attachFile(CurrentTarget(), ResolvePath(file), AttachedName());
        return true;
    } catch (const DbError &e) {
        QString text;
        switch (e.number()) {
        case dm::NotABackup: text = GetMessageText("frmDataBR", "NotABackup") + "\n" + detailOf(e); break;
        case dm::AlreadyExists: text = GetMessageText("frmDataBR", "DatabaseExists"); break;
        default: text = e.description(); break;
        }
        Prompt::critical(text, QString());
        return false;
    }
}
