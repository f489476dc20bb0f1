#pragma once
// The terminal's view of a fleet run: on a terminal each running device has
// a progress line, drawn again four times a second and fitted to the
// terminal's size; otherwise each device's end (and a firmware load's
// start) is a plain line.  A summary ends the run.  Texts that came from
// the network are escaped.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fleet/DeviceRun.h"
#include "platform/TerminalLimits.h"

// The progress lines as they fit the terminal: each cut to its width, and
// at most its height less two lines, the last of them then saying how many
// more devices run.
std::vector<std::string> FitTerminal(const std::vector<std::string>& lines,
                                     const std::optional<TerminalSize>& size);

class TerminalRunView : public DeviceRunEvents {
public:
    struct Settings {
        std::FILE* out = nullptr;
        bool terminal = false;
        // The size of the terminal the progress lines are drawn on, asked
        // before each drawing; none draws them whole.
        std::function<std::optional<TerminalSize>()> terminalSize;
        // The size of a firmware image, for the progress lines.
        std::uint64_t imageBytes = 0;
    };

    TerminalRunView(const DeviceRun& run, const Settings& settings);

    // DeviceRunEvents
    void DeviceChanged(std::size_t position, const DeviceJob& job) override;
    void Ticked(int tick) override;
    void Ended() override;

    // The device's line, its texts escaped.
    std::string Line(const DeviceJob& job) const;

private:
    void Report(const DeviceJob& job);
    void DrawProgress();
    void WriteSummary();

    const DeviceRun& run_;
    std::FILE* out_;
    bool terminal_;
    std::function<std::optional<TerminalSize>()> terminalSize_;
    std::uint64_t imageBytes_;
    int drawnLines_ = 0;
};
