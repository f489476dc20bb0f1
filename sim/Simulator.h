#pragma once
// The simulator as a whole: builds the devices of a lab configuration,
// starts discovery and the control interface, and runs the event loop until
// told to stop (quit, SIGINT or SIGTERM).

#include "ControlCommands.h"
#include "ControlInterface.h"
#include "Console.h"
#include "DiscoveryService.h"
#include "EventLoop.h"
#include "LabConfig.h"
#include "SimDevice.h"

#include <memory>
#include <vector>

namespace sim {

class Simulator {
public:
    explicit Simulator(const LabConfig &config);
    ~Simulator();

    // 0 after a normal stop; 1 when the lab could not be set up.
    int run();

private:
    bool setUp();
    void watchSignals();

    LabConfig m_config;
    EventLoop m_loop;
    Console m_console;
    std::vector<std::unique_ptr<SimDevice>> m_devices;
    DiscoveryService m_discovery;
    ControlCommands m_commands;
    ControlInterface m_control;
    UniqueFd m_signals;
};

} // namespace sim
