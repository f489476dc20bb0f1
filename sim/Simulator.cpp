// Setting up the devices and running the loop.

#include "Simulator.h"

#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <random>

namespace sim {

namespace {

// Each device holds a few descriptors; 500 devices need more than the
// usual soft limit of 1024.
void raiseDescriptorLimit(std::size_t devices)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    // The target is six descriptors per device plus 256 to spare; for 500 devices that is 500 * 6
    // + 256 = 3256.
    const rlim_t wanted = static_cast<rlim_t>(devices * 6 + 256);
    if (limit.rlim_cur >= wanted)
        return;
    // Only the soft limit is raised, to the target, or to the hard limit when that is finite and
    // lower: with a hard limit of 4096 the soft one becomes 3256, and with 2048 it becomes 2048. A
    // failing setrlimit is ignored, so setup goes on with the old limit.
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY || limit.rlim_max > wanted ? wanted : limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

} // namespace

// The members are built in declaration order, so m_loop, m_console and m_devices exist before the
// discovery service and the commands that hold them.
Simulator::Simulator(const LabConfig &config)
    : m_config(config)
    , m_discovery(m_loop, m_console, m_devices)
    , m_commands(m_devices, [this] { m_loop.quit(); })
    , m_control(m_loop, m_commands)
{
    m_console.setQuiet(config.options.quiet);
}

Simulator::~Simulator()
{
    // The devices go first, before the discovery service, commands and control interface that hold
    // m_devices are destroyed.
    m_devices.clear();
    if (m_signals.valid())
        m_loop.unwatch(m_signals.get());
}

bool Simulator::setUp()
{
    raiseDescriptorLimit(m_config.devices.size());
    std::string error;
    if (!m_discovery.start(error)) {
        m_console.problem("discovery", error);
        return false;
    }
    std::uint32_t seed = m_config.options.seed;
    // A seed of 0 means a new random seed on each run.
    if (seed == 0)
        seed = std::random_device()();
    // seed_seq spreads the one seed into one seed per device, so a fixed seed gives every device a
    // different but repeatable seed.
    std::seed_seq seeds{seed};
    std::vector<std::uint32_t> deviceSeeds(m_config.devices.size());
    seeds.generate(deviceSeeds.begin(), deviceSeeds.end());

    for (std::size_t i = 0; i < m_config.devices.size(); ++i) {
        auto device = std::make_unique<SimDevice>(m_loop, m_console, m_config.devices[i], static_cast<int>(i + 1),
                                                  deviceSeeds[i], m_config.options.firmwareDir);
        // A datagram on a device's own discovery socket goes to the shared discovery service,
        // which is told which device received it.
        device->onDiscoveryDatagram = [this](SimDevice &which, const std::string &text, const sockaddr_in &from) {
            m_discovery.handle(text, from, &which);
        };
        // Returns the address of the first other device whose address differs from this one's, or
        // an empty string when no device has a different address.
        device->otherAddress = [this](const SimDevice &which) {
            for (auto &other : m_devices) {
                if (other.get() != &which && other->settings().address != which.settings().address)
                    return other->settings().address;
            }
            return std::string();
        };
        // The first device that cannot bind ends setup; that device is dropped, and those already
        // started stay in m_devices.
        if (!device->start(error)) {
            m_console.problem(device->label(), error + " (is it one of the lab's device addresses?)");
            return false;
        }
        m_devices.push_back(std::move(device));
    }
    // The control socket is opened only when a path was given.
    if (!m_config.options.controlPath.empty() && !m_control.listen(m_config.options.controlPath, error)) {
        m_console.problem("control", error);
        return false;
    }
    watchSignals();
    m_console.activity("ready", std::to_string(m_devices.size()) + " devices"
                                    + (m_config.options.controlPath.empty()
                                           ? std::string()
                                           : ", control socket " + m_config.options.controlPath));
    if (m_config.options.readStdin)
        m_control.readStandardInput();
    return true;
}

void Simulator::watchSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // SIGINT and SIGTERM are blocked so that they arrive only through the signalfd, as a loop
    // event that quits. SIGPIPE is ignored so that writing to a closed connection fails with EPIPE
    // instead of ending the process.
    sigprocmask(SIG_BLOCK, &set, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    m_signals.reset(signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC));
    if (m_signals.valid())
        m_loop.watch(m_signals.get(), EPOLLIN, [this](std::uint32_t) { m_loop.quit(); });
}

int Simulator::run()
{
    if (!setUp())
        return 1;
    // Returns once the loop quits, after a signal or the quit callback given to m_commands.
    m_loop.run();
    m_console.activity("stopped", std::to_string(m_devices.size()) + " devices");
    return 0;
}

} // namespace sim
