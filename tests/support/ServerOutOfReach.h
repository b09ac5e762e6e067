#pragma once
#include "clsConnection.h"

#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <gtest/gtest.h>

// Points the shared connection at a loopback port where no server listens (the test server's
// port swapped for a free one), as a server that went away looks to the program. restore(), or the
// end of the scope, points it at the test server again.
class ServerOutOfReach {
public:
    explicit ServerOutOfReach(clsConnection &connection) : m_connection(connection), m_reachable(connection.ConnectionString())
    {
        QTcpServer closed;
        if (!closed.listen(QHostAddress::LocalHost))
            return;
        const QString freePort = QString::number(closed.serverPort());
        closed.close();
        m_connection.CloseConnection();
        m_connection.releasePhysical();
        const QString testPort = qEnvironmentVariable("QUORIN_TEST_PG_PORT");
        m_connection.setConnectionString(QString(m_reachable).replace(":" + testPort + ";", ":" + freePort + ";"));
        m_moved = true;
    }
    ~ServerOutOfReach() { restore(); }
    ServerOutOfReach(const ServerOutOfReach &) = delete;
    ServerOutOfReach &operator=(const ServerOutOfReach &) = delete;

    // Whether the connection now names the port where nobody listens.
    bool elsewhere() const { return m_connection.ConnectionString() != m_reachable; }
    void restore()
    {
        if (m_moved)
            m_connection.setConnectionString(m_reachable);
        m_moved = false;
    }

private:
    clsConnection &m_connection;
    QString m_reachable;
    bool m_moved = false;
};
