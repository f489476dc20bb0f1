#pragma once
// Discovery for all simulated devices: one socket on 0.0.0.0:10004 hears
// the broadcasts, and each packet goes to the devices it concerns — a
// Request to every device of the product it names, a Change or ReBoot to
// the device named by serial number and MAC address.

#include "Console.h"
#include "EventLoop.h"
#include "SimDevice.h"
#include "Sockets.h"

#include <memory>
#include <vector>

namespace sim {

class DiscoveryService {
public:
    DiscoveryService(EventLoop &loop, Console &console, std::vector<std::unique_ptr<SimDevice>> &devices);
    ~DiscoveryService();

    bool start(std::string &error);

    // only: the device whose own socket received the datagram, or null.
    void handle(const std::string &text, const sockaddr_in &from, SimDevice *only);

private:
    void onReadable();
    std::vector<SimDevice *> devicesNamedBy(const DiscoveryPacket &packet, SimDevice *only, std::string &why);

    EventLoop &m_loop;
    Console &m_console;
    std::vector<std::unique_ptr<SimDevice>> &m_devices;
    UniqueFd m_socket;
};

} // namespace sim
