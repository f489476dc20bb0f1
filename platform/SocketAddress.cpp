// IPv4 socket addresses made from the program's address texts, and back.

#include "platform/SocketAddress.h"

#include "platform/AsyncSocket.h"
#include "platform/System.h"
#include "platform/WsaErrors.h"

#include <arpa/inet.h>

#include <vector>

namespace {

// The address must already be in network order; only the port is swapped here.
sockaddr_in MakeAddress(uint32_t networkOrder, uint16_t port)
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = networkOrder;
    address.sin_port = htons(port);
    return address;
}

}  // namespace

bool LocalSocketAddress(const std::string& address, uint16_t port, sockaddr_in& out)
{
    // Empty text binds to every local address. Any other text must parse as dotted IPv4, or the
    // call fails with the invalid-argument code.
    uint32_t networkOrder = htonl(INADDR_ANY);
    if (!address.empty() && !TextToAddress(address, networkOrder)) {
        WsaSetLastError(Wsa::EINVAL_);
        return false;
    }
    out = MakeAddress(networkOrder, port);
    return true;
}

bool PeerSocketAddress(const std::string& host, uint16_t port, sockaddr_in& out)
{
    uint32_t networkOrder = 0;
    // Dotted text is used as it is; otherwise the name is resolved and its first address, in the
    // resolver's order, is taken. Empty text is never resolved and fails with the invalid-argument
    // code. A failed lookup sets no code here.
    if (!TextToAddress(host, networkOrder)) {
        std::vector<uint32_t> addresses;
        if (host.empty() || !GetHostAddresses(host, addresses)) {
            if (host.empty())
                WsaSetLastError(Wsa::EINVAL_);
            return false;
        }
        networkOrder = addresses.front();
    }
    out = MakeAddress(networkOrder, port);
    return true;
}

std::string SocketAddressText(const sockaddr_in& address)
{
    return AddressToText(address.sin_addr.s_addr);
}

uint16_t SocketAddressPort(const sockaddr_in& address)
{
    // Converts the port back to host order, so port 8080 made by MakeAddress reads back as 8080.
    return ntohs(address.sin_port);
}
