// A second workstation for the numbering tests and the numbering benchmark: opens its own
// connection to the given database and takes numbers for one table.
//
//   numbering_worker <program folder> <connection string> <table> <count> [mode] [worker id]
//
// Modes:
//   insert   (default) count times the whole numbering protocol, inserting (ProbeNo, Worker) into the
//            table; prints "NO <number>" for each, or "FAIL <status> <message>".
//   hold     begins a transaction, takes one number and inserts its row, prints "HOLDING <number>"
//            and then waits without committing until it is killed.
//   keep     like insert, but on a connection kept open (no connect per number); prints "NO".
//   bare     count times a single-row UPDATE of the counter without any lock or transaction
//            (the yardstick of the benchmark); prints "DONE".
// Every mode prints "READY" once connected and then waits for a line on standard input, so that
// all workers of a run start together.
#include "AppContext.h"
#include "FoundationSchema.h"
#include "Numbering.h"
#include "Prompt.h"
#include "clsConnection.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QThread>
#include <cstdio>
#include <iostream>
#include <string>

namespace {
void say(const QString &line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::fputs("usage: numbering_worker <folder> <connection> <table> <count> [insert|keep|hold|bare] [id]\n", stderr);
        return 2;
    }
    const QString table = args.at(3);
    const int count = args.at(4).toInt();
    const QString mode = args.size() > 5 ? args.at(5) : QStringLiteral("insert");
    const int id = args.size() > 6 ? args.at(6).toInt() : 0;

    AppContext::setProgramFolder(args.at(1));
    registerFoundationSchema();
    Prompt::setHandler([](const Prompt::Request &r) {
        std::fputs(("PROMPT " + r.text + "\n").toUtf8().constData(), stderr);
        return Prompt::Answer{};
    });
    clsConnection connection;
    connection.setConnectionString(args.at(2));
    g_Connection = &connection;
    if (!connection.OpenConnection().isEmpty()) {
        say(QStringLiteral("FAIL connect ") + connection.lastOpenError());
        return 1;
    }
    connection.CloseConnection();
    say(QStringLiteral("READY"));
    std::string go;
    std::getline(std::cin, go);

    const QString insert = QStringLiteral("INSERT INTO %1 (ProbeNo, Worker) VALUES (?, ?)").arg(table);
    auto writeRow = [&](const QString &no) { connection.exec(insert, {no, id}, QStringLiteral("worker")); };

    try {
        if (mode == QLatin1String("hold")) {
            connection.OpenConnection();
            connection.BeginTransaction();
            const Numbering::Taken t = Numbering::takeNumber(table, writeRow);
            say(QStringLiteral("HOLDING ") + t.number);
            for (;;)
                QThread::sleep(1);
        }
        if (mode == QLatin1String("keep")) {
            // The protocol without opening and closing the connection around every number.
            connection.OpenConnection();
            for (int i = 0; i < count; ++i) {
                connection.BeginTransaction();
                const Numbering::Taken t = Numbering::takeNumber(table, writeRow);
                connection.CommitTransaction();
                say(QStringLiteral("NO ") + t.number);
            }
            connection.CloseConnection();
            say(QStringLiteral("DONE"));
            return 0;
        }
        if (mode == QLatin1String("bare")) {
            connection.OpenConnection();
            for (int i = 0; i < count; ++i)
                connection.exec(QStringLiteral("UPDATE t_Sequence SET MaximumCode = MaximumCode + 1 WHERE TableName = ?"),
                                {table}, QStringLiteral("worker"));
            connection.CloseConnection();
            say(QStringLiteral("DONE"));
            return 0;
        }
        int failures = 0;
        for (int i = 0; i < count; ++i) {
            const Numbering::Result r = Numbering::insertNumbered(table, writeRow);
            if (r.ok()) {
                say(QStringLiteral("NO ") + r.number);
            } else {
                say(QStringLiteral("FAIL %1 %2").arg(int(r.status)).arg(r.message));
                ++failures;
            }
        }
        say(QStringLiteral("DONE"));
        return failures ? 1 : 0;
    } catch (const DbError &e) {
        say(QStringLiteral("FAIL error ") + e.description());
        return 1;
    }
}
