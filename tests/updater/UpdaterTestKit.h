#pragma once
// What the updater's tests build: signed, unsigned and tampered packages made with gcab, and a
// stand-in main program. The packages are served by the tests' loopback HTTP server.
#include "LoopbackHttpServer.h"
#include "PackageSignature.h"
#include "RowSet.h"
#include "SavedRecordSet.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <sodium.h>

namespace kit {

struct KeyPair {
    QByteArray publicKey, secretKey;
    KeyPair()
    {
        if (sodium_init() < 0)
            return;
        publicKey.resize(crypto_sign_PUBLICKEYBYTES);
        secretKey.resize(crypto_sign_SECRETKEYBYTES);
        crypto_sign_keypair(reinterpret_cast<unsigned char *>(publicKey.data()),
                            reinterpret_cast<unsigned char *>(secretKey.data()));
    }
};

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(data);
}

// Runs gcab over `files` (plain names inside `folder`) into `cabinet`.
inline bool makeCabinet(const QString &folder, const QStringList &files, const QString &cabinet)
{
    QProcess gcab;
    gcab.setWorkingDirectory(folder);
    gcab.start("gcab", QStringList{"-c", "-n", cabinet} + files);
    return gcab.waitForFinished(20000) && gcab.exitStatus() == QProcess::NormalExit && gcab.exitCode() == 0;
}

// One record of a package's file list; `content` is packed under `name` unless `packed` is false.
struct Entry {
    QVariant dest;
    QVariant name;
    int type = 0;
    QByteArray content;
    bool packed = true;
};

// The cabinet of a package: its file list as UpdateList.db plus the packed files.
inline QByteArray buildCabinet(const QList<Entry> &entries, bool withList = true)
{
    QTemporaryDir dir;
    QStringList members;
    RowSet list;
    list.appendField("Dest", QMetaType(QMetaType::QString), 255);
    list.appendField("FileName", QMetaType(QMetaType::QString), 255);
    list.appendField("FileType", QMetaType(QMetaType::Int));
    list.open();
    for (const Entry &e : entries) {
        list.addNew();
        list.setValue(0, e.dest);
        list.setValue(1, e.name);
        list.setValue(2, e.type);
        if (e.packed && !members.contains(e.name.toString())) {
            writeFile(dir.filePath(e.name.toString()), e.content);
            members << e.name.toString();
        }
    }
    if (withList) {
        SavedRecordSet::save(list, dir.filePath("UpdateList.db"));
        members.prepend("UpdateList.db");
    }
    if (members.isEmpty()) {
        writeFile(dir.filePath("filler.txt"), "x");
        members << "filler.txt";
    }
    const QString cab = dir.filePath("package.cab");
    if (!makeCabinet(dir.path(), members, cab))
        return {};
    return readAll(cab);
}

// The stand-in main program copied into a program folder as its main program.
inline QString standInSource()
{
    return QCoreApplication::applicationDirPath() + "/upvelle_standin";
}

inline void installStandIn(const QString &programFolder, const QString &name = "quorin")
{
    const QString target = programFolder + '/' + name;
    QFile::remove(target);
    ASSERT_TRUE(QFile::copy(standInSource(), target));
    QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ExeOwner);
}

inline QList<qint64> startedPids(const QString &programFolder)
{
    QList<qint64> pids;
    for (const QByteArray &l : readAll(programFolder + "/started.log").split('\n'))
        if (!l.trimmed().isEmpty())
            pids << l.trimmed().toLongLong();
    return pids;
}

// Waits until `count` starts are logged.
inline bool waitForStarts(const QString &programFolder, int count, int ms = 10000)
{
    return QTest::qWaitFor([&] { return startedPids(programFolder).size() >= count; }, ms);
}

inline qint64 startStandIn(const QString &programFolder, const QString &name = "quorin")
{
    const int before = int(startedPids(programFolder).size());
    qint64 pid = 0;
    if (!QProcess::startDetached(programFolder + '/' + name, {}, programFolder, &pid))
        return 0;
    waitForStarts(programFolder, before + 1);
    return pid;
}

inline void killStarted(const QString &programFolder)
{
    for (qint64 pid : startedPids(programFolder))
        ::kill(pid_t(pid), SIGKILL);
}

inline bool alive(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0)
        return false;
    const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && close + 2 < stat.size() && stat.at(close + 2) != 'Z';
}

} // namespace kit
