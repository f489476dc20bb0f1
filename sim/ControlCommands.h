#pragma once
// The control language of the simulator, shared by its standard input and
// its control socket: bench inputs, faults, settings, restarts and state
// queries, one command per line.  Every answer ends with a line "ok" or
// "error: ...".

#include "SimDevice.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sim {

class ControlCommands {
public:
    ControlCommands(std::vector<std::unique_ptr<SimDevice>> &devices, std::function<void()> quit);

    std::string execute(const std::string &line);

    // Words of a line; "double quoted" words may hold blanks.
    static std::vector<std::string> words(const std::string &line);

    static std::string helpText();

private:
    std::vector<SimDevice *> select(const std::string &selector) const;

    std::vector<std::unique_ptr<SimDevice>> &m_devices;
    std::function<void()> m_quit;
};

} // namespace sim
