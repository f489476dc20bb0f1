// The host's name and IPv4 addresses, dotted-address conversion, and the
// start and end of socket support.
//
// POSIX sockets need no start-up, so SocketsStartup always succeeds; it only
// counts, and SocketsCleanup counts down, so that a start and a clean-up stay
// paired.  Socket calls do not check the count.

#include "platform/System.h"

#include "platform/AsyncSocket.h"
#include "platform/WsaErrors.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>

namespace {

std::atomic<int> startups{0};

int FromResolverError(int err)
{
    switch (err) {
    case EAI_NONAME: return Wsa::HOST_NOT_FOUND_;
    case EAI_AGAIN: return Wsa::TRY_AGAIN_;
    case EAI_FAIL: return Wsa::NO_RECOVERY_;
#ifdef EAI_NODATA
    case EAI_NODATA: return Wsa::NO_DATA_;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY: return Wsa::NO_DATA_;
#endif
    case EAI_MEMORY: return Wsa::ENOBUFS_;
    case EAI_SYSTEM: return Wsa::FromErrno(errno);
    default: return Wsa::NO_RECOVERY_;
    }
}

}  // namespace

bool SocketsStartup()
{
    ++startups;
    return true;
}

void SocketsCleanup()
{
    int count = startups.load();
    while (count > 0 && !startups.compare_exchange_weak(count, count - 1)) {
    }
}

bool GetHostName(std::string& name)
{
    char buffer[HOST_NAME_MAX + 1] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0) {
        WsaSetLastError(Wsa::FromErrno(errno));
        return false;
    }
    name = buffer;
    return true;
}

bool GetHostAddresses(const std::string& name, std::vector<uint32_t>& addresses)
{
    addresses.clear();
    if (name.empty()) {
        WsaSetLastError(Wsa::HOST_NOT_FOUND_);
        return false;
    }
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;  // one entry per address, not one per socket type
    addrinfo* found = nullptr;
    int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (rc != 0) {
        WsaSetLastError(FromResolverError(rc));
        return false;
    }
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || !entry->ai_addr)
            continue;
        uint32_t address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr;
        if (std::find(addresses.begin(), addresses.end(), address) == addresses.end())
            addresses.push_back(address);
    }
    ::freeaddrinfo(found);
    if (addresses.empty()) {
        WsaSetLastError(Wsa::NO_DATA_);
        return false;
    }
    return true;
}

std::string AddressToText(uint32_t networkOrder)
{
    in_addr address = {};
    address.s_addr = networkOrder;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

bool TextToAddress(const std::string& text, uint32_t& networkOrder)
{
    in_addr address = {};
    if (::inet_pton(AF_INET, text.c_str(), &address) != 1)
        return false;
    networkOrder = address.s_addr;
    return true;
}
