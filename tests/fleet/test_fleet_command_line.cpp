// The fleet program's command line: what it takes and what it refuses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fleet/FleetCommandLine.h"

namespace {

using Args = std::vector<std::string>;

// Each block parses one word list and checks fields of the returned FleetRequest; r is reused, so
// every check reads only the latest parse, and message is streamed so a refusal shows its reason.
TEST(FleetCommandLine, CommandsWithTheirDevicesAndOptions)
{
    // Options may follow the device words: devices keeps just the two device words in order, and
    // "lab0", the value of --interface, lands in adapter rather than among the devices.
    FleetRequest r = ParseFleetCommandLine({"status", "Lobby", "198.18.1.2", "--json", "--interface", "lab0"});
    ASSERT_EQ(r.action, FleetRequest::Action::Run) << r.message;
    EXPECT_EQ(r.command, "status");
    EXPECT_EQ(r.devices, (Args{"Lobby", "198.18.1.2"}));
    EXPECT_TRUE(r.json);
    EXPECT_EQ(r.adapter, "lab0");

    // Options may also come before the command word; --data-folder takes no value, since "status"
    // is still read as the command.
    r = ParseFleetCommandLine({"--all", "--csv", "--data-folder", "status"});
    ASSERT_EQ(r.action, FleetRequest::Action::Run) << r.message;
    EXPECT_TRUE(r.all && r.csv && r.dataFolder);
    EXPECT_TRUE(r.devices.empty());

    // For firmware the first word after the command is the hex file and only later words are
    // devices; the file name keeps its case. The double-dash test shows 256 as the jobs default
    // that --jobs 100 replaces here.
    r = ParseFleetCommandLine({"firmware", "image.Hex", "Lobby", "--jobs", "100"});
    ASSERT_EQ(r.action, FleetRequest::Action::Run) << r.message;
    EXPECT_EQ(r.hexFile, "image.Hex");
    EXPECT_EQ(r.devices, Args{"Lobby"});
    EXPECT_EQ(r.jobs, 100);

    // A load proven within 120 s unless told, all devices at once unless
    // canaries are asked for.
    EXPECT_EQ(r.expectVersion, "");
    // awaitAnswer stays false unless --wait is given.
    EXPECT_FALSE(r.awaitAnswer);
    EXPECT_EQ(r.proveWithinSeconds, 120);
    EXPECT_EQ(r.canaries, 0);
    // --wait alone is enough for --prove-within to be taken; the refusal table rejects
    // --prove-within with neither --wait nor --expect-version.
    r = ParseFleetCommandLine({"firmware", "--wait", "--prove-within", "45", "image.Hex", "--all"});
    ASSERT_EQ(r.action, FleetRequest::Action::Run) << r.message;
    EXPECT_TRUE(r.awaitAnswer);
    EXPECT_EQ(r.expectVersion, "");
    EXPECT_EQ(r.proveWithinSeconds, 45);
    // reboot takes --wait and --prove-within as well, though the refusal table keeps
    // --expect-version for firmware only.
    r = ParseFleetCommandLine({"reboot", "--wait", "--prove-within", "60", "--all"});
    ASSERT_EQ(r.action, FleetRequest::Action::Run) << r.message;
    EXPECT_TRUE(r.awaitAnswer);
    EXPECT_EQ(r.proveWithinSeconds, 60);
    // --canary 2 asks for two canaries; 0 is the default meaning all at once, and an explicit
    // "--canary 0" is refused.
    r = ParseFleetCommandLine({"firmware", "--expect-version", "3.1.0", "--prove-within", "30",
                               "--canary", "2", "image.Hex", "--all"});
    ASSERT_EQ(r.action, FleetRequest::Action::Run) << r.message;
    EXPECT_EQ(r.expectVersion, "3.1.0");
    EXPECT_EQ(r.proveWithinSeconds, 30);
    EXPECT_EQ(r.canaries, 2);

    // get-log keeps its folder in outputFolder; the refusal table shows it is refused without
    // --output.
    r = ParseFleetCommandLine({"get-log", "--output", "logs", "--all"});
    ASSERT_EQ(r.action, FleetRequest::Action::Run) << r.message;
    EXPECT_EQ(r.outputFolder, "logs");

    // scan is accepted with no devices and no --all; scanBufferBytes stays 0 unless --scan-buffer
    // sets it.
    r = ParseFleetCommandLine({"scan"});
    ASSERT_EQ(r.action, FleetRequest::Action::Run) << r.message;
    EXPECT_EQ(r.command, "scan");
    EXPECT_EQ(r.scanBufferBytes, 0);
    // This parse is checked on the spot, so r still holds the plain scan parse that the force
    // check below reads.
    EXPECT_EQ(ParseFleetCommandLine({"scan", "--scan-buffer", "212992"}).scanBufferBytes, 212992);
    EXPECT_FALSE(r.force);

    // --force sits before the device word and sets force without being taken as a device.
    r = ParseFleetCommandLine({"reboot", "--force", "Lobby"});
    ASSERT_EQ(r.action, FleetRequest::Action::Run) << r.message;
    EXPECT_TRUE(r.force);
    EXPECT_EQ(r.devices, Args{"Lobby"});

    // Two retries unless told; none at all is a choice too.
    EXPECT_EQ(ParseFleetCommandLine({"status", "--all"}).retries, 2);
    // Zero retries is accepted, unlike "--jobs 0", which is refused.
    EXPECT_EQ(ParseFleetCommandLine({"status", "--all", "--retries", "0"}).retries, 0);
    EXPECT_EQ(ParseFleetCommandLine({"get-log", "--output", "l", "--all", "--retries", "7"}).retries, 7);
    EXPECT_NE(FleetUsageText().find("--retries N"), std::string::npos);

    // plan takes no devices; its --output names a file here (site.csv) yet fills the same
    // outputFolder field as get-log's folder.
    r = ParseFleetCommandLine({"plan", "--first-ip", "198.18.1.2", "--names", "Door {n:03}",
                               "--output", "site.csv"});
    ASSERT_EQ(r.action, FleetRequest::Action::Run) << r.message;
    EXPECT_EQ(r.firstAddress, "198.18.1.2");
    EXPECT_EQ(r.names, "Door {n:03}");
    EXPECT_EQ(r.outputFolder, "site.csv");

    // A plan names its devices itself; named devices narrow it.
    r = ParseFleetCommandLine({"configure", "--plan", "site.csv", "--dry-run", "--json"});
    ASSERT_EQ(r.action, FleetRequest::Action::Run) << r.message;
    EXPECT_EQ(r.planFile, "site.csv");
    EXPECT_TRUE(r.dryRun && r.json && r.devices.empty());
    r = ParseFleetCommandLine({"configure", "--plan", "site.csv", "Door 001"});
    ASSERT_EQ(r.action, FleetRequest::Action::Run) << r.message;
    EXPECT_EQ(r.devices, Args{"Door 001"});
}

// After "--" every word is a device word, even one that reads as an option:
// a device list never turns into --all or --force.
TEST(FleetCommandLine, WordsAfterDoubleDashAreDevices)
{
    // One call: the words given, the device words expected, and the hex file expected (empty for
    // commands other than firmware).
    struct Case {
        Args args;
        Args devices;
        std::string hexFile;
    };
    // In each case "--" ends option parsing, so every later word, "--" itself included, is kept as
    // a device word.
    const Case cases[] = {
        {{"reboot", "--json", "--", "--all"}, {"--all"}, ""},
        {{"reboot", "--", "--force", "Lobby"}, {"--force", "Lobby"}, ""},
        {{"status", "--", "--help", "--version", "-h"}, {"--help", "--version", "-h"}, ""},
        {{"get-log", "--output", "logs", "--", "--output", "x"}, {"--output", "x"}, ""},
        {{"firmware", "--jobs", "8", "image.Hex", "--", "--jobs", "--"}, {"--jobs", "--"}, "image.Hex"},
        {{"--json", "set-time", "--", "-x"}, {"-x"}, ""},
    };
    for (const Case& c : cases) {
        const FleetRequest r = ParseFleetCommandLine(c.args);
        ASSERT_EQ(r.action, FleetRequest::Action::Run) << r.message;
        EXPECT_EQ(r.devices, c.devices);
        EXPECT_EQ(r.hexFile, c.hexFile);
        EXPECT_FALSE(r.all || r.force);
        // jobs keeps its default of 256 except in the firmware case, where "--jobs 8" comes before
        // "--"; the "--jobs" after it is only a device word.
        EXPECT_EQ(r.jobs, c.hexFile.empty() ? 256 : 8);
    }
    // The "--output x" after "--" does not replace the folder given before it.
    EXPECT_EQ(ParseFleetCommandLine({"get-log", "--output", "logs", "--", "--output", "x"}).outputFolder,
              "logs");
    // "--" alone names no device.
    const FleetRequest none = ParseFleetCommandLine({"reboot", "--"});
    // With no word after "--" the device list is empty, so reboot is refused just as with no
    // devices at all.
    EXPECT_EQ(none.action, FleetRequest::Action::Refuse);
    EXPECT_NE(none.message.find("needs devices or --all"), std::string::npos) << none.message;
    EXPECT_NE(FleetUsageText().find("\n  --              end the options"), std::string::npos);
}

// Help and version are chosen even when a command such as scan is also given.
TEST(FleetCommandLine, HelpAndVersionWinOverEverythingElse)
{
    EXPECT_EQ(ParseFleetCommandLine({"scan", "--help"}).action, FleetRequest::Action::Help);
    EXPECT_EQ(ParseFleetCommandLine({"-h"}).action, FleetRequest::Action::Help);
    EXPECT_EQ(ParseFleetCommandLine({"--version"}).action, FleetRequest::Action::Version);
    EXPECT_NE(FleetUsageText().find("Usage: relvanta-fleet"), std::string::npos);
    // rfind with position 0 matches only at the start, so this checks that the version text begins
    // with the program's name.
    EXPECT_EQ(FleetVersionText().rfind("relvanta-fleet (Relvanta Utility) ", 0), 0u);
}

TEST(FleetCommandLine, WrongCallsAreRefusedWithTheReason)
{
    // One refused call: the words given and a piece of text the refusal message must contain.
    struct Case {
        Args args;
        std::string reason;
    };
    // Reasons are matched as substrings, so a short one such as "--jobs" holds for both the zero
    // and the non-numeric value.
    const Case cases[] = {
        {{}, "no command given"},
        {{"scan", "--bogus"}, "bogus"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"scan", "Lobby"}, "takes no devices"},
        {{"scan", "--all"}, "takes no devices"},
        {{"status"}, "needs devices or --all"},
        {{"status", "--all", "--csv", "--json"}, "exclude each other"},
        {{"status", "--all", "--interface="}, "needs an adapter name"},
        {{"status", "--all", "--jobs", "0"}, "--jobs"},
        {{"status", "--all", "--jobs", "many"}, "--jobs"},
        {{"status", "--interface"}, "interface"},
        {{"get-log", "--all"}, "needs --output DIR"},
        {{"scan", "--scan-buffer", "-5"}, "--scan-buffer"},
        {{"scan", "--scan-buffer", "big"}, "--scan-buffer"},
        {{"status", "--all", "--retries", "-1"}, "--retries"},
        {{"status", "--all", "--retries", "twice"}, "--retries"},
        {{"firmware"}, "needs a file"},
        {{"firmware", "image.Hex"}, "needs devices or --all"},
        {{"configure", "--all"}, "needs --plan FILE"},
        {{"configure", "--plan="}, "'--plan' needs a file"},
        {{"status", "--all", "--dry-run"}, "belong to command 'configure'"},
        {{"plan", "--dry-run"}, "belong to command 'configure'"},
        {{"scan", "--first-ip", "198.18.1.2"}, "belong to command 'plan'"},
        {{"configure", "--plan", "p.csv", "--names", "x"}, "belong to command 'plan'"},
        {{"plan", "Lobby"}, "takes no devices"},
        {{"status", "--all", "--expect-version", "3.1.0"}, "belong to command 'firmware'"},
        {{"reboot", "--all", "--canary", "1"}, "belong to command 'firmware'"},
        {{"firmware", "i.Hex", "--all", "--expect-version="}, "'--expect-version' needs a version"},
        {{"firmware", "i.Hex", "--all", "--prove-within", "5"}, "needs --expect-version or --wait"},
        {{"status", "--all", "--wait"}, "belong to commands 'firmware' and 'reboot'"},
        {{"reboot", "--all", "--expect-version", "3.1.0"}, "belong to command 'firmware'"},
        {{"reboot", "--all", "--prove-within", "5"}, "needs --expect-version or --wait"},
        {{"firmware", "i.Hex", "--all", "--expect-version", "3", "--prove-within", "0"},
         "--prove-within"},
        {{"firmware", "i.Hex", "--all", "--canary", "0"}, "--canary"},
        {{"firmware", "i.Hex", "--all", "--canary", "few"}, "--canary"},
    };
    // Every case must come back as Refuse, with its reason and the hint pointing to --help in the
    // message.
    for (const Case& c : cases) {
        const FleetRequest r = ParseFleetCommandLine(c.args);
        EXPECT_EQ(r.action, FleetRequest::Action::Refuse) << c.reason;
        EXPECT_NE(r.message.find(c.reason), std::string::npos) << r.message;
        EXPECT_NE(r.message.find("Try 'relvanta-fleet --help'"), std::string::npos);
    }
}

}  // namespace
