// The command ring: order, stages, clearing and a full ring.

#include "command/CommandQueue.h"

#include <gtest/gtest.h>

namespace {

// HeadKind expects a non-empty queue and returns the head's kind. If the peek fails, the test
// records a failure and -1 is returned.
std::int8_t HeadKind(const CommandQueue& queue)
{
    std::int8_t kind = -1;
    CommandStage stage = CommandStage::Done;
    EXPECT_TRUE(queue.PeekCommand(kind, stage));
    return kind;
}

// On an empty queue, PeekCommand returns false and leaves both outputs as they were: 42 and
// AwaitCommand.
TEST(CommandQueue, StartsEmpty)
{
    CommandQueue queue;
    std::int8_t kind = 42;
    CommandStage stage = CommandStage::AwaitCommand;
    EXPECT_FALSE(queue.HasCommand());
    EXPECT_FALSE(queue.PeekCommand(kind, stage));
    EXPECT_EQ(kind, 42);
    EXPECT_EQ(stage, CommandStage::AwaitCommand);
}

// QueueCommand returns 0 on success. After the head (kind 3) is removed, kind 5 is the head, still
// at stage New.
TEST(CommandQueue, ThreeQueuedOneRemovedThenCleared)
{
    CommandQueue queue;
    EXPECT_EQ(queue.QueueCommand(3), 0);
    EXPECT_EQ(queue.QueueCommand(5), 0);
    EXPECT_EQ(queue.QueueCommand(6), 0);
    queue.RemoveHead();

    EXPECT_EQ(queue.Count(), 2u);
    std::int8_t kind = 0;
    CommandStage stage = CommandStage::Done;
    ASSERT_TRUE(queue.PeekCommand(kind, stage));
    EXPECT_EQ(kind, 5);
    EXPECT_EQ(stage, CommandStage::New);

    queue.ClearCommands();
    EXPECT_FALSE(queue.HasCommand());
    EXPECT_FALSE(queue.PeekCommand(kind, stage));
}

// SetHeadStage changes the stage of the head entry only: once the head is removed, kind 18 appears
// still at New.
TEST(CommandQueue, StageChangesOnlyTheHead)
{
    CommandQueue queue;
    queue.QueueCommand(17);
    queue.QueueCommand(18);

    const CommandStage stages[] = {CommandStage::AwaitStatus, CommandStage::ReadyToSend,
                                   CommandStage::AwaitCommand, CommandStage::Done};
    for (CommandStage expected : stages) {
        queue.SetHeadStage(expected);
        std::int8_t kind = 0;
        CommandStage stage = CommandStage::New;
        ASSERT_TRUE(queue.PeekCommand(kind, stage));
        EXPECT_EQ(kind, 17);
        EXPECT_EQ(stage, expected);
    }

    queue.RemoveHead();
    std::int8_t kind = 0;
    CommandStage stage = CommandStage::Done;
    ASSERT_TRUE(queue.PeekCommand(kind, stage));
    EXPECT_EQ(kind, 18);
    EXPECT_EQ(stage, CommandStage::New);
}

// RemoveHead and SetHeadStage on an empty queue change nothing, so a later entry starts at New.
TEST(CommandQueue, RemovalAndStageOnAnEmptyQueueDoNothing)
{
    CommandQueue queue;
    queue.RemoveHead();
    queue.SetHeadStage(CommandStage::AwaitCommand);
    EXPECT_EQ(queue.Count(), 0u);
    EXPECT_FALSE(queue.HasCommand());

    queue.QueueCommand(2);
    std::int8_t kind = 0;
    CommandStage stage = CommandStage::Done;
    ASSERT_TRUE(queue.PeekCommand(kind, stage));
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(stage, CommandStage::New);
}

// 128 entries fill the ring. The 129th QueueCommand returns 0xffff and leaves the count at 128,
// and all 128 kinds then come out in the order they went in.
TEST(CommandQueue, FullRingRefusesAndKeepsEveryEntry)
{
    CommandQueue queue;
    // Start part-way round the ring so that the entries wrap over slot 0.
    for (int i = 0; i < 100; ++i) {
        queue.QueueCommand(1);
        queue.RemoveHead();
    }
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(queue.QueueCommand(static_cast<std::int8_t>(i % 100)), 0) << i;
    EXPECT_TRUE(queue.HasCommand());
    EXPECT_EQ(queue.Count(), 128u);

    EXPECT_EQ(queue.QueueCommand(99), 0xffff);
    EXPECT_EQ(queue.Count(), 128u);

    for (int i = 0; i < 128; ++i) {
        ASSERT_EQ(HeadKind(queue), i % 100) << i;
        queue.RemoveHead();
    }
    EXPECT_FALSE(queue.HasCommand());
}

// Removing one head from a full ring frees exactly one slot. The new kind 20 comes out last, after
// kinds 2 to 20, 1, and so on, and the following add is refused.
TEST(CommandQueue, RoomAgainAfterAHeadRemoval)
{
    CommandQueue queue;
    for (int i = 0; i < 128; ++i)
        queue.QueueCommand(static_cast<std::int8_t>(i % 20 + 1));
    queue.RemoveHead();
    EXPECT_EQ(queue.QueueCommand(20), 0);
    EXPECT_EQ(queue.QueueCommand(20), 0xffff);

    for (int i = 1; i < 128; ++i) {
        ASSERT_EQ(HeadKind(queue), i % 20 + 1) << i;
        queue.RemoveHead();
    }
    EXPECT_EQ(HeadKind(queue), 20);
    queue.RemoveHead();
    EXPECT_FALSE(queue.HasCommand());
}

// Each turn adds 1 to 5 entries, up to Capacity, and removes 1 to 4. The queue therefore grows,
// fills and wraps many times. Kinds are taken mod 127 to fit int8_t, and after every turn the
// count must equal the number added minus the number removed.
TEST(CommandQueue, OrderSurvivesManyTurnsOfTheRing)
{
    CommandQueue queue;
    int nextIn = 0;
    int nextOut = 0;
    for (int turn = 0; turn < 2000; ++turn) {
        const int adds = turn % 5 + 1;
        for (int i = 0; i < adds && queue.Count() < CommandQueue::Capacity; ++i)
            queue.QueueCommand(static_cast<std::int8_t>(nextIn++ % 127));
        const int removals = turn % 4 + 1;
        for (int i = 0; i < removals && queue.HasCommand(); ++i) {
            ASSERT_EQ(HeadKind(queue), nextOut % 127);
            ++nextOut;
            queue.RemoveHead();
        }
        ASSERT_EQ(queue.Count(), static_cast<std::uint32_t>(nextIn - nextOut));
    }
}

}  // namespace
