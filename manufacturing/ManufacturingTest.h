#pragma once
// The manufacturing test as the main window holds it: the run's state, the
// sequence and its log step, put together.  The main window forwards its
// Manufacturing button and its timer tick here; the two stream sockets of
// the log step report to the log step itself.  The prompts' alerts sound
// through the platform's tone player unless another is given.

#include "manufacturing/ManufactureLog.h"
#include "manufacturing/ManufactureRun.h"
#include "manufacturing/ManufactureSequence.h"

class ManufacturingTest {
public:
    ManufacturingTest(Reporter& reporter, MainWindowActions& window,
                      CommandSocketControl& commandSocket, MainState& state,
                      CommandChannel& commands, ToneSink& tones = PlatformToneSink())
        : log_(reporter, state, commands, run_, [this] { sequence_.StopManufacturing(); }),
          sequence_(reporter, window, commandSocket, state, commands, run_, log_, tones)
    {
    }

    void OnManufacturing() { sequence_.OnManufacturing(); }
    void Manufacture() { sequence_.Manufacture(); }
    void StopManufacturing() { sequence_.StopManufacturing(); }

    // As when the main window opens: idle.
    void Reset() { run_ = ManufactureRun(); }

    ManufactureRun& Run() { return run_; }
    ManufactureSequence& Sequence() { return sequence_; }
    ManufactureLog& Log() { return log_; }

private:
    ManufactureRun run_;
    ManufactureLog log_;
    ManufactureSequence sequence_;
};
