// The Configure button and the configuration's set-commands.

#include "config/ConfigApply.h"

#include <cstdint>

#include "core/MainState.h"
#include "core/MainWindowActions.h"
#include "core/Reporter.h"
#include "core/SelectedDevice.h"
#include "command/CommandKinds.h"
#include "command/CommandQueue.h"
#include "config/ConfigRules.h"

ConfigApply::ConfigApply(MainWindowActions& window, Reporter& reporter, MainState& state,
                         CommandQueue& queue, ConfigEditing& dialog)
    : window_(window), reporter_(reporter), state_(state), queue_(queue), dialog_(dialog)
{
}

// The pending flag is cleared before the dialog opens because only the dialog's OK, after it has
// written the new settings and tried a Change, sets it to 1. If the dialog ends with Cancel, or
// leaves the flag at anything but 1, nothing is queued and the flag is left at 0.
void ConfigApply::OnButtonConfig()
{
    if (!SelectDeviceOrRescan(window_, reporter_, Tag))
        return;

    // The device is asked for its status while the operator edits.
    Queue(CommandKind::StatusOnly);
    state_.ConfigApplyPending = 0;

    const bool accepted = dialog_.EditConfiguration();
    if (!accepted || state_.ConfigApplyPending != 1) {
        state_.ConfigApplyPending = 0;
        return;
    }
    // One kind is queued for each changed group, in the order ConfigCommandKinds builds them;
    // nothing is queued when no group differs.
    for (std::int8_t kind : ConfigCommandKinds(state_.SelectedDevice, state_.NewSettings))
        Queue(kind);
}

void ConfigApply::Queue(signed char kind)
{
    // A nonzero result means the queue refused this kind; the loop above still offers the kinds
    // after it.
    if (queue_.QueueCommand(kind) != 0)
        reporter_.SetStatusText(Tag, "Command Queue Full, Command Not Queued!");
}
