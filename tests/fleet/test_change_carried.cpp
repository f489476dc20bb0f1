// The Change the fleet broadcasts for a row of a plan: a key crosses the
// segment only when the row turns encryption on or changes the key.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/ChangeBroadcast.h"
#include "fleet/ChangeCarried.h"
#include "support/ConfigFakes.h"
#include "support/RecordingReporter.h"

namespace {

const std::string OldKey = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
const std::string NewKey = "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100";

struct ChangeCase {
    const char* label;
    const char* deviceEncryption;
    std::string deviceKey;
    const char* rowEncryption;
    std::string rowKey;
    // The elements the broadcast Change holds, "" for none.
    const char* encryptionElement;
    std::string keyElement;
};

class FleetChange : public testing::TestWithParam<ChangeCase> {};

// The Change as it leaves the workstation for a renamed device.
TEST_P(FleetChange, CarriesTheKeyOnlyWhenItChanges)
{
    const ChangeCase& c = GetParam();
    DeviceRecord device = SampleDevice();
    // Only encryption and key vary between cases; the identity fields below are copied from the
    // device, so apart from the new name the row differs from the device only where the case says.
    device.Encryption = c.deviceEncryption;
    device.Key = c.deviceKey;
    ConfigValues values;
    values.DevName = "Lobby West";
    values.SerialNum = device.SerialNum;
    values.MacAddr = device.MacAddr;
    values.IPAddr = device.IPAddr;
    values.SubnetMask = device.SubnetMask;
    values.Gateway = device.Gateway;
    values.CMDPort = device.CMDPort;
    values.Encryption = c.rowEncryption;
    values.Key = c.rowKey;

    RecordingReporter reporter;
    BroadcastLog log;
    // The fake socket factory records every packet into log, so the test reads exactly what
    // ChangeBroadcast would have sent.
    ChangeBroadcast broadcast(reporter, nullptr, FakeChangeSocket::Factory(log));
    ASSERT_EQ(broadcast.SendConfiguration(ChangeCarried(device, values), device.Adapter),
              ChangeBroadcast::Outcome::Sent);
    // A single Change is expected per row, whatever the case.
    ASSERT_EQ(log.packets.size(), 1u);
    const std::string& packet = log.packets[0];
    EXPECT_NE(packet.find("<DevName>Lobby West</DevName>\n"), std::string::npos);
    const std::string encryption = c.encryptionElement;
    if (encryption.empty()) {
        EXPECT_EQ(packet.find("<Encryption>"), std::string::npos) << packet;
        EXPECT_EQ(packet.find("<Key>"), std::string::npos) << packet;
    } else {
        // The two elements must be the last ones, adjacent and in this order, right before </XML>;
        // for encryption_turns_off that means an empty <Key></Key>.
        EXPECT_NE(packet.find("<Encryption>" + encryption + "</Encryption>\n<Key>" + c.keyElement +
                              "</Key>\n</XML>\n"),
                  std::string::npos)
            << packet;
    }
    // The key the device holds now never goes out.
    EXPECT_EQ(packet.find(OldKey), std::string::npos) << packet;
}

// Upper-cases a key; the capitals case expects no encryption or key elements, so a key differing
// only in letter case counts as unchanged.
std::string Capitals(std::string key)
{
    for (char& c : key)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

// Each case's label becomes its test name, so the row that fails is named in the output.
INSTANTIATE_TEST_SUITE_P(
    Rows, FleetChange,
    testing::Values(
        ChangeCase{"rename_keeps_key", "256", OldKey, "256", OldKey, "", ""},
        ChangeCase{"rename_keeps_key_written_in_capitals", "256", Capitals(OldKey), "256", OldKey,
                   "", ""},
        ChangeCase{"rename_without_encryption", "off", "", "off", "", "", ""},
        ChangeCase{"key_changes", "256", OldKey, "256", NewKey, "256", NewKey},
        ChangeCase{"encryption_turns_on", "off", "", "256", NewKey, "256", NewKey},
        ChangeCase{"encryption_turns_off", "256", OldKey, "off", OldKey, "off", ""}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.label); });

}  // namespace
