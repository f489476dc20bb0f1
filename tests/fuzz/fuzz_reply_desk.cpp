// Fuzz target for what the command transport does with one receive on the
// command socket: an arbitrary result (error code, empty, or a datagram of
// any bytes, plain or encrypted), from the selected device or another
// address, while the head entry of the command queue stands at any stage.
// Checks that nothing is read or written outside the slots, that every
// slot stays terminated within its size, that the nonce is always six
// lowercase hexadecimal digits, and that a datagram from another address
// changes no slot and no nonce.
//
// Input: byte 0 chooses the case (bits 0-1: error, empty, datagram from
// the device, datagram from another address; bit 2: encrypted; bits 3-5:
// the head entry's stage, 5 and up for an empty queue), byte 1 the key
// seed, and the rest is the datagram.  The key is set up from the seed for
// every encrypted input.

#include "core/Reporter.h"
#include "command/Aes.h"
#include "command/CommandQueue.h"
#include "command/CommandReplies.h"
#include "command/ReplyDesk.h"
#include "core/DeviceRecord.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Counts the reports; answers every box with OK.
class CountingReporter : public Reporter {
public:
    void SetStatusText(const std::string&, const std::string& text) override
    {
        ++statusLines;
        lastStatus = text;
    }
    void SetResultText(const std::string&, const std::string&) override {}
    int AskOperator(const std::string&, const std::string&, const std::string&, unsigned) override
    {
        return Mb::IdOk;
    }
    int ShowError(const std::string&, const std::string&, const std::string&) override { return Mb::IdOk; }
    int ShowSocketError(const std::string&, const std::string&, const std::string&, int) override
    {
        ++boxes;
        return Mb::IdOk;
    }
    int ShowDialogError(Dialog*, const std::string&, const std::string&, const std::string&,
                        unsigned) override
    {
        return Mb::IdOk;
    }
    void StLoLog(const std::string&) override {}

    int statusLines = 0;
    int boxes = 0;
    std::string lastStatus;
};

bool IsLowerHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

void CheckSlot(const ReplyText& slot)
{
    Check(slot.Length >= 0 && static_cast<std::size_t>(slot.Length) <= ReplyText::Capacity);
    Check(slot.Text[slot.Length] == '\0');
    Check(std::strlen(slot.Text) == static_cast<std::size_t>(slot.Length));
}

bool SameSlot(const ReplyText& a, const ReplyText& b)
{
    return a.Length == b.Length && std::memcmp(a.Text, b.Text, sizeof a.Text) == 0;
}

bool SameSlots(const CommandReplies& a, const CommandReplies& b)
{
    return SameSlot(a.StatusResponse, b.StatusResponse) && a.StatusResponse.Ticks == b.StatusResponse.Ticks
           && SameSlot(a.CommandResponse, b.CommandResponse)
           && a.CommandResponse.Ticks == b.CommandResponse.Ticks
           && SameSlot(a.UnsolicitedStatus, b.UnsolicitedStatus)
           && SameSlot(a.OtherResponse, b.OtherResponse)
           && std::memcmp(a.DeviceNonce.Text, b.DeviceNonce.Text, sizeof a.DeviceNonce.Text) == 0
           && a.DeviceNonce.Value == b.DeviceNonce.Value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::uint8_t mode = data[0];
    const std::uint8_t seed = data[1];
    data += 2;
    size -= 2;

    DeviceRecord device;
    device.IPAddr = "198.18.1.1";
    device.Encryption = (mode & 4) ? "256" : "off";
    if (mode & 4) {
        std::uint8_t key[32];
        for (int i = 0; i < 32; ++i)
            key[i] = static_cast<std::uint8_t>(seed + 31 * i);
        AesInit(key);
    }

    // Every input starts with empty slots and no nonce, so that an input
    // that fails also fails alone.
    CommandReplies replies;
    CommandQueue queue;
    CountingReporter reporter;
    ReplyDesk desk(replies, queue, reporter);
    const int stage = (mode >> 3) & 7;
    if (stage < 5) {
        queue.QueueCommand(17);
        queue.SetHeadStage(static_cast<CommandStage>(stage));
    }

    const CommandReplies before = replies;
    ReplyDesk::Outcome outcome = ReplyDesk::Outcome::Done;
    switch (mode & 3) {
    case 0:  // an error result, with a code from the data
        outcome = desk.Take(-1, size > 0 ? 10000 + data[0] : 10035, nullptr, "", 0, device);
        Check(SameSlots(before, replies));
        Check(reporter.boxes == ((size > 0 && data[0] != 35) ? 1 : 0));
        break;
    case 1:  // an empty datagram
        outcome = desk.Take(0, 0, data, "198.18.1.1", 59999, device);
        Check(outcome == ReplyDesk::Outcome::CloseSocket);
        Check(SameSlots(before, replies));
        break;
    case 2:
    case 3: {
        const bool fromDevice = (mode & 3) == 2;
        // The transport never hands over more than its 1024-byte area.
        const std::size_t n = size < 1024 ? size : 1024;
        if (n == 0)
            return 0;
        outcome = desk.Take(static_cast<int>(n), 0, data, fromDevice ? "198.18.1.1" : "198.18.1.2",
                            59999, device);
        Check(reporter.statusLines == 1);
        if (!fromDevice)
            Check(SameSlots(before, replies));
        break;
    }
    }
    Check(outcome == ReplyDesk::Outcome::Done || (mode & 3) == 1);

    CheckSlot(replies.StatusResponse);
    CheckSlot(replies.CommandResponse);
    CheckSlot(replies.UnsolicitedStatus);
    CheckSlot(replies.OtherResponse);
    Check(replies.StatusResponse.Ticks == 0 || replies.StatusResponse.Ticks == 200);
    const std::size_t nonceLength = std::strlen(replies.DeviceNonce.Text);
    Check(nonceLength == 0 || nonceLength == 6);
    for (std::size_t i = 0; i < nonceLength; ++i)
        Check(IsLowerHex(replies.DeviceNonce.Text[i]));
    return 0;
}
