#pragma once
// The four small modal dialogs that collect the arguments of the monitor's
// commands: the relay's energize time, the address and port the device
// reports events to, the port the log connection comes to, and the
// daylight-saving begin and end.  The opener fills the texts before showing
// a dialog and reads them back after OK; only the daylight-saving dialog
// checks what was typed.

#include <string>

#include "command/DaylightSaving.h"
#include "platform/gui/Dialog.h"

class Reporter;

namespace ParameterIds {
constexpr int EnergizeTimeResource = 153;
constexpr int DaylightSavingsResource = 154;
constexpr int EventIpPortResource = 157;
constexpr int GetLogPortResource = 159;
// Edit fields.
constexpr int Field1092 = 1092;
constexpr int Field1093 = 1093;
constexpr int Field1094 = 1094;
constexpr int Field1095 = 1095;
constexpr int Field1096 = 1096;
// Energize time: 1093.  Event: address 1092, port 1093.  Log port: 1092.
// Daylight saving: begin date 1092, begin time 1095, end date 1094, end time 1096.
constexpr int EnergizeTime = 1093;
constexpr int EventIP = 1092;
constexpr int EventPort = 1093;
constexpr int LogPort = 1092;
constexpr int DstBeginDate = 1092;
constexpr int DstBeginTime = 1095;
constexpr int DstEndDate = 1094;
constexpr int DstEndTime = 1096;
}  // namespace ParameterIds

DialogTemplate EnergizeTimeTemplate();
DialogTemplate EventIpPortTemplate();
DialogTemplate GetLogPortTemplate();
DialogTemplate DayLightSavingsTemplate();

// "Energize Time (Seconds)": up to three characters, taken as typed.
class CEnergizeTime : public Dialog {
public:
    CEnergizeTime();
    bool OnInitDialog() override;
    void OnOK() override;

    std::string EnergizeTime;
};

// "Event IP & Port": the address (16 characters) and port (5) of the event
// reports, taken as typed.
class CEventIPPort : public Dialog {
public:
    CEventIPPort();
    bool OnInitDialog() override;
    void OnOK() override;

    std::string EventIP;
    std::string EventPort;
};

// "Get LOG Port": the port (5 characters) the device's log connection comes
// to, taken as typed.
class CGetLogPort : public Dialog {
public:
    CGetLogPort();
    bool OnInitDialog() override;
    void OnOK() override;

    std::string LogPort;
};

// "Daylight Savings": begin and end, each a date and a time.  It fills
// itself from its owner's texts when it opens; OK normalises and checks
// them, writes them back to the owner (also when the check fails, as far as
// they were normalised) and ends with OK, or after an error box with Cancel.
class CDayLightSavings : public Dialog {
public:
    static constexpr const char* Tag = "<CDayLightSavings::OnOK()> ";

    explicit CDayLightSavings(Reporter& reporter);
    bool OnInitDialog() override;
    void OnOK() override;

    DaylightSavingTexts* owner = nullptr;
    DaylightSavingTexts Texts;

private:
    Reporter& reporter_;
};
