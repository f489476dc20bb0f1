// Splitting command datagrams into lines and fields, and the two wire forms.

#include "CommandText.h"

namespace sim {

namespace {

bool isWordCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Splits on every bar and keeps empty fields. a||b gives a, an empty field and b; a trailing bar
// adds a trailing empty field; a line with no bar is one field.
std::vector<std::string> splitFields(std::string_view line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = line.find('|', start);
        if (bar == std::string_view::npos) {
            fields.emplace_back(line.substr(start));
            return fields;
        }
        fields.emplace_back(line.substr(start, bar - start));
        start = bar + 1;
    }
}

std::optional<CommandLine> readLine(std::string_view line, std::string &why)
{
    std::vector<std::string> fields = splitFields(line);
    // The first three fields are the device name, nonce and command word. The name and nonce are
    // not checked here.
    if (fields.size() < 3) {
        why = "command line with fewer than three fields";
        return std::nullopt;
    }
    CommandLine command;
    command.name = fields[0];
    command.nonce = fields[1];
    command.word = fields[2];
    if (command.word.empty() || command.word.size() > 16) {
        why = "command line without a command word";
        return std::nullopt;
    }
    for (char c : command.word) {
        if (!isWordCharacter(c)) {
            why = "command word with characters other than letters and digits";
            return std::nullopt;
        }
    }
    command.args.assign(fields.begin() + 3, fields.end());
    // Only one trailing empty field is dropped. Door|n|open| gives no args, but Door|n|open||
    // gives one empty arg.
    if (!command.args.empty() && command.args.back().empty())
        command.args.pop_back();
    return command;
}

} // namespace

std::optional<CommandDatagram> CommandDatagram::read(std::string_view text, std::string &why)
{
    if (text.empty()) {
        why = "empty command text";
        return std::nullopt;
    }
    if (text.size() > MaxCommandDatagram) {
        why = "command text longer than " + std::to_string(MaxCommandDatagram) + " bytes";
        return std::nullopt;
    }
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Any byte below 32 other than newline fails, and so does 127. Bytes from 128 up pass.
        if ((byte < 32 && c != '\n') || byte == 127) {
            why = "command text with control characters (wrong key, or not a command)";
            return std::nullopt;
        }
    }
    // Only one final newline is removed. The <= in the loop still reads the last line, so a\n\n
    // leaves an empty last line, which readLine refuses.
    if (text.back() == '\n')
        text.remove_suffix(1);

    CommandDatagram datagram;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        // Checked before each line is read, so four lines are accepted and a fifth fails.
        if (datagram.lines.size() == MaxCommandLines) {
            why = "more than " + std::to_string(MaxCommandLines) + " command lines in one datagram";
            return std::nullopt;
        }
        const auto line = readLine(text.substr(start, end - start), why);
        if (!line)
            return std::nullopt;
        datagram.lines.push_back(*line);
        start = end + 1;
    }
    return datagram;
}

std::optional<std::string> decodeDatagram(const Bytes &data, const Cipher *cipher, std::string &why)
{
    if (data.empty()) {
        why = "zero-length command datagram";
        return std::nullopt;
    }
    if (data.size() > MaxCommandDatagram) {
        why = "command datagram of " + std::to_string(data.size()) + " bytes is too long";
        return std::nullopt;
    }
    Bytes plain = data;
    if (cipher) {
        // Ciphertext must be whole blocks, because decrypt would otherwise drop the tail without
        // notice.
        if (data.size() % 16 != 0) {
            why = "encrypted command datagram of " + std::to_string(data.size())
                + " bytes is not whole 16-byte blocks";
            return std::nullopt;
        }
        plain = cipher->decrypt(data);
    }
    std::string text(plain.begin(), plain.end());
    // Cutting at the first zero byte strips the zero padding after decryption. It also cuts plain
    // datagrams.
    const std::size_t zero = text.find('\0');
    if (zero != std::string::npos)
        text.resize(zero);
    return text;
}

Bytes encodeReply(std::string_view text, const Cipher *cipher)
{
    if (cipher)
        return cipher->encrypt(text);
    return Bytes(text.begin(), text.end());
}

} // namespace sim
