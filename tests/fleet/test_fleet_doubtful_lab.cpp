// relvanta-fleet against doubtful devices in the lab: two Responses with
// one IP address, one MAC address answering from two addresses, a Response
// from an address other than its IP address, and a MacAddr that is not a
// MAC address (a hostile "../../x").  Each is refused when named and fails
// alone under --all, and nothing goes to it on the wire (the workstation's
// link is captured on the command port), while the sound device is worked;
// --force works a doubtful device and says so, and a log file is named
// after a MAC address's 12 digits alone, never after the hostile text.
// A log put in doubt leaves an earlier log of its device as it was, and two
// devices whose MAC addresses give one file name never both save into it.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/FleetLabFiles.h"
#include "support/PacketCapture.h"
#include "support/ProgramRun.h"
#include "support/SimProbe.h"
#include "support/TempDir.h"

namespace {

const std::string Fleet = RV_FLEET_PROGRAM;
constexpr int CommandPort = 59999;
constexpr int Devices = 7;
const std::string SharedMac = "02:52:56:22:10:33";

class FleetDoubtfulLab : public testing::Test {
protected:
    // Devices 1 and 2 answer with one IP address (2 gives 1's and answers
    // from it), 3 and 4 with one MAC address, 5 answers from 7's address,
    // 6 gives "../../x" as its MAC address; 7 is sound.
    void SetUp() override
    {
        ASSERT_TRUE(probe::inLab()) << probe::labProblem();
        addresses_ = probe::labAddresses();
        ASSERT_GE(addresses_.size(), static_cast<std::size_t>(Devices));
        sim_ = std::make_unique<probe::SimProcess>(std::vector<std::string>{
            "--count", std::to_string(Devices), "--seed", "5", "--quiet",
            "--set", "2:report-address=" + Address(1),
            "--fault", "2:discovery-wrong-source=" + Address(1),
            "--set", "3:mac=" + SharedMac, "--set", "4:mac=" + SharedMac,
            "--fault", "5:discovery-wrong-source=" + Address(7),
            "--set", "6:report-mac=../../x"});
        ASSERT_TRUE(sim_->ready()) << sim_->console();
    }

    std::string Address(int dev) const { return addresses_[static_cast<std::size_t>(dev - 1)]; }
    std::string Mac(int dev) { return sim_->state(std::to_string(dev))["mac"]; }
    static std::string Name(int dev) { return "Door 00" + std::to_string(dev); }

    // The run, with every command datagram the workstation's link carried
    // meanwhile, by the address it went to.
    ProgramResult Run(std::vector<std::string> arguments, std::multiset<std::string>& sentTo)
    {
        probe::PacketCapture capture(probe::labVariable("LAB_WS_NS"),
                                     probe::labVariable("LAB_WS_LINK"), CommandPort);
        EXPECT_TRUE(capture.valid()) << capture.console();
        arguments.insert(arguments.begin(), Fleet);
        const ProgramResult run = RunProgram(arguments, dir_.Path());
        for (const probe::CapturedDatagram& datagram : capture.stop())
            if (datagram.to != probe::labVariable("LAB_WS_ADDR"))
                sentTo.insert(datagram.to);
        return run;
    }

    // The 12 digits of the device's MAC address, as its log file is named.
    std::string Digits(int dev) { return fleetlab::MacDigits(Mac(dev)); }

    std::string Text(const std::string& file) const
    {
        std::ifstream in(dir_.File(file), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Every file under the work folder.
    std::set<std::string> Files() const
    {
        std::set<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.Path()))
            if (!entry.is_directory())
                files.insert(entry.path().string());
        return files;
    }

    std::vector<std::string> addresses_;
    TempWorkDir dir_;
    std::unique_ptr<probe::SimProcess> sim_;
};

TEST_F(FleetDoubtfulLab, EachDoubtfulDeviceIsRefusedWhenNamedFailsAloneUnderAllAndGetsNothing)
{
    struct Case {
        int dev;
        std::string why;
    };
    const Case cases[] = {
        {1, "duplicate IP with " + Mac(2)},
        {2, "duplicate IP with " + Mac(1)},
        {3, "duplicate MAC at " + Address(4)},
        {4, "duplicate MAC at " + Address(3)},
        {5, "answered from " + Address(7)},
        {6, "MAC is not six hexadecimal pairs"},
    };
    // Named, one of each kind: the run is refused before anything is sent.
    for (int dev : {1, 3, 5, 6}) {
        const Case& c = cases[dev - 1];
        std::multiset<std::string> sentTo;
        const ProgramResult run = Run({"status", Name(c.dev), Name(Devices)}, sentTo);
        EXPECT_EQ(run.exitStatus, 2) << Name(c.dev) << "\n" << run.out << run.err;
        EXPECT_NE(run.err.find("\"" + Name(c.dev) + "\""), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("is doubtful (" + c.why + ")"), std::string::npos)
            << Name(c.dev) << ": " << run.err;
        EXPECT_TRUE(sentTo.empty()) << Name(c.dev) << ": sent to " << *sentTo.begin();
    }

    // By --all: each fails alone with its reason, untouched; the sound one
    // is worked.
    std::multiset<std::string> sentTo;
    const ProgramResult run = Run({"status", "--all"}, sentTo);
    EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
    const std::string said = run.out + run.err;
    for (const Case& c : cases) {
        EXPECT_NE(said.find("doubtful, not worked: " + c.why), std::string::npos)
            << Name(c.dev) << "\n" << said;
        EXPECT_EQ(sentTo.count(Address(c.dev)), 0u) << Name(c.dev);
    }
    EXPECT_GT(sentTo.count(Address(Devices)), 0u);
    EXPECT_NE(run.out.find(Mac(Devices)), std::string::npos) << run.out;
    EXPECT_EQ(said.find(Name(Devices) + "\" " + Address(Devices) + " " + Mac(Devices) +
                        " failed"),
              std::string::npos)
        << said;
}

TEST_F(FleetDoubtfulLab, ForceWorksADoubtfulDeviceAndSaysSo)
{
    std::multiset<std::string> sentTo;
    const ProgramResult run = Run({"status", "--force", Name(5)}, sentTo);
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    EXPECT_NE(run.err.find("is doubtful (answered from " + Address(7) + "); worked anyway (--force)"),
              std::string::npos)
        << run.err;
    EXPECT_GT(sentTo.count(Address(5)), 0u);
    EXPECT_NE(run.out.find(Mac(5)), std::string::npos) << run.out;
}

TEST_F(FleetDoubtfulLab, LogFilesAreNamedByTheMacDigitsAndAHostileMacLandsNothing)
{
    const std::set<std::string> before = Files();
    std::multiset<std::string> sentTo;
    // The folder is deep enough for "../../x" to land in the work folder.
    const ProgramResult run =
        Run({"get-log", "--force", "--output", "a/b", Name(6), Name(Devices)}, sentTo);
    EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("no 12 hexadecimal digits"), std::string::npos) << run.out;
    EXPECT_EQ(sentTo.count(Address(6)), 0u);

    const std::string digits = Digits(Devices);
    std::set<std::string> added;
    for (const std::string& file : Files())
        if (!before.count(file))
            added.insert(file);
    // Beside the logs, only the program's own device record file.
    added.erase(dir_.File("OVDsDev.OVDS"));
    EXPECT_EQ(added, std::set<std::string>{dir_.File("a/b/" + digits + ".Log")});
    struct stat facts {};
    ASSERT_EQ(::stat(dir_.File("a/b").c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0700u);
}

// Device 3 sends its log from device 7's address: more log connections come
// from that address than device 7's one try asked for, so device 7's log is
// doubted, and the log saved there by an earlier run stays as it was.
TEST_F(FleetDoubtfulLab, ADoubtedLogLeavesTheEarlierLogAsItWas)
{
    const std::vector<std::string> answer =
        sim_->control("fault 3 log-wrong-source " + Address(Devices));
    ASSERT_FALSE(answer.empty());
    ASSERT_EQ(answer.back(), "ok");
    std::filesystem::create_directories(dir_.File("logs"));
    const std::string earlier = "the log an earlier run saved\n";
    const std::string kept = "logs/" + Digits(Devices) + ".Log";
    std::ofstream(dir_.File(kept), std::ios::binary) << earlier;
    std::multiset<std::string> sentTo;
    const ProgramResult run = Run({"get-log", "--force", "--jobs", "1", "--retries", "0",
                                   "--output", "logs", Name(3), Name(Devices)},
                                  sentTo);
    EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("more log connections came from its address"), std::string::npos)
        << run.out;
    EXPECT_EQ(Text(kept), earlier);
}

// Devices 3 and 4 give one MAC address: the first saves its log, the
// second fails instead of writing over it.
TEST_F(FleetDoubtfulLab, TwoDevicesWithOneMacNeverSaveIntoOneFile)
{
    std::multiset<std::string> sentTo;
    const ProgramResult run =
        Run({"get-log", "--force", "--output", "logs", Name(3), Name(4)}, sentTo);
    EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("1 saved, 1 failed"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("saved its log in logs/" + Digits(3) + ".Log already"),
              std::string::npos)
        << run.out;
    EXPECT_FALSE(Text("logs/" + Digits(3) + ".Log").empty());
}

}  // namespace
