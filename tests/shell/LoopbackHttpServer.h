/*
 * Accepts local connections and answers each request from a table of prepared replies, so a test
 * knows in advance what a client will receive. The constructor starts listening and hands new
 * sockets to a per-connection reader, which looks up the path and closes the connection after the
 * reply. Signals drive all of it, so events must be processed while a client waits.
 */
#pragma once
// A small HTTP server on the loopback address for tests of downloads and pages: each path answers
// with a fixed status, content type and body; every request path is recorded. Nothing leaves the
// machine.
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

class LoopbackHttpServer : public QObject {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/octet-stream";
    };

    LoopbackHttpServer()
    {
        // No port is given, so the system picks a free one, and base() reads it back.
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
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
    const QStringList &requests() const { return m_requests; }

private:
    void serve(QTcpSocket *socket)
    {
        // The buffer lives as long as the connection, since a request may arrive in several
        // pieces; disconnected frees it.
        auto *buffer = new QByteArray;
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
            delete buffer;
            socket->deleteLater();
        });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const int end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> line = buffer->left(buffer->indexOf("\r\n")).split(' ');
            buffer->clear();
            // "GET /second?x=1 HTTP/1.1" gives "second": the query and the leading slash go, so
            // paths given to set() carry neither.
            const QString path = line.size() > 1 ? QUrl(QString::fromLatin1(line.at(1))).path().mid(1) : QString();
            m_requests << path;
            Answer a = m_answers.value(path, Answer{404, "<html><body>not found</body></html>", "text/html"});
            QByteArray reply = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\nContent-Type: " + a.contentType
                + "\r\nContent-Length: " + QByteArray::number(a.body.size()) + "\r\nConnection: close\r\n\r\n" + a.body;
            socket->write(reply);
            // Closing waits until the pending bytes of the reply have been written.
            socket->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    QHash<QString, Answer> m_answers;
    QStringList m_requests;
};
