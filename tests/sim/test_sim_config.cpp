// How the simulator learns what to play: configuration text, the default
// lab, generated devices and command-line options; and the word splitting
// of its control lines.

#include "sim/ControlCommands.h"
#include "sim/LabConfig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

// fromArguments also reports whether help was asked for. That flag is discarded here, and message
// holds the error text when no config is returned.
std::optional<sim::LabConfig> configure(const std::vector<std::string> &arguments, std::string &message)
{
    bool help = false;
    return sim::LabConfig::fromArguments(arguments, message, help);
}

class SimConfig : public testing::Test {
protected:
    // Four lab addresses come from this environment variable, and devices take them in order. The
    // variable is unset after each test so it cannot reach other suites.
    void SetUp() override { setenv("LAB_DEV_ADDRS", "198.18.1.1 198.18.1.2 198.18.1.3 198.18.1.4", 1); }
    void TearDown() override { unsetenv("LAB_DEV_ADDRS"); }
};

TEST_F(SimConfig, DefaultLabHasThreePlausibleDevicesOneEncrypting)
{
    std::string message;
    // The default lab is three devices on the first three addresses. Their names, serials and MACs
    // are all distinct, serials are at most nine characters, the command port is 59999, and
    // exactly one device encrypts.
    const auto config = configure({"--default-lab"}, message);
    ASSERT_TRUE(config) << message;
    ASSERT_EQ(config->devices.size(), 3u);
    std::set<std::string> names, serials, macs;
    int encrypting = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto &device = config->devices[i];
        EXPECT_EQ(device.address, "198.18.1." + std::to_string(i + 1));
        EXPECT_FALSE(device.name.empty());
        EXPECT_LE(device.serial.size(), 9u);
        EXPECT_EQ(device.commandPort, 59999);
        names.insert(device.name);
        serials.insert(device.serial);
        macs.insert(device.mac);
        // encryption is a bool, added as 0 or 1.
        encrypting += device.encryption;
    }
    EXPECT_EQ(names.size(), 3u);
    EXPECT_EQ(serials.size(), 3u);
    EXPECT_EQ(macs.size(), 3u);
    EXPECT_EQ(encrypting, 1);
}

TEST_F(SimConfig, NoDeviceOptionMeansTheDefaultLab)
{
    std::string message;
    // With no option that names devices, the default lab is used, and other options such as
    // --quiet still apply.
    const auto config = configure({"--quiet"}, message);
    ASSERT_TRUE(config) << message;
    EXPECT_EQ(config->devices.size(), 3u);
    EXPECT_TRUE(config->options.quiet);
}

TEST_F(SimConfig, CountTakesTheLabAddressesInOrder)
{
    std::string message;
    // A count of 4 uses all four addresses from the variable. Each device still gets its own MAC
    // and serial.
    const auto config = configure({"--count", "4"}, message);
    ASSERT_TRUE(config) << message;
    ASSERT_EQ(config->devices.size(), 4u);
    EXPECT_EQ(config->devices[3].address, "198.18.1.4");
    EXPECT_NE(config->devices[0].mac, config->devices[3].mac);
    EXPECT_NE(config->devices[0].serial, config->devices[3].serial);
}

TEST_F(SimConfig, FirstFollowsTheLabNumbering)
{
    std::string message;
    // With --first and more devices than the pool holds, addresses run 250 to a third octet.
    // Device 251 gives (250 / 250) + 1 = 2 and (250 % 250) + 1 = 1, so 198.18.2.1. Device 500
    // gives 198.18.2.250.
    const auto config = configure({"--count", "500", "--first", "198.18.1.1"}, message);
    ASSERT_TRUE(config) << message;
    ASSERT_EQ(config->devices.size(), 500u);
    std::set<std::string> addresses, macs, serials;
    for (int i = 1; i <= 500; ++i) {
        const auto &device = config->devices[static_cast<std::size_t>(i - 1)];
        EXPECT_EQ(device.address, "198.18." + std::to_string(1 + (i - 1) / 250) + "." + std::to_string(1 + (i - 1) % 250));
        addresses.insert(device.address);
        macs.insert(device.mac);
        serials.insert(device.serial);
        EXPECT_LE(device.serial.size(), 9u);
    }
    EXPECT_EQ(addresses.size(), 500u);
    EXPECT_EQ(macs.size(), 500u);
    EXPECT_EQ(serials.size(), 500u);
}

TEST_F(SimConfig, SetAndFaultOptionsReachTheNamedDevices)
{
    std::string message;
    // --set and --fault name a device by 1-based position (2 is devices[1]), by "all" or by
    // address. --restart-delay reaches every device. Devices not named keep "auto" encryption
    // reporting and no faults.
    const auto config = configure({"--default-lab", "--set", "2:report-encryption=Enabled", "--set",
                                   "all:vendor=Acme", "--set", "198.18.1.3:report-cmdport=no", "--fault",
                                   "1:late=250", "--restart-delay", "400"},
                                  message);
    ASSERT_TRUE(config) << message;
    const auto &devices = config->devices;
    EXPECT_EQ(devices[1].reportEncryption, "Enabled");
    EXPECT_EQ(devices[0].reportEncryption, "auto");
    for (const auto &device : devices) {
        EXPECT_EQ(device.vendor, "Acme");
        EXPECT_EQ(device.restartDelayMs, 400);
    }
    EXPECT_FALSE(devices[2].reportCommandPort);
    EXPECT_EQ(devices[0].faults.lateMs, 250);
    EXPECT_EQ(devices[1].faults.describe(), "none");
}

TEST_F(SimConfig, DevicesShareAnAddressOnlyWhenAskedTo)
{
    std::string message;
    // Duplicate addresses are refused, with a message that names --share-addresses. With that flag
    // they are accepted, and the two devices still get different MACs.
    EXPECT_FALSE(configure({"--addresses", "198.18.1.1,198.18.1.1"}, message));
    EXPECT_NE(message.find("--share-addresses"), std::string::npos) << message;
    const auto config = configure({"--share-addresses", "--addresses", "198.18.1.1,198.18.1.1"}, message);
    ASSERT_TRUE(config) << message;
    ASSERT_EQ(config->devices.size(), 2u);
    EXPECT_EQ(config->devices[1].address, "198.18.1.1");
    EXPECT_NE(config->devices[0].mac, config->devices[1].mac);
}

TEST_F(SimConfig, RefusesWhatItCannotPlay)
{
    // Each of these is refused with a non-empty message: an unknown option, a missing value, a
    // count of 0, an unusable address, a set without "=", device 9 of three, port 0, an
    // eleven-character serial, an unknown fault, duplicate addresses and a file that cannot be
    // read.
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},
        {"--count"},
        {"--count", "0"},
        {"--first", "nowhere", "--count", "2"},
        {"--set", "1:name"},
        {"--set", "9:name=x"},
        {"--set", "1:cmdport=0"},
        {"--set", "1:serial=RV123456789"},
        {"--fault", "1:no-such-fault"},
        {"--addresses", "198.18.1.1,198.18.1.1"},
        {"--config", "/nonexistent/doorlock-sim.conf"},
    };
    for (const auto &arguments : bad) {
        std::string message;
        EXPECT_FALSE(configure(arguments, message)) << arguments.front();
        EXPECT_FALSE(message.empty()) << arguments.front();
    }
}

TEST_F(SimConfig, ConfigurationTextWithDefaultsAndLabAddresses)
{
    std::string error;
    // Settings before the first [device] are defaults for all devices. "#" starts a comment even
    // after a value. "lab:4" becomes the fourth lab address. The MAC is rewritten with colons and
    // upper-case hex, and the key is 64 hex digits.
    const auto devices = sim::readConfigText("# two devices\n"
                                             "energize-time = 7   # for all\n"
                                             "[device]\n"
                                             "address = lab:4\n"
                                             "name = Side Gate\n"
                                             "serial = RV1\n"
                                             "mac = 02-00-00-00-00-0a\n"
                                             "[device]\n"
                                             "address = 198.18.1.9\n"
                                             "cmdport = 50000\n"
                                             "encryption = 256\n"
                                             "key = 00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff\n",
                                             error);
    ASSERT_TRUE(devices) << error;
    ASSERT_EQ(devices->size(), 2u);
    EXPECT_EQ((*devices)[0].address, "198.18.1.4");
    EXPECT_EQ((*devices)[0].name, "Side Gate");
    EXPECT_EQ((*devices)[0].mac, "02:00:00:00:00:0A");
    EXPECT_EQ((*devices)[0].energizeSeconds, 7);
    EXPECT_EQ((*devices)[1].energizeSeconds, 7);
    EXPECT_EQ((*devices)[1].commandPort, 50000);
    EXPECT_TRUE((*devices)[1].encryption);
}

TEST_F(SimConfig, ConfigurationErrorsNameTheLine)
{
    // A malformed line's error names "line N", counted from 1: a key with no "=", a key too short,
    // an unknown setting. A device without an address is reported without a line number.
    const struct {
        std::string text;
        std::string line;
    } cases[] = {{"[device]\naddress = 198.18.1.1\nname\n", "line 3"},
                 {"[device]\naddress = 198.18.1.1\nkey = 12\n", "line 3"},
                 {"colour = blue\n", "line 1"},
                 {"[device]\nname = x\n", "no address"}};
    for (const auto &c : cases) {
        std::string error;
        EXPECT_FALSE(sim::readConfigText(c.text, error));
        EXPECT_NE(error.find(c.line), std::string::npos) << error;
    }
}

TEST_F(SimConfig, PrintedConfigurationReadsBackTheSame)
{
    std::string message;
    const auto config = configure({"--default-lab", "--set", "3:cmdport=50010"}, message);
    ASSERT_TRUE(config) << message;
    std::string error;
    // configText must read back to the same entries for each device, so a setting that configText
    // leaves out or writes differently shows up as a mismatch.
    const auto again = sim::readConfigText(config->configText(), error);
    ASSERT_TRUE(again) << error;
    ASSERT_EQ(again->size(), config->devices.size());
    for (std::size_t i = 0; i < again->size(); ++i)
        EXPECT_EQ((*again)[i].entries(), config->devices[i].entries());
}

TEST(SimControlWords, QuotedWordsKeepTheirBlanks)
{
    // Runs of blanks split words, and leading or trailing blanks give nothing. Double quotes keep
    // blanks inside, "" is an empty word, a backslash keeps a quote, the trailing carriage return
    // is dropped, and empty input yields no words.
    EXPECT_EQ(sim::ControlCommands::words("  press 1   200 "), (std::vector<std::string>{"press", "1", "200"}));
    EXPECT_EQ(sim::ControlCommands::words("state \"Server Room\""), (std::vector<std::string>{"state", "Server Room"}));
    EXPECT_EQ(sim::ControlCommands::words("set 1 vendor \"\""), (std::vector<std::string>{"set", "1", "vendor", ""}));
    EXPECT_EQ(sim::ControlCommands::words("event 1 \"a \\\"b\\\"\"\r"),
              (std::vector<std::string>{"event", "1", "a \"b\""}));
    EXPECT_TRUE(sim::ControlCommands::words("").empty());
}

} // namespace
