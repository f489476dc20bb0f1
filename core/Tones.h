#pragma once
// The three operator tones.  Played one after the other they make the alert
// that asks the person at the bench to act.  Each is handed to the
// platform's tone player and returns at once, so the window never waits
// for the sound.

void ToneLow();   // 200 Hz, 200 ms
void ToneMid();   // 320 Hz, 200 ms
void ToneHigh();  // 2000 Hz, 200 ms
