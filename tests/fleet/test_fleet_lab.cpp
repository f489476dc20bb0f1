// relvanta-fleet run as a person runs it, in the lab against the
// simulator: its output is set against the simulator's own state, and a
// wrong call or unusable input leaves every device untouched.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/ProgramRun.h"
#include "support/SimProbe.h"
#include "support/TempDir.h"

namespace {

// Runs the fleet program against a simulator started with its default lab and seed 11, and sets
// what the program prints (JSON, CSV or plain lines) against the state the simulator reports for
// each device. FleetLab::Start must run before State or sim_ is used. Run puts the program path in
// front of the arguments and runs it in the temporary directory, which is also where WriteKeyFile
// puts the default key file. The tests on bad input and on unanswered names read every device's
// nonce before and after, and expect it unchanged.
const std::string Fleet = RV_FLEET_PROGRAM;

// The device records of a JSON answer, each as its texts by field (a
// number as its decimal text).
std::vector<std::map<std::string, std::string>> JsonRows(const std::string& text)
{
    std::vector<std::map<std::string, std::string>> rows;
    // Text that is not JSON gives a null document whose object is empty, so rows stays empty and
    // the callers' size assertions fail instead of crashing.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text));
    for (const QJsonValue& value : document.object()["devices"].toArray()) {
        std::map<std::string, std::string> row;
        const QJsonObject object = value.toObject();
        // A number goes through QString::number, so a port of 9999 becomes "9999" and compares
        // with the simulator's text (more than six digits would come out in exponent form); a
        // boolean or null becomes "" through toString.
        for (auto at = object.begin(); at != object.end(); ++at)
            row[at.key().toStdString()] = at.value().isDouble()
                                              ? QString::number(at.value().toDouble()).toStdString()
                                              : at.value().toString().toStdString();
        rows.push_back(row);
    }
    return rows;
}

class FleetLab : public testing::Test {
protected:
    void Start(std::vector<std::string> extra = {})
    {
        // Fails when the lab cannot be used, and shows the probe's explanation of why.
        ASSERT_TRUE(probe::inLab()) << probe::labProblem();
        // The default lab with a fixed seed; the extra --set or --fault arguments come after it
        // and adjust single devices.
        std::vector<std::string> arguments{"--default-lab", "--seed", "11"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        sim_ = std::make_unique<probe::SimProcess>(arguments);
        ASSERT_TRUE(sim_->ready()) << sim_->console();
    }

    ProgramResult Run(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), Fleet);
        // Runs in the temporary directory, which is where the program looks for OVDsDefault.Key
        // (see BadInputTouchesNoDevice).
        return RunProgram(arguments, dir_.Path());
    }

    // Returns the map by value; the tests read it with at(), so a field the simulator does not
    // report throws instead of comparing as "".
    std::map<std::string, std::string> State(const std::string& device) { return sim_->state(device); }

    void WriteKeyFile(const std::string& key, mode_t mode)
    {
        const std::string path = dir_.File("OVDsDefault.Key");
        WriteFile(path, key + "\n");
        // The mode is set after writing: 0644 makes the program refuse the file with exit status
        // 2, while 0600 lets it open the encrypting device.
        chmod(path.c_str(), mode);
    }

    TempWorkDir dir_;
    std::unique_ptr<probe::SimProcess> sim_;
};

TEST_F(FleetLab, ScanListsEveryDeviceWithItsResponseAndAdapter)
{
    Start();
    const ProgramResult run = Run({"scan", "--json"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const auto rows = JsonRows(run.out);
    ASSERT_EQ(rows.size(), 3u) << run.out;
    for (const std::string dev : {"1", "2", "3"}) {
        const auto state = State(dev);
        // Rows are matched by MAC address, so the test assumes no order in the JSON answer.
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const auto& r) { return r.at("MacAddr") == state.at("mac"); });
        ASSERT_NE(row, rows.end()) << state.at("mac");
        EXPECT_EQ(row->at("DevName"), state.at("name"));
        EXPECT_EQ(row->at("IPAddr"), state.at("address"));
        EXPECT_EQ(row->at("SerialNum"), state.at("serial"));
        EXPECT_EQ(row->at("Encryption"), state.at("encryption"));
        EXPECT_EQ(row->at("CMDPort"), state.at("cmdport"));
        EXPECT_EQ(row->at("ProductType"), "DoorLock");
        EXPECT_EQ(row->at("PacketType"), "Response");
        EXPECT_EQ(row->at("Adapter"), "lab0");
        EXPECT_EQ(row->at("Problems"), "");
        EXPECT_EQ(row->at("Result"), "answered");
    }

    const ProgramResult csv = Run({"scan", "--csv"});
    ASSERT_EQ(csv.exitStatus, 0) << csv.err;
    // rfind at position 0 checks that the CSV begins with this header and does not merely contain
    // it.
    EXPECT_EQ(csv.out.rfind("DevName,IPAddr,MacAddr,Result,Reason,Tries,File,Bytes,Seconds,"
                            "PacketType,VendorName,ProductName,", 0), 0u) << csv.out;
    // Records end in CRLF, so a record for Server Room starts right after a "\r\n".
    EXPECT_NE(csv.out.find("\r\nServer Room,"), std::string::npos) << csv.out;
    EXPECT_NE(csv.err.find("scan: 3 devices, 3 succeeded, 0 failed"), std::string::npos) << csv.err;
}

TEST_F(FleetLab, ScanMarksAMacAddressThatAnswersFromTwoAddresses)
{
    // Device 3 takes device 1's MAC, so two Responses carry the same address.
    Start({"--set", "3:mac=02:52:56:22:10:01"});
    const ProgramResult run = Run({"scan"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::string first = State("1").at("address");
    const std::string third = State("3").at("address");
    // Both Responses are listed, each marked with the other's address.
    std::size_t rows = 0;
    // Counts every occurrence of the shared MAC, resuming one character past the last match;
    // exactly two are expected, one per Response.
    for (std::size_t at = run.out.find("02:52:56:22:10:01"); at != std::string::npos;
         at = run.out.find("02:52:56:22:10:01", at + 1))
        ++rows;
    EXPECT_EQ(rows, 2u) << run.out;
    EXPECT_NE(run.out.find("duplicate MAC at " + third), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("duplicate MAC at " + first), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("see Problems"), std::string::npos) << run.err;
}

TEST_F(FleetLab, StatusShowsTheNineteenFieldsTheDevicesHold)
{
    Start({"--set", "3:energize-time=9", "--set", "3:jumpers=1010"});
    sim_->control("hold 1 on");
    // One device named by its name and one by its address; the rows come back in that order, which
    // is why row 0 is checked against device 1 and row 1 against device 3.
    const ProgramResult run = Run({"status", "--json", "Lobby", "198.18.1.3"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const auto rows = JsonRows(run.out);
    ASSERT_EQ(rows.size(), 2u) << run.out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto state = State(i == 0 ? "1" : "3");
        const auto& row = rows[i];
        // The nineteen fields the device holds plus nine further columns.
        EXPECT_EQ(row.size(), 9u + 19u);
        EXPECT_EQ(row.at("Name"), state.at("name"));
        EXPECT_EQ(row.at("DevName"), state.at("name"));
        EXPECT_EQ(row.at("IPAddr"), state.at("address"));
        EXPECT_EQ(row.at("MacAddr"), state.at("mac"));
        EXPECT_EQ(row.at("Result"), "done");
        EXPECT_EQ(row.at("Door"), state.at("door"));
        EXPECT_EQ(row.at("Relay"), state.at("relay"));
        EXPECT_EQ(row.at("LED"), state.at("led"));
        EXPECT_EQ(row.at("Encryption"), state.at("encryption"));
        EXPECT_EQ(row.at("Command Port"), state.at("cmdport"));
        EXPECT_EQ(row.at("Energize Time"), state.at("energize-time"));
        // The nonce changes, so only its length of six characters is checked.
        EXPECT_EQ(row.at("Nonce").size(), 6u);
    }
    EXPECT_NE(rows[0].at("Door"), rows[1].at("Door"));
    EXPECT_EQ(rows[1].at("JP4, 6, 9, 10"), "1010");
    EXPECT_EQ(rows[1].at("Energize Time"), "9");

    // On a terminal: a block of labelled lines per device.
    const ProgramResult blocks = Run({"status", "Loading Dock"});
    ASSERT_EQ(blocks.exitStatus, 0) << blocks.err;
    EXPECT_NE(blocks.out.find("Name:            Loading Dock\n"), std::string::npos) << blocks.out;
    EXPECT_NE(blocks.out.find("Energize Time:   9\n"), std::string::npos) << blocks.out;
}

TEST_F(FleetLab, ADeviceThatDoesNotAnswerFailsAloneAndTheExitStatusSaysSo)
{
    Start({"--fault", "1:silent-command"});
    const ProgramResult run = Run({"status", "--csv", "Lobby", "Loading Dock"});
    // Exit status 1 means the call was valid but some device failed.
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_NE(run.err.find("\"Lobby\""), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("failed"), std::string::npos) << run.err;
    // One record per device, the one that did not answer with its reason.
    EXPECT_NE(run.out.find("\r\nLoading Dock,198.18.1.3,02:52:56:22:10:03,done,,1,"),
              std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\r\nLobby,198.18.1.1,02:52:56:22:10:01,failed,Timeout"),
              std::string::npos) << run.out;
    EXPECT_NE(run.err.find("status: 2 devices, 1 succeeded, 1 failed"), std::string::npos)
        << run.err;
}

TEST_F(FleetLab, BadInputTouchesNoDevice)
{
    Start();
    // All three nonces joined into one text, as a fingerprint of the devices' state.
    const std::string nonces = State("1").at("nonce") + State("2").at("nonce") + State("3").at("nonce");

    // "Server Room" encrypts and no key is known for it.
    ProgramResult run = Run({"status", "Lobby", "Server Room"});
    // Exit status 2 marks unusable input, and the program refuses before touching any device.
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.err.find("OVDsDefault.Key is missing"), std::string::npos) << run.err;

    // The right key, but a mode open to group and others.
    WriteKeyFile(State("2").at("key"), 0644);
    run = Run({"status", "--all"});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.err.find("open to group or others"), std::string::npos) << run.err;

    // An unknown option is also refused with status 2.
    run = Run({"status", "--all", "--no-such-option"});
    EXPECT_EQ(run.exitStatus, 2);

    // Unchanged nonces show that none of the three refused runs changed any device.
    EXPECT_EQ(State("1").at("nonce") + State("2").at("nonce") + State("3").at("nonce"), nonces);
}

// A device named that did not answer (switched off, restarting, a typing
// error) has an exit status of its own, apart from a wrong call; nothing
// is sent to the devices that did answer.
TEST_F(FleetLab, ADeviceThatDidNotAnswerIsNoWrongCall)
{
    Start();
    // Only devices 1 and 3 are fingerprinted, because they are the ones the cases name.
    const std::string nonces = State("1").at("nonce") + State("3").at("nonce");
    const struct {
        std::vector<std::string> arguments;
        std::string said;
    } cases[] = {
        {{"status", "Lobby", "Attic"}, "relvanta-fleet: no device 'Attic' answered the scan\n"},
        {{"reboot", "--json", "--", "198.18.1.9"},
         "relvanta-fleet: no device '198.18.1.9' answered the scan\n"},
        {{"set-time", "Lobby", "02:52:56:22:10:09"},
         "relvanta-fleet: no device '02:52:56:22:10:09' answered the scan\n"},
    };
    for (const auto& c : cases) {
        // The trace names the unanswered target, which is the last argument of every case.
        SCOPED_TRACE(c.arguments.back());
        const ProgramResult run = Run(c.arguments);
        // Status 5, distinct from the 2 of a wrong call, and with nothing on standard output.
        EXPECT_EQ(run.exitStatus, 5) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(State("1").at("nonce") + State("3").at("nonce"), nonces);
}

TEST_F(FleetLab, TheDefaultKeyFileOpensAnEncryptingDevice)
{
    Start();
    // Device 2's own key, at a mode that only the owner can read.
    WriteKeyFile(State("2").at("key"), 0600);
    const ProgramResult run = Run({"status", "--json", "Server Room"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const auto rows = JsonRows(run.out);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("Name"), "Server Room");
    EXPECT_EQ(rows[0].at("Encryption"), State("2").at("encryption"));
}

}  // namespace
