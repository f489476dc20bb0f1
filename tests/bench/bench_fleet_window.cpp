// Figures of the fleet window over 1000 simulated devices: the longest
// stall of its event loop while it loads the realistic 32 KiB image into
// all of them at once (every row's bar moving), and while it scans, with the
// load's time.  The window is the real one, on the offscreen platform, and
// every device must hold the image byte for byte; the figures are printed,
// and judged only against bounds an order of magnitude wide.

#include <gtest/gtest.h>


#include <QElapsedTimer>
#include <QPushButton>

#include <cstdio>
#include <memory>
#include <string>

#include "core/Reporter.h"
#include "fleetwindow/FleetTableModel.h"
#include "fleetwindow/FleetWindow.h"
#include "platform/UiThread.h"
#include "support/FleetLabFiles.h"
#include "support/HexImage.h"
#include "support/LoopStall.h"
#include "support/OpenFileLimit.h"
#include "support/ScriptedOperator.h"
#include "support/SimProbe.h"
#include "support/TempDir.h"

namespace {

constexpr int Devices = 1000;

TEST(FleetWindowBench, LongestStallOfTheWindowDuringAThousandDeviceLoad)
{
    ASSERT_TRUE(probe::inLab()) << probe::labProblem();
    ASSERT_TRUE(RaiseOpenFilesToHardLimit());
    TempWorkDir dir;
    probe::SimProcess sim({"--count", std::to_string(Devices), "--quiet", "--restart-delay", "300",
                           "--firmware-dir", dir.Path()});
    ASSERT_TRUE(sim.ready()) << sim.console();
    const std::string image = heximage::Realistic(32 * 1024);
    WriteFile(dir.File("image.Hex"), image);

    ScriptedOperator person;
    // Every device at once: the most the window's loop has to follow.
    FleetWindow::Settings settings;
    settings.jobs = Devices;
    FleetWindow window{std::move(settings)};
    window.show();
    const auto press = [&](const char* name) { window.findChild<QPushButton*>(name)->click(); };

    double scanStall = 0;
    {
        LoopStall stall;
        press("scan");
        scanStall = stall.Longest();
    }
    ASSERT_EQ(window.Model().rowCount(), Devices);
    press("tickAll");
    ASSERT_EQ(window.Model().Ticked().size(), std::size_t(Devices));

    person.AnswerFileBoxes({dir.File("image.Hex")});
    person.AnswerMessageBoxes({Mb::IdYes});
    QElapsedTimer clock;
    double loadStall = 0;
    double loadStallBegan = 0;
    {
        LoopStall stall;
        clock.start();
        press("loadFirmware");
        ASSERT_TRUE(ProcessEventsUntil([&] { return !window.Busy(); }, 600000));
        loadStall = stall.Longest();
        loadStallBegan = stall.LongestBegan();
    }
    const double seconds = clock.elapsed() / 1000.0;

    const std::string expected = heximage::SentStream(image);
    int exact = 0;
    for (int dev = 1; dev <= Devices; ++dev) {
        const bool same = fleetlab::FirmwareVerdict(sim, std::to_string(dev)) == "loaded" &&
                          ReadWholeFile(sim.state(std::to_string(dev))["firmware-file"]) == expected;
        exact += same ? 1 : 0;
    }
    EXPECT_EQ(exact, Devices);

    std::printf("fleet window: %d devices, load of %zu bytes each in %.2f s, %d byte-exact\n",
                Devices, expected.size(), seconds, exact);
    std::printf("fleet window: longest stall of the event loop during the load %.1f ms "
                "(goal under 100 ms), %.1f s into it; during the scan %.1f ms\n",
                loadStall, loadStallBegan / 1000, scanStall);
    // An order of magnitude above the goal is a regression that no load on
    // the machine explains.
    EXPECT_LT(loadStall, 1000.0);
}

}  // namespace
