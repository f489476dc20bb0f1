/*
 * Picks the table positions a fleet command works on and sorts out the doubtful ones.
 * ChooseDevices matches each word against every device through Names; SortOutDoubtful splits the
 * chosen doubtful devices by force and by whether a word named them; DoubtfulLines turns that
 * split into messages.
 */
#include "fleet/DeviceChoice.h"

#include <algorithm>
#include <cctype>

namespace {

bool Names(const DeviceRecord& device, const std::string& word)
{
    // Name and IP address must match exactly, case included; only the MAC comparison ignores case
    // and separators.
    if (device.DevName == word || device.IPAddr == word)
        return true;
    const std::string digits = MacDigits(word);
    // Requiring 12 digits stops a partial MAC, or any word with a non-hex character (MacDigits
    // gives empty then), from matching by MAC.
    return digits.size() == 12 && digits == MacDigits(device.MacAddr);
}

}  // namespace

std::string MacDigits(const std::string& text)
{
    std::string digits;
    for (char c : text) {
        if (c == ':' || c == '-')
            continue;
        // Any other character means the text is not a MAC: "kitchen" gives an empty string, while
        // "AA-BB-cc:dd:ee:ff" gives "aabbccddeeff".
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return "";
        digits += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return digits;
}

DeviceChoiceResult ChooseDevices(const std::vector<DeviceRecord>& devices,
                                 const std::vector<std::string>& words, bool all)
{
    DeviceChoiceResult result;
    auto choose = [&](std::size_t index) {
        if (std::find(result.chosen.begin(), result.chosen.end(), index) == result.chosen.end())
            result.chosen.push_back(index);
    };
    // With --all every position comes first, in table order; words then add nothing new to chosen
    // but still mark their devices as named.
    if (all)
        for (std::size_t i = 0; i < devices.size(); ++i)
            choose(i);
    for (const std::string& word : words) {
        std::vector<std::size_t> named;
        for (std::size_t i = 0; i < devices.size(); ++i)
            if (Names(devices[i], word))
                named.push_back(i);
        // A word that matches no device, or several, chooses nothing.
        if (named.empty())
            result.unknown.push_back(word);
        else if (named.size() > 1)
            result.ambiguous.push_back(word);
        else {
            choose(named.front());
            if (std::find(result.named.begin(), result.named.end(), named.front()) ==
                result.named.end())
                result.named.push_back(named.front());
        }
    }
    return result;
}

std::vector<std::string> DoubtfulLines(const DoubtfulChoice& sorted,
                                       const std::function<std::string(std::size_t)>& label,
                                       const std::function<std::string(std::size_t)>& why)
{
    std::vector<std::string> lines;
    for (std::size_t index : sorted.refused)
        lines.push_back("relvanta-fleet: device " + label(index) + " is doubtful (" + why(index) +
                        "); nothing was sent (--force works it anyway)");
    // Refused devices stop the run, so the forced ones get no line then; failing ones never get a
    // line here.
    if (!lines.empty())
        return lines;
    for (std::size_t index : sorted.forced)
        lines.push_back("relvanta-fleet: device " + label(index) + " is doubtful (" + why(index) +
                        "); worked anyway (--force)");
    return lines;
}

DoubtfulChoice SortOutDoubtful(const DeviceChoiceResult& choice,
                               const std::vector<bool>& doubtful, bool force)
{
    DoubtfulChoice sorted;
    for (std::size_t index : choice.chosen) {
        if (index >= doubtful.size() || !doubtful[index])
            continue;
        const bool named =
            std::find(choice.named.begin(), choice.named.end(), index) != choice.named.end();
        // Force comes before naming, so with force nothing is refused or failing.
        if (force)
            sorted.forced.push_back(index);
        else if (named)
            sorted.refused.push_back(index);
        else
            sorted.failing.push_back(index);
    }
    return sorted;
}
