// The TCP client and reachability test against loopback peers started here.
// The tick clock is replaced by one that runs fast, so step limits of several
// seconds pass in a fraction of a second of real time. Where a step must see
// what the peer did, the peer has done it before the step starts (the test
// waits on the client's socket for it), or the clock stands still until it
// has; where the limit must pass at a given moment, a clock of the test's own
// makes it pass there, with the peer's part done first on the same thread.
#include "foundation/Memory.h"
#include "foundation/net/NetWait.h"
#include "foundation/net/Ping.h"
#include "foundation/net/Resolve.h"
#include "foundation/net/TCPClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
enum class Peer {
    Silent, // accepts and never says anything
    AnswerAndWait, // sends 15 bytes, then keeps the connection open
    CloseAtOnce, // accepts and closes
    SendForever, // keeps sending until the client goes away
    Echo, // reads what comes and records it until the client shuts down
    LongAnswer, // sends LongAnswerBytes(), then reads until the client's end and closes
    ResetAfterEnd, // reads until the client's end, then resets the connection once its
                   // acknowledgement of that end is at the client
    ResetBeforeEnd, // reads the job (to its "flush\n"), then resets the connection
    ResetUnread // reads nothing; once the client's end has arrived and this side's
                // acknowledgement of all of it is at the client, closes with it
                // unread, which resets the connection
};

// 10,000 bytes, no two neighbouring pieces of a read alike.
std::string LongAnswerBytes()
{
    std::string bytes(10000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

// Waits (a few seconds at most) until everything sent on fd, its end of file
// included, is acknowledged: on loopback the bytes are then in the other
// side's socket.
bool Acknowledged(int fd)
{
    for (int i = 0; i < 5000; ++i) {
        int unacknowledged = 0;
        if (ioctl(fd, SIOCOUTQ, &unacknowledged) != 0)
            return false;
        if (unacknowledged == 0)
            return true;
        poll(nullptr, 0, 1);
    }
    return false;
}

// A one-connection server on 127.0.0.1 in a thread of its own; it stops by
// itself after a few seconds whatever happens.
class LoopbackPeer {
public:
    explicit LoopbackPeer(Peer kind)
        : fKind(kind)
    {
        fListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        EXPECT_EQ(bind(fListen, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(listen(fListen, 4), 0);
        socklen_t len = sizeof a;
        getsockname(fListen, reinterpret_cast<sockaddr*>(&a), &len);
        fPort = ntohs(a.sin_port);
        fThread = std::thread([this] { Run(); });
    }
    ~LoopbackPeer()
    {
        fStop = true;
        fThread.join();
        close(fListen);
    }
    int Port() const { return fPort; }
    std::string Received() const { return fReceived; }
    bool SawEnd() const { return fSawEnd; }

private:
    bool Wait(int fd, short events, int ms)
    {
        pollfd p{fd, events, 0};
        return poll(&p, 1, ms) > 0;
    }
    // This side's kernel may hold back its acknowledgement of the client's
    // end past a reset; a byte's segment carries it, and once the client
    // acknowledged the byte it has it.
    static void CarryAcknowledgement(int c)
    {
        if (send(c, " ", 1, MSG_NOSIGNAL) == 1)
            Acknowledged(c);
    }
    void Run()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        auto alive = [&] { return !fStop && std::chrono::steady_clock::now() < end; };
        while (alive() && !Wait(fListen, POLLIN, 20)) { }
        if (!alive())
            return;
        int c = accept(fListen, nullptr, nullptr);
        if (c < 0)
            return;
        char chunk[4096];
        std::memset(chunk, 'x', sizeof chunk);
        switch (fKind) {
            case Peer::CloseAtOnce:
                break;
            case Peer::AnswerAndWait:
                send(c, "%%[ ready ]%%\r\n", 15, MSG_NOSIGNAL);
                while (alive())
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                break;
            case Peer::Silent:
                while (alive())
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                break;
            case Peer::SendForever:
                while (alive())
                    if (Wait(c, POLLOUT, 20) && send(c, chunk, sizeof chunk, MSG_NOSIGNAL) < 0)
                        break;
                break;
            case Peer::ResetBeforeEnd:
                while (alive() && fReceived.find("flush\n") == std::string::npos) {
                    if (!Wait(c, POLLIN, 20))
                        continue;
                    ssize_t n = recv(c, chunk, sizeof chunk, 0);
                    if (n <= 0)
                        break;
                    fReceived.append(chunk, size_t(n));
                }
                {
                    linger reset{1, 0};
                    setsockopt(c, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                }
                break;
            case Peer::LongAnswer:
            case Peer::ResetAfterEnd: {
                std::string const answer = fKind == Peer::LongAnswer ? LongAnswerBytes() : std::string();
                for (size_t sent = 0; sent < answer.size();) {
                    ssize_t n = send(c, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0)
                        break;
                    sent += size_t(n);
                }
                while (alive()) {
                    if (!Wait(c, POLLIN, 20))
                        continue;
                    ssize_t n = recv(c, chunk, sizeof chunk, 0);
                    if (n <= 0)
                        break;
                    fReceived.append(chunk, size_t(n));
                }
                if (fKind == Peer::ResetAfterEnd) {
                    CarryAcknowledgement(c);
                    linger reset{1, 0};
                    setsockopt(c, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                }
                break;
            }
            case Peer::ResetUnread: {
                // Once the client's end is in, all it sent is; the close with
                // that unread is a reset.
                pollfd p{c, POLLRDHUP, 0};
                poll(&p, 1, 5000);
                CarryAcknowledgement(c);
                break;
            }
            case Peer::Echo:
                while (alive()) {
                    if (!Wait(c, POLLIN, 20))
                        continue;
                    ssize_t n = recv(c, chunk, sizeof chunk, 0);
                    if (n <= 0) {
                        fSawEnd = n == 0;
                        break;
                    }
                    fReceived.append(chunk, size_t(n));
                }
                break;
        }
        close(c);
    }

    Peer fKind;
    int fListen = -1;
    int fPort = 0;
    std::atomic<bool> fStop{false};
    std::string fReceived;
    std::atomic<bool> fSawEnd{false};
    std::thread fThread;
};

// A port nothing listens on: bound once to learn a free number, then closed.
int RefusedPort()
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

// Waits (a few seconds at most) until the client's own socket shows what the
// peer did: its bytes (POLLIN) or its end of file (POLLRDHUP). The step under
// test then starts with the peer's part already on the socket.
bool ClientSees(CTCPClient const& client, short events)
{
    if (client.State() == nullptr)
        return false;
    pollfd p{client.State()->socket, events, 0};
    return poll(&p, 1, 5000) == 1 && (p.revents & events) != 0;
}

// A tick clock of the test's own, for the moment a step's limit passes: the
// first reading after Arm() is the step's start, the second its first look
// at the limit; on that look `act` runs (the peer's part, on this thread),
// and the clock then reads `jump` ticks later.
class CLimitAtFirstLook {
public:
    CLimitAtFirstLook() { SetTickSource(&CLimitAtFirstLook::Read, this); }
    ~CLimitAtFirstLook() { SetTickSource(nullptr, nullptr); }
    CLimitAtFirstLook(CLimitAtFirstLook const&) = delete;
    CLimitAtFirstLook& operator=(CLimitAtFirstLook const&) = delete;

    void Arm(unsigned jump, std::function<void()> act)
    {
        m_Jump = jump;
        m_Act = std::move(act);
        m_Reads = 0;
        m_Armed = true;
    }
    bool Acted() const { return m_Acted; }

private:
    static unsigned Read(void* context)
    {
        auto* self = static_cast<CLimitAtFirstLook*>(context);
        if (self->m_Armed && ++self->m_Reads == 2) {
            self->m_Armed = false;
            self->m_Act();
            self->m_Acted = true;
            self->m_Now += self->m_Jump;
        }
        return self->m_Now;
    }

    unsigned m_Now = 1000;
    unsigned m_Jump = 0;
    int m_Reads = 0;
    bool m_Armed = false;
    bool m_Acted = false;
    std::function<void()> m_Act;
};

// A listening socket on loopback whose one connection is accepted on the
// test's own thread, once the client has connected; with a receive buffer
// of the size given, when one is (the window it offers the client).
class CLoopbackListener {
public:
    explicit CLoopbackListener(int receiveBuffer = 0)
    {
        m_Listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0) {
            EXPECT_EQ(setsockopt(m_Listen, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer), 0);
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(m_Listen, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(listen(m_Listen, 1), 0);
        socklen_t len = sizeof a;
        getsockname(m_Listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_Port = ntohs(a.sin_port);
    }
    ~CLoopbackListener()
    {
        if (m_Peer >= 0)
            close(m_Peer);
        close(m_Listen);
    }
    int Port() const { return m_Port; }
    int Accept()
    {
        pollfd p{m_Listen, POLLIN, 0};
        if (poll(&p, 1, 5000) == 1)
            m_Peer = accept4(m_Listen, nullptr, nullptr, SOCK_CLOEXEC);
        return m_Peer;
    }
    // Closes the connection accepted (a reset when what it was sent is unread).
    void ClosePeer()
    {
        if (m_Peer >= 0)
            close(m_Peer);
        m_Peer = -1;
    }

private:
    int m_Listen = -1;
    int m_Port = 0;
    int m_Peer = -1;
};

// The connection's state as the kernel has it (TCP_CLOSE once both ends
// have closed and acknowledged each other's end).
int TcpState(int fd)
{
    tcp_info info{};
    socklen_t len = sizeof info;
    return getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 ? info.tcpi_state : -1;
}

// A tick clock that moves on by a fixed step at every read: the client reads
// it once per wait slice or drain pass, so a limit of several seconds passes in
// a fraction of a second, and the ticks a step took are counted on the same
// clock the limits are, whatever the load on the machine.
class FastTicks : public ::testing::Test {
protected:
    void SetStep(unsigned step) { fTicks.SetStep(step); }
    unsigned Mark() const { return fTicks.Now(); }
    unsigned Since(unsigned mark) const { return fTicks.Now() - mark; }

    CFakeTicks fTicks{1000, 10};
};
} // namespace

TEST_F(FastTicks, ReceiveFromSilentPeerTimesOutAtTheStepLimit)
{
    LoopbackPeer peer(Peer::Silent);
    CTCPClient client;
    ASSERT_TRUE(client.Connect("127.0.0.1", peer.Port()));
    char buffer[200];
    unsigned before = Mark();
    EXPECT_EQ(client.Receive(buffer, sizeof buffer), -1);
    unsigned took = Since(before);
    EXPECT_GE(took, 300u);
    EXPECT_LE(took, 300u + 120u);
    ASSERT_NE(client.State(), nullptr);
    EXPECT_TRUE(client.State()->timedOut);
    EXPECT_TRUE(client.Close(true, false));
}

TEST_F(FastTicks, ReceiveTakesWhatArrivedThenStops)
{
    LoopbackPeer peer(Peer::AnswerAndWait);
    CTCPClient client;
    ASSERT_TRUE(client.Connect("127.0.0.1", peer.Port()));
    ASSERT_TRUE(ClientSees(client, POLLIN)) << "the peer's answer arrives";
    char buffer[200];
    EXPECT_EQ(client.Receive(buffer, sizeof buffer), 15);
    EXPECT_EQ(std::string(buffer, 15), "%%[ ready ]%%\r\n");
    EXPECT_TRUE(client.Close(true, false));
}

TEST_F(FastTicks, ReceiveFromClosedPeerGivesZero)
{
    LoopbackPeer peer(Peer::CloseAtOnce);
    CTCPClient client;
    ASSERT_TRUE(client.Connect("127.0.0.1", peer.Port()));
    ASSERT_TRUE(ClientSees(client, POLLRDHUP)) << "the peer's end of file arrives";
    char buffer[64];
    EXPECT_EQ(client.Receive(buffer, sizeof buffer), 0);
    // The close waits for the peer's side to acknowledge the client's end,
    // which its kernel does when it gets to it: the clock stands still until then.
    SetStep(0);
    EXPECT_TRUE(client.Close(false, false));
}

TEST_F(FastTicks, SendReachesThePeerAndCloseLetsItSeeTheEnd)
{
    // The close waits for the peer's own close, which comes once the peer
    // has read the end: the clock stands still until then.
    SetStep(0);
    LoopbackPeer peer(Peer::Echo);
    const std::string job = "%!PS\n(hello) print flush\n";
    {
        CTCPClient client;
        ASSERT_TRUE(client.Connect("127.0.0.1", peer.Port()));
        EXPECT_TRUE(client.Send(job.data(), int(job.size())));
        EXPECT_TRUE(client.Close(false, false));
        EXPECT_EQ(client.State(), nullptr);
    }
    for (int i = 0; i < 200 && !peer.SawEnd(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(peer.SawEnd());
    EXPECT_EQ(peer.Received(), job);
}

// A peer that hung up before reading (a busy or restarting RIP): the kernel
// would take the bytes into the socket buffer without complaint and the
// peer's side would answer them with a reset. Its end of file is already
// there, so the send refuses rather than count on a reader that is gone.
TEST_F(FastTicks, BytesSentAfterThePeerHungUpAreNotDelivered)
{
    for (bool longWait : {false, true}) {
        SCOPED_TRACE(longWait ? "long wait" : "normal wait");
        LoopbackPeer peer(Peer::CloseAtOnce);
        CTCPClient client;
        ASSERT_TRUE(client.Connect("127.0.0.1", peer.Port()));
        ASSERT_TRUE(ClientSees(client, POLLRDHUP)) << "the peer's end of file arrives";
        const std::string job = "%!PS\n(never read) print flush\n";
        EXPECT_FALSE(client.Send(job.data(), int(job.size())));
        client.Close(false, longWait);
        EXPECT_EQ(client.State(), nullptr);
    }
}

TEST_F(FastTicks, LongCloseOnEndlessPeerGivesUpAtItsLimit)
{
    SetStep(20);
    LoopbackPeer peer(Peer::SendForever);
    CTCPClient client;
    ASSERT_TRUE(client.Connect("127.0.0.1", peer.Port()));
    unsigned before = Mark();
    EXPECT_FALSE(client.Close(false, true));
    unsigned took = Since(before);
    EXPECT_GE(took, 1800u);
    EXPECT_LE(took, 1800u + 120u);
    EXPECT_EQ(client.State(), nullptr);
}

// Everything the peer sends while the close waits for its end reaches the
// reader, whole and in order, however long; a reader that has what it wanted
// ends the close there. How the connection stood is told however the close
// ended (in order, at its limit, stopped by the reader, or by a reset):
// whether the peer had acknowledged all that was sent, the client's end
// included (a reset before that end went leaves it short), whether all the
// data had gone out, and whether a reset ended it, even one from a peer
// whose side had acknowledged everything before it closed with it unread.
TEST_F(FastTicks, ACloseHandsItsReaderAllThePeerSendsAndTellsWhatWasAcknowledged)
{
    struct SCase {
        char const* what;
        Peer peer;
        bool stop; // the reader has what it wanted at the first piece
        unsigned step; // ticks a reading of the clock moves it on
        bool closed, acknowledged, reset;
    } const cases[] = {
        {"a long answer, then the peer's close", Peer::LongAnswer, false, 0, true, true, false},
        {"a peer that talks on, the reader stops", Peer::SendForever, true, 10, false, true, false},
        {"a peer that talks on past the limit", Peer::SendForever, false, 20, false, true, false},
        {"a reset after the client's end", Peer::ResetAfterEnd, false, 0, false, true, true},
        {"a reset before the client's end", Peer::ResetBeforeEnd, false, 0, false, false, true},
        {"closed unread after the client's end", Peer::ResetUnread, false, 0, false, true, true},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.what);
        SetStep(c.step);
        LoopbackPeer peer(c.peer);
        CTCPClient client;
        ASSERT_TRUE(client.Connect("127.0.0.1", peer.Port()));
        std::string const job = "%!PS\n(hello) print flush\n";
        ASSERT_TRUE(client.Send(job.data(), int(job.size())));
        if (c.peer == Peer::ResetBeforeEnd) {
            ASSERT_TRUE(ClientSees(client, POLLRDHUP)) << "the reset arrives";
        }
        std::string heard;
        int pieces = 0;
        STCPCloseOutcome outcome;
        outcome.acknowledged = !c.acknowledged;
        outcome.reset = !c.reset;
        // Where the close gives up before the peer's close, what its side
        // acknowledged by then is told: the reader stands until the peer's
        // kernel has acknowledged the client's end (when it gets to it), so
        // the fast clock cannot reach the limit before that.
        int const socket = client.State()->socket;
        bool const waitForAcks = c.acknowledged && !c.closed;
        unsigned const before = Mark();
        bool const closed = client.Close(
            false, true,
            [&](char const* bytes, int length) {
                if (pieces == 0 && waitForAcks) {
                    EXPECT_TRUE(Acknowledged(socket)) << "the peer's side acknowledges the client's end";
                }
                heard.append(bytes, size_t(length));
                ++pieces;
                return !c.stop;
            },
            &outcome);
        EXPECT_EQ(closed, c.closed);
        EXPECT_EQ(outcome.acknowledged, c.acknowledged);
        EXPECT_EQ(outcome.reset, c.reset);
        EXPECT_TRUE(outcome.transmitted) << "the job went out before the connection ended";
        EXPECT_EQ(client.State(), nullptr);
        if (c.peer == Peer::LongAnswer) {
            EXPECT_TRUE(heard == LongAnswerBytes()) << heard.size() << " bytes heard";
        }
        if (c.stop) {
            EXPECT_EQ(pieces, 1);
            EXPECT_LT(Since(before), 60u) << "the close ended with the reader";
        }
        if (c.step != 0 && !c.stop) {
            EXPECT_GE(Since(before), CTCPClient::kLongCloseTicks);
        }
    }
}

TEST_F(FastTicks, AbortingCloseDropsAtOnce)
{
    LoopbackPeer peer(Peer::SendForever);
    CTCPClient client;
    ASSERT_TRUE(client.Connect("127.0.0.1", peer.Port()));
    unsigned before = Mark();
    EXPECT_TRUE(client.Close(true, false));
    EXPECT_LT(Since(before), 60u);
}

// What the peer did by the moment the step's limit passes counts, even when
// the client had not looked yet (its idle work between looks ran long): an
// answer that arrived is read, a close that came in order is a close.
// A peer that never reads, its window full, holds the rest of the data in
// the client's socket; when it then closes (a reset, the data unread), the
// close tells that not all of it went out: the peer cannot have had it.
TEST(TCPClient, DataThePeersWindowHeldBackIsToldNotTransmitted)
{
    CLoopbackListener listener(4096);
    CTCPClient client;
    ASSERT_TRUE(client.Connect("127.0.0.1", listener.Port()));
    ASSERT_GE(listener.Accept(), 0);
    int const socket = client.State()->socket;
    // Room for the whole job on the client's side, so that the send ends.
    int const room = 1 << 20;
    ASSERT_EQ(setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &room, sizeof room), 0);
    std::string const job(96 * 1024, 'j');
    ASSERT_TRUE(client.Send(job.data(), int(job.size())));
    // Until all that went out is acknowledged and the rest waits for the
    // window, which the peer never opens.
    bool stalled = false;
    for (int i = 0; i < 5000 && !stalled; ++i) {
        int queued = 0, unsent = 0;
        ASSERT_EQ(ioctl(socket, SIOCOUTQ, &queued), 0);
        ASSERT_EQ(ioctl(socket, SIOCOUTQNSD, &unsent), 0);
        stalled = unsent > 0 && queued == unsent;
        if (!stalled)
            poll(nullptr, 0, 1);
    }
    ASSERT_TRUE(stalled);
    listener.ClosePeer();
    ASSERT_TRUE(ClientSees(client, POLLRDHUP)) << "the reset arrives";
    STCPCloseOutcome outcome;
    outcome.transmitted = outcome.acknowledged = true;
    EXPECT_FALSE(client.Close(false, false, nullptr, &outcome));
    EXPECT_TRUE(outcome.reset);
    EXPECT_FALSE(outcome.transmitted);
    EXPECT_FALSE(outcome.acknowledged);
}

TEST(TCPClient, WhatThePeerDidAsTheLimitPassedCounts)
{
    struct SCase {
        char const* what;
        bool receive; // else the close
    } const cases[] = {{"the answer", true}, {"the peer's close", false}};
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.what);
        CLoopbackListener listener;
        CLimitAtFirstLook clock;
        CTCPClient client;
        ASSERT_TRUE(client.Connect("127.0.0.1", listener.Port()));
        int const peer = listener.Accept();
        ASSERT_GE(peer, 0);
        if (c.receive) {
            clock.Arm(CTCPClient::kStepTicks, [&] {
                ASSERT_EQ(send(peer, "%%[ ready ]%%\r\n", 15, MSG_NOSIGNAL), 15);
                ASSERT_TRUE(Acknowledged(peer));
            });
            char buffer[64];
            EXPECT_EQ(client.Receive(buffer, sizeof buffer), 15);
            EXPECT_EQ(std::string(buffer, 15), "%%[ ready ]%%\r\n");
            EXPECT_TRUE(clock.Acted()) << "the answer came before the client's first wait";
            EXPECT_TRUE(client.Close(true, false));
        } else {
            clock.Arm(CTCPClient::kStepTicks, [&] {
                // The client's end has arrived; the peer ends its side, and the
                // client's socket has taken that end once both are closed.
                ASSERT_EQ(shutdown(peer, SHUT_WR), 0);
                for (int i = 0; i < 5000 && TcpState(peer) != TCP_CLOSE; ++i)
                    poll(nullptr, 0, 1);
                ASSERT_EQ(TcpState(peer), TCP_CLOSE);
            });
            EXPECT_TRUE(client.Close(false, false));
            EXPECT_TRUE(clock.Acted()) << "the peer closed before the client's first wait";
        }
    }
}

TEST(NetWait, EventsAlreadyThereWhenTheTimeIsUpCount)
{
    struct SCase {
        char const* what;
        bool bytes;
        NetWaitResult expected;
    } const cases[] = {
        {"bytes waiting", true, NetWaitResult::Ready},
        {"nothing", false, NetWaitResult::TimedOut},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.what);
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        if (c.bytes) {
            ASSERT_EQ(write(pair[1], "x", 1), 1);
        }
        CFakeTicks still(1000);
        EXPECT_EQ(CTickLimit(0).Wait(pair[0], POLLIN), c.expected) << "a limit already passed";
        EXPECT_EQ(NetWaitForSocket(pair[0], POLLIN, 0), c.expected) << "no time at all";
        close(pair[0]);
        close(pair[1]);
    }
}

TEST_F(FastTicks, RefusedPortFailsToConnectAndLaterStepsDoNothing)
{
    CTCPClient client;
    EXPECT_FALSE(client.Connect("127.0.0.1", RefusedPort()));
    char b[8];
    EXPECT_FALSE(client.Send("x", 1));
    EXPECT_EQ(client.Receive(b, sizeof b), -1);
}

TEST(TCPClient, EveryStepWithoutAConnectionFails)
{
    CTCPClient client;
    char b[8];
    EXPECT_FALSE(client.Send("x", 1));
    EXPECT_EQ(client.Receive(b, sizeof b), -1);
    EXPECT_FALSE(client.Close(false, true));
    client.Shutdown();
    EXPECT_EQ(client.State(), nullptr);
}

TEST(TCPClient, UnresolvableNameFailsAtOnce)
{
    CTCPClient client;
    EXPECT_FALSE(client.Connect("no-such-host.invalid", 9100));
}

TEST(Resolve, NamesGoThroughTheLookUpThreadAndNumbersDoNot)
{
    CTickLimit limit(CTCPClient::kStepTicks);
    AddrInfoList named = ResolveHost("localhost", "9100", AF_INET, SOCK_STREAM, limit);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(reinterpret_cast<sockaddr_in*>(named->ai_addr)->sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(ntohs(reinterpret_cast<sockaddr_in*>(named->ai_addr)->sin_port), 9100);

    EXPECT_EQ(ResolveHost("no-such-host.invalid", nullptr, AF_UNSPEC, SOCK_STREAM, limit), nullptr);

    // A numeric address is taken as it is, even with no time left at all.
    CFakeTicks ticks(1000, 1000);
    EXPECT_NE(ResolveHost("127.0.0.1", nullptr, AF_INET, 0, CTickLimit(0)), nullptr);
}

TEST(Reachability, LoopbackNamesAreReachableWithoutTraffic)
{
    // A refused port would fail any real probe; these names never probe.
    int port = RefusedPort();
    EXPECT_TRUE(CTCPClient::IsHostReachable("localhost", port));
    EXPECT_TRUE(CTCPClient::IsHostReachable("127.0.0.1", port));
}

// On the real clock: the ping's reply limit is only a safety net here, where on
// the fast one a loaded machine answered after the limit had already passed.
TEST(TCPClient, CapitalisedLoopbackNameGoesThroughTheRealTests)
{
    // Only the exact spellings are exempt; "LOCALHOST" is pinged first.
    if (!PingHost("127.0.0.1"))
        GTEST_SKIP() << "no ICMP socket can be opened here";
    EXPECT_TRUE(CTCPClient::IsHostReachable("LOCALHOST", RefusedPort()));
}

TEST(Ping, UnresolvableNameIsStatusTwo)
{
    CPing ping;
    int status = ping.Ping("no-such-host.invalid");
    if (status != 2)
        GTEST_SKIP() << "no ICMP socket here (errno " << status << ")";
    EXPECT_EQ(ping.Replies(), 0);
}

TEST(Ping, LoopbackAnswers)
{
    CPing ping;
    int status = ping.Ping("127.0.0.1");
    if (status == EPERM || status == EACCES || status == EPROTONOSUPPORT)
        GTEST_SKIP() << "no ICMP socket can be opened here: " << std::strerror(status);
    EXPECT_EQ(status, 0);
    EXPECT_GE(ping.Replies(), 1);
    EXPECT_TRUE(PingHost("127.0.0.1"));
}
