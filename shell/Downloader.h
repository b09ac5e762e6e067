#pragma once
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QNetworkAccessManager;
#include <QNetworkReply>

// Reads one address into one file per request, in the background, always fresh from the server.
//
// The file is replaced only by a good download: the server answered with a success status, the
// content is not empty and the content check (when one is set) accepts it. It is then written whole
// in one step, so a failed, cut-off or refused download leaves the file as it was.
//
// Signals, in this order: DownloadProgress while data arrives (only when the server names the
// size), then DownloadError when the download did not replace the file, then DownloadComplete in
// every case once the request has ended (MaxBytes 0 after a failure).
class Downloader : public QObject {
    Q_OBJECT
public:
    using ContentCheck = std::function<bool(const QByteArray &content)>;

    explicit Downloader(QObject *parent = nullptr);
    ~Downloader() override;

    // What a download must hold to replace the file (null accepts any non-empty content).
    void setContentCheck(ContentCheck check) { m_check = std::move(check); }
    // Seconds without data after which a download is given up (0: no limit).
    void setTransferTimeout(int seconds) { m_timeoutSeconds = seconds; }

    // Starts reading url into SaveFile. An address that cannot be read (not http or https, or not
    // an address at all) is refused at once with a message box and no signal follows. A request
    // still running is cancelled first.
    void BeginDownload(const QString &url, const QString &SaveFile);
    // Cancels the running request; it ends with DownloadError and DownloadComplete.
    void CancelAsyncRead();

    bool isRunning() const { return m_reply != nullptr; }
    // Whether the last finished request replaced its file.
    bool lastSucceeded() const { return m_lastSucceeded; }

signals:
    void DownloadProgress(int CurBytes, int MaxBytes, const QString &SaveFile);
    void DownloadError(const QString &SaveFile);
    void DownloadComplete(int MaxBytes, const QString &SaveFile);

private:
    void finished(QNetworkReply *reply);

    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QString m_saveFile;
    ContentCheck m_check;
    int m_timeoutSeconds = 60;
    bool m_lastSucceeded = false;
};
