// Tones.  A tone is a sine wave written to a temporary WAV file and played
// by aplay on a worker thread, one tone after the other, so the caller never
// waits; where there is no sound device or no aplay, tones are silent.  The
// player tells whether it still has a tone to play, so that its callers can
// hold back what would only pile up behind it.

#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/Sound.h"
#include "platform/System.h"

extern char** environ;

namespace {

std::mutex observerMutex;
std::function<void(unsigned, unsigned)> beepObserver;

bool HasSoundDevice()
{
    std::error_code error;
    if (!std::filesystem::is_directory("/dev/snd", error))
        return false;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/snd", error))
        if (entry.path().filename().string().rfind("pcm", 0) == 0)
            return true;
    return false;
}

bool HasPlayer()
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/aplay";
        if (::access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

void PutLittleEndian(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// A mono 16-bit WAV file of a sine tone.
std::vector<uint8_t> ToneWave(unsigned frequency, unsigned durationMs)
{
    constexpr uint32_t kRate = 22050;
    const uint32_t samples = uint32_t(uint64_t(kRate) * durationMs / 1000);
    const uint32_t dataBytes = samples * 2;
    std::vector<uint8_t> wave;
    wave.reserve(44 + dataBytes);
    for (char c : std::string("RIFF"))
        wave.push_back(uint8_t(c));
    PutLittleEndian(wave, 36 + dataBytes, 4);
    for (char c : std::string("WAVEfmt "))
        wave.push_back(uint8_t(c));
    PutLittleEndian(wave, 16, 4);
    PutLittleEndian(wave, 1, 2);  // PCM
    PutLittleEndian(wave, 1, 2);  // mono
    PutLittleEndian(wave, kRate, 4);
    PutLittleEndian(wave, kRate * 2, 4);
    PutLittleEndian(wave, 2, 2);
    PutLittleEndian(wave, 16, 2);
    for (char c : std::string("data"))
        wave.push_back(uint8_t(c));
    PutLittleEndian(wave, dataBytes, 4);
    const double step = 2.0 * M_PI * frequency / kRate;
    for (uint32_t i = 0; i < samples; ++i) {
        auto sample = int16_t(std::lround(std::sin(step * i) * 12000.0));
        PutLittleEndian(wave, uint16_t(sample), 2);
    }
    return wave;
}

void PlayTone(unsigned frequency, unsigned durationMs)
{
    char path[] = "/tmp/rv-tone-XXXXXX";
    int fd = ::mkstemp(path);
    if (fd < 0)
        return;
    const std::vector<uint8_t> wave = ToneWave(frequency, durationMs);
    bool written = ::write(fd, wave.data(), wave.size()) == ssize_t(wave.size());
    ::close(fd);
    if (written) {
        char* argv[] = {const_cast<char*>("aplay"), const_cast<char*>("-q"), path, nullptr};
        pid_t pid = 0;
        if (::posix_spawnp(&pid, "aplay", nullptr, nullptr, argv, environ) == 0) {
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
    }
    ::unlink(path);
}

// Plays queued tones in order on its own thread.
class TonePlayer {
public:
    static TonePlayer& Instance()
    {
        // Never destroyed: its thread may still be playing at exit.
        static TonePlayer* player = new TonePlayer;
        return *player;
    }

    bool Available() const { return available_; }

    // A tone playing or waiting to play.
    bool Busy()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return sounding_ || !tones_.empty();
    }

    void Enqueue(unsigned frequency, unsigned durationMs)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tones_.push_back({frequency, durationMs});
        if (!started_) {
            started_ = true;
            std::thread([this] { Run(); }).detach();
        }
        wake_.notify_one();
    }

private:
    struct Tone {
        unsigned frequency;
        unsigned durationMs;
    };

    TonePlayer() : available_(HasSoundDevice() && HasPlayer()) {}

    void Run()
    {
        for (;;) {
            Tone tone;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return !tones_.empty(); });
                tone = tones_.front();
                tones_.pop_front();
                sounding_ = true;
            }
            PlayTone(tone.frequency, tone.durationMs);
            std::lock_guard<std::mutex> lock(mutex_);
            sounding_ = false;
        }
    }

    const bool available_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Tone> tones_;
    bool started_ = false;
    bool sounding_ = false;
};

// Beep's player as a tone sink.  While tests observe the tones nothing
// sounds, so it is never busy.
class PlatformSink : public ToneSink {
public:
    void Play(unsigned frequencyHz, unsigned durationMs) override { Beep(frequencyHz, durationMs); }
    bool Playing() const override
    {
        {
            std::lock_guard<std::mutex> lock(observerMutex);
            if (beepObserver)
                return false;
        }
        TonePlayer& player = TonePlayer::Instance();
        return player.Available() && player.Busy();
    }
};

}  // namespace

void Beep(unsigned frequencyHz, unsigned durationMs)
{
    std::function<void(unsigned, unsigned)> observer;
    {
        std::lock_guard<std::mutex> lock(observerMutex);
        observer = beepObserver;
    }
    if (observer) {
        observer(frequencyHz, durationMs);
        return;
    }
    TonePlayer& player = TonePlayer::Instance();
    if (player.Available() && frequencyHz > 0 && durationMs > 0)
        player.Enqueue(frequencyHz, durationMs);
}

void SetBeepObserver(std::function<void(unsigned, unsigned)> observer)
{
    std::lock_guard<std::mutex> lock(observerMutex);
    beepObserver = std::move(observer);
}

ToneSink& PlatformToneSink()
{
    static PlatformSink sink;
    return sink;
}
