#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// Whether the machine is online: one ICMP echo request to each host of a list, in order, until
// one answers. Runs on the calling thread and blocks it while it waits for a reply.
namespace Reachability {

constexpr int EchoTimeoutMs = 360;

// The list in use: Config.ini, section SystemConfig, key PingHosts (addresses separated by
// commas), set at installation. Empty when not set: the program then counts as offline.
QStringList hosts();

// One echo request. False at once, without sending, for a text that is no IPv4 address (and for
// 255.255.255.255); false when no echo socket can be opened (the system allows neither the
// unprivileged nor the raw kind); otherwise true exactly when an echo reply came back in time.
bool PingHost(const QString &address, int timeoutMs = EchoTimeoutMs);

// The hosts in order until the first that answers; false for an empty list.
bool IsInternetReachable(const QStringList &hostList);
bool IsInternetReachable();

// Whether this process can open an echo socket at all.
bool canOpenEchoSocket();

// Replaces the echo (nullptr restores the real one); for tests of the list walk.
void setPinger(std::function<bool(const QString &address)> pinger);

} // namespace Reachability
