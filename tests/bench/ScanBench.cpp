// Benchmark of a scan of a crowded segment: 500 simulated devices answer one
// Request within the same few milliseconds.  Prints, for scans with the
// system's own receive buffer and with the buffer the scan asks for, how
// many devices were listed against how many answered, how long the scan
// took, how long after the last new device it ended (about a second: the
// idle count of 100 ticks) and how much of that the idle count took.  It
// prints figures; it does not judge them.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "app/MainWindowTemplate.h"
#include "app/OVDsUtilDlg.h"
#include "platform/DatagramSocket.h"
#include "platform/UiThread.h"
#include "support/ScriptedOperator.h"
#include "support/TempDir.h"
#include "support/SimProbe.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Devices = 500;
constexpr int Rounds = 5;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// What the system grants a datagram socket that asks for `bytes` (0: asks
// for nothing).
int GrantedReceiveBuffer(int bytes)
{
    DatagramSocket socket;
    socket.Open();
    if (bytes > 0)
        socket.SetReceiveBufferSize(bytes);
    return socket.ReceiveBufferSize();
}

struct ScanFigures {
    std::size_t listed = 0;
    int answered = 0;
    double duration = 0;       // from the click to the scan's end
    double afterLastNew = 0;   // from the last new device to the scan's end
    double idleCount = 0;      // from the last new device to ScanStop
};

ScanFigures TimedScan(OVDsUtilDlg& window, probe::SimProcess& simulator)
{
    ScanFigures figures;
    const int answeredBefore = simulator.consoleCount("Response to");
    const Clock::time_point start = Clock::now();
    Clock::time_point lastNew = start;
    Clock::time_point stopSet = start;
    bool stopSeen = false;
    std::size_t seen = 0;

    window.Click(MainIds::Scan);
    ProcessEventsUntil(
        [&] {
            const std::size_t count = window.Devices().Count();
            if (count != seen) {
                seen = count;
                lastNew = Clock::now();
            }
            if (!stopSeen && window.ScanStop) {
                stopSeen = true;
                stopSet = Clock::now();
            }
            return !window.DeviceScanner().IsScanning() &&
                   window.GetDlgItemText(MainIds::StatusArea) == "Scan Complete!";
        },
        30000);
    const Clock::time_point end = Clock::now();
    simulator.waitForConsole("Response to", 2000, answeredBefore + Devices);

    figures.listed = window.Devices().Count();
    figures.answered = simulator.consoleCount("Response to") - answeredBefore;
    figures.duration = Seconds(end - start);
    figures.afterLastNew = Seconds(end - lastNew);
    figures.idleCount = Seconds(stopSet - lastNew);
    return figures;
}

TEST(ScanBench, FiveHundredDevicesAnsweringAtOnce)
{
    TempWorkDir dir;
    ScriptedOperator person;
    probe::SimProcess simulator({"--count", std::to_string(Devices)});
    ASSERT_TRUE(simulator.ready()) << simulator.console();

    OVDsUtilDlg window;
    ASSERT_TRUE(window.Create());

    std::printf("receive buffer granted: system's own %d bytes, asked for %d: %d bytes\n",
                GrantedReceiveBuffer(0), Scanner::ReceiveBufferBytes,
                GrantedReceiveBuffer(Scanner::ReceiveBufferBytes));

    struct Setting {
        const char* name;
        int bytes;
    };
    for (const Setting& setting :
         {Setting{"system's own receive buffer", 0},
          Setting{"receive buffer of a stock system's limit (212992 asked)", 212992},
          Setting{"receive buffer the scan asks for", Scanner::ReceiveBufferBytes}}) {
        window.DeviceScanner().SetReceiveBufferBytes(setting.bytes);
        for (int round = 1; round <= Rounds; ++round) {
            const ScanFigures f = TimedScan(window, simulator);
            std::printf("%s, scan %d: %zu devices listed of %d answering; scan %.3f s, "
                        "ended %.3f s after the last new device (idle count ran out after "
                        "%.3f s)\n",
                        setting.name, round, f.listed, f.answered, f.duration, f.afterLastNew,
                        f.idleCount);
            std::fflush(stdout);
            EXPECT_EQ(window.GetDlgItemText(MainIds::ResultArea), "Scan Successful!");
            // A scan ends about a second after its last new device; ten
            // times that is a regression no load on the machine explains.
            EXPECT_LT(f.afterLastNew, 10.0) << setting.name;
        }
    }
    window.DestroyWindow();
}

}  // namespace
