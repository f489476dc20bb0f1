// doorlock-sim: plays one or many door-lock controllers on the lab network.

#include "LabConfig.h"
#include "Simulator.h"

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string message;
    bool help = false;
    const auto config = sim::LabConfig::fromArguments(arguments, message, help);
    if (!config) {
        // For help the message goes to stdout as it is, with exit status 0; any other failure is
        // prefixed and goes to stderr, with status 2.
        std::fputs(help ? message.c_str() : ("doorlock-sim: " + message + "\n").c_str(), help ? stdout : stderr);
        return help ? 0 : 2;
    }
    if (config->options.printConfig) {
        std::fputs(config->configText().c_str(), stdout);
        return 0;
    }
    // An exception from building or running the simulator is reported with exit status 1.
    try {
        sim::Simulator simulator(*config);
        return simulator.run();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "doorlock-sim: %s\n", error.what());
        return 1;
    }
}
