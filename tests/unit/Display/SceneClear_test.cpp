// The scene's frames and display captures clear their target through
// Scene::ClearTarget: colour from the packed value, depth and stencil as the
// display defaults ask.

#include "Display/Qel_DisplayDefaults.hpp"
#include "Display/Qel_Scene.hpp"
#include "Qel_NullCommandBuffer.hpp"
#include "Qel_NullRenderer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using Qel::NullCommandBuffer;

// Runs one frame on the null renderer, which records its commands, and reads the recorded list
// back. The two runs differ in whether the defaults enable depth and stencil: the colour clear
// must be there in both, the other two exactly when enabled.
TEST(SceneClear, ColourDepthAndStencilFollowTheDefaults)
{
    for (const bool extras : {false, true})
    {
        Qel::NullRenderer renderer(nullptr);
        renderer.BeginFrame(0.f, 0.f, nullptr, 1.f, 1.f, false);
        Qel::DisplayDefaults defaults;
        defaults.fEnableDepth = extras;
        defaults.fEnableStencil = extras;
        defaults.fDepthClearValue = 0.25f;
        defaults.fStencilClearValue = 7;
        // The lowest byte of the packed colour is red and the highest is alpha: 0x336699CC gives
        // red 0xCC / 255 = 0.8 and alpha 0x33 / 255 = 0.2.
        Qel::Scene::ClearTarget(renderer, defaults, 0x336699CCu);

        std::vector<NullCommandBuffer::Op> ops;
        // Stays null if no colour clear was recorded, which the assertion after the loop turns
        // into a failure before the pointer is read.
        const NullCommandBuffer::Command* clear = nullptr;
        for (const NullCommandBuffer::Command& c : renderer.GetBack().GetRecorded())
        {
            ops.push_back(c.fOp);
            if (c.fOp == NullCommandBuffer::kClear)
            {
                clear = &c;
            }
            else if (c.fOp == NullCommandBuffer::kClearDepth)
            {
                EXPECT_FLOAT_EQ(0.25f, c.fFloats[0]);
            }
            else if (c.fOp == NullCommandBuffer::kClearStencil)
            {
                EXPECT_EQ(7, c.fArgs[0]);
            }
        }
        ASSERT_NE(nullptr, clear);
        EXPECT_EQ((std::vector<float>{0xCC / 255.f, 0x99 / 255.f, 0x66 / 255.f, 0x33 / 255.f}),
                  (std::vector<float>{clear->fFloats[0], clear->fFloats[1], clear->fFloats[2],
                                      clear->fFloats[3]}));
        const auto count = [&](NullCommandBuffer::Op op)
        { return std::count(ops.begin(), ops.end(), op); };
        // The value checks in the loop run only for commands that are present, so the counts are
        // what catch a missing, repeated or unwanted clear.
        EXPECT_EQ(extras ? 1 : 0, count(NullCommandBuffer::kClearDepth));
        EXPECT_EQ(extras ? 1 : 0, count(NullCommandBuffer::kClearStencil));
    }
}
