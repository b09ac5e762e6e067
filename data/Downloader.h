#pragma once
#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;
class QSaveFile;

// Reads one address into one file per request with Qt Network, in the background, always fresh
// from the server. The one way the program and the updater fetch files.
//
// The file is replaced only by a good download: the server answered with a success status, the
// content passes the request's check (when one is set), and then the file takes its new content in
// one step (written beside it and renamed over it), so a failed, cut-off or refused download leaves
// the file as it was. One request at a time.
//
// Two ways to ask, each with its signals (every signal is sent for every request, whichever way it
// was asked):
// - By address and file (the main program's online check): BeginDownload; empty content is refused.
//   DownloadProgress while data arrives (only when the server names the size), then DownloadError
//   when the download did not replace the file, then DownloadComplete in every case once the request
//   has ended (MaxBytes 0 after a failure).
// - By name from the update server (the updater): a name N is fetched as the server's base address +
//   N + ".swf". "Config" (any case) is stored as N + ".db" in the program folder; any other name as
//   N + ".Cab_" in the program folder's "temp" folder. download(name); progress while data arrives,
//   finished(ok, name) at the end.
class Downloader : public QObject {
    Q_OBJECT
public:
    using ContentCheck = std::function<bool(const QByteArray &content)>;

    explicit Downloader(QObject *parent = nullptr);
    Downloader(QString baseAddress, QString programFolder, QObject *parent = nullptr);
    ~Downloader() override;

    // What a download must hold to replace the file (null accepts any content).
    void setContentCheck(ContentCheck check) { m_check = std::move(check); }
    // Seconds without data after which a download is given up (0: no limit).
    void setTransferTimeout(int seconds) { m_timeoutMs = seconds > 0 ? seconds * 1000 : 0; }
    void setTransferTimeoutMs(int milliseconds) { m_timeoutMs = qMax(0, milliseconds); }

    // --- by address and file ---
    // Starts reading url into SaveFile. An address that cannot be read (not http or https, or not
    // an address at all) is refused at once with a message box and no signal follows. A request
    // still running is cancelled first.
    void BeginDownload(const QString &url, const QString &SaveFile);
    // Cancels the running request; it ends with DownloadError and DownloadComplete.
    void CancelAsyncRead();
    bool isRunning() const { return m_reply != nullptr; }
    // Whether the last finished request replaced its file.
    bool lastSucceeded() const { return m_lastSucceeded; }

    // --- by name from the update server ---
    // Starts fetching `name`; false when a transfer is already running (nothing started then).
    // The outcome comes through finished().
    bool download(const QString &name);
    bool busy() const { return m_reply != nullptr; }
    // Ends the running transfer; it reports finished(false, name).
    void abort() { CancelAsyncRead(); }
    // Where a name is stored, and where it is fetched from.
    QString targetPath(const QString &name) const;
    QUrl sourceUrl(const QString &name) const;

signals:
    void DownloadProgress(int CurBytes, int MaxBytes, const QString &SaveFile);
    void DownloadError(const QString &SaveFile);
    void DownloadComplete(int MaxBytes, const QString &SaveFile);
    // received and total bytes; total is 0 when the server sends no length.
    void progress(const QString &name, qint64 received, qint64 total);
    void finished(bool ok, const QString &name);

private:
    struct Request {
        QString name;        // what finished() and progress() report
        QString file;        // the file replaced
        bool refuseEmpty = true;
    };
    bool start(const QUrl &address, const Request &request);
    void onReadyRead();
    void onFinished(QNetworkReply *reply);
    void fail(const Request &request);

    QString m_base;
    QString m_program;
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    Request m_request;
    QSaveFile *m_out = nullptr;
    QByteArray m_content;        // kept while a content check waits for it
    qint64 m_received = 0;
    bool m_writeFailed = false;
    ContentCheck m_check;
    int m_timeoutMs = 60000;
    bool m_lastSucceeded = false;
};
