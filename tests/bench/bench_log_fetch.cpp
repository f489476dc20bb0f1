// Throughput and memory of a large log retrieval, in the lab: the real main
// window and monitor on the offscreen platform fetch a 16 MiB event log that
// a test peer in the device namespace sends from the selected device's
// address, in 4 KiB writes, ending with the end marker.  The main window's
// sequencer is stopped (no device answers the get-log command; the peer
// plays the device's connection).  Prints the bytes per second and the
// growth of the process's peak resident memory during the fetch, which must
// stay flat: blocks go straight to the file.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "app/OVDsUtilDlg.h"
#include "command/ParameterDialogs.h"
#include "monitor/MonitorDlg.h"
#include "platform/UiThread.h"
#include "support/ScriptedOperator.h"
#include "support/SimProbe.h"
#include "support/TempDir.h"

namespace {

constexpr std::size_t LogBytes = 16u << 20;
constexpr std::size_t WriteSize = 4096;

// Peak resident memory of the process in KiB (VmHWM), and its reset.
long PeakKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}
void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

TEST(LogFetchBench, SixteenMebibytes)
{
    ASSERT_TRUE(probe::inLab() || std::getenv("LAB_DEV_NS")) << "runs inside lab/lab.sh";
    TempWorkDir dir;
    ScriptedOperator op;
    OVDsUtilDlg window;
    ASSERT_TRUE(window.Create());
    window.KillTimer(OVDsUtilDlg::MainTimer);
    const std::string device = probe::labAddresses().at(0);
    window.State().SelectedDevice.IPAddr = device;
    window.State().SelectedDevice.DevName = "Bench";

    CMonitorDlg& monitor = window.MonitorDialog();
    ASSERT_TRUE(monitor.Create());
    monitor.StartupDone = 1;  // no all-status request: nobody would answer it
    monitor.WaitTicks = 0;

    const std::string path = dir.File("bench.Log");
    op.AnswerFileBoxes({path});
    op.OnModal(ParameterIds::GetLogPortResource, [](Dialog& d) { d.Click(Id::Ok); });
    monitor.Click(MonitorIds::GetLog);
    ASSERT_EQ(monitor.TcpPhase, 1);

    const int peer = probe::connectFromDevice(device, window.LocalAddressText(), 49999);
    ASSERT_GE(peer, 0);
    ProcessEventsFor(50);  // the accept

    ResetPeak();
    const long peakBefore = PeakKiB();
    const auto start = std::chrono::steady_clock::now();
    std::thread sender([peer] {
        std::string block(WriteSize, 'r');
        for (std::size_t i = 0; i < WriteSize; i += 64)
            block[i + 63] = '\n';
        std::size_t sent = 0;
        while (sent + WriteSize <= LogBytes) {
            if (::send(peer, block.data(), block.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(block.size()))
                return;
            sent += WriteSize;
        }
        // The marker alone in the last write, so that it arrives in one block.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::send(peer, "END OF LOG FILE\n", 16, MSG_NOSIGNAL);
    });
    const bool saved = ProcessEventsUntil(
        [&] {
            return monitor.GetDlgItemText(MonitorIds::StatusArea).rfind("Saved Log File To", 0) == 0
                   || monitor.TcpPhase == 0;
        },
        600000);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long peakAfter = PeakKiB();
    sender.join();
    ::close(peer);

    const std::string status = monitor.GetDlgItemText(MonitorIds::StatusArea);
    ASSERT_TRUE(saved) << status;
    ASSERT_EQ(status.rfind("Saved Log File To", 0), 0u) << status;
    const long long fileBytes = static_cast<long long>(LogBytes) + 16;
    std::printf("log fetch: %lld bytes in %.2f s = %.2f MB/s; peak resident memory %ld KiB before, "
                "%ld KiB after, growth %ld KiB\n",
                fileBytes, seconds, fileBytes / seconds / 1e6, peakBefore, peakAfter,
                peakAfter - peakBefore);
    monitor.DestroyWindow();
    window.DestroyWindow();
    ProcessPendingEvents();
}

}  // namespace
