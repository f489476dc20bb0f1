#pragma once
// The queue of commands waiting to be sent to the selected device: a ring of
// 128 {kind, stage} entries indexed by a write and a read position.  Parts of
// the program queue kinds; the command sequencer works through the head
// entry, and the transport looks at the head entry's stage to know which
// reply is awaited.

#include <cstdint>

// Where the head entry stands in its exchange with the device.
enum class CommandStage : std::int8_t {
    Done = 0,          // the command's reply is in
    New = 1,           // queued, nothing sent yet
    AwaitStatus = 2,   // status request sent, waiting for its reply
    ReadyToSend = 3,   // status reply in, the command goes out next
    AwaitCommand = 4,  // command sent, waiting for its reply
};

class CommandQueue {
public:
    static constexpr std::uint32_t Capacity = 128;

    // Stores {kind, New} at the write position and advances it.  Returns 0,
    // or 0xffff when all 128 entries are outstanding: the ring is then left
    // as it was and the caller reports.
    std::uint16_t QueueCommand(std::int8_t kind);

    // When an entry is queued, gives the head entry's kind and stage and
    // returns true; otherwise returns false and leaves both alone.
    bool PeekCommand(std::int8_t& kind, CommandStage& stage) const;

    bool HasCommand() const;

    // Drops every entry: both positions back to 0.
    void ClearCommands();

    // For the sequencer: removes the head entry (the read position advances
    // by one), or changes its stage.  Neither does anything on an empty queue.
    void RemoveHead();
    void SetHeadStage(CommandStage stage);

    // Number of outstanding entries.
    std::uint32_t Count() const;

private:
    struct Entry {
        std::int8_t kind = 0;
        CommandStage stage = CommandStage::Done;
    };

    static std::uint32_t SlotOf(std::uint32_t position) { return position % Capacity; }

    Entry m_entries[Capacity];
    std::uint32_t m_writePosition = 0;
    std::uint32_t m_readPosition = 0;
};
