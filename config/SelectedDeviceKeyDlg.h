#pragma once
// CSelectedDeviceKey, the modal "Selected Device Encryption Key" dialog
// (dialog 160): one masked edit in which the operator enters the key of the
// selected device before the monitor opens.  The opener puts the text to show
// into Key before showing it and reads Key back after OK.

#include <optional>
#include <string>

#include "config/KeyPrompt.h"
#include "platform/gui/Dialog.h"

namespace KeyPromptIds {
constexpr int Resource = 160;
constexpr int Key = 1092;
}  // namespace KeyPromptIds

DialogTemplate SelectedDeviceKeyTemplate();

class CSelectedDeviceKey : public Dialog, public KeyEntry {
public:
    static constexpr int KeyLimit = 64;

    CSelectedDeviceKey();

    bool OnInitDialog() override;
    void OnOK() override;
    std::optional<std::string> EnterKey(const std::string& shown) override;

    std::string Key;
};
