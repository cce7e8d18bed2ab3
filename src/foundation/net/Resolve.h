// Name look-up that keeps the program running: a slow or dead name server
// costs at most the caller's tick limit, with idle time given while waiting.
#pragma once

#include <memory>
#include <netdb.h>
#include <string>
#include <sys/socket.h>
#include <utility>
#include <vector>

class CTickLimit;

struct SAddrInfoFree {
    void operator()(addrinfo* list) const
    {
        if (list != nullptr)
            freeaddrinfo(list);
    }
};
using AddrInfoList = std::unique_ptr<addrinfo, SAddrInfoFree>;

// Resolves host (a name or a numeric address) and service for the given
// family and socket type. Null when the name does not resolve or the limit
// passes first; a look-up still running then finishes on its own and is
// dropped.
AddrInfoList ResolveHost(char const* host, char const* service, int family, int socketType, const CTickLimit& limit);

// One address a host resolved to, as a socket is made and connected for it.
struct SNetAddress {
    int family = AF_UNSPEC;
    int socketType = 0;
    int protocol = 0;
    sockaddr_storage address{};
    socklen_t length = 0;
};

// Every address host resolves to for the service, family and socket type, in
// the order the resolver gives them (the order a connect tries them: a name
// such as "localhost" may come as ::1 before 127.0.0.1). Empty when the name
// does not resolve or the limit passes first, as ResolveHost.
std::vector<SNetAddress> ResolveAddresses(char const* host, char const* service, int family, int socketType,
                                          const CTickLimit& limit);

// For tests: while one lives, ResolveAddresses answers each name it lists
// with the numeric addresses given for it, in that order (those of another
// family than the one asked for left out), as a hosts file would, without
// asking the system's resolver; other names resolve as usual. One at a time.
class CResolverAnswers {
public:
    using Answers = std::vector<std::pair<std::string, std::vector<std::string>>>;
    explicit CResolverAnswers(Answers answers);
    ~CResolverAnswers();
    CResolverAnswers(CResolverAnswers const&) = delete;
    CResolverAnswers& operator=(CResolverAnswers const&) = delete;
};
