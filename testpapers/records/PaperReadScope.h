#pragma once
#include "DbError.h"
#include "clsConnection.h"
#include "MessageSource.h"

// Opens the shared connection for a read and closes it again at the end unless a caller had it
// open (or a transaction runs on it). Raises DbError when it cannot be opened.
class PaperReadScope {
public:
    explicit PaperReadScope(const QString &source)
    {
        if (!g_Connection)
            throw DbError(DbError::Unreachable, source, MessageSource::sharedText(QStringLiteral("ConnectionNotMade")));
        m_openedHere = !g_Connection->isOpen();
        const QString error = g_Connection->OpenConnection();
        if (!error.isEmpty())
            throw DbError(DbError::Unreachable, source, error);
    }
    ~PaperReadScope()
    {
        if (m_openedHere && g_Connection && !g_Connection->inTransaction())
            g_Connection->CloseConnection();
    }
    PaperReadScope(const PaperReadScope &) = delete;
    PaperReadScope &operator=(const PaperReadScope &) = delete;

private:
    bool m_openedHere = false;
};
