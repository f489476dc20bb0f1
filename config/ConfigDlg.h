#pragma once
// CConfigDlg, the modal "Network Configuration" dialog (dialog 133): the
// operator edits the name, addressing, command port, identity and encryption
// of the selected device.  It is filled from the selected device each time
// it opens, checks what the operator entered, records the accepted values in
// the new settings, and broadcasts a Change packet.  It ends with OK only
// when it sent (or tried to send) a Change; every refusal, and OK with
// nothing changed, ends it with Cancel.

#include <cstdint>
#include <functional>
#include <string>

#include "config/ChangeBroadcast.h"
#include "config/ConfigApply.h"
#include "config/ConfigRules.h"
#include "platform/gui/Dialog.h"

class Reporter;
struct MainState;

namespace ConfigIds {
constexpr int Resource = 133;
constexpr int DevName = 1083;
constexpr int UseDhcp = 1020;
constexpr int SerialNum = 1014;
constexpr int MacAddr = 1079;
constexpr int IpAddress = 1013;
constexpr int CmdPort = 1018;
constexpr int SubnetMask = 1006;
constexpr int Gateway = 1007;
constexpr int Encryption = 1082;
constexpr int Key = 1081;
}  // namespace ConfigIds

DialogTemplate ConfigDialogTemplate();

class CConfigDlg : public Dialog, public ConfigEditing {
public:
    // The owner's reports, its state (the selected device is read, the new
    // settings and the pending flag are written) and its message mode, read
    // when the dialog opens.  The Change goes out on sockets made by
    // makeSocket.
    CConfigDlg(Reporter& reporter, MainState& state, std::function<int()> messageMode,
               ChangeBroadcast::SocketFactory makeSocket);
    // The same, broadcasting on the platform's datagram sockets.
    CConfigDlg(Reporter& reporter, MainState& state, std::function<int()> messageMode);

    bool OnInitDialog() override;
    void OnCommand(int id) override;
    void OnSelChange(int id) override;
    void OnOK() override;
    bool EditConfiguration() override;

    void OnClickedUseDhcp();
    void OnSelchangeSecurity();
    // Selects the list item whose text is exactly `text`: its index, or
    // 0xFFFF after a report.
    std::uint16_t GetSecurityDescribe(const std::string& text);
    // Selects the item and takes its text as the encryption mode: 0, or
    // 0xFFFF (with the mode unchanged).
    std::uint16_t SelectSecurity(const std::string& text);
    // Nonzero when the address in the control is refused.
    std::uint16_t AddressValidate(int control, AddressMode mode);

    // The values the dialog holds, as last shown or collected.
    const ConfigValues& Fields() const { return fields_; }

private:
    // Values into the controls (with the edits' limits), and back.
    void ShowFields();
    void CollectFields();
    void EnableAddresses();
    // Box owned by this dialog, then the dialog ends with Cancel.
    void Refuse(const char* tag, const char* text, const char* caption);

    Reporter& reporter_;
    MainState& state_;
    std::function<int()> messageMode_;
    ChangeBroadcast::SocketFactory makeSocket_;
    ConfigValues fields_;
};
