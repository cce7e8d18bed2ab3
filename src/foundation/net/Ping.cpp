#include "foundation/net/Ping.h"

#include "foundation/Memory.h"
#include "foundation/net/NetWait.h"
#include "foundation/net/Resolve.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr int kRequestSize = 44;
constexpr int kRequests = 4;
constexpr int kReplyWaitMs = 500;
constexpr int kSendTimeoutMs = 2500;
constexpr int kStatusBadReply = 1;
constexpr int kStatusNoHost = 2;
// A name server that does not answer costs no more than a silent host would.
constexpr unsigned kResolveTicks = 150;

uint16_t InternetChecksum(const uint8_t* data, int length)
{
    uint32_t sum = 0;
    for (int i = 0; i + 1 < length; i += 2)
        sum += uint32_t(data[i]) << 8 | data[i + 1];
    if (length & 1)
        sum += uint32_t(data[length - 1]) << 8;
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}

// The identifier, sequence and tick stamp go out in host order: the reply
// check compares in the same order, so it matches whichever order that is.
void BuildRequest(uint8_t* packet, uint16_t identifier, uint16_t sequence)
{
    std::memset(packet, 0, kRequestSize);
    packet[0] = 8; // echo request
    packet[1] = 0;
    uint32_t ticks = GetTicks();
    std::memcpy(packet + 4, &identifier, 2);
    std::memcpy(packet + 6, &sequence, 2);
    std::memcpy(packet + 8, &ticks, 4);
    std::memset(packet + 12, 0x45, kRequestSize - 12);
    uint16_t sum = InternetChecksum(packet, kRequestSize);
    packet[2] = uint8_t(sum >> 8);
    packet[3] = uint8_t(sum);
}

bool ResolveIPv4(char const* host, sockaddr_in& out)
{
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    if (inet_pton(AF_INET, host, &out.sin_addr) == 1)
        return true;
    // The first IPv4 address: an echo asks whether the machine is there,
    // and a name's IPv6 addresses (::1 before 127.0.0.1) never come first
    // here; a machine that does not answer it is still looked for on every
    // address by the connects that follow.
    std::vector<SNetAddress> const addresses = ResolveAddresses(host, nullptr, AF_INET, 0, CTickLimit(kResolveTicks));
    if (addresses.empty() || addresses[0].family != AF_INET)
        return false;
    out.sin_addr = reinterpret_cast<sockaddr_in const*>(&addresses[0].address)->sin_addr;
    return true;
}
} // namespace

CPing::~CPing()
{
    CloseSocket();
}

void CPing::CloseSocket()
{
    if (fSocket >= 0)
        close(fSocket);
    fSocket = -1;
}

int CPing::Ping(char const* host)
{
    fStatus = 0;
    fReplies = 0;
    if (host == nullptr)
        return fStatus = kStatusNoHost;

    // A raw socket sees every ICMP packet with its IP header; where the process
    // may not open one, the kernel's unprivileged echo socket delivers only the
    // replies to this socket, without the IP header, with an identifier of the
    // kernel's choosing.
    bool raw = true;
    fSocket = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fSocket < 0) {
        raw = false;
        fSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    }
    if (fSocket < 0)
        return fStatus = errno;

    timeval sendTimeout{kSendTimeoutMs / 1000, (kSendTimeoutMs % 1000) * 1000};
    if (setsockopt(fSocket, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout) != 0)
        return fStatus = errno;
    int ttl = 255;
    (void)setsockopt(fSocket, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);

    sockaddr_in destination;
    if (!ResolveIPv4(host, destination))
        return fStatus = kStatusNoHost;

    const uint16_t identifier = uint16_t(getuid() & 0xFFFF);
    uint8_t packet[kRequestSize];
    uint8_t reply[1024];
    for (int sequence = 0; sequence < kRequests; ++sequence) {
        BuildRequest(packet, identifier, uint16_t(sequence));
        if (sendto(fSocket, packet, kRequestSize, 0, reinterpret_cast<sockaddr*>(&destination),
                sizeof destination)
            < 0) {
            fStatus = errno;
            if (fStatus == ETIMEDOUT || fStatus == EAGAIN)
                continue;
            return fStatus;
        }

        NetWaitResult waited = NetWaitForSocket(fSocket, POLLIN, kReplyWaitMs);
        if (waited != NetWaitResult::Ready) {
            if (waited == NetWaitResult::Failed)
                return fStatus = errno;
            fStatus = EAGAIN; // what a receive time-out gives
            continue;
        }
        ssize_t got = recv(fSocket, reply, sizeof reply, 0);
        if (got < 0) {
            fStatus = errno;
            if (fStatus == ETIMEDOUT || fStatus == EAGAIN)
                continue;
            return fStatus;
        }

        int headerLength = raw ? (reply[0] & 0x0F) * 4 : 0;
        if (got < headerLength + 8 || reply[headerLength] != 0 /* echo reply */) {
            fStatus = kStatusBadReply;
            continue;
        }
        if (!raw) {
            // The kernel already routed only this socket's replies here and
            // rewrote the identifier, so every echo reply is ours.
            ++fReplies;
            continue;
        }
        uint16_t replyIdentifier;
        std::memcpy(&replyIdentifier, reply + headerLength + 4, 2);
        if (replyIdentifier == identifier)
            ++fReplies;
        else
            fStatus = kStatusBadReply;
    }

    if ((fStatus == kStatusBadReply || fStatus == ETIMEDOUT || fStatus == EAGAIN) && fReplies > 0)
        fStatus = 0;
    return fStatus;
}

bool PingHost(char const* host)
{
    CPing ping;
    int status = ping.Ping(host);
    ping.CloseSocket();
    return status == 0;
}
