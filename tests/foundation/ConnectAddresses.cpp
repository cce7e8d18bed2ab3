// A connect tries every address a name resolves to, in the resolver's order,
// within the step's one limit: a RIP that listens on 127.0.0.1 only is
// reached under a name that comes as ::1 first (Debian's "localhost"). The
// resolver's answer is the test's own (CResolverAnswers), whatever the
// machine's hosts file says. Where an address must neither answer nor
// refuse, it is a listener whose queue of connections is full, which drops
// what more comes; the limit then passes on a fake clock that moves at every
// reading, so no test waits for a real time-out.
#include "foundation/Memory.h"
#include "foundation/net/NetWait.h"
#include "foundation/net/Resolve.h"
#include "foundation/net/TCPClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// A TCP socket on an IPv4 loopback address and the port given (0: any),
// listening with room for `backlog` waiting connections; -1 when the port
// is taken there.
int ListenOn(char const* address, int port, int backlog)
{
    int const fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, address, &a.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, backlog) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int PortOf(int fd)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// The family of the address a connected socket is connected to.
int PeerFamily(int fd)
{
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    return getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0 ? a.ss_family : -1;
}

// The connections waiting in a listener's queue, not yet accepted.
unsigned Queued(int listener)
{
    tcp_info info{};
    socklen_t len = sizeof info;
    return getsockopt(listener, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 ? info.tcpi_unacked : 0;
}

// Listeners on loopback addresses that all share one port, as the addresses
// of one name share the port a connect is given. Each is either open (it
// answers) or full: its queue (room for one connection beyond its backlog
// of one) holds two connections of the test's own, so that the kernel drops
// the client's attempt, which stays in progress, neither answered nor
// refused, for as long as the test lasts.
class CListeners {
public:
    struct SPlace {
        char const* address;
        bool full;
    };
    static constexpr int kFullBacklog = 1;
    explicit CListeners(std::vector<SPlace> const& places)
    {
        for (int attempt = 0; attempt < 50 && m_Port == 0; ++attempt) {
            Clear();
            bool taken = false;
            for (SPlace const& p : places) {
                int const fd = ListenOn(p.address, m_Listen.empty() ? 0 : m_Port, p.full ? kFullBacklog : 8);
                if (fd < 0) {
                    taken = true;
                    break;
                }
                if (m_Listen.empty())
                    m_Port = PortOf(fd);
                m_Listen.push_back(fd);
            }
            if (taken)
                m_Port = 0;
        }
        EXPECT_NE(m_Port, 0) << "no port free on every address";
        for (size_t i = 0; i < m_Listen.size(); ++i)
            if (places[i].full)
                Fill(places[i].address, m_Listen[i]);
    }
    ~CListeners() { Clear(); }
    int Port() const { return m_Port; }
    // Whether the listener at index i (an open one) has had a connection.
    bool Reached(size_t i)
    {
        pollfd p{m_Listen[i], POLLIN, 0};
        if (poll(&p, 1, 5000) != 1)
            return false;
        int const c = accept4(m_Listen[i], nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0)
            return false;
        m_Fillers.push_back(c);
        return true;
    }

private:
    void Fill(char const* address, int listener)
    {
        unsigned const room = kFullBacklog + 1;
        for (unsigned n = 0; n < room; ++n) {
            int const c = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(uint16_t(m_Port));
            inet_pton(AF_INET, address, &a.sin_addr);
            EXPECT_EQ(connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << address;
            m_Fillers.push_back(c);
        }
        // The handshakes end on the listener's side a moment after ours.
        for (int i = 0; i < 5000 && Queued(listener) < room; ++i)
            poll(nullptr, 0, 1);
        EXPECT_EQ(Queued(listener), room) << address << " is full";
    }
    void Clear()
    {
        for (int fd : m_Fillers)
            close(fd);
        for (int fd : m_Listen)
            close(fd);
        m_Fillers.clear();
        m_Listen.clear();
    }
    std::vector<int> m_Listen;
    std::vector<int> m_Fillers;
    int m_Port = 0;
};

// A port that refuses on every loopback address the tests name: bound on
// each to be sure it is free there, then closed.
int PortRefusedEverywhere()
{
    CListeners places({{"127.0.0.1", false}, {"127.0.0.2", false}, {"127.0.0.3", false}});
    int const port = places.Port();
    int const v6 = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(uint16_t(port));
    a.sin6_addr = in6addr_loopback;
    // Where ::1 is there, nothing may listen on the port there either.
    if (v6 >= 0 && bind(v6, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno == EADDRINUSE)
        ADD_FAILURE() << "port " << port << " is in use on ::1";
    if (v6 >= 0)
        close(v6);
    return port;
}

} // namespace

TEST(ConnectAddresses, TheResolverAnswerOfTheTestComesInItsOrderAndFamily)
{
    CResolverAnswers answers({{"rip.test", {"::1", "127.0.0.1"}}});
    CTickLimit limit(CTCPClient::kStepTicks);
    std::vector<SNetAddress> const any = ResolveAddresses("rip.test", "28008", AF_UNSPEC, SOCK_STREAM, limit);
    ASSERT_EQ(any.size(), 2u);
    EXPECT_EQ(any[0].family, AF_INET6);
    EXPECT_EQ(ntohs(reinterpret_cast<sockaddr_in6 const*>(&any[0].address)->sin6_port), 28008);
    EXPECT_EQ(any[1].family, AF_INET);
    EXPECT_EQ(reinterpret_cast<sockaddr_in const*>(&any[1].address)->sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(ntohs(reinterpret_cast<sockaddr_in const*>(&any[1].address)->sin_port), 28008);
    std::vector<SNetAddress> const v4 = ResolveAddresses("rip.test", nullptr, AF_INET, SOCK_STREAM, limit);
    ASSERT_EQ(v4.size(), 1u);
    EXPECT_EQ(v4[0].family, AF_INET);
    EXPECT_TRUE(ResolveAddresses("no-such-host.invalid", "1", AF_UNSPEC, SOCK_STREAM, limit).empty());
}

// Debian's hosts file names ::1 beside 127.0.0.1 for localhost, and the
// resolver gives ::1 first: a RIP listening on IPv4 only was not found.
TEST(ConnectAddresses, AListenerOnIPv4OnlyIsReachedWhateverAddressComesFirst)
{
    struct SCase {
        char const* what;
        std::vector<std::string> addresses;
        bool reaches;
    } const cases[] = {
        {"::1 first, then 127.0.0.1", {"::1", "127.0.0.1"}, true},
        {"127.0.0.1 first, then ::1", {"127.0.0.1", "::1"}, true},
        {"an address that refuses, then ::1, then 127.0.0.1", {"127.0.0.2", "::1", "127.0.0.1"}, true},
        {"::1 alone", {"::1"}, false},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.what);
        CListeners rip({{"127.0.0.1", false}});
        CResolverAnswers answers({{"rip.test", c.addresses}});
        CTCPClient client;
        EXPECT_EQ(client.Connect("rip.test", rip.Port()), c.reaches);
        ASSERT_NE(client.State(), nullptr);
        EXPECT_FALSE(client.State()->timedOut);
        if (c.reaches) {
            EXPECT_EQ(PeerFamily(client.State()->socket), AF_INET);
            EXPECT_TRUE(rip.Reached(0)) << "the listener has the connection";
            EXPECT_TRUE(client.Close(true, false));
        } else {
            EXPECT_EQ(client.State()->socket, -1);
        }
    }
}

TEST(ConnectAddresses, ANameWhoseEveryAddressRefusesFailsWithoutWaiting)
{
    CResolverAnswers answers({{"rip.test", {"::1", "127.0.0.1", "127.0.0.2", "127.0.0.3"}}});
    int const port = PortRefusedEverywhere();
    CFakeTicks clock(1000, 1);
    CTCPClient client;
    EXPECT_FALSE(client.Connect("rip.test", port));
    ASSERT_NE(client.State(), nullptr);
    EXPECT_FALSE(client.State()->timedOut) << "refused, not timed out";
    EXPECT_EQ(client.State()->socket, -1);
    EXPECT_LT(clock.Now() - 1000, CTCPClient::kStepTicks);
    char b[4];
    EXPECT_FALSE(client.Send("x", 1));
    EXPECT_EQ(client.Receive(b, sizeof b), -1);
}

// Addresses that neither answer nor refuse share the step's limit: each is
// given an equal share of what is left when its turn comes, so a later one
// is still tried, and the whole connect never takes longer than the limit.
TEST(ConnectAddresses, AddressesThatNeverAnswerShareTheOneLimit)
{
    unsigned const limit = CTCPClient::kStepTicks;
    struct SCase {
        char const* what;
        std::vector<CListeners::SPlace> places; // the name's addresses, in order
        unsigned step; // ticks the clock moves at each reading
        bool connects;
        unsigned atLeast, atMost; // ticks the connect took
    } const cases[] = {
        {"one that never answers", {{"127.0.0.1", true}}, 10, false, limit, limit + 30},
        {"two that never answer", {{"127.0.0.1", true}, {"127.0.0.2", true}}, 10, false, limit, limit + 30},
        // The answering address has all the time left to answer in; the clock
        // moves slowly so that its answer has real time to come.
        {"one that never answers, then one that answers", {{"127.0.0.1", true}, {"127.0.0.2", false}}, 2, true,
            limit / 2, limit - 1},
        {"two that never answer, then one that answers",
            {{"127.0.0.1", true}, {"127.0.0.2", true}, {"127.0.0.3", false}}, 2, true, limit * 2 / 3 - 4, limit - 1},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.what);
        CListeners places(c.places);
        std::vector<std::string> addresses;
        for (CListeners::SPlace const& p : c.places)
            addresses.push_back(p.address);
        CResolverAnswers answers({{"rip.test", addresses}});
        CFakeTicks clock(1000, c.step);
        CTCPClient client;
        EXPECT_EQ(client.Connect("rip.test", places.Port()), c.connects);
        unsigned const took = clock.Now() - 1000;
        EXPECT_GE(took, c.atLeast);
        EXPECT_LE(took, c.atMost);
        ASSERT_NE(client.State(), nullptr);
        EXPECT_EQ(client.State()->timedOut, !c.connects);
        if (c.connects) {
            EXPECT_TRUE(places.Reached(c.places.size() - 1)) << "the last address has the connection";
            EXPECT_TRUE(client.Close(true, false));
        } else {
            EXPECT_EQ(client.State()->socket, -1);
        }
    }
}

TEST(ConnectAddresses, ShareOfALimitNeverEndsAfterIt)
{
    CFakeTicks clock(1000);
    CTickLimit limit(300);
    clock.Set(1100); // 200 ticks left
    CTickLimit const half = limit.Share(2);
    CTickLimit const whole = limit.Share(1);
    clock.Set(1199);
    EXPECT_FALSE(half.Expired());
    clock.Set(1200);
    EXPECT_TRUE(half.Expired());
    EXPECT_FALSE(whole.Expired());
    clock.Set(1299);
    EXPECT_FALSE(whole.Expired());
    EXPECT_FALSE(limit.Expired());
    clock.Set(1300);
    EXPECT_TRUE(whole.Expired());
    EXPECT_TRUE(limit.Expired());
    // Nothing left: the share has passed already.
    EXPECT_TRUE(limit.Share(3).Expired());
}
