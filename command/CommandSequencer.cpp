// The steps of the command sequencer and the actions on its replies.

#include "command/CommandSequencer.h"

#include "core/MainState.h"
#include "core/MainWindowActions.h"
#include "core/Reporter.h"
#include "command/CommandKinds.h"
#include "command/CommandQueue.h"
#include "command/CommandReplies.h"
#include "command/CommandSet.h"
#include "discovery/DeviceFile.h"

namespace {
const char* const ConfigTag = "<OVDsUtilDlg::OnButtonConfig()> ";
const char* const ConfigBoxTag = "<OVDsUtilDlg::OnButtonConfig()> !";
const char* const RebootText = "Device ReBoot, allow several seconds for connection!";
}  // namespace

CommandSequencer::CommandSequencer(CommandQueue& queue, CommandReplies& replies,
                                   CommandSet& commands, MainState& state,
                                   DeviceFile& deviceFile, Reporter& reporter,
                                   MainWindowActions& window)
    : m_queue(queue), m_replies(replies), m_commands(commands), m_state(state),
      m_deviceFile(deviceFile), m_reporter(reporter), m_window(window)
{
}

void CommandSequencer::PPCommands()
{
    std::int8_t kind = 0;
    CommandStage stage = CommandStage::Done;
    if (!m_queue.PeekCommand(kind, stage))
        return;

    TimedReply& status = m_replies.StatusResponse;
    TimedReply& command = m_replies.CommandResponse;
    switch (stage) {
    case CommandStage::New:
        // The device may still answer a request abandoned at a time-out;
        // the new request waits for that answer, or for its time to pass.
        if (m_replies.LateAnswerTicks != 0)
            return;
        m_entryResends = 0;
        StartExchange();
        return;

    case CommandStage::AwaitStatus:
        if (status.HasReply())
            m_queue.SetHeadStage(CommandStage::ReadyToSend);
        else if (status.Ticks == 0)
            TimeOut("Status Response TIMEOUT!", "STATUS RESPONSE FAILED!");
        else if (ResendDue())
            ResendStatusRequest();
        return;

    case CommandStage::ReadyToSend:
        command.Ticks = ReplyWaitTicks;
        m_waited = 0;
        m_queue.SetHeadStage(CommandStage::AwaitCommand);
        if (m_commands.SendForKind(kind)) {
            m_replies.AwaitingAnswer = true;
            // The log comes over its own connection: nothing waits for its reply.
            if (kind == CommandKind::GetLog)
                m_queue.ClearCommands();
            return;
        }
        break;  // a kind without a command

    case CommandStage::AwaitCommand:
        if (!command.HasReply()) {
            if (command.Ticks == 0) {
                TimeOut("Command Response TIMEOUT!", "COMMAND RESPONSE FAILED!");
            } else if (Repeatable(kind) && ResendDue()) {
                // The command, or its reply, was lost: a fresh status
                // request brings the nonce the command goes out with again.
                CountResend();
                StartExchange();
            }
            return;
        }
        ReplyAction(kind);
        m_queue.SetHeadStage(CommandStage::Done);
        break;

    default:
        break;
    }
    RemoveHead();
}

bool CommandSequencer::Repeatable(std::int8_t kind)
{
    // Firmware only tells the device to expect an image: told twice, it
    // expects it once.
    return kind == CommandKind::StatusOnly || kind == CommandKind::GetAllStatus ||
           kind == CommandKind::SetDateTime || kind == CommandKind::UpdateFirmware;
}

bool CommandSequencer::ResendDue()
{
    ++m_waited;
    return m_resending.everyTicks > 0 && m_entryResends < m_resending.most &&
           m_waited >= m_resending.everyTicks;
}

void CommandSequencer::StartExchange()
{
    m_replies.StatusResponse.Empty();
    m_replies.StatusResponse.Ticks = ReplyWaitTicks;
    m_replies.CommandResponse.Empty();
    m_replies.CommandResponse.Ticks = 0;
    // The stage is set first: the transport files the reply by it.
    m_queue.SetHeadStage(CommandStage::AwaitStatus);
    m_replies.AwaitingAnswer = true;
    m_waited = 0;
    m_commands.SendStatusRequest();
}

void CommandSequencer::CountResend()
{
    ++m_entryResends;
    ++m_resends;
}

void CommandSequencer::ResendStatusRequest()
{
    CountResend();
    m_waited = 0;
    m_replies.AwaitingAnswer = true;
    m_commands.SendStatusRequest();
}

void CommandSequencer::RemoveHead()
{
    m_queue.RemoveHead();
    if (m_queue.HasCommand() || m_state.ConfigApplyPending != 1)
        return;
    FinishConfiguration();
}

void CommandSequencer::FinishConfiguration()
{
    m_state.ConfigApplyPending = 0;
    m_window.ResetDeviceList();
    m_reporter.SetStatusText(ConfigTag, RebootText);
    m_reporter.AskOperator(ConfigBoxTag, RebootText, "CONFIGURATION UPDATED!",
                           Mb::IconInformation);
    m_window.OnButtonScan();
}

void CommandSequencer::ReplyAction(std::int8_t kind)
{
    switch (kind) {
    case CommandKind::GetAllStatus:
        m_state.AllStatusText = std::string(m_replies.CommandResponse.View());
        break;
    case CommandKind::SetUnitName:
        m_state.SelectedDevice.DevName = m_state.NewSettings.DevName;
        break;
    case CommandKind::SetEncryptionKey:
        SwitchKeys();
        break;
    default:
        break;
    }
}

void CommandSequencer::SwitchKeys()
{
    DeviceRecord& selected = m_state.SelectedDevice;
    selected.Encryption = m_state.NewSettings.Encryption;
    selected.Key = m_state.NewSettings.Key;

    // The record buffer still holds the selected device's record from its
    // lookup; only the mode and the key change.  A failed write is reported
    // by the device file and does not stop the sequence.
    DeviceFileRecord& record = m_deviceFile.Record();
    record.SetEncryption(selected.Encryption);
    record.SetKey(selected.Key);
    if (m_deviceFile.DeviceFileWriteCurrent() == 0)
        m_deviceFile.DeviceFileSync();
}

void CommandSequencer::TimeOut(const char* text, const char* caption)
{
    // An answer that is only late may still come after the time-out.
    if (m_replies.AwaitingAnswer)
        m_replies.LateAnswerTicks = LateAnswerWaitTicks;
    m_replies.AwaitingAnswer = false;
    m_reporter.AskOperator(Tag, text, caption, Mb::IconError);
    m_queue.ClearCommands();
    m_state.ConfigApplyPending = 0;
    m_window.ResetDeviceList();
    m_window.OnButtonScan();
}
