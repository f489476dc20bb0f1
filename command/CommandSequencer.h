#pragma once
// The command sequencer: one step per main-timer tick, it works through the
// entries of the command queue one at a time.  For each entry it sends a
// status request and waits up to 200 ticks for its reply, then sends the
// entry's command and waits up to 200 ticks for that reply, carries out what
// the reply calls for, and removes the entry.  A time-out empties the queue
// and starts a new scan; the last answered command of a configuration tells
// the operator that the device reboots and starts a new scan.
//
// On a lossy link a sequencer may be told to resend: an unanswered status
// request goes out again, and an unanswered command that is safe to repeat
// starts its exchange again from a fresh status request (a command refused
// for a nonce that went stale is unanswered as far as the sequencer goes),
// each after a short wait and at most a few times for one entry.  The bytes
// of every datagram stay what they are; the main window never resends.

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

    // How the sequencer resends: every `everyTicks` without an answer, at
    // most `most` times for one entry.  `everyTicks` 0 never resends.
    struct Resending {
        std::int32_t everyTicks = 0;
        int most = 0;
    };

    CommandSequencer(CommandQueue& queue, CommandReplies& replies, CommandSet& commands,
                     MainState& state, DeviceFile& deviceFile, Reporter& reporter,
                     MainWindowActions& window);

    // One step.
    void PPCommands();

    void SetResending(const Resending& resending) { m_resending = resending; }
    // Datagrams sent again so far.
    int Resends() const { return m_resends; }
    // A command of this kind may reach the device twice: it only reads, or
    // it sets again what it set.
    static bool Repeatable(std::int8_t kind);

private:
    // The head entry is finished: remove it, and end a configuration whose
    // last entry it was.
    void RemoveHead();
    void ReplyAction(std::int8_t kind);
    // The device answered a new encryption mode and key: use them from now
    // on and keep them in the device's record.
    void SwitchKeys();
    void TimeOut(const char* text, const char* caption);
    // The entry's latest datagram has waited long enough for a resend, and
    // the entry may still resend (counts one tick of the wait).
    bool ResendDue();
    // The head entry's exchange from its start: both reply slots empty,
    // the status request sent, its wait begun.
    void StartExchange();
    void CountResend();
    // Sends the status request again; its wait goes on.
    void ResendStatusRequest();
    void FinishConfiguration();

    CommandQueue& m_queue;
    CommandReplies& m_replies;
    CommandSet& m_commands;
    MainState& m_state;
    DeviceFile& m_deviceFile;
    Reporter& m_reporter;
    MainWindowActions& m_window;
    Resending m_resending;
    int m_resends = 0;
    int m_entryResends = 0;
    std::int32_t m_waited = 0;
};
