// The firmware load against the simulator's firmware receiver in the lab:
// the load is driven tick by tick through a fake monitor with real sockets;
// the simulated device is asked for "firmware" when the load issues that
// command, and what it kept is compared with the file's records.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "monitor/FirmwareLoad.h"
#include "support/FakeFirmwareMonitor.h"
#include "support/HexImage.h"
#include "support/RecordingReporter.h"
#include "support/ScriptedOperator.h"
#include "support/SimProbe.h"
#include "support/TempDir.h"

namespace {

constexpr std::uint16_t CommandPort = 59999;
constexpr int MaxTicks = 30000;

void WriteFile(const std::string& path, const std::string& content)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
}

class FirmwareLoadSim : public testing::Test {
protected:
    void SetUp() override
    {
        if (!probe::inLab())
            GTEST_SKIP() << "runs only inside lab/lab.sh (LAB_DEV_NS and RV_SIM)";
        addresses = probe::labAddresses();
        ASSERT_GE(addresses.size(), 1u);
    }
    void TearDown() override
    {
        if (HasFailure() && sim)
            std::cerr << "--- simulator console ---\n" << sim->console() << "---\n";
    }

    void Start(const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> arguments = {"--default-lab", "--restart-delay", "400"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        sim = std::make_unique<probe::SimProcess>(arguments);
        ASSERT_TRUE(sim->ready()) << sim->console();
        monitor = std::make_unique<FakeFirmwareMonitor>(addresses[0]);
        load = std::make_unique<FirmwareLoad>(*monitor, reporter);
        monitor->Attach(*load);
        // The device's answer to the firmware command starts the connection,
        // as the monitor's timer does when the reply arrives.
        monitor->OnIssue([this](const FakeFirmwareMonitor::Command& command) {
            if (command.kind != FirmwareLoad::FirmwareKind)
                return;
            probe::UdpProbe socket("0.0.0.0", CommandPort);
            probe::CommandClient client(socket, addresses[0], CommandPort, "Lobby");
            answered = client.command("firmware").find("firmware ok") != std::string::npos;
            // The device opens its port just after its answer; the monitor
            // connects a few ticks after the reply, never before it.
            if (answered && portOpens)
                probe::waitUntil([&] { return State("firmware") == "listening"; }, 5000, 5);
        });
    }

    // Picks the file, presses the button and, once the device has answered,
    // runs the load until the monitor closes.
    bool Load(const std::string& name, const std::string& content)
    {
        path = dir.File(name);
        WriteFile(path, content);
        op.AnswerFileBoxes({path});
        load->OnFirmwareLoad();
        if (!answered)
            return false;
        load->StartFirmwareConnection();
        return monitor->RunUntil([&] { return monitor->Closed(); }, MaxTicks);
    }

    // The monitor's reports, one a line, for failure messages.
    std::string Reports() const
    {
        std::string all;
        for (const std::string& text : monitor->ReportTexts())
            all += text + "\n";
        return all;
    }

    std::string State(const std::string& key) { return sim->state("1")[key]; }

    // The device's verdict once the connection has closed.
    std::string Verdict()
    {
        std::string verdict;
        probe::waitUntil([&] {
            verdict = State("firmware");
            return verdict != "listening" && verdict != "none";
        });
        return verdict;
    }

    std::vector<std::string> addresses;
    std::unique_ptr<probe::SimProcess> sim;
    TempWorkDir dir;
    ScriptedOperator op;
    RecordingReporter reporter;
    std::unique_ptr<FakeFirmwareMonitor> monitor;
    std::unique_ptr<FirmwareLoad> load;
    std::string path;
    bool answered = false;
    bool portOpens = true;
};

int RecordCount(const std::string& stream)
{
    int count = 0;
    for (char c : stream)
        count += c == '\n';
    return count;
}

TEST_F(FirmwareLoadSim, RealisticImageArrivesAsItsRecordsAndIsAccepted)
{
    Start({"--firmware-dir", dir.Path()});
    // 40 KiB of data across a 64 KiB boundary: two extended-address records.
    const std::string file = heximage::Realistic(40 * 1024, 0x0800F000);
    ASSERT_TRUE(Load("RUViRiduz.Hex", file)) << "the load never ended";
    const std::string expected = heximage::SentStream(file);
    ASSERT_EQ(expected.find(":04000005"), std::string::npos);

    EXPECT_TRUE(monitor->FirmwareUpdated());
    EXPECT_TRUE(monitor->Boxes().empty());
    EXPECT_EQ(monitor->LoadFigures().totalSent, static_cast<std::int32_t>(expected.size()));
    ASSERT_EQ(Verdict(), "loaded");
    EXPECT_EQ(State("firmware-records"), std::to_string(RecordCount(expected)));
    EXPECT_TRUE(heximage::SameStream(ReadWholeFile(State("firmware-file")), expected));
}

TEST_F(FirmwareLoadSim, CarriageReturnsAndLowerCaseArriveAsLineFeedsAndUpperCase)
{
    Start({"--firmware-dir", dir.Path()});
    const std::string clean = heximage::Realistic(4 * 1024);
    ASSERT_TRUE(Load("dos.hex", heximage::LowerCase(heximage::WithCarriageReturns(clean))));
    ASSERT_EQ(Verdict(), "loaded");
    EXPECT_TRUE(heximage::SameStream(ReadWholeFile(State("firmware-file")), heximage::SentStream(clean)));
}

TEST_F(FirmwareLoadSim, DamagedRecordInTheMiddleStopsTheLoad)
{
    Start({"--firmware-dir", dir.Path()});
    std::string file = heximage::Realistic(8 * 1024);
    const std::size_t middle = file.find(':', file.size() / 2);
    file[middle + 12] = 'Q';
    ASSERT_TRUE(Load("damaged.hex", file));
    EXPECT_TRUE(monitor->Reported("Read Firmware .HEX Record Failed!"));
    ASSERT_EQ(monitor->Boxes().size(), 1u);
    EXPECT_EQ(monitor->Boxes()[0].caption, "READ HEX RECORD FAIL!");
    EXPECT_FALSE(monitor->FirmwareUpdated());
    EXPECT_EQ(Verdict(), "incomplete");
    const std::string kept = ReadWholeFile(State("firmware-file"));
    EXPECT_TRUE(heximage::SentStream(file).rfind(kept, 0) == 0 && !kept.empty() && kept.back() == '\n')
        << "the device holds whole lines from the start of the file";
    EXPECT_EQ(State("restarts"), "0");
}

TEST_F(FirmwareLoadSim, FileWithoutAnEndRecordNeverCompletes)
{
    Start({"--firmware-dir", dir.Path()});
    std::string file = heximage::Realistic(8 * 1024);
    file.resize(file.rfind(":00000001FF"));
    ASSERT_TRUE(Load("noend.hex", file));
    const std::vector<std::string> texts = monitor->ReportTexts();
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(texts.end() - 3, texts.end()),
              (std::vector<std::string>{"Unexpected End Of File!", "Failed To Find Record Mark!",
                                        "Read Firmware .HEX Record Failed!"}));
    EXPECT_FALSE(monitor->FirmwareUpdated());
    EXPECT_EQ(Verdict(), "incomplete");
}

TEST_F(FirmwareLoadSim, DemoSampleImageIsAccepted)
{
    const char* source = std::getenv("RV_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::string sample = dir.File("sample.hex");
    const std::string command = std::string("python3 '") + source + "/scripts/make-sample-hex.py' '" + sample + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    Start({"--firmware-dir", dir.Path()});
    const std::string file = ReadWholeFile(sample);
    ASSERT_GT(file.size(), 48u * 1024u * 2u);
    ASSERT_TRUE(Load("RUViRiduz.Hex", file));
    EXPECT_TRUE(monitor->FirmwareUpdated()) << Reports();
    ASSERT_EQ(Verdict(), "loaded");
    EXPECT_TRUE(heximage::SameStream(ReadWholeFile(State("firmware-file")), heximage::SentStream(file)));
}

TEST_F(FirmwareLoadSim, TextFileIsRefusedBeforeAnythingIsAsked)
{
    Start();
    path = dir.File("firmware.txt");
    WriteFile(path, heximage::Realistic(1024));
    op.AnswerFileBoxes({path});
    load->OnFirmwareLoad();
    EXPECT_EQ(monitor->ReportTexts(), std::vector<std::string>{"Input File Not HEX!"});
    ASSERT_EQ(monitor->Boxes().size(), 1u);
    EXPECT_EQ(monitor->Boxes()[0].caption, "INPUT HEX FILE FAILED!");
    EXPECT_TRUE(monitor->Commands().empty());
    EXPECT_FALSE(load->Reader().InputFileOpen());
    EXPECT_EQ(State("firmware"), "none");
}

TEST_F(FirmwareLoadSim, DeviceThatDoesNotListenEndsInTheConnectTimeout)
{
    portOpens = false;
    Start({"--fault", "1:firmware-refuse"});
    ASSERT_TRUE(Load("RUViRiduz.Hex", heximage::Realistic(1024)));
    EXPECT_TRUE(monitor->Reported("Firmware Update Connect Timeout!"));
    ASSERT_EQ(monitor->Boxes().size(), 1u);
    EXPECT_EQ(monitor->Boxes()[0].text, "Firmware Update Connect Timeout!");
    EXPECT_EQ(monitor->Boxes()[0].caption, "FIRMWARE UPDATE CONNECT TIMEOUT!");
    EXPECT_EQ(monitor->Boxes()[0].flags, 0x10u);
    EXPECT_EQ(monitor->TickCount(), FirmwareLoad::ConnectTicks) << "the refused connect is not reported; the wait ends it";
    EXPECT_FALSE(monitor->FirmwareUpdated());
}

}  // namespace
