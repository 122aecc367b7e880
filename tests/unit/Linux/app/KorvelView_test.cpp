// The engine view never runs a frame of a game that did not load: not after
// a failed load, not after a suspension and resumption since, and not for a
// runtime that was only half built.
#include "Qel_Runtime.hpp"
#include "StdoutCapture.hpp"
#include "app/KorvelView.hpp"
#include "app/Qel_LinuxPlatform.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{

class KorvelViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/korvel-view-XXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        root = made;
        game = root + "/game"; // no archive in it: loading fails
        home = root + "/home";
        ASSERT_EQ(0, system(("mkdir -p '" + game + "'").c_str()));
    }
    void TearDown() override
    {
        if (!root.empty())
        {
            (void)system(("rm -rf '" + root + "'").c_str());
        }
    }

    std::string root, game, home;
};

// A platform that cannot make the runtime's frame timer.
class NoTimerPlatform : public Qel::LinuxPlatform
{
public:
    using Qel::LinuxPlatform::LinuxPlatform;
    Qel::PlatformTimer* CreateTimerWithCallback(Qel::MCallback&) const override { return nullptr; }
    void ReportRuntimeInitFailure(int code, int detail) const override
    {
        ++fFailures;
        Qel::LinuxPlatform::ReportRuntimeInitFailure(code, detail);
    }
    mutable int fFailures = 0;
};

} // namespace

TEST_F(KorvelViewTest, DrawViewRunsNoFrameAfterAFailedLoad)
{
    StdoutCapture capture;
    KorvelView view;
    view.InitializeRuntime(new Qel::LinuxPlatform(game.c_str(), home.c_str()), nullptr);
    Qel::Runtime* runtime = view.GetRuntime();
    ASSERT_TRUE(runtime && runtime->IsValid());
    EXPECT_NE(0, view.Run(game.c_str(), KorvelView::Parameters()));
    EXPECT_FALSE(view.IsLoaded());
    EXPECT_EQ(-1, runtime->GetRunState());

    view.DrawView();
    EXPECT_EQ(0u, runtime->GetFrame());
    // A suspension and resumption marks the runtime running; it still has
    // nothing to run.
    view.Suspend();
    view.Resume();
    view.DrawView();
    EXPECT_EQ(0u, runtime->GetFrame());

    // Before anything loaded, content points are window points.
    KorvelRuntimeContext* context = view.GetPluginContext();
    float x = 0, y = 0;
    context->contentToWindowPoint(context, 3.0f, 4.0f, &x, &y);
    EXPECT_EQ(3.0f, x);
    EXPECT_EQ(4.0f, y);
    EXPECT_EQ(nullptr, context->window);
    view.Terminate();
    EXPECT_NE(std::string::npos, capture.Take().find("could not open the resource archive"));
}

TEST_F(KorvelViewTest, AHalfBuiltRuntimeIsReportedAndNeverLoadedNorDrawn)
{
    StdoutCapture capture;
    NoTimerPlatform* platform = new NoTimerPlatform(game.c_str(), home.c_str());
    KorvelView view;
    view.InitializeRuntime(platform, nullptr);
    Qel::Runtime* runtime = view.GetRuntime();
    ASSERT_NE(runtime, nullptr);
    EXPECT_FALSE(runtime->IsValid());
    EXPECT_EQ(1, platform->fFailures);
    EXPECT_EQ(Qel::Runtime::kNotLoaded, view.Run(game.c_str(), KorvelView::Parameters()));
    view.DrawView();
    EXPECT_EQ(0u, runtime->GetFrame());
    view.Terminate(); // deletes the half-built runtime and the platform
    EXPECT_EQ(nullptr, view.GetRuntime());
    EXPECT_NE(std::string::npos, capture.Take().find("the runtime could not be initialised"));
}
