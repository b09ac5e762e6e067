/*
 * Fetches one http or https address at a time into memory and replaces the target file only once
 * the answer has passed its tests. BeginDownload turns bad input away, cancels a running request
 * and starts the next; the network manager's finished signal then leads to finished(), which
 * judges, writes and emits. The target path travels with the reply as its "SaveFile" property, so
 * a cancelled reply still reports its own file. m_reply marks the running request.
 */
#include "Downloader.h"

#include "Prompt.h"
#include "modLanguage.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QUrl>
#include <limits>

namespace {

// The signals carry int sizes: 3221225472 bytes are reported as 2147483647, and a negative size as
// 0.
int clamp32(qint64 value)
{
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return value < 0 ? 0 : int(value);
}

QString text(const char *key)
{
    return modLanguage::GetMessageText(QStringLiteral("Downloader"), QLatin1String(key));
}

// QSaveFile writes to a temporary file and commit() renames it over the target, so a short write
// leaves the old content in place.
bool writeWhole(const QString &path, const QByteArray &content)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (out.write(content) != content.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

} // namespace

Downloader::Downloader(QObject *parent) : QObject(parent), m_network(new QNetworkAccessManager(this))
{
    connect(m_network, &QNetworkAccessManager::finished, this, &Downloader::finished);
}

Downloader::~Downloader()
{
    // abort() emits finished at once; the reply is disconnected first so that it does not call
    // into an object being destroyed.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

void Downloader::BeginDownload(const QString &url, const QString &SaveFile)
{
    const QUrl address(url.trimmed(), QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    int number = 0;
    QString reason;
    if (!address.isValid() || address.host().isEmpty()) {
        number = int(QNetworkReply::ProtocolInvalidOperationError);
        reason = text("InvalidAddress");
    } else if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        number = int(QNetworkReply::ProtocolUnknownError);
        reason = text("UnsupportedAddress");
    } else if (SaveFile.isEmpty()) {
        number = int(QNetworkReply::ProtocolInvalidOperationError);
        reason = text("NoSaveFile");
    }
    if (number) {
        Prompt::message(QString::number(number) + text("BeginDownloadFailed") + QStringLiteral("\n\n")
                            + text("ErrorLabel") + reason,
                        text("ErrorCaption"), Prompt::Icon::Critical, Prompt::Ok);
        return;
    }

    if (m_reply)
        CancelAsyncRead();

    QNetworkRequest request(address);
    // Always the server's copy, never one kept along the way.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Pragma", "no-cache");
    if (m_timeoutSeconds > 0)
        request.setTransferTimeout(m_timeoutSeconds * 1000);
    m_saveFile = SaveFile;
    m_reply = m_network->get(request);
    m_reply->setProperty("SaveFile", SaveFile);
    const QString file = SaveFile;
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this, file](qint64 received, qint64 total) {
        if (total <= 0)
            return;
        emit DownloadProgress(clamp32(received), clamp32(total), file);
    });
}

void Downloader::CancelAsyncRead()
{
    if (m_reply)
        m_reply->abort();
}

void Downloader::finished(QNetworkReply *reply)
{
    reply->deleteLater();
    const QString file = reply->property("SaveFile").toString();
    // A reply that is no longer the current one must not clear its successor's pointer.
    if (reply == m_reply)
        m_reply = nullptr;

    bool good = reply->error() == QNetworkReply::NoError;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Without an HTTP status the attribute converts to 0, which fails here as well.
    if (status < 200 || status > 299)
        good = false;
    QByteArray content;
    if (good) {
        content = reply->readAll();
        // The order matters: the check sees only non-empty content, and the file is touched only
        // after it accepts.
        good = !content.isEmpty() && (!m_check || m_check(content)) && writeWhole(file, content);
    }
    m_lastSucceeded = good;
    if (!good) {
        emit DownloadError(file);
        emit DownloadComplete(0, file);
        return;
    }
    emit DownloadComplete(clamp32(content.size()), file);
}
