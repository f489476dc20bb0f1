#pragma once
// The command channel's datagrams: decoding a received datagram (plain, or
// AES-256-ECB with zero padding) into command lines of the form
// "DevName|nonce|word|args...\n", and encoding a reply the same way.

#include "Cipher.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

constexpr std::size_t MaxCommandDatagram = 1024;
constexpr std::size_t MaxCommandLines = 4;

struct CommandLine {
    std::string name;
    std::string nonce;
    std::string word;
    std::vector<std::string> args; // a bare "|" at the end of the line adds nothing
};

struct CommandDatagram {
    std::vector<CommandLine> lines;

    // Nothing, with the reason in why, when the text is not one to four
    // command lines (a wrong key or a stray datagram reads as garbage).
    static std::optional<CommandDatagram> read(std::string_view text, std::string &why);
};

// The datagram's text: its bytes, decrypted when a cipher is given, up to
// the first zero byte.  Nothing, with the reason in why, when the datagram
// is empty, too long, or not whole blocks while encryption is on.
std::optional<std::string> decodeDatagram(const Bytes &data, const Cipher *cipher, std::string &why);

// The reply's bytes: the text itself, or the padded and encrypted text.
Bytes encodeReply(std::string_view text, const Cipher *cipher);

} // namespace sim
