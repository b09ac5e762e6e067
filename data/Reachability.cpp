/*
 * Decides whether the machine is online by sending ICMP echo requests and waiting for a matching
 * reply. IsInternetReachable takes the configured hosts and calls PingHost on them until one
 * succeeds; PingHost uses the replacement set by setPinger or else realPing, which opens a new
 * EchoSocket for each call.
 */
#include "Reachability.h"

#include "IniFile.h"

#include <QDeadlineTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Reachability {
namespace {

std::function<bool(const QString &)> &pinger()
{
    static std::function<bool(const QString &)> p;
    return p;
}

// Tries the datagram kind first and falls back to a raw socket, which usually needs extra rights.
// The raw flag tells realPing to expect an IP header before the reply. The object owns fd, so
// copying is deleted to keep it from being closed twice.
struct EchoSocket {
    int fd = -1;
    bool raw = false;
    EchoSocket()
    {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd < 0) {
            fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
            raw = fd >= 0;
        }
    }
    ~EchoSocket()
    {
        if (fd >= 0)
            ::close(fd);
    }
    EchoSocket(const EchoSocket &) = delete;
    EchoSocket &operator=(const EchoSocket &) = delete;
};

// The Internet checksum: the complement of the ones' complement sum of big-endian 16-bit words.
// For 08 00 00 00 00 01 00 02 the sum is 0x0803 and the result 0xF7FC.
quint16 checksum(const unsigned char *data, size_t len)
{
    quint32 sum = 0;
    for (size_t i = 0; i + 1 < len; i += 2)
        sum += quint32(data[i] << 8 | data[i + 1]);
    if (len & 1)
        sum += quint32(data[len - 1] << 8);
    // Folding can carry again, hence a loop: 0x1FFFF becomes 0x10000, then 1.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return quint16(~sum);
}

bool realPing(const QString &address, int timeoutMs)
{
    const QByteArray text = address.trimmed().toLatin1();
    if (text.isEmpty() || address.trimmed().size() != text.size())
        return false;
    // Already in network byte order, so it is stored and compared below without conversion.
    const in_addr_t target = ::inet_addr(text.constData());
    if (target == INADDR_NONE)
        return false;   // no address, or the limited broadcast address

    EchoSocket sock;
    if (sock.fd < 0)
        return false;

    static quint16 sequence = 0;
    const quint16 seq = ++sequence;
    // On Linux the kernel puts its own identifier into datagram echo requests, so this one is
    // compared only for raw sockets.
    const quint16 ident = quint16(::getpid() & 0xFFFF);

    // An echo request with no data.
    unsigned char packet[8] = {ICMP_ECHO, 0, 0, 0, 0, 0, 0, 0};
    packet[4] = ident >> 8;
    packet[5] = ident & 0xFF;
    packet[6] = seq >> 8;
    packet[7] = seq & 0xFF;
    // Must be computed while bytes 2 and 3 are still zero.
    const quint16 sum = checksum(packet, sizeof packet);
    packet[2] = sum >> 8;
    packet[3] = sum & 0xFF;

    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = target;
    if (::sendto(sock.fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr *>(&to), sizeof to) < 0)
        return false;

    // One deadline covers the whole loop, so skipped packets and interrupted waits do not extend
    // the time.
    QDeadlineTimer deadline(timeoutMs);
    unsigned char reply[278];   // room for the reply's headers and returned data
    for (;;) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return false;
        pollfd p {sock.fd, POLLIN, 0};
        int r = ::poll(&p, 1, int(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        sockaddr_in from {};
        socklen_t fromLen = sizeof from;
        ssize_t n = ::recvfrom(sock.fd, reply, sizeof reply, 0, reinterpret_cast<sockaddr *>(&from), &fromLen);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return false;   // an error report such as host or network unreachable
        }
        const unsigned char *icmp = reply;
        size_t len = size_t(n);
        if (sock.raw) {
            // Raw sockets see every ICMP message, with the IP header in front.
            if (len < 20)
                continue;
            // The low four bits count 32-bit words: 0x45 gives 5 * 4 = 20 bytes.
            size_t ihl = size_t(reply[0] & 0x0F) * 4;
            if (len < ihl + 8)
                continue;
            icmp += ihl;
            len -= ihl;
            if (from.sin_addr.s_addr != target)
                continue;
            if (icmp[0] != ICMP_ECHOREPLY || (quint16(icmp[4] << 8 | icmp[5])) != ident)
                continue;
        }
        if (len < 8)
            continue;
        // An echo reply with another sequence number passes both tests and the wait goes on.
        if (icmp[0] == ICMP_ECHOREPLY && quint16(icmp[6] << 8 | icmp[7]) == seq)
            return true;
        if (icmp[0] != ICMP_ECHOREPLY)
            return false;
    }
}

} // namespace

QStringList hosts()
{
    IniFile ini = IniFile::config();
    ini.load();
    const QString text = ini.value(QStringLiteral("SystemConfig"), QStringLiteral("PingHosts"));
    QStringList list;
    // SkipEmptyParts drops only zero-length parts, so the trim test is needed too: "a, ,b" gives a
    // and b.
    for (const QString &h : text.split(',', Qt::SkipEmptyParts))
        if (!h.trimmed().isEmpty())
            list.append(h.trimmed());
    return list;
}

bool PingHost(const QString &address, int timeoutMs)
{
    // A replacement gets no timeout; timeoutMs is ignored here.
    if (pinger())
        return pinger()(address);
    return realPing(address, timeoutMs);
}

// Silent hosts add up: three of them block the caller for about 3 * 360 = 1080 ms.
bool IsInternetReachable(const QStringList &hostList)
{
    for (const QString &host : hostList)
        if (PingHost(host))
            return true;
    return false;
}

bool IsInternetReachable()
{
    return IsInternetReachable(hosts());
}

bool canOpenEchoSocket()
{
    EchoSocket sock;
    return sock.fd >= 0;
}

void setPinger(std::function<bool(const QString &)> p) { pinger() = std::move(p); }

} // namespace Reachability
