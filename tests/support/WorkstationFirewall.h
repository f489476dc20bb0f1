#pragma once
// The lab workstation's firewall for the tests: reads the ports of the
// shipped ufw application profile, and closes the workstation namespace's
// inbound traffic with a default-drop nftables table that lets in only
// loopback, established and related traffic and the ports given.  It acts
// only inside a lab made by lab/lab.sh, never on the machine's own
// namespace; the lab's namespace is removed with the lab.

#include <string>
#include <vector>

namespace firewall {

struct Port {
    int number = 0;
    std::string protocol;  // "udp" or "tcp"
    bool operator==(const Port& other) const
    {
        return number == other.number && protocol == other.protocol;
    }
};

std::string PortText(const Port& port);  // "10004/udp"

// The ports of the profile's "ports=" line ("10004/udp|49999/tcp", a list
// "1,2/udp" too); empty when the file or the line is missing.
std::vector<Port> ProfilePorts(const std::string& path);

// The shipped profile: $RV_SOURCE_DIR/packaging/ufw/relvanta-utility.
std::string ShippedProfile();

// Replaces the workstation's inbound rules with the default-drop table that
// opens exactly these ports; "" when done, else what went wrong.
std::string CloseInboundExcept(const std::vector<Port>& open);

// Lets connection tracking forget an idle datagram flow after a second
// instead of minutes, as if the device spoke long after the workstation's
// last command; "" when done.
std::string ForgetIdleDatagramFlowsQuickly();

}  // namespace firewall
