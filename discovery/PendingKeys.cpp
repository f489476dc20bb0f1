/*
 * Turns the pending-key entries into the file's text and back: a heading line, then one line per
 * device with its escaped serial number, MAC address and keys as words. Entries live in a map
 * keyed by that pair, so Text writes the lines sorted by it, and Put is where repeated keys are
 * dropped.
 */
#include "discovery/PendingKeys.h"

#include <algorithm>
#include <sstream>

namespace {

constexpr const char* Heading = "# relvanta pending keys 1";

bool Plain(unsigned char c)
{
    // Space, control bytes, DEL, bytes above 0x7E and '%' itself are escaped, so no word holds
    // white space for Read to split on.
    return c > ' ' && c < 0x7F && c != '%';
}

std::string Escaped(const std::string& text)
{
    static const char* const digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (Plain(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // Upper-case hex only, the only kind HexValue reads; a space (0x20) becomes %20.
            out += digits[c >> 4];
            out += digits[c & 0x0F];
        }
    }
    // An empty text still takes a place on the line.
    return out.empty() ? "%" : out;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool Unescaped(const std::string& word, std::string& text)
{
    text.clear();
    // Escaping turns a real '%' into %25, so a lone "%" can only be the empty word.
    if (word == "%")
        return true;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (word[i] != '%') {
            text += word[i];
            continue;
        }
        // An escape needs two more characters: in "ab%4" i is 2 and 2 + 2 >= 4, so the word is
        // refused instead of read past its end.
        if (i + 2 >= word.size())
            return false;
        const int high = HexValue(word[i + 1]);
        const int low = HexValue(word[i + 2]);
        if (high < 0 || low < 0)
            return false;
        text += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

}  // namespace

std::string PendingKeys::PathBeside(const std::string& recordPath)
{
    const std::string suffix = ".OVDS";
    // The path must be longer than the suffix, so ".OVDS" alone gives ".OVDS.Pending"; the match
    // is case-sensitive.
    if (recordPath.size() > suffix.size() &&
        recordPath.compare(recordPath.size() - suffix.size(), suffix.size(), suffix) == 0)
        return recordPath.substr(0, recordPath.size() - suffix.size()) + ".Pending";
    return recordPath + ".Pending";
}

PendingKeys::Identity PendingKeys::IdentityOf(const DeviceRecord& device)
{
    return {device.SerialNum, device.MacAddr};
}

bool PendingKeys::Read(const std::string& text, std::string& why)
{
    entries_.clear();
    if (text.empty())
        return true;
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != Heading) {
        why = "not a pending-key file";
        return false;
    }
    int number = 1;
    while (std::getline(in, line)) {
        ++number;
        std::istringstream words(line);
        std::string serialWord, macWord, serial, mac, word, key;
        std::vector<std::string> keys;
        words >> serialWord >> macWord;
        // A line needs a serial word, a MAC word and at least one key; a blank line, a line of
        // fewer words or an undecodable word fails the whole reading and leaves no entries.
        bool readable = !macWord.empty() && Unescaped(serialWord, serial) &&
                        Unescaped(macWord, mac);
        while (readable && words >> word) {
            readable = Unescaped(word, key);
            keys.push_back(key);
        }
        if (!readable || keys.empty()) {
            why = "line " + std::to_string(number) + " is damaged";
            entries_.clear();
            return false;
        }
        DeviceRecord device;
        device.SerialNum = serial;
        device.MacAddr = mac;
        Put(device, keys);
    }
    return true;
}

std::string PendingKeys::Text() const
{
    if (entries_.empty())
        return std::string();
    std::string text = std::string(Heading) + "\n";
    for (const auto& [identity, keys] : entries_) {
        text += Escaped(identity.first) + " " + Escaped(identity.second);
        for (const std::string& key : keys)
            text += " " + Escaped(key);
        text += "\n";
    }
    return text;
}

std::vector<std::string> PendingKeys::KeysOf(const DeviceRecord& device) const
{
    const auto found = entries_.find(IdentityOf(device));
    return found == entries_.end() ? std::vector<std::string>() : found->second;
}

void PendingKeys::Put(const DeviceRecord& device, const std::vector<std::string>& keys)
{
    std::vector<std::string> kept;
    for (const std::string& key : keys)
        if (std::find(kept.begin(), kept.end(), key) == kept.end())
            kept.push_back(key);
    // A list of no keys removes the entry, so Text never writes a keyless line that Read would
    // refuse.
    if (kept.empty())
        entries_.erase(IdentityOf(device));
    else
        entries_[IdentityOf(device)] = kept;
}

void PendingKeys::Remove(const DeviceRecord& device)
{
    entries_.erase(IdentityOf(device));
}
