#pragma once
// The distinct Responses of one fleet scan, gathered as they arrive.  A
// Response heard again, on any adapter, is kept once, with the adapter of
// the lowest index.  What one scan keeps is bounded, so that a host that
// sprays Responses cannot fill the workstation's memory or stall the scan:
// at most MaxFromOneAddress Responses from one address and MaxInAll in all.
// The rest are counted as left out, by the address they came from when
// that address has Responses kept.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "fleet/ScanFindings.h"

class KeptResponses {
public:
    // Far above any site's devices: a segment of a thousand controllers
    // and the workstation's adapters stay well inside it, yet a scan of
    // this many Responses is read, checked and listed in well under a
    // second.
    static constexpr std::size_t MaxInAll = 4096;
    // A batch of new devices may share one factory address, and each then
    // answers from it; hundreds fit.  A host sending more is a problem of
    // its own, and cannot crowd the others out of the scan.
    static constexpr std::size_t MaxFromOneAddress = 1024;

    enum class Offered { New, Known, LeftOut };
    // Keeps the Response unless it is known already or past a bound.
    Offered Offer(const ScanResponse& response);
    // Forgets everything, for a new scan.
    void Clear();

    // The Responses kept, in the order they first came.
    const std::vector<ScanResponse>& Kept() const { return kept_; }
    // What was left out from each address that also has Responses kept.
    const ScanLeftOut& LeftOut() const { return leftOut_; }
    // Every Response left out, from all addresses.
    std::uint64_t LeftOutInAll() const { return leftOutInAll_; }

private:
    std::vector<ScanResponse> kept_;
    // Each kept Response's position, by its ResponseKey.
    std::unordered_map<std::string, std::size_t> positions_;
    // How many Responses were kept from each address.
    std::unordered_map<std::string, std::size_t> fromAddress_;
    ScanLeftOut leftOut_;
    std::uint64_t leftOutInAll_ = 0;
};
