// Sprite sequences read from Lua tables: effective frame counts, the frame
// and phase of each effective frame, durations, and refused tables.
#include "Qel_Event.hpp"
#include "Qel_SpriteObject.hpp"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

namespace
{

class SpriteSequenceTest : public ::testing::Test
{
protected:
    void SetUp() override { L = luaL_newstate(); }
    void TearDown() override { lua_close(L); }

    // Evaluates `chunk` (an expression giving a table) and reads it.
    std::unique_ptr<Qel::SpriteObjectSequence> Read(const std::string& chunk)
    {
        EXPECT_EQ(0, luaL_dostring(L, ("return " + chunk).c_str())) << chunk;
        std::unique_ptr<Qel::SpriteObjectSequence> sequence(
            Qel::SpriteObjectSequence::Create(nullptr, L, -1));
        lua_settop(L, 0);
        return sequence;
    }

    lua_State* L = nullptr;
};

TEST_F(SpriteSequenceTest, EffectiveFramesAndPhases)
{
    struct Case
    {
        const char* table;
        int effective;
        std::vector<int> frames; // sheet frames (1-based) of effective frames 0..
        std::vector<int> phases; // -1 none, else SpriteEvent phase
    };
    const int L_ = Qel::SpriteEvent::kLoop;
    const int B_ = Qel::SpriteEvent::kBounce;
    const Case cases[] = {
        {"{start = 1, count = 4, time = 400, loopCount = 1}", 4, {1, 2, 3, 4}, {L_, -1, -1, -1}},
        {"{start = 3, count = 2, loopCount = 2}", 4, {3, 4, 3, 4}, {L_, -1, L_, -1}},
        {"{frames = {1, 2, 3}, loopDirection = 'bounce'}", 4, {1, 2, 3, 2}, {L_, -1, B_, -1}},
        {"{frames = {5, 6, 7}, loopDirection = 'BOUNCE', loopCount = 1}",
         5,
         {5, 6, 7, 6, 5},
         {L_, -1, B_, -1, L_}},
        {"{start = 1, count = 1, loopDirection = 'bounce', loopCount = 3}",
         3,
         {1, 1, 1},
         {-1, -1, -1}},
        // A one-frame endless bounce: one effective frame, always position 0.
        {"{frames = {9}, loopDirection = 'bounce'}", 1, {9, 9}, {-1, -1}},
        {"{start = 2, count = 3, loopCount = -2}", 6, {2, 3, 4, 2, 3, 4}, {L_, -1, -1, L_, -1, -1}},
        // 'count' is raised to 1.
        {"{start = 4, count = 0}", 1, {4}, {L_}},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<Qel::SpriteObjectSequence> sequence = Read(c.table);
        ASSERT_TRUE(sequence) << c.table;
        EXPECT_EQ(c.effective, sequence->GetEffectiveFrameCount()) << c.table;
        for (std::size_t k = 0; k < c.frames.size(); ++k)
        {
            int phase = 99;
            EXPECT_EQ(c.frames[k] - 1, sequence->GetFrame(int(k), &phase)) << c.table << " k=" << k;
            EXPECT_EQ(c.phases[k], phase) << c.table << " k=" << k;
        }
    }
}

TEST_F(SpriteSequenceTest, Durations)
{
    // Listed durations are integers of at least 1; the last one repeats.
    std::unique_ptr<Qel::SpriteObjectSequence> listed =
        Read("{start = 1, count = 5, time = {50, 0, 200}}");
    ASSERT_TRUE(listed);
    const std::int64_t sums[] = {0, 50, 51, 251, 451, 651};
    for (int k = 0; k <= 5; ++k)
    {
        EXPECT_EQ(sums[k], listed->GetTimeForFrames(k)) << k;
    }
    // Unrolled bounce: 10, 20, 30, 20 per period.
    std::unique_ptr<Qel::SpriteObjectSequence> bounce =
        Read("{frames = {1, 2, 3}, time = {10, 20, 30}, loopDirection = 'bounce'}");
    ASSERT_TRUE(bounce);
    EXPECT_EQ(80, bounce->GetTimeForFrames(4));
    EXPECT_EQ(110, bounce->GetTimeForFrames(6));

    std::unique_ptr<Qel::SpriteObjectSequence> even = Read("{start = 1, count = 3, time = 100}");
    ASSERT_TRUE(even);
    EXPECT_FLOAT_EQ(100.f / 3.f, even->GetTimePerFrame());
    EXPECT_EQ(66, even->GetTimeForFrames(2));

    // No durations: one frame per display frame. An empty list, or a total
    // below a millisecond, counts as none.
    for (const char* table : {"{start = 1, count = 3}", "{start = 1, count = 3, time = {}}",
                              "{start = 1, count = 3, time = 0.5}"})
    {
        std::unique_ptr<Qel::SpriteObjectSequence> sequence = Read(table);
        ASSERT_TRUE(sequence) << table;
        EXPECT_TRUE(sequence->IsFramePerUpdate()) << table;
    }
}

TEST_F(SpriteSequenceTest, RefusedTables)
{
    // Nothing to play, or frame numbers past 16 bits (which used to wrap).
    for (const char* table : {"{}", "{frames = 3}", "{frames = {}}", "{start = 0, count = 3}",
                              "{start = 40000, count = 2}", "{start = 1, count = 32768}",
                              "{frames = {1, 70000}}", "{frames = {1, 0}}", "{frames = {-1}}"})
    {
        EXPECT_FALSE(Read(table)) << table;
    }
    std::unique_ptr<Qel::SpriteObjectSequence> edge =
        Read("{name = 'edge', start = 32767, count = 1}");
    ASSERT_TRUE(edge);
    EXPECT_EQ("edge", edge->GetName());
    EXPECT_EQ(32766, edge->GetStartFrame());
}

} // namespace
