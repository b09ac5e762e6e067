#pragma once
#include <QString>
#include <exception>

// The error value every data-access class raises and re-raises: number, source, description.
// Numbers keep the classes the rest of the program tells apart.
class DbError : public std::exception {
public:
    enum : qint64 {
        Unreachable = 0x80004005,   // server not found or not reachable
        LoginRefused = 0x80040E4D,  // user name or password refused
        TooLong = 0x80040E57,       // value too long for its column
        Other = 0x80040E14,         // any other statement or database failure
        ConnectionLost = 0x80004006, // a connection that was open has broken
        Overflow = 6,               // a count too large for its type
        NoCurrentRow = 3021,        // BOF or EOF where a current row is needed
        FieldNotFound = 3265,       // no field of that name or index
        RowChanged = 0x80040E38,    // write-back found its row changed or gone
        Timeout = 0x80040E31,       // the server did not finish a statement within the time-out
        LockTimeout = 0x80040E32,   // the rows or the database stayed locked by another user
        DatabaseUnusable = 0x80004E02, // the database named cannot be used: missing, empty, bad name
        DiskFull = 0x80030070,      // the disk of the database (the file's or the server's) is full
        ServerResources = 0x8007000E, // the server is short of memory, connections or another resource
        Custom1000 = 1000,          // custom numbers raised by entity classes survive re-raising
        Custom1007 = 1007,
    };

    DbError() = default;
    DbError(qint64 number, QString source, QString description)
        : m_number(number), m_source(std::move(source)), m_description(std::move(description))
    {
        m_what = m_description.toUtf8();
    }

    qint64 number() const { return m_number; }
    // True when the cause lies with the server, the way to it or another user's work (the server
    // out of reach or gone, the log-in refused, a statement or a lock that took too long, a full
    // disk or a server short of memory or connections) and not
    // with what was asked: the description is already the program's text of what happened, and
    // whoever asked has nothing to mend.
    bool liesElsewhere() const
    {
        switch (m_number) {
        case Unreachable:
        case LoginRefused:
        case ConnectionLost:
        case Timeout:
        case LockTimeout:
        case DatabaseUnusable:
        case DiskFull:
        case ServerResources:
            return true;
        default:
            return false;
        }
    }
    const QString &source() const { return m_source; }
    const QString &description() const { return m_description; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    qint64 m_number = 0;
    QString m_source;
    QString m_description;
    QByteArray m_what;
};

// The text of any error for the user: a DbError's description, otherwise what the error says.
inline QString describe(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const DbError *>(&e))
        return db->description();
    return QString::fromLocal8Bit(e.what());
}
