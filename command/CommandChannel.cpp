// Assembly of the command channel.

#include "command/CommandChannel.h"

#include "core/Reporter.h"
#include "platform/System.h"

// The transport and the command set take references to m_queue and m_replies, which are declared
// before them and so are already built; the senders share the reply slots' DeviceNonce.
CommandChannel::CommandChannel(MainState& state, DeviceFile& deviceFile, Reporter& reporter,
                               MainWindowActions& window, CommandSet::TickSource tickCount)
    : m_reporter(reporter),
      m_transport(state, m_queue, m_replies, reporter),
      m_commands(state, m_replies.DeviceNonce, m_transport, std::move(tickCount)),
      m_sequencer(m_queue, m_replies, m_commands, state, deviceFile, reporter, window)
{
}

CommandSet::TickSource CommandChannel::DefaultTickSource()
{
    return [] { return GetTickCount(); };
}

bool CommandChannel::OpenCommandSocket(std::uint16_t port, int& wsaError)
{
    return m_transport.OpenCommandSocket(port, wsaError);
}

void CommandChannel::CloseCommandSocket()
{
    m_transport.CloseCommandSocket();
}

std::uint16_t CommandChannel::QueueCommand(std::int8_t kind)
{
    // A zero from the queue means the kind was accepted; any other value is reported on the status
    // line under the queue tag.
    if (m_queue.QueueCommand(kind) == 0)
        return 0;
    m_reporter.SetStatusText(QueueTag, "Command Queue Full, Command Not Queued!");
    return 0xFFFF;
}

void CommandChannel::Reset()
{
    m_queue.ClearCommands();
    m_replies.EmptySlots();
}
