// The view's one suspend counter: every caller nests through it. And the
// touch path's inhibit count, which an alert raises only while it is put up.
#include "Display/Qel_HitEvent.hpp"
#include "Qel_LogSwitch.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_PlatformModalInteraction.hpp"
#include "Qel_Runtime.hpp"
#include "app/KorvelView.hpp"
#include "app/Qel_LinuxPlatform.hpp"
#include "backends/egl/Qel_HeadlessGLView.hpp"
#include "input/Qel_TouchInput.hpp"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{

class SuspendCounter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char dir[] = "/tmp/korvel-view-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        fGame = dir;
        std::ofstream(fGame + "/main.lua")
            << "log = {}\n"
               "Runtime:addEventListener('system', function(e) log[#log + 1] = e.type end)\n";
        fGL = Qel::HeadlessGLView::Create(32, 32);
        ASSERT_TRUE(fGL && fGL->MakeCurrent());
        auto* platform = new Qel::LinuxPlatform(fGame.c_str(), (fGame + "/home").c_str());
        platform->SetGLView(fGL.get());
        Qel_LogDisable();
        fView.InitializeRuntime(platform, nullptr);
        fView.GetRuntime()->SetProperty(Qel::Runtime::kLoadFromFiles, true);
        fView.GetRuntime()->SetProperty(Qel::Runtime::kNoInitialFrame, true);
        ASSERT_EQ(fView.Run(fGame.c_str(), KorvelView::Parameters()), 0);
        fView.DrawView();
        Qel_LogEnable();
    }

    void TearDown() override
    {
        Qel_LogDisable();
        fView.Terminate();
        Qel_LogEnable();
        std::system(("rm -rf '" + fGame + "'").c_str());
    }

    std::string Log()
    {
        lua_State* L = fView.GetRuntime()->VMContext();
        luaL_dostring(L, "return table.concat(log, ' ')");
        std::string text = lua_tostring(L, -1);
        lua_pop(L, 1);
        return text;
    }

    std::string fGame;
    std::unique_ptr<Qel::HeadlessGLView> fGL;
    KorvelView fView;
};

} // namespace

// A modal interaction begun while the window is minimised and ended before
// it comes back does not resume the game behind the window's back.
TEST_F(SuspendCounter, ModalInteractionNestsInTheViewsCounter)
{
    Qel::Runtime& runtime = *fView.GetRuntime();
    Qel::PlatformModalInteraction modal{Qel::WeakLuaStateRef()};
    fView.SetWindowVisible(false);
    fView.SetWindowVisible(false); // reported twice: one suspension
    EXPECT_TRUE(runtime.IsSuspended());
    modal.BeginSession(runtime);
    modal.EndSession();
    EXPECT_TRUE(runtime.IsSuspended());
    fView.SetWindowVisible(true);
    EXPECT_FALSE(runtime.IsSuspended());
    EXPECT_EQ(Log(), "applicationStart applicationSuspend applicationResume");

    // The plugin context goes through the same counter.
    KorvelRuntimeContext* context = fView.GetPluginContext();
    context->suspend(context);
    fView.SetWindowVisible(false);
    context->resume(context);
    EXPECT_TRUE(runtime.IsSuspended());
    fView.SetWindowVisible(true);
    EXPECT_FALSE(runtime.IsSuspended());
}

// An alert raises the inhibit count while the call that puts it up runs:
// it is back at its value after the call, shown or refused, so touches reach
// the overlay (and through it the scene) while the alert stays up. While the
// count is raised a touch is ignored entirely: no event and no start kept.
TEST_F(SuspendCounter, AlertsRaiseTheInhibitCountOnlyWhileBeingPutUp)
{
    lua_State* L = fView.GetRuntime()->VMContext();
    ASSERT_EQ(luaL_dostring(L, "for _, name in ipairs({'touch', 'tap'}) do\n"
                               "  Runtime:addEventListener(name, function(e)\n"
                               "    log[#log + 1] = name .. ' ' .. (e.phase or e.numTaps)\n"
                               "      .. ' ' .. (e.xStart or '') end)\n"
                               "end"),
              0);
    Qel::TouchInput& touches = fView.GetTouchInput();
    Qel::LinuxPlatform& platform = *fView.GetPlatform();
    const char* labels[] = {"OK"};
    void* alert = platform.ShowNativeAlert("Title", "Shown", labels, 1, nullptr);
    EXPECT_NE(alert, nullptr);
    EXPECT_EQ(touches.GetInhibitCount(), 0);
    EXPECT_EQ(platform.ShowNativeAlert("Second", "Refused", labels, 1, nullptr), nullptr);
    EXPECT_EQ(touches.GetInhibitCount(), 0);
    platform.CancelNativeAlert(alert, 0);

    touches.SetInhibitCount(1);
    touches.Dispatch(Qel::TouchEvent::kBegan, Qel::TouchInput::Point{0, 5.f, 5.f, -1.f});
    touches.SetInhibitCount(0);
    touches.Dispatch(Qel::TouchEvent::kEnded, Qel::TouchInput::Point{0, 9.f, 9.f, -1.f});
    // The end never saw its start: its own point is the start, and no tap.
    EXPECT_EQ(Log(), "applicationStart touch ended 9");
}
