#pragma once
// Loss on the lab's link for the tests: an nftables table in both the
// workstation's and the device namespace drops that share of the packets
// arriving on the link (numgen random on the input hook, which works on
// kernels without netem and leaves the senders without any error), or
// one chosen datagram dropped (numgen inc, which counts the packets that
// reach it).  It acts
// only inside a lab made by lab/lab.sh; the tables go with the lab's
// namespaces, or with Clear().

#include <string>

namespace linkloss {

// Drops `percent` of every hundred packets arriving on the lab link, each
// way, counting them; "" when done, else what went wrong.
std::string LoseEachWay(int percent);

// Drops the first Change or ReBoot that reaches the devices (the first
// datagram to the discovery port larger than a Request, counted by the
// rule's counter) and nothing else; "" when done.
std::string LoseFirstChange();

// The packets the device namespace's rule has dropped so far; -1 when it
// cannot be read.
long DroppedOnDeviceSide();
// The packets the rule of the device namespace, or of the workstation's,
// has dropped so far; -1 when it cannot be read.
long Dropped(bool deviceSide);

// Removes the loss again from both namespaces.
std::string Clear();

}  // namespace linkloss
