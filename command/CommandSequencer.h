#pragma once
// The command sequencer: one step per main-timer tick, it works through the
// entries of the command queue one at a time.  For each entry it sends a
// status request and waits up to 200 ticks for its reply, then sends the
// entry's command and waits up to 200 ticks for that reply, carries out what
// the reply calls for, and removes the entry.  A time-out empties the queue
// and starts a new scan; the last answered command of a configuration tells
// the operator that the device reboots and starts a new scan.

#include <cstdint>

class CommandQueue;
class CommandSet;
class DeviceFile;
class MainWindowActions;
class Reporter;
struct CommandReplies;
struct MainState;

class CommandSequencer {
public:
    static constexpr std::int32_t ReplyWaitTicks = 200;
    // How long after a time-out the abandoned request's late answer is
    // waited for before the next request goes out: as long as any answer.
    static constexpr std::int32_t LateAnswerWaitTicks = ReplyWaitTicks;
    static constexpr const char* Tag = "<OVDsUtilDlg::PPCommands()> ";

    CommandSequencer(CommandQueue& queue, CommandReplies& replies, CommandSet& commands,
                     MainState& state, DeviceFile& deviceFile, Reporter& reporter,
                     MainWindowActions& window);

    // One step.
    void PPCommands();

private:
    // The head entry is finished: remove it, and end a configuration whose
    // last entry it was.
    void RemoveHead();
    void ReplyAction(std::int8_t kind);
    // The device answered a new encryption mode and key: use them from now
    // on and keep them in the device's record.
    void SwitchKeys();
    void TimeOut(const char* text, const char* caption);
    void FinishConfiguration();

    CommandQueue& m_queue;
    CommandReplies& m_replies;
    CommandSet& m_commands;
    MainState& m_state;
    DeviceFile& m_deviceFile;
    Reporter& m_reporter;
    MainWindowActions& m_window;
};
