#pragma once
// A small HTTP server on the loopback address for tests of downloads and pages. Each path (without
// its leading slash) answers with a fixed status, content type and body, sent with its length or in
// chunks, or is held without an answer. Every request is logged with the connection it came on, and
// a test may be told the moment a path is asked for. Several requests on one connection are each
// answered in turn. The server never closes a connection first: it asks the client to close after
// the reply and lets it. Nothing leaves the machine.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <functional>

class LoopbackHttpServer : public QObject {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/octet-stream";
        bool chunked = false;   // no length: the body is sent in chunks ending with an empty one
        bool held = false;      // the request is logged and never answered
    };

    // One request as it arrived: the connection it came on (numbered from 1 in the order they were
    // accepted), its method and its path.
    struct Hit {
        int connection = 0;
        QByteArray method;
        QString path;
    };

    LoopbackHttpServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket, ++m_connections);
        });
    }

    bool isListening() const { return m_server.isListening(); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()); }
    QString url(const QString &path) const { return base() + path; }

    void set(const QString &path, const Answer &answer) { m_answers.insert(path, answer); }
    void set(const QString &path, int status, const QByteArray &body, const QByteArray &type = "application/octet-stream")
    {
        set(path, Answer{status, body, type});
    }
    void hold(const QString &path) { m_answers[path].held = true; }
    // Called (on the test's thread, from its event loop) as soon as a request for `path` has arrived.
    void whenRequested(const QString &path, std::function<void()> react) { m_reactions.insert(path, std::move(react)); }

    const QStringList &requests() const { return m_requests; }
    const QList<Hit> &log() const { return m_log; }
    int hits(const QString &path) const { return int(m_requests.count(path)); }
    // The log as lines "connection method path", for a failure message.
    std::string describe() const
    {
        QStringList lines;
        for (const Hit &h : m_log)
            lines << QStringLiteral("#%1 %2 %3").arg(h.connection).arg(QString::fromLatin1(h.method), h.path);
        return lines.join(QStringLiteral("; ")).toStdString();
    }

private:
    void serve(QTcpSocket *socket, int connection)
    {
        auto *buffer = new QByteArray;
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QObject::destroyed, socket, [buffer] { delete buffer; });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, connection] {
            buffer->append(socket->readAll());
            // Every complete request in the buffer, in order (a GET carries no body).
            for (qsizetype end = buffer->indexOf("\r\n\r\n"); end >= 0; end = buffer->indexOf("\r\n\r\n")) {
                const QByteArray head = buffer->left(end);
                buffer->remove(0, end + 4);
                const QList<QByteArray> line = head.left(head.indexOf("\r\n")).split(' ');
                const QString path = line.size() > 1 ? QUrl(QString::fromLatin1(line.at(1))).path().mid(1) : QString();
                m_requests << path;
                m_log << Hit{connection, line.value(0), path};
                answer(socket, path);
                if (const auto react = m_reactions.value(path))
                    react();
            }
        });
    }

    void answer(QTcpSocket *socket, const QString &path)
    {
        const Answer a = m_answers.value(path, Answer{404, "<html><body>not found</body></html>", "text/html"});
        if (a.held)
            return;
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\nContent-Type: " + a.contentType + "\r\n";
        if (a.chunked) {
            reply += "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
            if (!a.body.isEmpty())
                reply += QByteArray::number(a.body.size(), 16) + "\r\n" + a.body + "\r\n";
            reply += "0\r\n\r\n";
        } else {
            reply += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\nConnection: close\r\n\r\n" + a.body;
        }
        socket->write(reply);
    }

    QTcpServer m_server;
    QHash<QString, Answer> m_answers;
    QHash<QString, std::function<void()>> m_reactions;
    QStringList m_requests;
    QList<Hit> m_log;
    int m_connections = 0;
};
