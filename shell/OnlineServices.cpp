/*
 * Reads the installation's online settings and turns them into an update offer and a banner
 * choice. Start() probes the network and announces the home page, then either downloads the remote
 * configuration or goes straight to CheckOnlineConfig(). That check may call OfferUpdate(), then
 * hides the banner, downloads a new one or calls ShowAdsBanner(). Both downloads end in the same
 * methods as the local paths, so the rest of the flow works from the files in the program folder.
 * Results leave as signals, and the online flag set in Start() is read again when the banner is
 * chosen.
 */
#include "OnlineServices.h"

#include "AppContext.h"
#include "AppUtilities.h"
#include "DbError.h"
#include "Downloader.h"
#include "Versions.h"
#include "IniFile.h"
#include "Prompt.h"
#include "Reachability.h"
#include "RowSet.h"
#include "SavedRecordSet.h"
#include "TextHelpers.h"
#include "modLanguage.h"
#include "modPublic.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#ifndef QUORIN_VERSION
// Used when the build defines no version; against it, a remote "0.0.1" already counts as newer.
#define QUORIN_VERSION "0.0.0"
#endif

namespace OnlineServices {
namespace {

const QString kSection = QStringLiteral("SystemConfig");

// Loads the settings file on each call, so an edited value is seen at the next request. Trimming
// makes a value of blanks equal to an unset one, which the callers test with isEmpty().
QString setting(const QString &section, const char *key)
{
    IniFile ini = IniFile::config();
    ini.load();
    return ini.value(section, QLatin1String(key)).trimmed();
}

bool readPicture(QIODevice *device)
{
    QImageReader picture(device);
    // The banner is stored with the extension .db, so the format has to come from the bytes and
    // not from the file name.
    picture.setDecideFormatFromContent(true);
    QImage first;
    // canRead() alone looks only at the start of the data; decoding the first frame also refuses a
    // file with a good header and unusable contents.
    return picture.canRead() && picture.read(&first) && !first.isNull();
}

} // namespace

QString RunningVersion()
{
    return QStringLiteral(QUORIN_VERSION);
}

bool IsNewerVersion(const QString &version, const QString &running)
{
    return !version.trimmed().isEmpty() && Versions::compare(version, running, 3) > 0;
}

QString BrowserCaption(const QString &locationName)
{
    // A 16-byte name stays whole; a 17-byte one becomes 14 bytes plus two dots, so the result
    // keeps within the same 16.
    if (LenBytes(locationName) > 16)
        return LeftBytes(locationName, 14) + QStringLiteral("..");
    return locationName;
}

QString UpdateServer() { return setting(QStringLiteral("Update"), "ServerAddress"); }

QUrl HomePage()
{
    const QString address = setting(kSection, "HomePage");
    if (address.isEmpty())
        return {};
    // fromUserInput() completes a bare host name with http, but turns an absolute local path into
    // a file address, which the scheme test below refuses.
    const QUrl url = QUrl::fromUserInput(address);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return url;
}

QString ServerFile(const QString &name)
{
    QString base = UpdateServer();
    if (base.isEmpty())
        return {};
    // A base ending in "/path" and one ending in "/path/" both give "/path/ads.swf" for the name
    // "ads.swf".
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base + name;
}

QString ConfigFile() { return AppContext::path(QStringLiteral("Config.db")); }
QString BannerFile() { return AppContext::path(QStringLiteral("Systp.db")); }
QString UpdaterProgram() { return AppContext::path(QStringLiteral("upvelle")); }
QString BuiltInBanner() { return QStringLiteral(":/CUSTOM/101"); }

bool IsBannerPicture(const QByteArray &content)
{
    QByteArray copy = content;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return readPicture(&buffer);
}

bool IsBannerPictureFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && readPicture(&file);
}

bool ReadRecordSet(const QString &path, RowSet &rows)
{
    // Only DbError becomes false; an exception of another type still reaches the caller.
    try {
        SavedRecordSet::open(path, rows);
        return true;
    } catch (const DbError &) {
        return false;
    }
}

bool IsRecordSet(const QByteArray &content)
{
    RowSet rows;
    try {
        SavedRecordSet::read(content, rows, QStringLiteral("Config.db"));
        return true;
    } catch (const DbError &) {
        return false;
    }
}

} // namespace OnlineServices

// --- clsOnlineServices -------------------------------------------------------------------------

namespace {
QString message(const char *key)
{
    return modLanguage::GetMessageText(QStringLiteral("MDIMainForm"), QLatin1String(key));
}
} // namespace

clsOnlineServices::clsOnlineServices(QObject *parent)
    : QObject(parent), m_dlConfig(new Downloader(this)), m_dlTopAds(new Downloader(this))
{
    m_dlConfig->setObjectName(QStringLiteral("dlConfig"));
    m_dlTopAds->setObjectName(QStringLiteral("dlTopAds"));
    m_dlConfig->setContentCheck(&OnlineServices::IsRecordSet);
    m_dlTopAds->setContentCheck(&OnlineServices::IsBannerPicture);
    // What the folder holds after the download, good or not, is what the check goes on with.
    connect(m_dlConfig, &Downloader::DownloadComplete, this, [this] { CheckOnlineConfig(); });
    connect(m_dlTopAds, &Downloader::DownloadComplete, this, [this] { ShowAdsBanner(); });
}

clsOnlineServices::~clsOnlineServices() = default;

void clsOnlineServices::Start()
{
    m_online = Reachability::IsInternetReachable();
    // Sent before the configuration is fetched, so the home page does not wait for the download.
    emit homePageDue();
    // The server's file name differs from the local Config.db; renaming one side does not change
    // the other.
    const QString address = OnlineServices::ServerFile(QStringLiteral("Config.swf"));
    if (m_online && !address.isEmpty())
        m_dlConfig->BeginDownload(address, OnlineServices::ConfigFile());
    else
        CheckOnlineConfig();
}

void clsOnlineServices::CheckOnlineConfig()
{
    // The banner stays on unless the first record holds a ShowTopAds value that converts cleanly
    // to false; a missing file, column or value leaves this true.
    bool banner = true;
    const QString file = OnlineServices::ConfigFile();
    // Runs offline too: a Config.db left by an earlier download can still bring up the update
    // offer or switch the banner off.
    if (QFileInfo::exists(file)) {
        RowSet rows;
        // A file that does not open as a record set offers nothing and leaves the banner on.
        if (OnlineServices::ReadRecordSet(file, rows) && rows.recordCount() > 0) {
            rows.moveFirst();
            const int versionField = rows.fieldIndex(QStringLiteral("SysVersion"));
            const int adsField = rows.fieldIndex(QStringLiteral("ShowTopAds"));
            if (versionField >= 0) {
                const QVariant version = rows.value(versionField);
                if (!version.isNull()
                    && OnlineServices::IsNewerVersion(version.toString(), OnlineServices::RunningVersion())) {
                    // The question waits for the user; the window may be gone when it returns.
                    QPointer<clsOnlineServices> self(this);
                    OfferUpdate();
                    // After the object is deleted, reading m_online or emitting a signal would
                    // touch freed memory, so this path ends without checked().
                    if (!self)
                        return;
                }
            }
            if (adsField >= 0 && !rows.value(adsField).isNull()) {
                bool ok = false;
                const bool show = CBool(rows.value(adsField), &ok);
                if (ok)
                    banner = show;
            }
        }
    }

    if (!banner) {
        emit hideBanner();
    } else {
        const QString address = OnlineServices::ServerFile(QStringLiteral("ads.swf"));
        if (m_online && !address.isEmpty())
            m_dlTopAds->BeginDownload(address, OnlineServices::BannerFile());
        else
            ShowAdsBanner();
    }
    emit checked();
}

void clsOnlineServices::ShowAdsBanner()
{
    const QString file = OnlineServices::BannerFile();
    if (!QFileInfo::exists(file))
        AppUtilities::SaveResourceToFile(101, QStringLiteral("CUSTOM"), file);
    // Also covers a failed write of the resource above: a file that is absent or unreadable fails
    // the test, and the built-in picture is shown. An existing bad file is left as it is.
    emit showBanner(OnlineServices::IsBannerPictureFile(file) ? file : OnlineServices::BuiltInBanner());
}

void clsOnlineServices::OfferUpdate()
{
    const int answer = Prompt::message(message("NewVersionFound"), message("AskCaption"), Prompt::Icon::Question,
                                       Prompt::Yes | Prompt::No);
    if (answer != Prompt::Yes)
        return;
    const QString program = OnlineServices::UpdaterProgram();
    const QFileInfo info(program);
    // A file without execute permission gets the same message as a missing one; the second message
    // is kept for a start that fails.
    if (!info.isFile() || !info.isExecutable()) {
        Prompt::message(message("UpdaterMissing"), g_AppTitle, Prompt::Icon::Warning, Prompt::Ok);
        return;
    }
    if (!modPublic::StartProgram(program))
        Prompt::message(message("UpdaterNotStarted"), g_AppTitle, Prompt::Icon::Warning, Prompt::Ok);
}
