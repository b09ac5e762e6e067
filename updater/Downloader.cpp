/*
 * Streams a network reply into a ".part" file beside its target and renames it once the reply has
 * ended well. download() opens that file and starts the request, onReadyRead() appends data as it
 * comes, and onFinished() decides the outcome, tidies up and reports. A set m_reply marks a
 * running transfer and blocks a second one; m_file lives from download() to onFinished().
 */
#include "Downloader.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

Downloader::Downloader(QString baseAddress, QString programFolder, QObject *parent)
    : QObject(parent), m_base(std::move(baseAddress)), m_program(QDir::cleanPath(programFolder)),
      m_manager(new QNetworkAccessManager(this))
{
}

Downloader::~Downloader()
{
    if (m_reply) {
        // Disconnecting comes first because abort() emits finished() at once, which would run
        // onFinished() on an object that is being destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
    }
    if (m_file) {
        m_file->remove();
        delete m_file;
    }
}

void Downloader::setTransferTimeout(int ms)
{
    m_timeoutMs = ms;
}

QString Downloader::targetPath(const QString &name) const
{
    if (name.compare(u"config", Qt::CaseInsensitive) == 0)
        return m_program + u'/' + name + QStringLiteral(".db");
    return m_program + QStringLiteral("/temp/") + name + QStringLiteral(".Cab_");
}

QUrl Downloader::sourceUrl(const QString &name) const
{
    // Percent-encoding keeps the name a single path part: "a b/c" becomes "a%20b%2Fc.swf" after
    // the base, to which no separator is added.
    return QUrl(m_base + QString::fromLatin1(QUrl::toPercentEncoding(name)) + QStringLiteral(".swf"));
}

bool Downloader::download(const QString &name)
{
    if (m_reply)
        return false;
    m_name = name;
    m_writeFailed = false;
    const QString target = targetPath(name);
    m_file = new QFile(target + QStringLiteral(".part"));
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        delete m_file;
        m_file = nullptr;
        // report from the event loop, as a transfer would
        QMetaObject::invokeMethod(this, [this, name] { emit finished(false, name); }, Qt::QueuedConnection);
        return true;
    }
    QNetworkRequest request(sourceUrl(name));
    request.setTransferTimeout(m_timeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    m_reply = m_manager->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &Downloader::onReadyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        emit progress(m_name, received, total < 0 ? 0 : total);
    });
    connect(m_reply, &QNetworkReply::finished, this, &Downloader::onFinished);
    return true;
}

void Downloader::abort()
{
    if (m_reply)
        m_reply->abort();
}

void Downloader::onReadyRead()
{
    const QByteArray chunk = m_reply->readAll();
    if (m_file && m_file->write(chunk) != chunk.size())
        m_writeFailed = true;
}

void Downloader::onFinished()
{
    QNetworkReply *reply = m_reply;
    // Clearing m_reply before finished() is emitted lets a receiver start the next download from
    // its slot.
    m_reply = nullptr;
    if (reply->bytesAvailable() > 0)
        m_file->write(reply->readAll());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A reply without an HTTP status, such as one for a local file, gives 0 and passes the status
    // test.
    bool ok = reply->error() == QNetworkReply::NoError && (status == 0 || (status >= 200 && status < 300))
              && !m_writeFailed && m_file->flush();
    m_file->close();
    const QString part = m_file->fileName();
    const QString target = targetPath(m_name);
    if (ok) {
        // QFile::rename() does not overwrite, so the old file has to go first.
        QFile::remove(target);
        ok = QFile::rename(part, target);
    }
    if (!ok)
        QFile::remove(part);
    delete m_file;
    m_file = nullptr;
    reply->deleteLater();
    emit finished(ok, m_name);
}
