// Throughput and memory of a large log retrieval, in the lab: the real main
// window and monitor on the offscreen platform fetch a 16 MiB event log that
// a test peer in the device namespace sends from the selected device's
// address, in 4 KiB writes; the end marker follows alone once the monitor
// has received every byte before it.  The main window's sequencer is stopped
// (no device answers the get-log command; the peer plays the device's
// connection).  Prints the saved file's size, the bytes per second and the
// growth of the process's peak resident memory during the fetch, which must
// stay flat: blocks go straight to the file.

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/OVDsUtilDlg.h"
#include "command/ParameterDialogs.h"
#include "monitor/LogFileStream.h"
#include "monitor/MonitorDlg.h"
#include "platform/UiThread.h"
#include "support/ScriptedOperator.h"
#include "support/SimProbe.h"
#include "support/TempDir.h"

namespace {

constexpr std::size_t LogBytes = 16u << 20;
constexpr std::size_t WriteSize = 4096;

constexpr std::size_t BallastBytes = 64u << 20;

// A value of the process's memory in KiB from /proc/self/status ("VmHWM:",
// the peak resident memory, or "VmRSS:"); -1 when missing.
long StatusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    return -1;
}
long PeakKiB()
{
    return StatusKiB("VmHWM:");
}

// Resets the peak resident memory to the present one; false when the
// kernel refused the write.
bool ResetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5" << std::flush;
    return clear.good();
}

// Raises the peak by BallastBytes above the present resident memory and
// gives the memory back, so that a reset of the peak shows.
void RaisePeak()
{
    void* ballast = ::mmap(nullptr, BallastBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (ballast == MAP_FAILED)
        return;
    std::memset(ballast, 1, BallastBytes);
    ::munmap(ballast, BallastBytes);
}

TEST(LogFetchBench, SixteenMebibytes)
{
    ASSERT_TRUE(probe::inLab()) << "runs inside lab/lab.sh";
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

    // The peak is reset to the present memory, so that what the fetch
    // adds shows; the reset must visibly lower a raised peak.
    RaisePeak();
    const long raisedPeak = PeakKiB();
    ASSERT_TRUE(ResetPeak()) << "writing to /proc/self/clear_refs failed";
    const long peakBefore = PeakKiB();
    ASSERT_GT(peakBefore, 0);
    ASSERT_LT(peakBefore, raisedPeak - static_cast<long>(BallastBytes / 2048))
        << "the peak resident memory was not reset: " << raisedPeak << " KiB before the reset, "
        << peakBefore << " KiB after it";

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
    });
    // The marker goes alone, once the monitor has every byte before it, so
    // that it arrives in a block of its own.
    const bool received = ProcessEventsUntil(
        [&] { return monitor.LogFile.Size() >= static_cast<long>(LogBytes) || monitor.TcpPhase == 0; }, 600000);
    sender.join();
    ASSERT_TRUE(received) << monitor.GetDlgItemText(MonitorIds::StatusArea);
    ASSERT_EQ(monitor.LogFile.Size(), static_cast<long>(LogBytes)) << monitor.GetDlgItemText(MonitorIds::StatusArea);
    ASSERT_EQ(::send(peer, LogFileStream::EndMarker, 16, MSG_NOSIGNAL), 16);
    const bool saved = ProcessEventsUntil(
        [&] {
            return monitor.GetDlgItemText(MonitorIds::StatusArea).rfind("Saved Log File To", 0) == 0
                   || monitor.TcpPhase == 0;
        },
        60000);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long peakAfter = PeakKiB();
    ::close(peer);

    const std::string status = monitor.GetDlgItemText(MonitorIds::StatusArea);
    ASSERT_TRUE(saved) << status;
    ASSERT_EQ(status.rfind("Saved Log File To", 0), 0u) << status;
    const auto fileBytes = static_cast<long long>(std::filesystem::file_size(path));
    std::printf("log fetch: saved file %lld bytes in %.2f s = %.2f MB/s; peak resident memory %ld KiB "
                "before, %ld KiB after, growth %ld KiB\n",
                fileBytes, seconds, fileBytes / seconds / 1e6, peakBefore, peakAfter,
                peakAfter - peakBefore);
    EXPECT_EQ(fileBytes, static_cast<long long>(LogBytes) + 16) << "the log and its end marker";
    // Tens of megabytes a second are usual; below one is a regression of
    // more than an order of magnitude.
    EXPECT_GT(fileBytes / seconds / 1e6, 1.0);
    monitor.DestroyWindow();
    window.DestroyWindow();
    ProcessPendingEvents();
}

}  // namespace
