#pragma once
// A tone player on a clock the test moves by hand.  It plays what it is
// handed the way the platform's player does, one tone after the other, and
// records when each tone starts on that clock; nothing waits in real time.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/Sound.h"

// Milliseconds, moved on by the test.
struct HandClock {
    std::uint32_t ms = 0;
    void Advance(std::uint32_t by) { ms += by; }
};

class RecordingToneSink : public ToneSink {
public:
    struct Tone {
        unsigned frequency;
        unsigned durationMs;
        std::uint32_t startMs;  // when it starts to sound
    };

    explicit RecordingToneSink(const HandClock& clock) : clock_(clock) {}

    void Play(unsigned frequencyHz, unsigned durationMs) override
    {
        const std::uint32_t start = std::max(clock_.ms, silentFrom_);
        silentFrom_ = start + durationMs;
        tones_.push_back({frequencyHz, durationMs, start});
        longestBacklog_ = std::max(longestBacklog_, silentFrom_ - clock_.ms);
    }
    bool Playing() const override { return clock_.ms < silentFrom_; }

    const std::vector<Tone>& Tones() const { return tones_; }
    // When each alert starts: the start of each low tone.
    std::vector<std::uint32_t> AlertStarts() const
    {
        std::vector<std::uint32_t> starts;
        for (const Tone& tone : tones_)
            if (tone.frequency == 200)
                starts.push_back(tone.startMs);
        return starts;
    }
    // The most sound, in milliseconds, that was ever queued ahead at a
    // hand-over (the tone just handed over included).
    std::uint32_t LongestBacklogMs() const { return longestBacklog_; }
    std::uint32_t SilentFromMs() const { return silentFrom_; }

private:
    const HandClock& clock_;
    std::uint32_t silentFrom_ = 0;
    std::uint32_t longestBacklog_ = 0;
    std::vector<Tone> tones_;
};
