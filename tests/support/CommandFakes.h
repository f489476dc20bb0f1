#pragma once
// Small stand-ins for the command channel's tests: a sender that records the
// command texts instead of sending them, and a few byte helpers.

#include <cstdint>
#include <string>
#include <vector>

#include "support/FakeMainWindow.h"
#include "command/CommandSender.h"

struct SentCommand {
    std::string text;
    std::string tag;
    std::string failureText;
    std::string caption;

    bool operator==(const SentCommand&) const = default;
};

class RecordingSender : public CommandSender {
public:
    void SendCommand(const std::string& text, const std::string& tag,
                     const std::string& failureText, const std::string& caption) override
    {
        sent.push_back({text, tag, failureText, caption});
    }

    std::vector<SentCommand> sent;
};

inline std::vector<std::uint8_t> BytesOf(const std::string& text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// A key text of 64 hexadecimal digits made from a seed.
inline std::string KeyText(unsigned seed)
{
    static const char digits[] = "0123456789abcdef";
    std::string key;
    for (unsigned i = 0; i < 64; ++i)
        key += digits[(seed * 7 + i * 13) % 16];
    return key;
}
