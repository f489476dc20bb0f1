#pragma once
// The manufacturing test of a freshly built device: a state machine that the
// main window steps once per 10 ms tick, after the command sequencer.  It
// asks the operator to confirm the device, sets its clock, clears its log,
// checks its factory defaults, energizes the relay and checks that it drops
// out, prompts (flashing and beeping) for the door-strike open button and
// the door-sense switch, fetches the device's log, and ends with a verdict
// box and a new scan.  Every command goes through the command queue.  The
// beeping stops once the input is seen or the run ends.

#include <cstdint>
#include <string>

#include "core/OperatorAlert.h"
#include "manufacturing/StatusFields.h"
#include "platform/Sound.h"

class CommandChannel;
class CommandSocketControl;
class MainWindowActions;
class ManufactureLog;
class Reporter;
struct MainState;
struct ManufactureRun;

class ManufactureSequence {
public:
    static constexpr const char* Tag = "<OVDsUtilDlg::Manufacture()> ";
    static constexpr const char* StartTag = "<OVDsUtilDlg::OnManufacturing()> ";
    static constexpr const char* DoorButtonPrompt = "Press DOOR STRIKE OPEN BUTTON!";
    static constexpr const char* DoorSensePrompt = "Press and Hold DOOR SENSE SWITCH!";

    ManufactureSequence(Reporter& reporter, MainWindowActions& window,
                        CommandSocketControl& commandSocket, MainState& state,
                        CommandChannel& commands, ManufactureRun& run, ManufactureLog& log,
                        ToneSink& tones = PlatformToneSink());

    // The Manufacturing button: starts a run, or cancels the one under way.
    void OnManufacturing();
    // One step; the main timer calls it after the command sequencer.
    void Manufacture();
    // Ends the run as failed: the failure verdict follows 10 ticks later.
    void StopManufacturing();
    // The last full status reply into AllStatusFields; its Energize Time
    // also becomes the energize-time command parameter.
    void SplitAllStatus();
    // Takes the workstation's clock and queues the date-and-time command.
    void QueueSetDateTime();

    const StatusFields& AllStatusFields() const { return fields_; }
    std::uint16_t EnergizeSeconds() const { return energizeSeconds_; }
    std::uint32_t DeEnergizePolls() const { return deEnergizePolls_; }
    bool PromptShown() const { return promptShown_ != 0; }
    const OperatorAlert& Alert() const { return alert_; }

private:
    void Status(const std::string& text);
    void Set(std::int32_t ticks, std::int32_t state);
    bool Waiting() const;
    bool ReplyIn() const;
    void Fail(const std::string& text);
    // Queues a command kind after the step's wait: set 300, go next.
    void QueueStep(std::int8_t kind, std::int32_t replyTicks, std::int32_t next,
                   const char* text);
    // Waits for a plain command reply: on it set 50 or 100, go next.
    void ReplyStep(std::int32_t ticks, std::int32_t next, const char* okText,
                   const char* failText);
    // The field checks of the full status replies.
    bool DeviceIsFactoryFresh() const;
    bool RelayIs(const char* relay, const char* led) const;
    void ShowPrompt(const char* prompt);
    void BlinkPrompt(const char* prompt);
    void SoundAlert();
    void Verdict(const char* status, const char* text, const char* caption);

    void ValidateDevice();
    void CheckDefaults();
    void CheckEnergized();
    void CheckDeEnergized();
    void CheckDoorButton();
    void CheckDoorSense();
    void StartLogRetrieval();
    void FinishLog();

    Reporter& reporter_;
    MainWindowActions& window_;
    CommandSocketControl& commandSocket_;
    MainState& state_;
    CommandChannel& commands_;
    ManufactureRun& run_;
    ManufactureLog& log_;

    OperatorAlert alert_;
    std::uint32_t promptShown_ = 0;
    std::uint16_t energizeSeconds_ = 0;
    std::uint32_t deEnergizePolls_ = 0;
    StatusFields fields_;
};
