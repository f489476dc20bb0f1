#pragma once
// The tone player as the program sees it: tones handed to it play one after
// the other while the caller goes on, and it tells whether it is still
// sounding.  The platform's player is real where an audio device exists and
// silent (never sounding) where none does; tests put a recording player in
// its place.

class ToneSink {
public:
    virtual ~ToneSink() = default;
    // Queues one tone behind those not yet played; returns at once.
    virtual void Play(unsigned frequencyHz, unsigned durationMs) = 0;
    // Whether a tone handed over is playing or still waits to play.
    virtual bool Playing() const = 0;
};

// The platform's tone player, the one Beep plays through.
ToneSink& PlatformToneSink();
