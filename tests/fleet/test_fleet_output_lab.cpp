// relvanta-fleet's output as scripts read it, in the lab against the
// simulator: every command writes one JSON document (or CSV) with a record
// per device; a reader that goes away or a full disk does not cut the
// devices' work but makes the exit status say so; a device's hostile name
// reaches no terminal raw; a scan that cannot run is an error of its own.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/FleetLabFiles.h"
#include "support/HexImage.h"
#include "support/HeldPort.h"
#include "support/ProgramRun.h"
#include "support/SimProbe.h"
#include "support/TempDir.h"

namespace {

const std::string Fleet = RV_FLEET_PROGRAM;

// The name device 1 answers with: a screen-clearing escape sequence, a
// line break that would start a forged line, and a C1 control byte; device
// 3's name sets a terminal's title and rings its bell.  The name leads each
// command line, and the simulator answers no command with control
// characters in it, so both devices fail: their messages are shown too.
const std::string HostileName = "Evil\x1b[2J\nFORGED done\x9b" "1m";
const std::string HostileShown = "Evil\\x1b[2J\\nFORGED done\\x9b1m";
const std::string TitleName = "Dock\x1b]0;owned\x07";
const std::string TitleShown = "Dock\\x1b]0;owned\\x07";

class FleetOutputLab : public testing::Test {
protected:
    void Start(std::vector<std::string> extra = {})
    {
        ASSERT_TRUE(probe::inLab()) << probe::labProblem();
        std::vector<std::string> arguments{"--default-lab", "--seed", "11", "--restart-delay", "300",
                                           "--firmware-dir", dir_.Path()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        sim_ = std::make_unique<probe::SimProcess>(arguments);
        ASSERT_TRUE(sim_->ready()) << sim_->console();
        // "Server Room" encrypts: the deployment's key opens it.
        const std::string key = dir_.File("OVDsDefault.Key");
        WriteFile(key, sim_->state("2").at("key") + "\n");
        chmod(key.c_str(), 0600);
        image_ = heximage::Realistic(2048);
        WriteFile(dir_.File("image.Hex"), image_);
    }

    ProgramResult Run(std::vector<std::string> arguments, std::size_t outputLines = 0)
    {
        arguments.insert(arguments.begin(), Fleet);
        return RunProgram(arguments, dir_.Path(), {}, SIGINT, outputLines);
    }

    std::set<std::string> Macs()
    {
        std::set<std::string> macs;
        for (const std::string dev : {"1", "2", "3"})
            macs.insert(sim_->state(dev).at("mac"));
        return macs;
    }

    bool ImageArrived(const std::string& dev)
    {
        return fleetlab::FirmwareVerdict(*sim_, dev) == "loaded" &&
               heximage::SameStream(ReadWholeFile(sim_->state(dev)["firmware-file"]),
                                    heximage::SentStream(image_));
    }

    TempWorkDir dir_;
    std::unique_ptr<probe::SimProcess> sim_;
    std::string image_;
};

struct CommandCase {
    std::vector<std::string> arguments;
    std::string result;
    // The records say which file and how many bytes.
    bool moves;
};

TEST_F(FleetOutputLab, EveryCommandWritesOneRecordPerDeviceAndASummary)
{
    Start();
    const CommandCase cases[] = {
        {{"scan"}, "answered", false},
        {{"status", "--all"}, "done", false},
        {{"set-time", "--all"}, "done", false},
        {{"get-log", "--output", "logs", "--all"}, "done", true},
        {{"firmware", "image.Hex", "--all"}, "done", true},
        // Last: the devices restart.
        {{"reboot", "--all"}, "done", false},
    };
    const std::set<std::string> macs = Macs();
    const char* const texts[] = {"DevName", "IPAddr", "MacAddr", "Result", "Reason", "File"};
    const char* const numbers[] = {"Tries", "Bytes", "Seconds"};
    for (const CommandCase& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("--json");
        const std::string command = c.arguments.front();
        const ProgramResult run = Run(arguments);
        ASSERT_EQ(run.exitStatus, 0) << command << "\n" << run.out << run.err;
        QJsonParseError error{};
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray::fromStdString(run.out), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << command << "\n" << run.out;
        const QJsonObject top = document.object();
        EXPECT_EQ(top["command"].toString().toStdString(), command);
        const QJsonArray devices = top["devices"].toArray();
        ASSERT_EQ(devices.size(), 3) << command << "\n" << run.out;
        std::set<std::string> seen;
        for (const QJsonValue& value : devices) {
            const QJsonObject record = value.toObject();
            for (const char* field : texts)
                EXPECT_TRUE(record[field].isString()) << command << " " << field;
            for (const char* field : numbers)
                EXPECT_TRUE(record[field].isDouble()) << command << " " << field;
            EXPECT_EQ(record["Result"].toString().toStdString(), c.result) << command;
            EXPECT_EQ(record["Reason"].toString(), "") << command;
            EXPECT_GE(record["Tries"].toInt(), 1) << command;
            if (c.moves) {
                EXPECT_GT(record["Bytes"].toInt(), 0) << command;
                const std::string file = record["File"].toString().toStdString();
                EXPECT_TRUE(!file.empty() && ::access(dir_.File(file).c_str(), R_OK) == 0)
                    << command << " " << file;
            }
            seen.insert(record["MacAddr"].toString().toStdString());
        }
        EXPECT_EQ(seen, macs) << command;
        const QJsonObject summary = top["summary"].toObject();
        EXPECT_EQ(summary["devices"].toInt(), 3) << command;
        EXPECT_EQ(summary["succeeded"].toInt(), 3) << command;
        for (const char* count : {"failed", "stopped", "not_started", "doubtful"})
            EXPECT_EQ(summary[count].toInt(-1), 0) << command << " " << count;
    }

    // CSV: the header names the same fields, a row per device, the summary
    // on standard error.
    const ProgramResult csv = Run({"set-time", "--all", "--csv"});
    ASSERT_EQ(csv.exitStatus, 0) << csv.out << csv.err;
    EXPECT_EQ(csv.out.rfind("DevName,IPAddr,MacAddr,Result,Reason,Tries,File,Bytes,Seconds\r\n", 0),
              0u)
        << csv.out;
    EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 4) << csv.out;
    EXPECT_NE(csv.err.find("set-time: 3 devices, 3 succeeded, 0 failed"), std::string::npos)
        << csv.err;
}

// A device that answers no status request takes every try it is allowed,
// and its record says so; the devices that answer take one.
TEST_F(FleetOutputLab, TheRecordsCountEachDevicesTries)
{
    Start({"--fault", "3:silent-status"});
    const ProgramResult run = Run({"status", "--all", "--retries", "1", "--json"});
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(run.out), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << run.out;
    std::map<std::string, std::pair<std::string, int>> byAddress;
    for (const QJsonValue& value : document.object()["devices"].toArray()) {
        const QJsonObject record = value.toObject();
        byAddress[record["IPAddr"].toString().toStdString()] = {
            record["Result"].toString().toStdString(), record["Tries"].toInt()};
    }
    const std::map<std::string, std::pair<std::string, int>> expected = {
        {sim_->state("1").at("address"), {"done", 1}},
        {sim_->state("2").at("address"), {"done", 1}},
        {sim_->state("3").at("address"), {"failed", 2}},
    };
    EXPECT_EQ(byAddress, expected) << run.out;
}

TEST_F(FleetOutputLab, AReaderThatGoesAwayDoesNotCutTheLoads)
{
    Start();
    // One line is read, then the pipe is closed, as `| head -1` does; one
    // device at a time, so the later devices load after the close.
    const ProgramResult run = Run({"firmware", "image.Hex", "--all", "--jobs", "1"}, 1);
    EXPECT_EQ(run.signal, 0) << run.err;
    EXPECT_EQ(run.exitStatus, 4) << run.err;
    EXPECT_NE(run.err.find("standard output could not be written"), std::string::npos) << run.err;
    for (const std::string dev : {"1", "2", "3"})
        EXPECT_TRUE(ImageArrived(dev)) << dev;
}

TEST_F(FleetOutputLab, TermAndHangUpStopARunAsCtrlCDoes)
{
    Start();
    for (const int signal : {SIGTERM, SIGHUP}) {
        // Device 1 loads first, alone; the signal comes once its image flows.
        const auto flowing = [&] {
            auto state = sim_->state("1");
            return state["firmware"] == "listening" &&
                   std::strtoul(state["firmware-bytes"].c_str(), nullptr, 10) > 0;
        };
        const ProgramResult run = RunProgram(
            {Fleet, "firmware", "image.Hex", "--all", "--jobs", "1"}, dir_.Path(), flowing, signal);
        EXPECT_EQ(run.signal, 0) << signal << "\n" << run.out << run.err;
        EXPECT_EQ(run.exitStatus, 130) << signal << "\n" << run.out << run.err;
        EXPECT_NE(run.out.find(" stopped, 2 not started (interrupted)\n"), std::string::npos)
            << signal << "\n" << run.out;
    }
}

// A stop during the scan, or during a commissioning whose Changes are
// going out, ends the run as a stop of the devices' work does: exit status
// 130, a whole document of records, and every key still readable on disk.
TEST_F(FleetOutputLab, AStopDuringTheScanOrAConfigureEndsTheRunCleanly)
{
    Start();
    const auto since = std::chrono::steady_clock::now();
    const auto scanning = [&] {
        return std::chrono::steady_clock::now() - since > std::chrono::milliseconds(300);
    };
    const ProgramResult scan = RunProgram({Fleet, "status", "--all", "--json"}, dir_.Path(),
                                          scanning, SIGTERM);
    EXPECT_EQ(scan.exitStatus, 130) << scan.err;
    EXPECT_NE(scan.err.find("stopped before any device was worked"), std::string::npos)
        << scan.err;
    const QJsonObject scanned = QJsonDocument::fromJson(QByteArray::fromStdString(scan.out)).object();
    ASSERT_FALSE(scanned.isEmpty()) << scan.out;
    for (const QJsonValue device : scanned["devices"].toArray())
        EXPECT_EQ(device.toObject()["Result"].toString(), "not started") << scan.out;

    const ProgramResult plan = Run({"plan", "--names", "Door {n}", "--output", "plan.csv"});
    ASSERT_EQ(plan.exitStatus, 0) << plan.err;
    const auto changing = [&] { return sim_->consoleCount("Change accepted") > 0; };
    const ProgramResult configure = RunProgram(
        {Fleet, "configure", "--plan", "plan.csv", "--json"}, dir_.Path(), changing, SIGINT);
    EXPECT_EQ(configure.exitStatus, 130) << configure.err;
    const QJsonObject document =
        QJsonDocument::fromJson(QByteArray::fromStdString(configure.out)).object();
    ASSERT_FALSE(document.isEmpty()) << configure.out;
    const QJsonObject summary = document["summary"].toObject();
    EXPECT_GT(summary["stopped"].toInt() + summary["not_started"].toInt(), 0) << configure.out;
}

TEST_F(FleetOutputLab, AFullDiskMakesTheExitStatusNonZero)
{
    Start();
    const ProgramResult run =
        RunProgram({"/bin/sh", "-c", "exec \"$0\" scan --json >/dev/full", Fleet}, dir_.Path());
    EXPECT_EQ(run.exitStatus, 4) << run.err;
    const ProgramResult fine =
        RunProgram({"/bin/sh", "-c", "exec \"$0\" scan --json >/dev/null", Fleet}, dir_.Path());
    EXPECT_EQ(fine.exitStatus, 0) << fine.err;
}

TEST_F(FleetOutputLab, AnOutputFolderThatIsRefusedIsRefusedBeforeTheScan)
{
    Start();
    const std::string open = dir_.File("open");
    ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    const ProgramResult run = Run({"get-log", "--output", "open", "--all"});
    EXPECT_EQ(run.exitStatus, 2) << run.err;
    EXPECT_NE(run.err.find("can be written by others"), std::string::npos) << run.err;
    // Nothing went to the segment: no device heard a Request.
    EXPECT_EQ(sim_->consoleCount("Response to"), 0) << sim_->console();
}

// Every byte a person's terminal would take as a control: C0 but the line
// feed, DEL and C1 (as a byte and in UTF-8).
std::string RawControls(const std::string& text)
{
    std::string found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool utf8C1 = c == 0xC2 && i + 1 < text.size() &&
                            static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if ((c < 0x20 && c != '\n') || c == 0x7F || (c >= 0x80 && c <= 0x9F) || utf8C1)
            found += " at " + std::to_string(i) + ": " + std::to_string(c);
    }
    return found;
}

TEST_F(FleetOutputLab, AHostileNameReachesNoTerminalRaw)
{
    Start({"--set", "1:raw-name=Evil\\x1b[2J\\x0aFORGED done\\x9b1m", "--set",
           "3:raw-name=Dock\\x1b]0;owned\\x07"});
    // JSON keeps the exact names.
    const ProgramResult json = Run({"scan", "--json"});
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    const QJsonArray devices =
        QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object()["devices"].toArray();
    std::set<std::string> names;
    for (const QJsonValue& value : devices)
        names.insert(value.toObject()["DevName"].toString().toLatin1().toStdString());
    EXPECT_EQ(names.count(HostileName), 1u) << json.out;
    EXPECT_EQ(names.count(TitleName), 1u) << json.out;

    // The person's table, the status blocks, the verbose echo, a failure's
    // message; the CSV's summary and failures on standard error.
    const ProgramResult table = Run({"scan"});
    const ProgramResult status = Run({"status", "--verbose", "--all"});
    const ProgramResult csv = Run({"set-time", "--csv", "--all"});
    EXPECT_EQ(table.exitStatus, 0) << table.err;
    EXPECT_EQ(status.exitStatus, 1) << status.err;
    EXPECT_EQ(csv.exitStatus, 1) << csv.err;
    const std::string shown[] = {table.out + table.err, status.out + status.err, csv.err};
    for (const std::string& text : shown) {
        EXPECT_EQ(RawControls(text), "") << text;
        EXPECT_EQ(text.find("\nFORGED"), std::string::npos) << text;
        EXPECT_NE(text.find(HostileShown), std::string::npos) << text;
    }
    EXPECT_NE(table.out.find(TitleShown), std::string::npos) << table.out;
    EXPECT_NE(status.err.find("\"" + TitleShown + "\" 198.18.1.3 02:52:56:22:10:03 failed: "),
              std::string::npos)
        << status.err;
    EXPECT_NE(status.out.find("Name:            Server Room\n"), std::string::npos) << status.out;
    // The verbose echo names its device on its lines; a line without one
    // is the program's own.
    EXPECT_NE(status.err.find("\"" + HostileShown + "\" 198.18.1.1 02:52:56:22:10:01: <"),
              std::string::npos)
        << status.err;
    std::istringstream lines(status.err);
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line.rfind("\"", 0) == 0 || line.rfind("relvanta-fleet: ", 0) == 0) << line;
    // CSV keeps the exact names, quoted where a line break or a ';' (which
    // European spreadsheets take for the separator) needs it.
    EXPECT_NE(csv.out.find("\r\n\"" + HostileName + "\",198.18.1.1,"), std::string::npos) << csv.out;
    EXPECT_NE(csv.out.find("\r\n\"" + TitleName + "\",198.18.1.3,"), std::string::npos) << csv.out;
}

struct ScanFaultCase {
    std::vector<std::string> arguments;
    bool holdPort;
    std::string reason;
};

TEST(FleetScanFaultLab, AScanThatCannotRunIsAnErrorOfItsOwn)
{
    ASSERT_TRUE(probe::inLab()) << probe::labProblem();
    TempWorkDir dir;
    const ScanFaultCase cases[] = {
        {{"scan", "--json"}, true, "Socket Bind Failed! (another program holds UDP port 10004)"},
        {{"status", "--all"}, true, "Socket Bind Failed!"},
        {{"scan"}, false, "Network Adapter nosuch0 Is Missing"},
    };
    for (const ScanFaultCase& c : cases) {
        std::unique_ptr<HeldPort> held;
        std::vector<std::string> arguments{Fleet};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        if (c.holdPort) {
            held = std::make_unique<HeldPort>(10004);
            ASSERT_TRUE(held->Bound());
        } else {
            arguments.push_back("--interface");
            arguments.push_back("nosuch0");
        }
        const ProgramResult run = RunProgram(arguments, dir.Path());
        EXPECT_EQ(run.exitStatus, 3) << c.reason << "\n" << run.out << run.err;
        EXPECT_NE(run.err.find("the scan could not run: " + c.reason), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("devices found"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << run.out;
    }
}

}  // namespace
