#pragma once
#include <QString>

// What the installer is given: the server ("." or empty: the embedded database in the program's
// Data folder; otherwise a PostgreSQL host, optionally "host:port"), the log-in kind, and for a
// server log-in the user name and password.
struct SetupInput {
    QString serverName;
    bool serverLogin = false;   // false: operating-system log-in, no name or password sent
    QString userName;
    QString password;
};

// The database installer's work, without a window: it creates the system's database "QuorinDB"
// with every table the main program registers, on the embedded engine or a PostgreSQL server.
class clsSeedvale {
public:
    // The database the main program's settings propose.
    static QString DatabaseName() { return QStringLiteral("QuorinDB"); }

    // The message key of the first input that cannot be used ("ServerNameIsWrong",
    // "UserNameIsWrong"), or "" when the input may be used.
    static QString ValidateInput(const SetupInput &input);

    // The connection string for the new database, in the main program's form: server and user name
    // trimmed, the password exactly as typed, every value quoted where it needs it.
    static QString ConnectionString(const SetupInput &input);

    // The whole installation for one click: asks before replacing an existing database, creates
    // it and reports the outcome through ShowSetupMessage. Returns the key of the last message
    // shown ("" when the user chose not to replace the existing database).
    static QString SetupDatabase(const SetupInput &input);
};
