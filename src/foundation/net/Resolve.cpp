#include "foundation/net/Resolve.h"

#include "foundation/Memory.h"
#include "foundation/net/NetWait.h"
#include "platform/Threads.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace {

// Shared by the caller and the look-up thread; whichever lets go last frees it.
struct SLookup {
    std::string host;
    std::string service;
    addrinfo hints{};
    addrinfo* result = nullptr;
    int status = 0;
    std::atomic<bool> done{false};
    ~SLookup()
    {
        if (result != nullptr)
            freeaddrinfo(result);
    }
};

AddrInfoList Immediate(char const* host, char const* service, addrinfo hints)
{
    addrinfo* list = nullptr;
    if (getaddrinfo(host, service, &hints, &list) != 0)
        return nullptr;
    return AddrInfoList(list);
}

// A test's answers in place of the resolver's.
std::mutex gAnswersLock;
CResolverAnswers::Answers const* gAnswers = nullptr;

void Append(std::vector<SNetAddress>* out, addrinfo const* list)
{
    for (addrinfo const* a = list; a != nullptr; a = a->ai_next) {
        if (a->ai_addr == nullptr || a->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        SNetAddress address;
        address.family = a->ai_family;
        address.socketType = a->ai_socktype;
        address.protocol = a->ai_protocol;
        std::memcpy(&address.address, a->ai_addr, a->ai_addrlen);
        address.length = a->ai_addrlen;
        out->push_back(address);
    }
}

// The test's answer for host, when it gave one.
bool StandInAnswer(char const* host, char const* service, int family, int socketType,
                   std::vector<SNetAddress>* out)
{
    std::lock_guard<std::mutex> lock(gAnswersLock);
    if (gAnswers == nullptr)
        return false;
    for (auto const& [name, numbers] : *gAnswers) {
        if (name != host)
            continue;
        addrinfo hints{};
        hints.ai_family = family;
        hints.ai_socktype = socketType;
        hints.ai_flags = AI_NUMERICHOST;
        for (std::string const& number : numbers)
            Append(out, Immediate(number.c_str(), service, hints).get());
        return true;
    }
    return false;
}

} // namespace

AddrInfoList ResolveHost(char const* host, char const* service, int family, int socketType, const CTickLimit& limit)
{
    if (host == nullptr || *host == 0)
        return nullptr;
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = socketType;

    // A numeric address needs no name server.
    addrinfo numeric = hints;
    numeric.ai_flags = AI_NUMERICHOST;
    if (AddrInfoList list = Immediate(host, service, numeric))
        return list;

    // getaddrinfo cannot be interrupted, so it runs on a thread of its own
    // that the caller stops waiting for at its limit; nothing is ever killed.
    auto lookup = std::make_shared<SLookup>();
    lookup->host = host;
    lookup->service = service != nullptr ? service : "";
    lookup->hints = hints;
    try {
        std::thread([lookup] {
            lookup->status = getaddrinfo(lookup->host.c_str(), lookup->service.empty() ? nullptr : lookup->service.c_str(),
                                         &lookup->hints, &lookup->result);
            lookup->done.store(true, std::memory_order_release);
        }).detach();
    } catch (const std::system_error&) {
        return Immediate(host, service, hints);
    }

    while (!lookup->done.load(std::memory_order_acquire)) {
        if (limit.Expired())
            return nullptr;
        {
            CBatonRelease unlocked;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        GiveIdleTime();
    }
    if (lookup->status != 0 || lookup->result == nullptr)
        return nullptr;
    AddrInfoList list(lookup->result);
    lookup->result = nullptr;
    return list;
}

std::vector<SNetAddress> ResolveAddresses(char const* host, char const* service, int family, int socketType,
                                          const CTickLimit& limit)
{
    std::vector<SNetAddress> addresses;
    if (host == nullptr || *host == 0)
        return addresses;
    if (StandInAnswer(host, service, family, socketType, &addresses))
        return addresses;
    AddrInfoList list = ResolveHost(host, service, family, socketType, limit);
    Append(&addresses, list.get());
    return addresses;
}

CResolverAnswers::CResolverAnswers(Answers answers)
{
    std::lock_guard<std::mutex> lock(gAnswersLock);
    gAnswers = new Answers(std::move(answers));
}

CResolverAnswers::~CResolverAnswers()
{
    std::lock_guard<std::mutex> lock(gAnswersLock);
    delete gAnswers;
    gAnswers = nullptr;
}
