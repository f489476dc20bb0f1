// Receiving discovery packets and handing them to the devices.

#include "DiscoveryService.h"

#include <sys/epoll.h>
#include <sys/socket.h>

namespace sim {

DiscoveryService::DiscoveryService(EventLoop &loop, Console &console, std::vector<std::unique_ptr<SimDevice>> &devices)
    : m_loop(loop)
    , m_console(console)
    , m_devices(devices)
{
}

DiscoveryService::~DiscoveryService()
{
    // The socket is valid only after start succeeded, and its watch holds a callback that captures
    // this, so it is removed here to keep the loop from calling into a destroyed service.
    if (m_socket.valid())
        m_loop.unwatch(m_socket.get());
}

bool DiscoveryService::start(std::string &error)
{
    m_socket = openDatagramSocket("0.0.0.0", DiscoveryPort, true, error);
    if (!m_socket.valid())
        return false;
    // The event bits are ignored, because onReadable reads every waiting datagram whatever woke
    // it.
    m_loop.watch(m_socket.get(), EPOLLIN, [this](std::uint32_t) { onReadable(); });
    return true;
}

void DiscoveryService::onReadable()
{
    // With MSG_TRUNC, recvfrom returns a datagram's full length even when it is longer than this
    // buffer. The oversize check below therefore sees the real size.
    std::string buffer(65536, '\0');
    // Datagrams are taken one after another until recvfrom returns a negative count, which ends
    // this round whatever the error was.
    while (true) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n = recvfrom(m_socket.get(), buffer.data(), buffer.size(), MSG_TRUNC,
                                   reinterpret_cast<sockaddr *>(&from), &length);
        if (n < 0)
            return;
        // For example, a 3000-byte datagram gives n = 3000, which is more than 2048, so it is
        // logged and skipped, and the loop goes on to the next datagram.
        if (static_cast<std::size_t>(n) > MaxDiscoveryLength) {
            m_console.ignored("discovery", "datagram of " + std::to_string(n) + " bytes from " + endpointText(from)
                                               + " is too long");
            continue;
        }
        // Only the n bytes received are passed on. A null only lets every device be considered.
        handle(buffer.substr(0, static_cast<std::size_t>(n)), from, nullptr);
    }
}

void DiscoveryService::handle(const std::string &text, const sockaddr_in &from, SimDevice *only)
{
    std::string why;
    const auto packet = DiscoveryPacket::read(text, why);
    if (!packet) {
        m_console.ignored("discovery", why + " from " + endpointText(from));
        return;
    }
    const std::string &type = packet->type();
    if (type == "Response")
        return; // another device speaking
    // A Request is answered by every device whose product it names, limited to only when only is
    // given, and nothing is logged when no device matches.
    if (type == "Request") {
        for (auto &device : m_devices) {
            if ((!only || device.get() == only) && packet->isFor(device->settings()))
                device->answerRequest(from);
        }
        return;
    }
    if (type != "Change" && type != "ReBoot") {
        // The type is cut to 40 characters, so that a long or garbled type cannot flood the log
        // line.
        m_console.ignored("discovery", "packet type \"" + type.substr(0, 40) + "\" from " + endpointText(from));
        return;
    }
    const std::vector<SimDevice *> named = devicesNamedBy(*packet, only, why);
    if (named.empty()) {
        // An empty reason means that nothing reported a parse failure and simply no device
        // matched, so the packet is dropped without a log line.
        if (!why.empty())
            m_console.ignored("discovery", why + " from " + endpointText(from));
        return;
    }
    // A ReBoot needs nothing beyond the identity, so it is carried out before any Change values
    // are read.
    if (type == "ReBoot") {
        for (SimDevice *device : named)
            device->reboot();
        return;
    }
    // The order is read once and applied to every named device. One bad value rejects the packet
    // for all of them.
    const auto order = ChangeOrder::read(*packet, why);
    if (!order) {
        m_console.ignored("discovery", why + " from " + endpointText(from));
        return;
    }
    for (SimDevice *device : named)
        device->applyChange(*order);
}

// The devices that match both serial number and MAC address; failing that,
// those that match the MAC address; failing that, the serial number (a
// Change may carry a new value for one of the two).
std::vector<SimDevice *> DiscoveryService::devicesNamedBy(const DiscoveryPacket &packet, SimDevice *only,
                                                          std::string &why)
{
    const auto identity = PacketIdentity::read(packet, why);
    if (!identity)
        return {};
    std::vector<SimDevice *> best;
    int bestLevel = -1;
    for (auto &device : m_devices) {
        // Devices that are not up are skipped, as are devices outside only and devices of another
        // product.
        if ((only && device.get() != only) || !device->isUp() || !packet.isFor(device->settings()))
            continue;
        const int level = identity->matchLevel(device->settings());
        // Example: levels 0, 1, 1 for devices A, B, C. A sets best to [A] at level 0. B clears it
        // to [B] at level 1. C is appended, giving [B, C]. Level -1 never joins.
        if (level < 0 || level < bestLevel)
            continue;
        if (level > bestLevel)
            best.clear();
        bestLevel = level;
        best.push_back(device.get());
    }
    return best;
}

} // namespace sim
