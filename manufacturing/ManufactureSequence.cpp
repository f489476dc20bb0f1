// The steps of the manufacturing test.

#include "manufacturing/ManufactureSequence.h"

#include "command/CommandChannel.h"
#include "command/CommandKinds.h"
#include "core/CommandSocketControl.h"
#include "core/MainState.h"
#include "core/MainWindowActions.h"
#include "core/Reporter.h"
#include "core/SelectedDevice.h"
#include "core/TextRoutines.h"
#include "manufacturing/ManufactureLog.h"
#include "manufacturing/ManufactureRun.h"
#include "platform/System.h"

namespace {

// Ticks of 10 ms.
constexpr std::int32_t StepDelay = 50;
// In 10 ms ticks: 300 is 3 s for a reply, 100 is 1 s between polls, 500 is 5 s for the device to
// connect for the log, and 10 is 0.1 s before a verdict.
constexpr std::int32_t ReplyWait = 300;
constexpr std::int32_t PollDelay = 100;
constexpr std::int32_t PollWait = 100;
constexpr std::int32_t ConnectWait = 500;
constexpr std::int32_t VerdictDelay = 10;

}  // namespace

ManufactureSequence::ManufactureSequence(Reporter& reporter, MainWindowActions& window,
                                         CommandSocketControl& commandSocket, MainState& state,
                                         CommandChannel& commands, ManufactureRun& run,
                                         ManufactureLog& log, ToneSink& tones)
    : reporter_(reporter), window_(window), commandSocket_(commandSocket), state_(state),
      commands_(commands), run_(run), log_(log), alert_(tones)
{
}

void ManufactureSequence::OnManufacturing()
{
    // Any state other than 0, including a pending verdict, makes the button a cancel, and that run
    // ends in the failure verdict.
    if (run_.ManufactureState != 0) {
        reporter_.SetStatusText(StartTag, "Manufacturing CANCELLED!");
        StopManufacturing();
        return;
    }
    // When no device can be selected, the run does not start and the state stays 0.
    if (!SelectDeviceOrRescan(window_, reporter_, StartTag))
        return;
    const DeviceRecord& device = state_.SelectedDevice;
    reporter_.SetStatusText(StartTag, "Testing " + device.IPAddr + ":" + device.CMDPort + "!");
    // Step 1 does not check the countdown, so ValidateDevice runs on the very next tick.
    Set(VerdictDelay, 1);
}

void ManufactureSequence::StopManufacturing()
{
    // State 26 reaches the default case, whose Verdict waits out these 10 ticks before showing the
    // failure box. Every close below is safe to repeat.
    run_.ManufactureTicks = VerdictDelay;
    run_.ManufactureState = 26;
    alert_.Drop();
    log_.CloseLogFile();
    commandSocket_.CloseCommandSocket();
    log_.CloseLogListener();
    log_.CloseLogConnection();
}

void ManufactureSequence::SplitAllStatus()
{
    fields_ = SplitStatusFields(state_.AllStatusText);
    // EnergizeTime is copied into the parameters only when every status field was found, so a
    // short reply leaves the earlier value.
    if (fields_.Found == StatusField::Count)
        state_.Parameters.EnergizeTime = fields_.Field(StatusField::EnergizeTime);
}

void ManufactureSequence::QueueSetDateTime()
{
    LocalTime now = GetLocalTime();
    // A year of 1900 or below is taken as counted from 1900 and has 1900 added, while a full year
    // is kept.
    if (now.year <= 1900)
        now.year += 1900;
    state_.ClockSnapshot = now;
    commands_.QueueCommand(CommandKind::SetDateTime);
}

void ManufactureSequence::Manufacture()
{
    // The countdown is decremented before dispatch and stops at 0, so Set(300, n) lets Waiting
    // turn false on the 300th later call.
    if (run_.ManufactureTicks > 0)
        --run_.ManufactureTicks;
    // The alert is pumped on every tick, even while the run is idle.
    alert_.Pump();

    // Most steps come in pairs: an even step queues a command after its wait, and the odd step
    // after it waits up to 3 s for the reply.
    switch (run_.ManufactureState) {
    case 0: return;
    case 1: ValidateDevice(); return;
    case 2: QueueStep(CommandKind::SetDateTime, ReplyWait, 3, "Set Date & Time Command OK!"); return;
    case 3:
        ReplyStep(StepDelay, 4, "Set Date & Time Command Response OK!",
                  "Set Date & Time Command Response FAILED!");
        return;
    case 4: QueueStep(CommandKind::WipeLog, ReplyWait, 5, "Clear Log Command OK!"); return;
    case 5:
        ReplyStep(StepDelay, 6, "Clear Log Command Response OK!", "Clear Log Command Response FAILED!");
        return;
    case 6: QueueStep(CommandKind::GetAllStatus, ReplyWait, 7, "Get All Status Command OK!"); return;
    case 7: CheckDefaults(); return;
    case 8: QueueStep(CommandKind::Energize, ReplyWait, 9, "Energize Command OK!"); return;
    case 9:
        ReplyStep(PollDelay, 10, "Energize Command Response OK!", "Energize Command Response FAILED!");
        return;
    case 10:
        QueueStep(CommandKind::GetAllStatus, ReplyWait, 11, "Energize Get All Status Command OK!");
        return;
    case 11: CheckEnergized(); return;
    case 12:
        QueueStep(CommandKind::GetAllStatus, ReplyWait, 13,
                  "Post-Energize Get All Status Command OK!");
        return;
    case 13: CheckDeEnergized(); return;
    case 14:
        if (Waiting())
            return;
        ShowPrompt(DoorButtonPrompt);
        return;
    case 15:
        QueueStep(CommandKind::GetAllStatus, PollWait, 16,
                  "Door Open Input Get All Status Command OK!");
        return;
    case 16: CheckDoorButton(); return;
    case 17:
        if (Waiting())
            return;
        ShowPrompt(DoorSensePrompt);
        return;
    case 18:
        QueueStep(CommandKind::GetAllStatus, PollWait, 19,
                  "Door Sense Input Get All Status Command OK!");
        return;
    case 19: CheckDoorSense(); return;
    case 20: StartLogRetrieval(); return;
    // ManufactureLog moves the run to 23 when it accepts the device, so reaching 0 here means no
    // connection came within 5 s.
    case 22:
        if (run_.ManufactureTicks == 0)
            Fail("Get Log TCP Connect FAILED!");
        return;
    case 23:
        // ManufactureLog resets the ticks on each stored block, so 0 here means 5 s passed with no
        // first block or 3 s with no next one.
        if (run_.ManufactureTicks == 0)
            Fail("Get Log Receive FAILED!");
        return;
    case 24: FinishLog(); return;
    case 25:
        Verdict("Manufacturing Tests SUCCESSFUL!",
                "Manufacturing Tests SUCCESSFUL!\nReview LOG, Connect NEXT!",
                "MANUFACTURING TESTS SUCCESSFUL!");
        return;
    // This covers 26 from StopManufacturing and any state no case names.
    default:
        Verdict("Manufacturing Tests FAILED!", "Manufacturing Tests FAILED!\nPut aside for Diagnosis!",
                "MANUFACTURING TESTS FAILED!");
        return;
    }
}

void ManufactureSequence::ValidateDevice()
{
    const int answer = reporter_.AskOperator(Tag, "Validate MAC & Serial Number!",
                                             "VALIDATE MAC & SERIAL NUMBER!",
                                             Mb::OkCancel | Mb::IconQuestion);
    if (answer == Mb::IdOk)
        Set(StepDelay, 2);
    else
        StopManufacturing();
}

void ManufactureSequence::CheckDefaults()
{
    // Until the reply is in, the step is retried every tick, and it fails only when the 3 s set by
    // step 6 have run out.
    if (!ReplyIn()) {
        if (run_.ManufactureTicks == 0)
            Fail("Get All Status Command Response FAILED!");
        return;
    }
    SplitAllStatus();
    if (!DeviceIsFactoryFresh()) {
        Fail("Get All Status Default Response INVALID!");
        return;
    }
    // The energize time from the reply becomes the number of de-energize polls, and the cast keeps
    // only 16 bits of a larger value.
    energizeSeconds_ =
        static_cast<std::uint16_t>(DecimalToInt(fields_.Field(StatusField::EnergizeTime)));
    Set(StepDelay, 8);
    Status("Get All Status Default Response OK!");
}

void ManufactureSequence::CheckEnergized()
{
    if (!ReplyIn()) {
        if (run_.ManufactureTicks == 0)
            Fail("Energize Get All Status Response FAILED!");
        return;
    }
    SplitAllStatus();
    if (!RelayIs("active", "green")) {
        Fail("Energize Get All Status Response INVALID!");
        return;
    }
    // Example: 5 seconds gives 5 polls, so step 13 retries after replies 1 to 4 that still show
    // the relay active and fails on the 5th.
    deEnergizePolls_ = energizeSeconds_;
    Set(PollDelay, 12);
    Status("Energize Get All Status Response OK!");
}

void ManufactureSequence::CheckDeEnergized()
{
    if (!ReplyIn()) {
        if (run_.ManufactureTicks == 0)
            Fail("Post-Energize Get All Status Response FAILED!");
        return;
    }
    Status("Post-Energize Get All Status Response OK!");
    SplitAllStatus();
    if (RelayIs("inactive", "red")) {
        Set(StepDelay, 14);
        return;
    }
    // The relay has EnergizeSeconds polls, one a second, to drop out.
    if (deEnergizePolls_ == 0 || --deEnergizePolls_ == 0) {
        Fail("Post-Energize De-Energize Status INVALID!");
        return;
    }
    Set(PollDelay, 12);
}

void ManufactureSequence::CheckDoorButton()
{
    if (!ReplyIn()) {
        if (run_.ManufactureTicks == 0)
            Fail("Door Open Input Get All Status Response FAILED!");
        return;
    }
    Status("Door Open Input Get All Status Response OK!");
    SplitAllStatus();
    // The button energizes the relay: seen active, the press went through.
    if (RelayIs("active", "green")) {
        alert_.Drop();
        Set(StepDelay, 17);
        return;
    }
    // On a miss, the prompt toggles and the alert sounds before the next poll 0.5 s later, so the
    // prompt flashes once a second while the operator has not pressed.
    BlinkPrompt(DoorButtonPrompt);
    SoundAlert();
    Set(StepDelay, 15);
}

void ManufactureSequence::CheckDoorSense()
{
    if (!ReplyIn()) {
        if (run_.ManufactureTicks == 0)
            Fail("Door Sense Input Get All Status Response FAILED!");
        return;
    }
    Status("Door Sense Input Get All Status Response OK!");
    SplitAllStatus();
    // Only the door field is checked here, and it must read exactly "closed".
    if (fields_.Field(StatusField::Door) == "closed") {
        alert_.Drop();
        Set(StepDelay, 20);
        return;
    }
    BlinkPrompt(DoorSensePrompt);
    SoundAlert();
    Set(StepDelay, 18);
}

void ManufactureSequence::StartLogRetrieval()
{
    if (Waiting())
        return;
    // A nonzero result has already been reported by DoGetLog, and Fail then closes the file it may
    // have created.
    if (log_.DoGetLog() != 0) {
        Fail("Get Log Listen Socket FAILED!");
        return;
    }
    // The device has 5 s to connect back before step 22 fails.
    Set(ConnectWait, 22);
}

void ManufactureSequence::FinishLog()
{
    if (Waiting())
        return;
    // The file is closed first and its result kept, and the sockets are closed whether or not the
    // last bytes were stored.
    const bool stored = log_.CloseLogFile();
    log_.CloseLogListener();
    log_.CloseLogConnection();
    if (!stored) {
        // The last bytes never reached the disk: the log is not complete.
        Fail("Error Writing Log File!");
        return;
    }
    Set(VerdictDelay, 25);
    Status("Get Log Received END OF LOG FILE!");
}

bool ManufactureSequence::DeviceIsFactoryFresh() const
{
    using namespace StatusField;
    // Each field must match its factory text exactly, for example the command port "59999".
    return fields_.Field(Door) == "open" && fields_.Field(Relay) == "inactive"
           && fields_.Field(Led) == "red" && fields_.Field(Button) == "inactive"
           && fields_.Field(Dst) == "off" && fields_.Field(Encryption) == "off"
           && fields_.Field(CommandPort) == "59999" && fields_.Field(SendEvent) == "off";
}

bool ManufactureSequence::RelayIs(const char* relay, const char* led) const
{
    using namespace StatusField;
    // Door open and button inactive are required in every relay check, so a pressed button or a
    // closed door fails the energize steps.
    return fields_.Field(Door) == "open" && fields_.Field(Relay) == relay
           && fields_.Field(Led) == led && fields_.Field(Button) == "inactive";
}

void ManufactureSequence::ShowPrompt(const char* prompt)
{
    // Setting the flag to 1 means the first BlinkPrompt after a miss blanks the prompt.
    promptShown_ = 1;
    Status(prompt);
    SoundAlert();
    // The step after a prompt is its poll: 14 goes to 15, and 17 goes to 18.
    Set(StepDelay, run_.ManufactureState + 1);
}

void ManufactureSequence::BlinkPrompt(const char* prompt)
{
    if (promptShown_ == 1) {
        reporter_.SetStatusText(" ", " ");
        promptShown_ = 0;
    } else {
        Status(prompt);
        promptShown_ = 1;
    }
}

void ManufactureSequence::SoundAlert()
{
    alert_.Sound();
}

void ManufactureSequence::Verdict(const char* status, const char* text, const char* caption)
{
    // The verdict waits for the countdown, 0.1 s after step 24 or after a stop, and then returns
    // the run to idle and starts a new scan.
    if (Waiting())
        return;
    Status(status);
    reporter_.AskOperator(Tag, text, caption, Mb::IconError);
    run_.ManufactureTicks = 0;
    run_.ManufactureState = 0;
    alert_.Drop();
    commandSocket_.CloseCommandSocket();
    window_.OnButtonScan();
}

void ManufactureSequence::QueueStep(std::int8_t kind, std::int32_t replyTicks, std::int32_t next,
                                    const char* text)
{
    if (Waiting())
        return;
    // The countdown is set before the command is queued, so the reply step that follows gets the
    // full replyTicks.
    Set(replyTicks, next);
    // The date-and-time command goes through QueueSetDateTime so the workstation clock is captured
    // into ClockSnapshot first.
    if (kind == CommandKind::SetDateTime)
        QueueSetDateTime();
    else
        commands_.QueueCommand(kind);
    Status(text);
}

void ManufactureSequence::ReplyStep(std::int32_t ticks, std::int32_t next, const char* okText,
                                    const char* failText)
{
    if (ReplyIn()) {
        Set(ticks, next);
        Status(okText);
    } else if (run_.ManufactureTicks == 0) {
        Fail(failText);
    }
}

void ManufactureSequence::Status(const std::string& text)
{
    reporter_.SetStatusText(Tag, text);
}

void ManufactureSequence::Set(std::int32_t ticks, std::int32_t state)
{
    run_.ManufactureTicks = ticks;
    run_.ManufactureState = state;
}

bool ManufactureSequence::Waiting() const
{
    return run_.ManufactureTicks != 0;
}

bool ManufactureSequence::ReplyIn() const
{
    // Only the command-response slot is checked, so every step that waits for a reply reads the
    // same flag.
    return commands_.Replies().CommandResponse.HasReply();
}

void ManufactureSequence::Fail(const std::string& text)
{
    Status(text);
    StopManufacturing();
}
