#pragma once
#include "clsConnection.h"

#include <QString>

class SqlDialect;

// The database a connection string names, with what reaching it takes: the one reading of the
// connection string's grammar ("Data Source=.;Initial Catalog=QuorinDB;User ID=sa;Password=...;").
// The connection opens what it names; whole-database work backs it up, replaces it and makes new
// databases beside it.
//
// Data Source "." or empty names the embedded SQLite file Data/<Initial Catalog>.db in the program
// folder ("QuorinDB" when the catalog is empty); any other data source is a PostgreSQL host,
// "host", "host:port", "[v6]" or "[v6]:port".
struct DatabaseTarget {
    DbEngine engine = DbEngine::SQLite;
    QString dataSource;        // trimmed
    QString database;          // SQLite: trimmed, "QuorinDB" when empty; a server's: as given
    QString host;              // a server's
    int port = 5432;
    bool addressValid = true;  // false when a server's port is not a number from 1 to 65535
    QString user;
    QString password;
    bool integrated = false;   // operating-system log-in: no user name or password is sent

    static DatabaseTarget parse(const QString &connectionString);

    // Everything that differs between the engines, the whole-database store included.
    const SqlDialect &dialect() const;
    // The connection string for another database on the same server (or in the same folder).
    QString connectionString(const QString &databaseName) const;
    // SQLite: the file of the named database (the target's own when empty).
    QString sqliteFile(const QString &databaseName = QString()) const;
};
