// The command ring.  The positions count up without bound and wrap at 2^32,
// a multiple of the ring size, so an entry's slot is always its position
// modulo 128.  Their difference is the number of outstanding entries, which
// lets the ring hold all 128 and tell a full ring from an empty one.

#include "command/CommandQueue.h"

std::uint16_t CommandQueue::QueueCommand(std::int8_t kind)
{
    if (Count() >= Capacity)
        return 0xffff;
    m_entries[SlotOf(m_writePosition)] = Entry{kind, CommandStage::New};
    ++m_writePosition;
    return 0;
}

bool CommandQueue::PeekCommand(std::int8_t& kind, CommandStage& stage) const
{
    if (!HasCommand())
        return false;
    const Entry& head = m_entries[SlotOf(m_readPosition)];
    kind = head.kind;
    stage = head.stage;
    return true;
}

bool CommandQueue::HasCommand() const
{
    return Count() != 0;
}

void CommandQueue::ClearCommands()
{
    m_writePosition = 0;
    m_readPosition = 0;
}

void CommandQueue::RemoveHead()
{
    if (HasCommand())
        ++m_readPosition;
}

void CommandQueue::SetHeadStage(CommandStage stage)
{
    if (HasCommand())
        m_entries[SlotOf(m_readPosition)].stage = stage;
}

std::uint32_t CommandQueue::Count() const
{
    return m_writePosition - m_readPosition;
}
