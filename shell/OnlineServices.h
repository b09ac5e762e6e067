#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

class Downloader;
class RowSet;

// The program's version and the installation's online addresses, and the rules that turn them into
// decisions; nothing here opens a window.
namespace OnlineServices {

// The running version as written in files and boxes: major.minor.revision in plain decimal.
QString RunningVersion();

// Whether version names a newer version than running: compared part by part (major, minor,
// revision), each part as a number; a missing or unreadable part counts as 0. Blanks around the
// text are ignored; an empty text is never newer.
bool IsNewerVersion(const QString &version, const QString &running);

// The caption of a browser window for a page's location name: the name itself, or when it is longer
// than 16 code-page bytes (blanks around it not counting) its first 14 bytes followed by "..".
QString BrowserCaption(const QString &locationName);

// Installation settings in Config.ini; all empty unless set at installation, and with them empty
// the program stays offline.
//   [Update] ServerAddress     the base address of the update server ("https://host/path/"), the
//                              same setting the updater reads
//   [SystemConfig] HomePage    the address of the home page
//   [SystemConfig] PingHosts   the hosts the online check asks (see Reachability)
QString UpdateServer();
QUrl HomePage();
// A file at the root of the update server; an empty address when no server is set.
QString ServerFile(const QString &name);

// The files of the program folder.
QString ConfigFile();     // Config.db, the remote configuration
QString BannerFile();     // Systp.db, the banner picture
QString UpdaterProgram(); // upvelle

// The built-in banner picture (a resource) and whether content is a picture the program can show.
QString BuiltInBanner();
bool IsBannerPicture(const QByteArray &content);
bool IsBannerPictureFile(const QString &path);

// Opens a saved record set file into rows; false when the file cannot be read as one.
bool ReadRecordSet(const QString &path, RowSet &rows);
// Whether downloaded bytes open as a saved record set.
bool IsRecordSet(const QByteArray &content);

} // namespace OnlineServices

// The online check of the main window: whether the machine is online, the remote configuration,
// the update offer and the banner. The window connects the signals to its banner place and its
// home-page timer.
class clsOnlineServices : public QObject {
    Q_OBJECT
public:
    explicit clsOnlineServices(QObject *parent = nullptr);
    ~clsOnlineServices() override;

    // The start: asks the reachability probe, then signals homePageDue (online or not), then
    // downloads the remote configuration when online and a server is set, or checks at once.
    void Start();

    // The configuration check on whatever Config.db the program folder holds, then the banner.
    void CheckOnlineConfig();

    // Shows the banner: the built-in picture is written to Systp.db when that is missing; a
    // Systp.db that is no picture shows the built-in one.
    void ShowAdsBanner();

    bool online() const { return m_online; }
    void setOnline(bool online) { m_online = online; }

    // The update offer: asks, and on Yes starts the updater from the program folder, or says that
    // it is missing or could not be started.
    void OfferUpdate();

    Downloader *dlConfig() const { return m_dlConfig; }
    Downloader *dlTopAds() const { return m_dlTopAds; }

signals:
    void homePageDue();
    void showBanner(const QString &pictureFile);
    void hideBanner();
    // The check and the banner decision are done (the banner may still be downloading).
    void checked();

private:
    bool m_online = false;
    Downloader *m_dlConfig = nullptr;
    Downloader *m_dlTopAds = nullptr;
};
