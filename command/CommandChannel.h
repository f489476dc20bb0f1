#pragma once
// The command channel of the main window, in one piece: the command queue,
// the reply slots, the transport with its command socket, the command
// senders and the sequencer.  The main window owns one; the device
// selection opens and closes its socket, the configuration, the monitor and
// the manufacturing sequence queue kinds and read the slots, and the main
// timer counts the reply time-outs down and runs the sequencer.

#include <cstdint>

#include "command/CommandQueue.h"
#include "command/CommandReplies.h"
#include "command/CommandSequencer.h"
#include "command/CommandSet.h"
#include "command/CommandTransport.h"

class DeviceFile;
class MainWindowActions;
class Reporter;
struct MainState;

class CommandChannel {
public:
    static constexpr const char* QueueTag = "<OVDsUtilDlg::QueueCommand()> ";

    CommandChannel(MainState& state, DeviceFile& deviceFile, Reporter& reporter,
                   MainWindowActions& window,
                   CommandSet::TickSource tickCount = DefaultTickSource());

    // The command socket, as the device selection uses it.
    bool OpenCommandSocket(std::uint16_t port, int& wsaError);
    // One of several channels side by side, each with one device
    // (CommandTransport::OpenCommandSocketFor).
    bool OpenCommandSocketFor(std::uint16_t port, const std::string& deviceAddress, int& wsaError)
    {
        return m_transport.OpenCommandSocketFor(port, deviceAddress, wsaError);
    }
    void CloseCommandSocket();

    // Queues a command kind: 0, or 0xFFFF after a report when 128 entries
    // are already outstanding (the entry is then not queued).
    std::uint16_t QueueCommand(std::int8_t kind);
    void ClearCommands() { m_queue.ClearCommands(); }

    // The main timer's tick: the two reply countdowns, then one sequencer step.
    void CountDownReplies() { m_replies.CountDown(); }
    void PPCommands() { m_sequencer.PPCommands(); }

    // As when the main window opens: no entry queued, every slot empty.
    void Reset();

    CommandQueue& Queue() { return m_queue; }
    CommandReplies& Replies() { return m_replies; }
    const CommandReplies& Replies() const { return m_replies; }
    CommandTransport& Transport() { return m_transport; }
    CommandSet& Commands() { return m_commands; }
    CommandSequencer& Sequencer() { return m_sequencer; }
    const CommandSequencer& Sequencer() const { return m_sequencer; }

    // The platform's millisecond tick count.
    static CommandSet::TickSource DefaultTickSource();

private:
    Reporter& m_reporter;
    CommandQueue m_queue;
    CommandReplies m_replies;
    CommandTransport m_transport;
    CommandSet m_commands;
    CommandSequencer m_sequencer;
};
