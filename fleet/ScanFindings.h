#pragma once
// What a person must see in a scan's result: two Responses with the same IP
// address, two Responses with the same MAC address, a Response that came
// from an address other than the IP address it gives, a MAC address that is
// not six hexadecimal pairs, an address that sent more Responses than the
// scan keeps from one address, Responses the scan left out because it was
// full, and a device whose IP address lies outside every network of the
// adapter its Response came in on (an adapter with several addresses has a
// network for each).  All but the last two make the device doubtful: the
// fleet does not work it unless told to.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/DeviceRecord.h"
#include "platform/NetworkAdapters.h"

// One Response of a scan, with the address it came from.
struct ScanResponse {
    DeviceRecord device;
    std::string source;

    bool operator==(const ScanResponse&) const = default;
};

// True when the two differ in nothing but the adapter they came in on: one
// device heard twice.
bool SameResponse(const ScanResponse& a, const ScanResponse& b);

// A text that two Responses share exactly when SameResponse holds for them.
std::string ResponseKey(const ScanResponse& response);

// The Responses of one address that a scan did not keep.
struct LeftOutResponses {
    std::uint64_t count = 0;
    // The address sent more distinct Responses than the scan keeps from
    // one address; otherwise they came when the scan already held all it
    // keeps.
    bool pastItsShare = false;
};
// By the address the Responses came from.
using ScanLeftOut = std::map<std::string, LeftOutResponses>;

// A problem text names at most this many other Responses' addresses, then
// how many more there are.
inline constexpr std::size_t NamedOthers = 8;

struct ScanFinding {
    DeviceRecord device;
    // Short texts, one per problem ("duplicate IP with <MAC>", "duplicate
    // MAC at <IP>", "answered from <address>", "MAC is not six hexadecimal
    // pairs", "too many Responses from <address>: <n> left out", "scan
    // full: <n> more Responses from <address> left out", "outside <adapter>
    // network"); empty when none.  A list of other Responses names at most
    // NamedOthers of them and ends with "and <n> more".
    std::vector<std::string> problems;
    // Those of the problems that make the device doubtful.
    std::vector<std::string> doubts;
    // It shares its IP address with another Response, as factory devices
    // do; that doubt stands first among the doubts.
    bool sharesAddress = false;

    bool Doubtful() const { return !doubts.empty(); }
    // The doubts about who the device is: all but sharing its address.
    std::vector<std::string> IdentityDoubts() const
    {
        return {doubts.begin() + (sharesAddress ? 1 : 0), doubts.end()};
    }
};

// One finding per Response, in their order.  responses are every distinct
// Response of the scan, adapters the workstation's adapters, which the
// devices name by their interface indexes, leftOut what the scan did not
// keep.  The time it takes grows with the number of Responses, not with
// its square.
std::vector<ScanFinding> FindScanProblems(const std::vector<ScanResponse>& responses,
                                          const std::vector<NetworkAdapter>& adapters,
                                          const ScanLeftOut& leftOut = {});

// True when the text is a MAC address written as six hexadecimal pairs,
// all apart by ':' or all by '-', or all together.
bool IsMacAddress(const std::string& text);

// The MAC address's 12 hexadecimal digits in capitals, the same for every
// way of writing it; empty when the text does not hold exactly 12
// hexadecimal digits and nothing but ':' and '-' between them.
std::string MacFileDigits(const std::string& text);

// True when both dotted addresses lie in the network the dotted mask
// gives; false when any of them is not a dotted IPv4 address.
bool SameNetwork(const std::string& address, const std::string& other, const std::string& mask);

// The dotted IPv4 address as a number in host order, so that addresses
// compare as numbers do; none when the text is not such an address.
std::optional<std::uint32_t> DottedAddress(const std::string& text);
