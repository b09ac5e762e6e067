/*
 * Checks which hosts answer a ping and how a list of them decides whether the machine counts as
 * online. The first two tests use the real ping, so the loopback result depends on the system; the
 * later ones install a pinger that records the hosts it is given. That pinger and the program
 * folder outlast a test, so both are reset at its end.
 */
#include "AppContext.h"
#include "IniFile.h"
#include "Reachability.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Reachability;

namespace {

// Whether the loopback interface answers echo requests on this machine.
bool loopbackAnswers()
{
    // Where this file is missing, the open fails and the socket check alone decides.
    QFile f("/proc/sys/net/ipv4/icmp_echo_ignore_all");
    if (f.open(QIODevice::ReadOnly) && f.readAll().trimmed() == "1")
        return false;
    return canOpenEchoSocket();
}

TEST(Ping, TextsThatAreNoAddressFail)
{
    for (const char *text : {"", "   ", "abc", "1.2.3.4.5", "127.0.0.1x", "255.255.255.255", "本机", "::1", "300.1.1.1"})
        EXPECT_FALSE(PingHost(QString::fromUtf8(text))) << text;
}

TEST(Ping, LoopbackAnswersWhenEchoSocketsCanBeOpened)
{
    // Where the system allows no echo socket the machine counts as offline.
    const bool expected = loopbackAnswers();
    EXPECT_EQ(PingHost("127.0.0.1"), expected);
    EXPECT_EQ(IsInternetReachable(QStringList{"no address", "127.0.0.1"}), expected);
}

TEST(Ping, TheListIsTriedInOrderUntilOneAnswers)
{
    struct Case { QStringList hosts; QStringList answering; bool expected; QStringList tried; };
    const Case cases[] = {
        {{}, {}, false, {}},
        {{"10.0.0.1", "10.0.0.2", "10.0.0.3"}, {"10.0.0.1", "10.0.0.3"}, true, {"10.0.0.1"}},
        {{"10.0.0.1", "10.0.0.2", "10.0.0.3"}, {"10.0.0.3"}, true, {"10.0.0.1", "10.0.0.2", "10.0.0.3"}},
        {{"10.0.0.1", "10.0.0.2"}, {}, false, {"10.0.0.1", "10.0.0.2"}},
    };
    for (const Case &c : cases) {
        QStringList tried;
        setPinger([&](const QString &host) {
            tried << host;
            return c.answering.contains(host);
        });
        EXPECT_EQ(IsInternetReachable(c.hosts), c.expected);
        EXPECT_EQ(tried, c.tried);
    }
    // The last pinger holds references to locals of a finished loop pass, so it must not be called
    // again.
    setPinger(nullptr);
}

TEST(Ping, HostListComesFromTheConfigurationAndIsEmptyUnlessSet)
{
    QTemporaryDir dir;
    AppContext::setProgramFolder(dir.path());
    EXPECT_TRUE(hosts().isEmpty());
    EXPECT_FALSE(IsInternetReachable());
    // The blank entry between the commas is dropped, leaving two hosts.
    ASSERT_TRUE(IniFile::write(AppContext::path("Config.ini"), "SystemConfig", "PingHosts", "127.0.0.1, ,127.0.0.2"));
    EXPECT_EQ(hosts(), QStringList({"127.0.0.1", "127.0.0.2"}));

    QStringList tried;
    setPinger([&](const QString &host) { tried << host; return false; });
    EXPECT_FALSE(IsInternetReachable());
    EXPECT_EQ(tried, QStringList({"127.0.0.1", "127.0.0.2"}));
    setPinger(nullptr);
    AppContext::setProgramFolder({});
}

} // namespace
