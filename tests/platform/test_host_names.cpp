// The host's name and addresses as the lab sets them up, and dotted-address
// conversion.  Runs in the network lab, whose host name resolves to the
// workstation's lab address.

#include "platform/AsyncSocket.h"
#include "platform/System.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Treats an unset and an empty variable alike and returns the fallback for both.
std::string Env(const char* variable, const char* fallback)
{
    const char* value = std::getenv(variable);
    return value && *value ? value : fallback;
}

// Stores the four octets in memory in the order written, so the value is the address in network
// order on any host; Address(127, 0, 0, 1) puts 127 in the lowest-addressed byte.
uint32_t Address(unsigned char a, unsigned char b, unsigned char c, unsigned char d)
{
    uint32_t networkOrder = 0;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&networkOrder);
    bytes[0] = a;
    bytes[1] = b;
    bytes[2] = c;
    bytes[3] = d;
    return networkOrder;
}

TEST(Host, SocketsStartupAlwaysSucceedsAndIsCounted)
{
    EXPECT_TRUE(SocketsStartup());
    EXPECT_TRUE(SocketsStartup());
    SocketsCleanup();
    SocketsCleanup();
    SocketsCleanup();  // one too many is harmless
}

TEST(Host, TheNameIsTheLabHostName)
{
    std::string name;
    ASSERT_TRUE(GetHostName(name));
    // When LAB_HOSTNAME is unset, the expected name falls back to the name just read, so outside
    // the lab this check always passes.
    EXPECT_EQ(name, Env("LAB_HOSTNAME", name.c_str()));
}

struct LookupCase {
    const char* name;  // a variable of the lab when it starts with $
    std::vector<uint32_t> addresses;
};

class HostLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(HostLookup, GivesTheIPv4AddressesOnce)
{
    // A name such as $LAB_HOSTNAME is replaced by the value of LAB_HOSTNAME, or by localhost when
    // that variable is unset.
    std::string name = GetParam().name;
    if (name[0] == '$')
        name = Env(name.c_str() + 1, "localhost");
    std::vector<uint32_t> addresses = {1, 2, 3};  // replaced, not appended to
    ASSERT_TRUE(GetHostAddresses(name, addresses)) << name;
    EXPECT_EQ(addresses, GetParam().addresses) << name;
}

// Each name must give exactly one IPv4 address; a dotted literal resolves to itself.
INSTANTIATE_TEST_SUITE_P(Names, HostLookup,
                         testing::Values(LookupCase{"$LAB_HOSTNAME", {Address(198, 18, 0, 1)}},
                                         LookupCase{"localhost", {Address(127, 0, 0, 1)}},
                                         LookupCase{"198.18.0.7", {Address(198, 18, 0, 7)}}));

TEST(Host, AnEmptyNameIsNotFound)
{
    std::vector<uint32_t> addresses;
    EXPECT_FALSE(GetHostAddresses("", addresses));
    EXPECT_EQ(WsaGetLastError(), 11001);
    EXPECT_TRUE(addresses.empty());
}

struct DottedCase {
    const char* text;
    bool valid;
    uint32_t networkOrder;
};

class DottedAddress : public testing::TestWithParam<DottedCase> {};

TEST_P(DottedAddress, ConvertsBothWays)
{
    // Starts from a value that none of the valid cases expects, so a conversion that writes
    // nothing fails the check; AddressToText must then give back the exact input text.
    uint32_t value = 0xdeadbeef;
    EXPECT_EQ(TextToAddress(GetParam().text, value), GetParam().valid) << GetParam().text;
    if (GetParam().valid) {
        EXPECT_EQ(value, GetParam().networkOrder);
        EXPECT_EQ(AddressToText(value), GetParam().text);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, DottedAddress,
                         testing::Values(DottedCase{"198.18.0.1", true, Address(198, 18, 0, 1)},
                                         DottedCase{"255.255.255.255", true, Address(255, 255, 255, 255)},
                                         DottedCase{"0.0.0.0", true, Address(0, 0, 0, 0)},
                                         DottedCase{"1.2.3.4", true, Address(1, 2, 3, 4)},
                                         DottedCase{"", false, 0},
                                         DottedCase{"1.2.3", false, 0},
                                         DottedCase{"256.1.1.1", false, 0},
                                         DottedCase{"1.2.3.4 ", false, 0},
                                         DottedCase{"labws", false, 0},
                                         DottedCase{"::1", false, 0}));

}  // namespace
