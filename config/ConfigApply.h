#pragma once
// The Configure button: selects the device, queues a status check that runs
// while the operator edits, shows the network configuration dialog, and
// after an accepted dialog queues one set-command for each group of settings
// that changed (name, identity, key, network settings, in that order).  The
// command sequencer sends them and finishes the configuration.  Also the
// start and, for a dialog that did not end with OK, the end of
// ConfigApplyPending.

class CommandQueue;
class MainWindowActions;
class Reporter;
struct MainState;

// The configuration dialog as the apply sequence sees it: the person edits
// the new settings of the selected device.
class ConfigEditing {
public:
    virtual ~ConfigEditing() = default;
    // True when the person accepted the settings with OK.
    virtual bool EditConfiguration() = 0;
};

class ConfigApply {
public:
    static constexpr const char* Tag = "<OVDsUtilDlg::OnButtonConfig()> ";

    ConfigApply(MainWindowActions& window, Reporter& reporter, MainState& state,
                CommandQueue& queue, ConfigEditing& dialog);

    void OnButtonConfig();

private:
    void Queue(signed char kind);

    MainWindowActions& window_;
    Reporter& reporter_;
    MainState& state_;
    CommandQueue& queue_;
    ConfigEditing& dialog_;
};
