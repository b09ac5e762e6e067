/*
 * Creates the application's database on the server named in the input: the input is checked,
 * turned into a connection target, and the user is asked first if the database already exists.
 * Except when the user declines, which returns an empty string, the key of the last message shown
 * is also the return value.
 */
#include "clsSeedvale.h"

#include "AppContext.h"
#include "ConnectionSettings.h"
#include "DatabaseMaintenance.h"
#include "modSetupTexts.h"

#include <QCoreApplication>
#include <QDir>

namespace dm = DatabaseMaintenance;

QString clsSeedvale::ValidateInput(const SetupInput &input)
{
    if (input.serverName.trimmed().isEmpty())
        return QStringLiteral("ServerNameIsWrong");
    // The user name matters only for a server login; an empty password is let through.
    if (input.serverLogin && input.userName.trimmed().isEmpty())
        return QStringLiteral("UserNameIsWrong");
    return QString();
}

QString clsSeedvale::ConnectionString(const SetupInput &input)
{
    ConnectionSettings s;
    s.dataSource = input.serverName.trimmed();
    s.initialCatalog = DatabaseName();
    if (input.serverLogin) {
        s.loginMode = QStringLiteral("SQLServer");
        s.userId = input.userName.trimmed();
        // Unlike the names, the password is not trimmed, since spaces may be part of it.
        s.password = input.password;
    } else {
        s.loginMode = QStringLiteral("Windows");
    }
    return s.connectionString();
}

QString clsSeedvale::SetupDatabase(const SetupInput &input)
{
    auto show = [](const QString &key, const QString &detail = QString()) {
        modPublic::ShowSetupMessage(key, detail);
        return key;
    };
    const QString invalid = ValidateInput(input);
    if (!invalid.isEmpty())
        return show(invalid);
    const dm::Target target = dm::Target::parse(ConnectionString(input));
    try {
        const bool exists = dm::exists(target, DatabaseName());
        // The question is put only when the database exists; any answer but 6 leaves before create
        // is called.
        if (exists && modPublic::ShowSetupMessage(QStringLiteral("DatabaseIsExist")) != 6)
            return QString();
        // Lets pending events, such as repaints, run before the blocking create call.
        QCoreApplication::processEvents();
        dm::create(target, DatabaseName(), exists);
        return show(QStringLiteral("SetupIsSuccess"));
    } catch (const DbError &e) {
        // Both sets of codes arrive in the one DbError number, so their values must stay distinct;
        // unlisted ones end in the general message with the error's description.
        switch (e.number()) {
        case dm::InUse: return show(QStringLiteral("DatabaseIsUseing"));
        case dm::NoFolder: return show(QStringLiteral("DatabasePathIsNotExist"), AppContext::path(QStringLiteral("Data")));
        case DbError::LoginRefused: return show(QStringLiteral("LoginIsWrong"), e.description());
        case DbError::Unreachable: return show(QStringLiteral("ServerIsUnreachable"), e.description());
        default: return show(QStringLiteral("SetupError"), e.description());
        }
    }
}
