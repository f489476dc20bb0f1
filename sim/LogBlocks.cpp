// Cutting the event log into blocks.

#include "LogBlocks.h"

#include <algorithm>

namespace sim {

// The header is always a block of its own, and records are packed RecordsPerBlock to a block. The
// end marker follows the leftover records when there are any, gets a block of its own when there
// are no records, or is appended to the last full block when the records fill their blocks
// exactly. closeEarly returns only the header, without the marker.
std::vector<std::string> buildLogBlocks(const std::string &header, const std::deque<std::string> &records,
                                        const LogBlockPlan &plan)
{
    std::vector<std::string> blocks{header};
    if (plan.closeEarly)
        return blocks;

    std::string block;
    std::size_t inBlock = 0;
    for (const std::string &record : records) {
        block += record;
        if (++inBlock == RecordsPerBlock) {
            blocks.push_back(block);
            block.clear();
            inBlock = 0;
        }
    }
    const std::string marker = EndOfLogMarker;
    // The first half of the marker follows any leftover records, even none, and the second half
    // always gets a block of its own.
    if (plan.splitMarker) {
        const std::size_t half = marker.size() / 2;
        blocks.push_back(block + marker.substr(0, half));
        blocks.push_back(marker.substr(half));
    } else if (!block.empty() || blocks.size() == 1) {
        blocks.push_back(block + marker);
    } else {
        blocks.back() += marker;
    }
    if (plan.afterMarker)
        blocks.push_back(AfterMarkerBlock);
    return blocks;
}

// The log is cut into pieces of SlowPieceBytes bytes, the last one possibly shorter. A marker at
// the very end is never cut and is sent as the final piece on its own.
std::vector<std::string> slowLogPieces(const std::string &log)
{
    const std::string marker = EndOfLogMarker;
    const bool endsWithMarker = log.size() >= marker.size()
        && log.compare(log.size() - marker.size(), marker.size(), marker) == 0;
    const std::size_t body = endsWithMarker ? log.size() - marker.size() : log.size();
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < body; at += SlowPieceBytes)
        pieces.push_back(log.substr(at, std::min(SlowPieceBytes, body - at)));
    if (endsWithMarker)
        pieces.push_back(marker);
    return pieces;
}

} // namespace sim
