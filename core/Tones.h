#pragma once
// The three operator tones.  Played one after the other they make the alert
// that asks the person at the bench to act.  Each is handed to a tone
// player (the platform's, unless another is given) and returns at once, so
// the window never waits for the sound.

#include "platform/Sound.h"

void ToneLow(ToneSink& sink = PlatformToneSink());   // 200 Hz, 200 ms
void ToneMid(ToneSink& sink = PlatformToneSink());   // 320 Hz, 200 ms
void ToneHigh(ToneSink& sink = PlatformToneSink());  // 2000 Hz, 200 ms
