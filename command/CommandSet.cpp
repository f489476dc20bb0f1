// The eighteen command senders.

#include "command/CommandSet.h"

#include "core/MainState.h"
#include "command/CommandKinds.h"
#include "command/CommandLines.h"
#include "command/CommandReplies.h"
#include "command/CommandSender.h"

// The nonce is held by reference, so every command line picks up whatever nonce the transport
// stored most recently, not one captured when this object was built; the tick source is read only
// by the status request.
CommandSet::CommandSet(MainState& state, const NonceText& deviceNonce, CommandSender& sender,
                       TickSource tickCount)
    : m_state(state), m_deviceNonce(deviceNonce), m_sender(sender), m_tickCount(std::move(tickCount))
{
}

std::string CommandSet::Line(const std::string& rest) const
{
    // The device name is read from SelectedDevice at call time, so setname itself still goes out
    // under the old name, and later commands use the new one only after SetUnitName's reply copies
    // it into SelectedDevice.
    return CommandLines::Line(m_state.SelectedDevice.DevName, std::string(m_deviceNonce.View()),
                              rest);
}

void CommandSet::Send(const std::string& text, const Report& report)
{
    // The three report texts are passed to the sender unchanged; whether and how a failure is
    // shown is decided there.
    m_sender.SendCommand(text, report.tag, report.failureText, report.caption);
}

bool CommandSet::SendForKind(std::int8_t kind)
{
    using namespace CommandKind;
    // Seventeen kinds map to a sender and return true. The status request has no kind: the
    // sequencer calls it directly. Any other value returns false with nothing sent, and the
    // sequencer then removes the entry without waiting for a reply.
    switch (kind) {
    case GetAllStatus: SendgetAllStatus(); return true;
    case SetUnitName: SendsetUnit_Name(); return true;
    case SetSerialAndMac: SendsetSN_MAC(); return true;
    case SetDhcpAndIp: SendsetDHCP_IP(); return true;
    case SetEncryptionKey: SendsetEncrypt_Key(); return true;
    case SetDateTime: SendsetDT(); return true;
    case DaylightSavingOn: SendsetDSOn(); return true;
    case DaylightSavingOff: SendsetDSOff(); return true;
    case EnergizeTime: SendEnergizeTime(); return true;
    case EventReportingOn: SendsetBSOn(); return true;
    case EventReportingOff: SendsetBSOff(); return true;
    case GetLog: SendGetLog(); return true;
    case WipeLog: SendWipeLog(); return true;
    case Energize: SendEnergize(); return true;
    case OpenDoor: SendOpenDoor(); return true;
    case CloseDoor: SendCloseDoor(); return true;
    case UpdateFirmware: SendUpdateFirmware(); return true;
    default: return false;
    }
}

void CommandSet::SendStatusRequest()
{
    // The status request is what brings back the device's nonce, so it cannot carry that nonce
    // itself. It carries one made from the millisecond tick count instead, which differs from one
    // request to the next.
    const std::string nonce = CommandLines::TickNonce(m_tickCount());
    Send(CommandLines::Line(m_state.SelectedDevice.DevName, nonce, "status\n"),
         {"<OVDsUtilDlg::SendStatusRequest()> ", "Status Request SendCommand()",
          "STATUS REQUEST SEND FAILED!"});
}

void CommandSet::SendgetAllStatus()
{
    Send(Line("status2\n"), {"<OVDsUtilDlg::SendgetAllStatus()> ", "Get All Status SendCommand() ",
                             "GET ALL STATUS FAILED"});
}

void CommandSet::SendsetUnit_Name()
{
    Send(Line("setname|" + m_state.NewSettings.DevName + "\n"),
         {"<OVDsUtilDlg::SendsetUnit_Name()> ", "Set Unit Name SendCommand() ",
          "SET UNIT NAME FAILED"});
}

void CommandSet::SendsetSN_MAC()
{
    // Two complete lines, each with its own name and nonce, are joined into one text. Both
    // therefore go out in one send, and the sequencer waits for a single reply.
    Send(Line("SN|" + m_state.NewSettings.SerialNum + "\n")
             + Line("MAC|" + m_state.NewSettings.MacAddr + "\n"),
         {"<OVDsUtilDlg::SendsetSN_MAC()> ", "Set Serial Number and MAC SendCommand() ",
          "SET SERIAL NUMBER AND MAC FAILED"});
}

void CommandSet::SendsetDHCP_IP()
{
    const DeviceRecord& settings = m_state.NewSettings;
    // The DHCP line's rest, including any line end, comes entirely from DhcpRest; no newline is
    // added here, unlike the other senders.
    Send(Line("DHCP|"
              + CommandLines::DhcpRest(settings.DHCP, settings.IPAddr, settings.CMDPort,
                                       settings.SubnetMask, settings.Gateway)),
         {"<OVDsUtilDlg::SendsetDHCP_IP()> ", "Set DHCP and IP SendCommand() ",
          "SET DHCP AND IP FAILED"});
}

void CommandSet::SendsetEncrypt_Key()
{
    // The new mode and key come from NewSettings, while SelectedDevice keeps the old ones until
    // the reply arrives and SwitchKeys applies them. This command is therefore framed under the
    // key in use before the change.
    Send(Line("encryption|"
              + CommandLines::EncryptionRest(m_state.NewSettings.Encryption,
                                             m_state.NewSettings.Key)),
         {"<OVDsUtilDlg::SendsetEncrypt_Key()> ", "Set Encryption SendCommand() ",
          "SET ENCRYPTION FAILED"});
}

void CommandSet::SendsetDT()
{
    const LocalTime& clock = m_state.ClockSnapshot;
    // The clock snapshot is used, not the current time. Its fields are passed in the order hour,
    // minute, second, month, day, year.
    Send(Line(CommandLines::DateTimeRest(clock.hour, clock.minute, clock.second, clock.month,
                                         clock.day, clock.year)),
         {"<OVDsUtilDlg::SendsetDT()> ", "Set Date & Time SendCommand() ",
          "SET DATE & TIME FAILED"});
}

void CommandSet::SendsetDSOn()
{
    const CommandParameters& p = m_state.Parameters;
    // The text takes the form "day|on|dstart|" begin-rule "|dend|" end-rule, each rule built by
    // DaylightRule from a date and a time.
    Send(Line("day|on|dstart|" + CommandLines::DaylightRule(p.DstBeginDate, p.DstBeginTime)
              + "|dend|" + CommandLines::DaylightRule(p.DstEndDate, p.DstEndTime) + "\n"),
         {"<OVDsUtilDlg::SendsetDSOn()> ", "Daylight Savings On SendCommand() ",
          "DAYLIGHT SAVINGS ON FAILED"});
}

void CommandSet::SendsetDSOff()
{
    Send(Line("day|off\n"), {"<OVDsUtilDlg::SendsetDSOff()> ",
                             "Daylight Savings Off SendCommand() ", "DAYLIGHT SAVINGS OFF FAILED"});
}

void CommandSet::SendEnergizeTime()
{
    Send(Line("dtime|" + m_state.Parameters.EnergizeTime + "\n"),
         {"<OVDsUtilDlg::SendEnergizeTime()> ", "Energize Time SendCommand() ",
          "ENERGIZE TIME FAILED"});
}

void CommandSet::SendsetBSOn()
{
    const CommandParameters& p = m_state.Parameters;
    // The event address and port are put in as stored text; no check is made here.
    Send(Line("broadcast|on|BIP|" + p.EventIP + "|BPO|" + p.EventPort + "\n"),
         {"<OVDsUtilDlg::SendsetBSOn()> ", "Event Status On SendCommand() ",
          "BROADCAST STATUS ON FAILED"});
}

void CommandSet::SendsetBSOff()
{
    Send(Line("broadcast|off\n"), {"<OVDsUtilDlg::SendsetBSOff()> ",
                                   "Broadcast Status Off SendCommand() ",
                                   "BROADCAST STATUS OFF FAILED"});
}

void CommandSet::SendGetLog()
{
    // After this command is sent, the sequencer empties the queue and does not wait for a reply.
    Send(Line("getlog|" + m_state.LogPort + "\n"),
         {"<OVDsUtilDlg::SendGetLog()> ", "Get Log SendCommand() ", "GET LOG FAILED"});
}

void CommandSet::SendWipeLog()
{
    Send(Line("wipelog|\n"),
         {"<OVDsUtilDlg::SendWipeLog()> ", "Wipe Log SendCommand() ", "WIPE LOG FAILED"});
}

void CommandSet::SendEnergize()
{
    Send(Line("energize|\n"),
         {"<OVDsUtilDlg::SendEnergize()> ", "Energize SendCommand() ", "ENERGIZE FAILED"});
}

void CommandSet::SendOpenDoor()
{
    Send(Line("open|\n"),
         {"<OVDsUtilDlg::SendOpenDoor()> ", "Open Door SendCommand() ", "OPEN DOOR FAILED"});
}

void CommandSet::SendCloseDoor()
{
    Send(Line("close|\n"),
         {"<OVDsUtilDlg::SendCloseDoor()> ", "Close Door SendCommand() ", "CLOSE DOOR FAILED"});
}

void CommandSet::SendUpdateFirmware()
{
    // Unlike most of the other commands, "firmware" has no "|" before its line end.
    Send(Line("firmware\n"), {"<OVDsUtilDlg::SendUpdateFirmware()> ",
                              "Firmware Update SendCommand() ", "FIRMWARE UPDATE FAILED"});
}
