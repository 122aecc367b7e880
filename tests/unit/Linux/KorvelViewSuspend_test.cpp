// The view's one suspend counter: every caller nests through it.
#include "KorvelView.hpp"
#include "Qel_LinuxPlatform.hpp"
#include "Qel_LogSwitch.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_PlatformModalInteraction.hpp"
#include "Qel_Runtime.hpp"
#include "backends/egl/Qel_HeadlessGLView.hpp"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{

// Starts a small game in a temporary folder whose script records the type of each system event, so
// a test can compare the suspensions it asks for with the events the game receives.
class SuspendCounter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char dir[] = "/tmp/korvel-view-XXXXXX";
        // mkdtemp writes the folder's final name into the array, which is why it is not a string
        // literal.
        ASSERT_NE(mkdtemp(dir), nullptr);
        fGame = dir;
        // The stream is a temporary that closes at the end of the statement, so the script is on
        // disk before Run loads it.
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
        // The runtime is shut down before its folder is deleted.
        fView.Terminate();
        Qel_LogEnable();
        std::system(("rm -rf '" + fGame + "'").c_str());
    }

    std::string Log()
    {
        lua_State* L = fView.GetRuntime()->VMContext();
        luaL_dostring(L, "return table.concat(log, ' ')");
        // Copied before the pop, after which Lua may free the string.
        std::string text = lua_tostring(L, -1);
        lua_pop(L, 1);
        return text;
    }

    std::string fGame;
    // Declared before the view, so it is destroyed after it.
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
    // The count goes 1 when hidden, 2 when the session begins and back to 1 here, so the game
    // stays suspended until the window returns.
    modal.EndSession();
    EXPECT_TRUE(runtime.IsSuspended());
    fView.SetWindowVisible(true);
    EXPECT_FALSE(runtime.IsSuspended());
    // Nested suspensions reach the game as a single suspend and a single resume.
    EXPECT_EQ(Log(), "applicationStart applicationSuspend applicationResume");

    // The plugin context goes through the same counter.
    KorvelRuntimeContext* context = fView.GetPluginContext();
    context->suspend(context);
    fView.SetWindowVisible(false);
    // The plugin's suspension came first and ends first; the hidden window still counts 1, so the
    // order of the callers does not matter.
    context->resume(context);
    EXPECT_TRUE(runtime.IsSuspended());
    fView.SetWindowVisible(true);
    EXPECT_FALSE(runtime.IsSuspended());
}
