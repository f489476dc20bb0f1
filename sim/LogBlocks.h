#pragma once
// How a door-lock controller cuts its event log into the blocks it sends
// over the log connection: a header block, the records a few at a time,
// and the end marker "END OF LOG FILE\n" at the end of the last block.

#include <deque>
#include <string>
#include <vector>

namespace sim {

constexpr const char *EndOfLogMarker = "END OF LOG FILE\n";
constexpr std::size_t RecordsPerBlock = 8;

struct LogBlockPlan {
    bool closeEarly = false;  // stop after the first block, without the marker
    bool splitMarker = false; // the marker's two halves in two blocks
    bool afterMarker = false; // one more block after the marker
};

constexpr const char *AfterMarkerBlock = "TRAILING BYTES AFTER THE END MARKER\n";

std::vector<std::string> buildLogBlocks(const std::string &header, const std::deque<std::string> &records,
                                        const LogBlockPlan &plan);

// The whole log cut into pieces of SlowPieceBytes for a log sent slowly;
// an end marker that ends the log stays whole in a piece of its own.
constexpr std::size_t SlowPieceBytes = 8;
std::vector<std::string> slowLogPieces(const std::string &log);

} // namespace sim
