#pragma once
// Reads a whole Intel HEX file once and checks its bytes with the monitor's
// own HEX reader, so that a damaged file is refused before any device is
// touched: every record must pass the reader's checks and an end-of-file
// record must come.  The bytes checked are kept, and they are what every
// device is sent: the file is not read again.

#include <cstdint>
#include <memory>
#include <string>

struct HexFileVerdict {
    bool usable = false;
    // Why not, in the reader's words; "" when usable.
    std::string reason;
    std::uint32_t records = 0;
    // Bytes of record text the load sends: the records of the types it
    // sends (data, end of file, extended addresses), each with a line feed.
    std::uint64_t recordBytes = 0;
    // The file's bytes as read and checked; null when it could not be read.
    std::shared_ptr<const std::string> image;
};

HexFileVerdict CheckHexFile(const std::string& path);
