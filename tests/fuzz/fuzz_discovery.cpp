// Fuzz target for the discovery Response reader: any datagram a receiver
// can get, read as a Response and element by element.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "discovery/Packets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A receiver reads at most one datagram's worth.
    const std::size_t length = size < DiscoveryDatagramSize ? size : DiscoveryDatagramSize;
    const std::string_view text(reinterpret_cast<const char*>(data), length);

    const ParsedResponse parsed = ParseResponse(text);
    if (parsed.accepted && parsed.record.PacketType != "Response")
        __builtin_trap();

    // The first bytes, when they split on a line feed, serve as the tags.
    const std::size_t split = text.find('\n');
    const std::string_view open = split == std::string_view::npos ? std::string_view("<A>")
                                                                  : text.substr(0, split);
    const std::string_view close = "</A>";
    char buffer[TagValueBufferSize];
    const bool found = GetTagValue(open, close, text, buffer);
    if (found && std::strlen(buffer) > TagValueBufferSize - 1)
        __builtin_trap();
    if (const auto value = GetTagValue(open, close, text); value && value->size() > text.size())
        __builtin_trap();
    return 0;
}
