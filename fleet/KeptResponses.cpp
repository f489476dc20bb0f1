// The bounded set of a fleet scan's Responses.

#include "fleet/KeptResponses.h"

KeptResponses::Offered KeptResponses::Offer(const ScanResponse& response)
{
    std::string key = ResponseKey(response);
    const auto known = positions_.find(key);
    if (known != positions_.end()) {
        ScanResponse& kept = kept_[known->second];
        if (response.device.Adapter < kept.device.Adapter)
            kept.device.Adapter = response.device.Adapter;
        return Offered::Known;
    }
    // An address with nothing kept gets no entry: a host that sends from
    // ever new addresses fills no table.
    const auto from = fromAddress_.find(response.source);
    const std::size_t fromHere = from == fromAddress_.end() ? 0 : from->second;
    const bool pastItsShare = fromHere >= MaxFromOneAddress;
    if (pastItsShare || kept_.size() >= MaxInAll) {
        ++leftOutInAll_;
        if (fromHere != 0) {
            LeftOutResponses& left = leftOut_[response.source];
            ++left.count;
            left.pastItsShare = left.pastItsShare || pastItsShare;
        }
        return Offered::LeftOut;
    }
    ++fromAddress_[response.source];
    positions_.emplace(std::move(key), kept_.size());
    kept_.push_back(response);
    return Offered::New;
}

void KeptResponses::Clear()
{
    kept_.clear();
    positions_.clear();
    fromAddress_.clear();
    leftOut_.clear();
    leftOutInAll_ = 0;
}
