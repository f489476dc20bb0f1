// relvanta-fleet: works many door-lock controllers on the local network at
// once from a terminal, through the same machines as the utility's window.

#include <QCoreApplication>

#include <cstdio>
#include <string>
#include <vector>

#include "fleet/FleetCommandLine.h"
#include "fleet/FleetReporter.h"
#include "fleet/FleetRunner.h"
#include "fleet/FleetStation.h"
#include "platform/DataFolder.h"
#include "platform/NetworkAdapters.h"

#include <unistd.h>

int main(int argc, char** argv)
{
    const FleetRequest request =
        ParseFleetCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (request.action) {
    case FleetRequest::Action::Help:
        std::fputs(FleetUsageText().c_str(), stdout);
        return 0;
    case FleetRequest::Action::Version:
        std::fputs(FleetVersionText().c_str(), stdout);
        return 0;
    case FleetRequest::Action::Refuse:
        std::fprintf(stderr, "relvanta-fleet: %s\n", request.message.c_str());
        return FleetRunner::BadInput;
    case FleetRequest::Action::Run:
        break;
    }
    std::string folderError;
    if (request.dataFolder && !EnterDataFolder(folderError)) {
        std::fprintf(stderr, "relvanta-fleet: %s\n", folderError.c_str());
        return 1;
    }

    QCoreApplication application(argc, argv);
    FleetReporter reporter(request.verbose ? stderr : nullptr);
    // The adapters named by --interface, or every usable one.
    const AdapterChoice adapters(SystemAdapterAddresses, request.adapter);
    FleetStation station(reporter, FleetStation::CrowdScanSocket, adapters);
    if (request.scanBufferBytes > 0)
        station.scanner.SetReceiveBufferBytes(request.scanBufferBytes);
    FleetRunner runner(request, station, adapters, stdout, stderr, isatty(1) != 0);
    return runner.Run();
}
