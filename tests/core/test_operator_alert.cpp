// The operator alert against a tone player on a hand-moved clock: the three
// tones in order, an alert asked for while the player sounds waits behind
// it and at most one waits, the waiting one starts on the first pump after
// the player falls silent, and a dropped one never starts.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/OperatorAlert.h"
#include "support/RecordingToneSink.h"

namespace {

constexpr std::uint32_t AlertMs = 600;  // three tones of 200 ms

class OperatorAlertTest : public ::testing::Test {
protected:
    // Moves the clock in 10 ms ticks, pumping the alert at each.
    void Ticks(int count)
    {
        for (int i = 0; i < count; ++i) {
            clock.Advance(10);
            alert.Pump();
        }
    }

    HandClock clock;
    RecordingToneSink player{clock};
    OperatorAlert alert{player};
};

TEST_F(OperatorAlertTest, SoundsLowMiddleHighAtOnceWhenThePlayerIsSilent)
{
    clock.Advance(1000);
    alert.Sound();
    const std::vector<RecordingToneSink::Tone>& tones = player.Tones();
    ASSERT_EQ(tones.size(), 3u);
    const unsigned frequencies[] = {200, 320, 2000};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(tones[i].frequency, frequencies[i]);
        EXPECT_EQ(tones[i].durationMs, 200u);
        EXPECT_EQ(tones[i].startMs, 1000u + 200u * i);
    }
    EXPECT_FALSE(alert.Waiting());
}

TEST_F(OperatorAlertTest, RequestsWhilePlayingLeaveOneWaitingThatStartsWhenThePlayerFallsSilent)
{
    struct Case {
        const char* name;
        int requests;        // asked for while the first alert plays
        int ticksBetween;    // between those requests
    };
    const std::vector<Case> cases = {
        {"one", 1, 0},
        {"five at once", 5, 0},
        {"one each tick", 50, 1},
        {"one each 100 ms", 5, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandClock caseClock;
        RecordingToneSink casePlayer{caseClock};
        OperatorAlert caseAlert{casePlayer};
        auto ticks = [&](int count) {
            for (int i = 0; i < count; ++i) {
                caseClock.Advance(10);
                caseAlert.Pump();
            }
        };
        caseAlert.Sound();
        for (int i = 0; i < c.requests; ++i) {
            ticks(c.ticksBetween);
            caseAlert.Sound();
        }
        ASSERT_LT(caseClock.ms, AlertMs) << "the first alert must still play";
        EXPECT_TRUE(caseAlert.Waiting());
        EXPECT_EQ(casePlayer.AlertStarts(), (std::vector<std::uint32_t>{0}));

        ticks(200);
        // The waiting one started on the tick the first fell silent; no more.
        EXPECT_EQ(casePlayer.AlertStarts(), (std::vector<std::uint32_t>{0, AlertMs}));
        EXPECT_FALSE(caseAlert.Waiting());
        EXPECT_EQ(casePlayer.LongestBacklogMs(), AlertMs);
    }
}

TEST_F(OperatorAlertTest, ADroppedAlertNeverStarts)
{
    alert.Sound();
    Ticks(20);
    alert.Sound();
    ASSERT_TRUE(alert.Waiting());
    alert.Drop();
    EXPECT_FALSE(alert.Waiting());
    Ticks(300);
    EXPECT_EQ(player.AlertStarts(), (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(player.SilentFromMs(), AlertMs);

    // Once silent, a new request sounds at once.
    alert.Sound();
    EXPECT_EQ(player.AlertStarts(), (std::vector<std::uint32_t>{0, clock.ms}));
}

TEST_F(OperatorAlertTest, RequestsFasterThanAlertsNeverPileUpInThePlayer)
{
    // A prompt asking every 520 ms for a 600 ms alert, for a minute.
    for (int request = 0; request < 115; ++request) {
        alert.Sound();
        Ticks(52);
    }
    EXPECT_EQ(player.LongestBacklogMs(), AlertMs);
    alert.Drop();
    const std::uint32_t droppedAt = clock.ms;
    Ticks(200);
    // Nothing starts after the drop; the alert playing then ends within 600 ms.
    for (std::uint32_t start : player.AlertStarts())
        EXPECT_LE(start, droppedAt);
    EXPECT_LE(player.SilentFromMs(), droppedAt + AlertMs);
    // Back to back: one alert each 600 ms, never two at once.
    const std::vector<std::uint32_t> starts = player.AlertStarts();
    for (std::size_t i = 1; i < starts.size(); ++i)
        EXPECT_GE(starts[i] - starts[i - 1], AlertMs);
}

}  // namespace
