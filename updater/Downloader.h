#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QNetworkReply>

class QFile;
class QNetworkAccessManager;

// Fetches files from the update server: a name N is fetched as the server's base address + N +
// ".swf". "Config" (any case) is stored as N + ".db" in the program folder; any other name as
// N + ".Cab_" in the program folder's "temp" folder. A file is written under a temporary name and
// only takes its real name once the transfer has succeeded, so a broken transfer never leaves a
// half file under the real name. One transfer at a time.
class Downloader : public QObject {
    Q_OBJECT
public:
    Downloader(QString baseAddress, QString programFolder, QObject *parent = nullptr);
    ~Downloader() override;

    // Starts fetching `name`; false when a transfer is already running (nothing started then).
    // The outcome comes through finished().
    bool download(const QString &name);
    bool busy() const { return m_reply != nullptr; }
    // Ends the running transfer; it reports finished(false, name).
    void abort();

    // Where a name is stored.
    QString targetPath(const QString &name) const;
    QUrl sourceUrl(const QString &name) const;

    // Seconds without data after which a transfer fails.
    void setTransferTimeout(int ms);

signals:
    // received and total bytes; total is 0 when the server sends no length.
    void progress(const QString &name, qint64 received, qint64 total);
    void finished(bool ok, const QString &name);

private:
    void onReadyRead();
    void onFinished();

    QString m_base;
    QString m_program;
    QNetworkAccessManager *m_manager;
    QPointer<QNetworkReply> m_reply;
    QFile *m_file = nullptr;
    QString m_name;
    bool m_writeFailed = false;
    int m_timeoutMs = 30000;
};
