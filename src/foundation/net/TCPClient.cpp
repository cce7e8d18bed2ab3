#include "foundation/net/TCPClient.h"

#include "foundation/net/NetWait.h"
#include "foundation/net/Ping.h"
#include "foundation/net/Resolve.h"
#include "foundation/Strings.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <new>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr int kDrainPass = 1024;
// Between looks at the acknowledgements of what was sent.
constexpr int kAckPauseMs = 2;

std::atomic<CTCPClient::SendHook> gSendHook{nullptr};
std::atomic<void*> gSendHookContext{nullptr};

void DropSocket(STCPState& s)
{
    if (s.socket >= 0) {
        shutdown(s.socket, SHUT_RDWR);
        close(s.socket);
    }
    s.socket = -1;
}

// Waits for the socket; when the step's limit passes first, marks the step
// timed out and aborted, as the caller's watch would.
bool WaitOrTimeOut(STCPState& s, const CTickLimit& limit, short events)
{
    if (limit.Wait(s.socket, events) != NetWaitResult::TimedOut)
        return true;
    s.timedOut = s.abort = true;
    return false;
}

enum class Attempt { Connected, Failed, OutOfTime };

// Connects a socket of the address's own family to it, waiting no longer
// than the share of the step's time given. Anything but a connection leaves
// no socket.
Attempt ConnectTo(STCPState& s, SNetAddress const& address, const CTickLimit& share)
{
    s.socket = socket(address.family, address.socketType | SOCK_NONBLOCK | SOCK_CLOEXEC, address.protocol);
    if (s.socket < 0)
        return Attempt::Failed;
    if (connect(s.socket, reinterpret_cast<sockaddr const*>(&address.address), address.length) == 0)
        return Attempt::Connected;
    if (errno != EINPROGRESS) {
        DropSocket(s);
        return Attempt::Failed;
    }
    for (;;) {
        NetWaitResult w = share.Wait(s.socket, POLLOUT);
        if (w == NetWaitResult::TimedOut) {
            DropSocket(s);
            return Attempt::OutOfTime;
        }
        int pending = 0;
        socklen_t size = sizeof pending;
        if (w == NetWaitResult::Failed
            || getsockopt(s.socket, SOL_SOCKET, SO_ERROR, &pending, &size) != 0
            || (pending != 0 && pending != EINPROGRESS)) {
            DropSocket(s);
            return Attempt::Failed;
        }
        if (pending == 0)
            return Attempt::Connected;
    }
}

// Connects to the probe port when one is set, else to the port, trying each
// address the host resolves to in the resolver's order: a name may come with
// an address the peer does not listen on first (::1 before the 127.0.0.1 a
// RIP listens on). Each address may take an equal share of the time left
// when its turn comes (the last all of it), so the whole connect, look-up
// included, keeps within the step's limit. True when connected; a failure
// leaves no socket, and marks the step timed out only when the limit passed.
bool ConnectStep(STCPState& s, const CTickLimit& limit)
{
    char service[16];
    std::snprintf(service, sizeof service, "%d", s.probePort != 0 ? s.probePort : s.port);
    std::vector<SNetAddress> const addresses = ResolveAddresses(s.host, service, AF_UNSPEC, SOCK_STREAM, limit);
    for (size_t i = 0; i < addresses.size(); ++i) {
        // The first address is tried whatever the look-up took, as a single
        // one always was; the others only while time is left.
        if (i > 0 && limit.Expired())
            break;
        if (ConnectTo(s, addresses[i], limit.Share(uint32_t(addresses.size() - i))) == Attempt::Connected)
            return true;
    }
    s.timedOut = s.abort = limit.Expired();
    return false;
}

// Whether the connection has been reset (or broken by another error), at
// this look or an earlier one: the kernel tells an error once, to whichever
// call comes first, so every step that meets one notes it.
bool Broken(STCPState& s)
{
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(s.socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
        s.reset = true;
    return s.reset;
}

// Whether the peer has ended its side or reset the connection, looked at
// without waiting and without taking a byte it sent.
bool PeerEnded(STCPState& s)
{
    pollfd p{s.socket, static_cast<short>(POLLIN | POLLRDHUP), 0};
    if (poll(&p, 1, 0) <= 0)
        return false;
    if ((p.revents & POLLERR) != 0)
        Broken(s);
    if ((p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0)
        return true;
    char byte;
    ssize_t const n = recv(s.socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        s.reset = true;
        return true;
    }
    return n == 0;
}

bool SendStep(STCPState& s, const CTickLimit& limit)
{
    if (s.socket < 0)
        return false;
    // A peer that has ended its side (or reset) before the first byte goes
    // will never read what is sent: the kernel would still take the bytes
    // without complaint.
    if (PeerEnded(s))
        return false;
    const char* data = static_cast<const char*>(s.data);
    int sent = 0;
    while (sent < s.length) {
        ssize_t n = send(s.socket, data + sent, size_t(s.length - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += int(n);
            continue;
        }
        if (n == 0)
            break;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            s.reset = true;
            return false;
        }
        if (!WaitOrTimeOut(s, limit, POLLOUT))
            return false;
    }
    return sent == s.length;
}

// Reads until the buffer is full, the peer closes, or nothing more is waiting
// once something has arrived.
bool ReceiveStep(STCPState& s, const CTickLimit& limit)
{
    if (s.socket < 0)
        return false;
    char* buffer = static_cast<char*>(s.data);
    const int capacity = s.length;
    int got = 0;
    while (got < capacity) {
        ssize_t n = recv(s.socket, buffer + got, size_t(capacity - got), 0);
        if (n > 0) {
            got += int(n);
            continue;
        }
        if (n == 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            s.reset = true;
            return false;
        }
        if (got > 0)
            break;
        if (!WaitOrTimeOut(s, limit, POLLIN))
            return false;
    }
    s.length = got;
    return true;
}

enum class Acks {
    All, // every byte sent, our end included, acknowledged
    Pending, // some not acknowledged yet
    Failed // never all will be: the connection is gone (a reset, another error) or our end never went
};

// Whether the connection can still carry an acknowledgement.
bool ConnectionGone(STCPState& s)
{
    if (Broken(s))
        return true;
    tcp_info info{};
    socklen_t size = sizeof info;
    return getsockopt(s.socket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 || info.tcpi_state == TCP_CLOSE;
}

// Where the acknowledgements of what was sent stand. The count is the bytes
// sent (our end counting one once it went) beyond the last acknowledgement
// the peer's side sent; a reset does not take back what was acknowledged
// before it, so it stands after one, until the socket is closed.
Acks LookAtAcks(STCPState& s)
{
    int unacknowledged = 0;
    if (ioctl(s.socket, SIOCOUTQ, &unacknowledged) != 0)
        return Acks::Failed;
    if (unacknowledged == 0 && s.ended)
        return Acks::All;
    return !s.ended || ConnectionGone(s) ? Acks::Failed : Acks::Pending;
}

// How the connection stands as a close ends, told before the socket goes:
// what the peer acknowledged, whether all the data had gone out (the count
// not sent yet holds our end, once it went, as one), and whether a reset
// ended it, one that came after the peer's end included.
void LookAtEnd(STCPState& s, bool acknowledged)
{
    int unsent = 0;
    s.outcome.transmitted = ioctl(s.socket, SIOCOUTQNSD, &unsent) == 0 && unsent <= (s.ended ? 1 : 0);
    s.outcome.acknowledged = acknowledged;
    s.outcome.reset = Broken(s);
}

// Whether the peer took every byte sent and the end of our data: its side
// acknowledged them all and the connection holds no error. An end of file
// alone proves nothing: a peer that closed before reading (a busy or
// restarting RIP) also ends its side, and answers the data that reaches it
// afterwards with a reset, not an acknowledgement.
bool PeerTookEverything(STCPState& s, const CTickLimit& limit)
{
    for (;;) {
        Acks const acks = LookAtAcks(s);
        if (acks != Acks::Pending)
            return acks == Acks::All;
        if (limit.Expired()) {
            s.timedOut = s.abort = true;
            return false;
        }
        // Nothing to poll for: an acknowledgement wakes no one.
        NetPause(kAckPauseMs);
    }
}

// Lets the peer see the end of our data, then reads what it still sends until
// it closes (handed to s.reader when there is one); bounded by the caller's
// limit, so a peer that never stops talking cannot hold the program. True
// only when the peer closed in order after taking everything we sent.
bool CloseStep(STCPState& s, const CTickLimit& limit)
{
    s.outcome = STCPCloseOutcome{};
    if (s.socket < 0)
        return false;
    if (s.abort) {
        DropSocket(s);
        return true;
    }
    // Refused (ENOTCONN) when the connection is already gone, a reset having
    // come before our end: then the end never went out, and what the peer
    // had is not all we meant to send.
    if (shutdown(s.socket, SHUT_WR) == 0)
        s.ended = true;
    else if (!s.ended)
        s.reset = true;
    // Given up before the peer's close (at the limit, or the reader has what
    // it wanted): how things stood by then is still told.
    auto giveUp = [&s] {
        LookAtEnd(s, LookAtAcks(s) == Acks::All);
        return false;
    };
    char scratch[kDrainPass];
    for (;;) {
        ssize_t n = recv(s.socket, scratch, sizeof scratch, 0);
        if (n > 0) {
            if (s.reader != nullptr && !(*s.reader)(scratch, int(n)))
                return giveUp();
            if (limit.Expired()) {
                s.timedOut = s.abort = true;
                return giveUp();
            }
            continue;
        }
        if (n == 0)
            break;
        if (errno == EINTR)
            continue;
        // A reset (or another error) instead of an orderly close: a peer
        // that closes with bytes of ours unread sends one, whatever its side
        // had acknowledged before.
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            s.reset = true;
            return giveUp();
        }
        if (!WaitOrTimeOut(s, limit, POLLIN))
            return giveUp();
    }
    bool const delivered = PeerTookEverything(s, limit);
    LookAtEnd(s, delivered);
    close(s.socket);
    s.socket = -1;
    return delivered && !s.outcome.reset;
}

template <typename Step> bool RunStep(STCPState& s, uint32_t limitTicks, Step step)
{
    s.result = false;
    s.done = false;
    CTickLimit limit(limitTicks);
    s.result = step(s, limit);
    s.done = true;
    return s.result;
}
} // namespace

CTCPClient::~CTCPClient()
{
    if (fState != nullptr)
        DropSocket(*fState);
    delete fState;
}

bool CTCPClient::Connect(char const* host, int port)
{
    if (host == nullptr || std::strlen(host) >= sizeof(fState->host))
        return false;
    if (fState != nullptr) {
        DropSocket(*fState);
        delete fState;
    }
    fState = new (std::nothrow) STCPState;
    if (fState == nullptr)
        return false;
    fState->port = port;
    CopyStringField(fState->host, host, sizeof fState->host);
    return RunStep(*fState, kStepTicks, ConnectStep);
}

bool CTCPClient::Send(char const* data, int length)
{
    if (fState == nullptr || data == nullptr || length < 0)
        return false;
    if (SendHook hook = gSendHook.load())
        hook(gSendHookContext.load());
    fState->data = const_cast<char*>(data);
    fState->length = length;
    return RunStep(*fState, kStepTicks, SendStep);
}

int CTCPClient::Receive(void* buffer, int capacity)
{
    if (fState == nullptr || buffer == nullptr || capacity < 0)
        return -1;
    fState->data = buffer;
    fState->length = capacity;
    if (!RunStep(*fState, kStepTicks, ReceiveStep))
        return -1;
    return fState->length;
}

bool CTCPClient::Close(bool abort, bool longWait, CloseReader const& reader, STCPCloseOutcome* outcome)
{
    if (outcome != nullptr)
        *outcome = STCPCloseOutcome{};
    if (fState == nullptr)
        return false;
    fState->abort = abort;
    fState->longWait = longWait;
    fState->reader = reader ? &reader : nullptr;
    bool ok = RunStep(*fState, longWait ? kLongCloseTicks : kStepTicks, CloseStep);
    fState->reader = nullptr;
    if (outcome != nullptr)
        *outcome = fState->outcome;
    DropSocket(*fState);
    delete fState;
    fState = nullptr;
    return ok;
}

void CTCPClient::SetSendHook(SendHook hook, void* context)
{
    gSendHookContext = context;
    gSendHook = hook;
}

void CTCPClient::Shutdown()
{
    if (fState != nullptr && fState->socket >= 0 && shutdown(fState->socket, SHUT_RDWR) == 0)
        fState->ended = true;
}

bool CTCPClient::PeerClosed() const
{
    return fState == nullptr || fState->socket < 0 || PeerEnded(*fState);
}

bool CTCPClient::PeerAddress(std::string* numeric) const
{
    if (fState == nullptr || fState->socket < 0 || numeric == nullptr)
        return false;
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    char text[NI_MAXHOST];
    if (getpeername(fState->socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0
        || getnameinfo(reinterpret_cast<sockaddr const*>(&peer), length, text, sizeof text, nullptr, 0,
                       NI_NUMERICHOST)
            != 0)
        return false;
    *numeric = text;
    return true;
}

bool CTCPClient::IsHostReachable(char const* host, int port)
{
    if (host == nullptr)
        return false;
    if (std::strcmp(host, "localhost") == 0 || std::strcmp(host, "127.0.0.1") == 0)
        return true;
    if (PingHost(host))
        return true;

    // The discard service, then FTP: ports that answer without any exchange.
    {
        STCPState probe;
        if (std::strlen(host) < sizeof probe.host) {
            CopyStringField(probe.host, host, sizeof probe.host);
            bool reached = RunStep(probe, kStepTicks, [](STCPState& s, const CTickLimit& limit) {
                for (int probePort : {9, 21}) {
                    s.probePort = probePort;
                    if (ConnectStep(s, limit))
                        return CloseStep(s, limit);
                    if (s.timedOut)
                        return false;
                }
                return false;
            });
            DropSocket(probe);
            if (reached)
                return true;
        }
    }

    CTCPClient client;
    if (!client.Connect(host, port))
        return false;
    return client.Close(false, false);
}
