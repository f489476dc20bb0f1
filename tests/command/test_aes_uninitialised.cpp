// The cipher before any key has been set up: all state is zero and blocks
// pass through unchanged.  Its own program, so that no other test has set a
// key up first.

#include "command/Aes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(AesBeforeInit, BlocksPassUnchanged)
{
    const AesState& state = AesCurrentState();
    EXPECT_EQ(state.BlockWords, 0);
    EXPECT_EQ(state.Rounds, 0);
    EXPECT_EQ(state.SBox[0], 0);

    std::vector<std::uint8_t> buffer(48);
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<std::uint8_t>(0xa5 ^ i);
    const std::vector<std::uint8_t> original = buffer;

    AesDecryptEcb(buffer.data(), buffer.size());
    EXPECT_EQ(buffer, original);
    AesEncryptEcb(buffer.data(), buffer.size());
    EXPECT_EQ(buffer, original);
    AesDecryptBlock(buffer.data());
    EXPECT_EQ(buffer, original);
}

}  // namespace
