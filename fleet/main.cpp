// relvanta-fleet: works many door-lock controllers on the local network at
// once from a terminal, through the same machines as the utility's window.

#include <QCoreApplication>

#include <csignal>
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

namespace {

// Standard output written to its end: false when a write failed (a closed
// pipe, a full disk), so that no one takes a cut result for a whole one.
bool OutputWritten()
{
    const bool flushed = std::fflush(stdout) == 0 && !std::ferror(stdout);
    return std::fclose(stdout) == 0 && flushed;
}

// The exit status once the output has been written: a failed write turns
// a result that looked whole (0, or 1 with every device's record) into 4.
int Finish(int status)
{
    if (!OutputWritten() && (status == FleetRunner::AllSucceeded ||
                             status == FleetRunner::SomeFailed)) {
        std::fputs("relvanta-fleet: standard output could not be written\n", stderr);
        return FleetRunner::OutputFailed;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    // A reader that goes away (`| head`) must not cut the devices' work
    // short: the writes fail instead, and the exit status says so.
    std::signal(SIGPIPE, SIG_IGN);
    const FleetRequest request =
        ParseFleetCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (request.action) {
    case FleetRequest::Action::Help:
        std::fputs(FleetUsageText().c_str(), stdout);
        return Finish(0);
    case FleetRequest::Action::Version:
        std::fputs(FleetVersionText().c_str(), stdout);
        return Finish(0);
    case FleetRequest::Action::Refuse:
        std::fprintf(stderr, "relvanta-fleet: %s\n", request.message.c_str());
        return FleetRunner::BadInput;
    case FleetRequest::Action::Run:
        break;
    }
    std::string folderError;
    // A data folder that cannot be made or entered is a wrong call: nothing
    // has gone to any device.
    if (request.dataFolder && !EnterDataFolder(folderError)) {
        std::fprintf(stderr, "relvanta-fleet: %s\n", folderError.c_str());
        return FleetRunner::BadInput;
    }

    QCoreApplication application(argc, argv);
    FleetReporter reporter(request.verbose ? stderr : nullptr);
    // The adapters named by --interface, or every usable one.
    const AdapterChoice adapters(SystemAdapterAddresses, request.adapter);
    FleetStation station(reporter, FleetStation::CrowdScanSocket, adapters);
    if (request.scanBufferBytes > 0)
        station.scanner.SetReceiveBufferBytes(request.scanBufferBytes);
    FleetRunner runner(request, station, adapters, stdout, stderr, isatty(1) != 0);
    return Finish(runner.Run());
}
