/*
 * Carries one request at a time from an address to a file. BeginDownload and download meet in
 * start(), which opens the output and sends the GET; onReadyRead appends each chunk, and
 * onFinished decides whether the result is committed. Failures past the address checks end in
 * fail(), which keeps the closing signals in one order. m_reply doubles as the busy flag and is
 * cleared before finished() is emitted.
 */
#include "Downloader.h"

#include "MessageSource.h"
#include "Prompt.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSaveFile>
#include <limits>

namespace {

// The byte signals carry int: 3,000,000,000 bytes are reported as 2,147,483,647 instead of
// wrapping to a negative number.
int clamp32(qint64 value)
{
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return value < 0 ? 0 : int(value);
}

} // namespace

Downloader::Downloader(QObject *parent) : QObject(parent), m_network(new QNetworkAccessManager(this)) {}

// cleanPath drops a trailing slash, so targetPath can add its own. This form waits 30 seconds for
// data; the other constructor keeps the member's 60.
Downloader::Downloader(QString baseAddress, QString programFolder, QObject *parent)
    : QObject(parent), m_base(std::move(baseAddress)), m_program(QDir::cleanPath(programFolder)),
      m_network(new QNetworkAccessManager(this)), m_timeoutMs(30000)
{
}

Downloader::~Downloader()
{
    if (m_reply) {
        // Disconnected first, because abort() emits finished() and onFinished would then signal
        // listeners while this object is being destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
    }
    delete m_out;   // never committed: the file stays as it was
}

void Downloader::BeginDownload(const QString &url, const QString &SaveFile)
{
    const QUrl address(url.trimmed(), QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    const QString window = QStringLiteral("Downloader");
    int number = 0;
    QString reason;
    if (!address.isValid() || address.host().isEmpty()) {
        number = int(QNetworkReply::ProtocolInvalidOperationError);
        reason = MessageSource::text(window, QStringLiteral("InvalidAddress"));
    } else if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        number = int(QNetworkReply::ProtocolUnknownError);
        reason = MessageSource::text(window, QStringLiteral("UnsupportedAddress"));
    } else if (SaveFile.isEmpty()) {
        number = int(QNetworkReply::ProtocolInvalidOperationError);
        reason = MessageSource::text(window, QStringLiteral("NoSaveFile"));
    }
    if (number) {
        const QString failed = MessageSource::text(window, QStringLiteral("BeginDownloadFailed"));
        const QString label = MessageSource::text(window, QStringLiteral("ErrorLabel"));
        const QString caption = MessageSource::text(window, QStringLiteral("ErrorCaption"));
        Prompt::message(QString::number(number) + failed + QStringLiteral("\n\n") + label + reason, caption,
                        Prompt::Icon::Critical, Prompt::Ok);
        return;
    }
    // abort() emits finished() before it returns, so the old request has reported its failure and
    // released m_out before start() sets up the new one.
    if (m_reply)
        CancelAsyncRead();
    start(address, Request{SaveFile, SaveFile, true});
}

// Unlike BeginDownload, this leaves a running transfer alone. True means the request was accepted,
// not that the file could be opened: that failure also arrives through finished().
bool Downloader::download(const QString &name)
{
    if (m_reply)
        return false;
    start(sourceUrl(name), Request{name, targetPath(name), false});
    return true;
}

QString Downloader::targetPath(const QString &name) const
{
    if (name.compare(u"config", Qt::CaseInsensitive) == 0)
        return m_program + u'/' + name + QStringLiteral(".db");
    // The temp folder must already exist, or start() cannot open the file.
    return m_program + QStringLiteral("/temp/") + name + QStringLiteral(".Cab_");
}

QUrl Downloader::sourceUrl(const QString &name) const
{
    // Nothing is put between base and name, so the base must end in its own slash. "my file"
    // becomes "my%20file.swf".
    return QUrl(m_base + QString::fromLatin1(QUrl::toPercentEncoding(name)) + QStringLiteral(".swf"));
}

bool Downloader::start(const QUrl &address, const Request &request)
{
    m_request = request;
    m_content.clear();
    m_received = 0;
    m_writeFailed = false;
    delete m_out;
    // Written beside the file and renamed over it only when everything arrived and passed.
    m_out = new QSaveFile(request.file);
    // Without this, QSaveFile could write straight into the target when no temporary file can be
    // made, and a failed download would destroy the old content.
    m_out->setDirectWriteFallback(false);
    if (!m_out->open(QIODevice::WriteOnly)) {
        delete m_out;
        m_out = nullptr;
        // reported from the event loop, as a transfer would be
        const Request r = request;
        // With this object as context, the queued call is dropped if the downloader is destroyed
        // first.
        QMetaObject::invokeMethod(this, [this, r] { fail(r); }, Qt::QueuedConnection);
        return false;
    }
    QNetworkRequest get(address);
    // Always the server's copy, never one kept along the way.
    get.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    get.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    get.setRawHeader("Cache-Control", "no-cache");
    get.setRawHeader("Pragma", "no-cache");
    if (m_timeoutMs > 0)
        get.setTransferTimeout(m_timeoutMs);
    QNetworkReply *reply = m_network->get(get);
    m_reply = reply;
    connect(reply, &QNetworkReply::readyRead, this, &Downloader::onReadyRead);
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        emit progress(m_request.name, received, total < 0 ? 0 : total);
        if (total > 0)
            emit DownloadProgress(clamp32(received), clamp32(total), m_request.file);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onFinished(reply); });
    return true;
}

void Downloader::CancelAsyncRead()
{
    if (m_reply)
        m_reply->abort();   // finishes the request: the failure is reported from onFinished
}

void Downloader::onReadyRead()
{
    // The reply may already be closed when onFinished calls this, as after an abort.
    if (!m_reply || !m_reply->isOpen())
        return;
    const QByteArray chunk = m_reply->readAll();
    m_received += chunk.size();
    if (m_check)
        m_content += chunk;
    // The flag stays set until the next start(), so one short write spoils the whole request.
    if (!m_out || m_out->write(chunk) != chunk.size())
        m_writeFailed = true;
}

void Downloader::onFinished(QNetworkReply *reply)
{
    // Deferred, because this runs inside a signal of the reply itself.
    reply->deleteLater();
    if (reply != m_reply)
        return;
    // Takes the bytes still buffered; it reads through m_reply, so it must come before the reset.
    onReadyRead();
    m_reply = nullptr;
    // A copy, because a slot on the closing signals may start another request and overwrite
    // m_request.
    const Request request = m_request;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool http = reply->url().scheme().startsWith(QLatin1String("http"), Qt::CaseInsensitive);
    // HTTP needs 200 to 299, so a 304 fails even without a network error. A scheme without status
    // codes gives 0 and passes on the remaining conditions.
    bool good = reply->error() == QNetworkReply::NoError && (status >= 200 && status <= 299 ? true : !http && status == 0)
        && !m_writeFailed && m_out;
    if (good && request.refuseEmpty && m_received == 0)
        good = false;
    if (good && m_check)
        good = m_check(m_content);
    // Last, since it replaces the old file; a failed rename still turns the request into a
    // failure.
    if (good)
        good = m_out->commit();
    delete m_out;   // uncommitted: the half file goes, the old one stays
    m_out = nullptr;
    m_content.clear();
    if (!good) {
        fail(request);
        return;
    }
    m_lastSucceeded = true;
    emit finished(true, request.name);
    emit DownloadComplete(clamp32(m_received), request.file);
}

void Downloader::fail(const Request &request)
{
    m_lastSucceeded = false;
    emit finished(false, request.name);
    emit DownloadError(request.file);
    emit DownloadComplete(0, request.file);
}
