#pragma once
#include <QSqlDatabase>
#include <QString>

// What the PostgreSQL client library knows about a server connection beyond what Qt's driver
// passes on: the state of the connection and the server's error code (SQLSTATE) at log-in.
// Failures are told apart by these and by the socket's result, never by message text: the client
// library and the server both translate their messages into the user's language.
namespace ServerLink {

struct Params {
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString password;
    bool sendCredentials = true;   // false: operating-system log-in, nothing sent
    int timeoutSeconds = 5;
    int keepaliveIdleSeconds = 30;  // TCP keepalives: first probe after this much silence,
    int keepaliveIntervalSeconds = 10; // then one probe per interval,
    int keepaliveCount = 3;         // the connection counts as lost after this many unanswered
};

enum class Outcome { Open, Unreachable, LoginRefused, DatabaseMissing, Other };

struct Probe {
    Outcome outcome = Outcome::Other;
    QString sqlState;   // the server's code, "" when the server never answered
    QString text;       // the client library's text (for the log, never the classification)
};

// Logs in once with the parameters and closes again.
Probe probe(const Params &p);
// The classification of a log-in failure: its SQLSTATE, whether the server asked for a password
// that was not given, and whether the server answered at all.
Outcome classify(const QString &sqlState, bool needsPassword);

// Creates the database p.database under its exact name (case kept) when the role may. False with
// the reason (the role may not create databases, or the server refused) in *why.
bool createDatabase(const Params &p, QString *why);

// The keepalive and time-out keywords for Qt's driver ("keepalives=1;keepalives_idle=30;...").
QString driverOptions(const Params &p);

// True when the driver connection is no longer usable: the server closed it or went away.
bool isBroken(const QSqlDatabase &db);
// From now on the driver's error texts carry the primary message only: no DETAIL with the
// failing row's values, no statement position.
void useTerseErrors(const QSqlDatabase &db);

// A hold on the socket of a driver connection, taken before a call of the driver is handed to
// another thread. cutOff() ends the connection at once (both directions), so a call that waits for
// a server that does not answer returns, and the client library finds the connection closed. The
// hold keeps a descriptor of its own: it never reaches a socket the client library has closed and
// the system has given to something else meanwhile. Holds nothing for a connection without a socket.
class SocketHold {
public:
    explicit SocketHold(const QSqlDatabase &db);
    ~SocketHold();
    SocketHold(const SocketHold &) = delete;
    SocketHold &operator=(const SocketHold &) = delete;
    bool holds() const { return m_fd >= 0; }
    void cutOff();

private:
    int m_fd = -1;
};

} // namespace ServerLink
