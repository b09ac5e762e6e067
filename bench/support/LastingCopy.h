#pragma once
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <unistd.h>

// The floor of a backup of the embedded database: the file's bytes put into a new file by the
// kernel, then made as lasting as a backup is (the file flushed, then its folder).
namespace bench {

inline void lastingCopy(const QString &from, const QString &to)
{
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (in < 0 || out < 0)
        qFatal("the floor cannot open %s or %s", qPrintable(from), qPrintable(to));
    for (ssize_t n; (n = ::sendfile(out, in, nullptr, 1 << 30)) != 0;)
        if (n < 0)
            qFatal("the floor's copy failed: %s", std::strerror(errno));
    if (::fsync(out) != 0)
        qFatal("the floor's flush failed");
    ::close(out);
    ::close(in);
    const int folder = ::open(QFile::encodeName(QFileInfo(to).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    ::fsync(folder);
    ::close(folder);
}

// Two timings of one round taking turns at going first, so neither always meets a cache the other warmed.
template<typename First, typename Second>
void inTurns(int round, First first, Second second)
{
    if (round % 2 == 0) {
        first();
        second();
    } else {
        second();
        first();
    }
}

} // namespace bench
