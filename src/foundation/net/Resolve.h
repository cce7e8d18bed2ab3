// Name look-up that keeps the program running: a slow or dead name server
// costs at most the caller's tick limit, with idle time given while waiting.
#pragma once

#include <memory>
#include <netdb.h>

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
