#include "core/Tones.h"

#include "platform/System.h"

namespace {
constexpr unsigned ToneMilliseconds = 200;
}  // namespace

void ToneLow()
{
    Beep(200, ToneMilliseconds);
}

void ToneMid()
{
    Beep(320, ToneMilliseconds);
}

void ToneHigh()
{
    Beep(2000, ToneMilliseconds);
}
