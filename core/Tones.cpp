/*
 * Plays each of the three operator tones for 200 ms on the given sink; only the pitch differs.
 */
#include "core/Tones.h"

namespace {
constexpr unsigned ToneMilliseconds = 200;
}  // namespace

void ToneLow(ToneSink& sink)
{
    sink.Play(200, ToneMilliseconds);
}

void ToneMid(ToneSink& sink)
{
    sink.Play(320, ToneMilliseconds);
}

void ToneHigh(ToneSink& sink)
{
    sink.Play(2000, ToneMilliseconds);
}
