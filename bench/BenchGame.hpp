#pragma once

// A headless game for benchmarks: main.lua and config.lua written into a
// temporary folder (with any files copied beside them), run by a KorvelView
// on GLES2 over Mesa or on the null renderer. The constructor draws the
// first frame, which runs main.lua; on failure the benchmark is skipped and
// Ready() is false.

#include "Qel_LogSwitch.hpp"
#include "Qel_Runtime.hpp"
#include "app/KorvelView.hpp"
#include "app/Qel_LinuxPlatform.hpp"
#include "backends/egl/Qel_HeadlessGLView.hpp"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

class BenchGame
{
public:
    struct Options
    {
        const char* main = "";
        int width = 320;
        int height = 480;
        // GLES2 over Mesa; otherwise the null renderer, whose frames
        // allocate nothing of a driver's, so that counts are the engine's.
        bool gl = false;
        // Copied beside main.lua under their own names.
        std::vector<std::string> files;
        // Runs after the game loaded, before main.lua: registers functions
        // and sets globals main.lua reads.
        std::function<void(lua_State*)> beforeMain;
    };

    BenchGame(benchmark::State& state, const Options& options)
    {
        char dir[] = "/tmp/korvel-bench-game-XXXXXX";
        if (!mkdtemp(dir))
        {
            state.SkipWithError("no temporary folder");
            return;
        }
        fDir = dir;
        std::ofstream(fDir + "/main.lua") << options.main;
        std::ofstream(fDir + "/config.lua")
            << "application = { content = { width = " << options.width
            << ", height = " << options.height << " } }\n";
        for (const std::string& file : options.files)
        {
            std::error_code error;
            const std::filesystem::path from(file);
            std::filesystem::copy_file(from, fDir + "/" + from.filename().string(), error);
            if (error)
            {
                state.SkipWithError(("no " + from.filename().string()).c_str());
                return;
            }
        }
        auto* platform = new Qel::LinuxPlatform(fDir.c_str(), (fDir + "/home").c_str());
        if (options.gl)
        {
            fGL = Qel::HeadlessGLView::Create(options.width, options.height);
            if (!fGL || !fGL->MakeCurrent())
            {
                delete platform;
                state.SkipWithError("no GL context");
                return;
            }
            platform->SetGLView(fGL.get());
        }
        else
        {
            platform->UseNullRenderer(options.width, options.height);
        }
        Qel_LogDisable();
        fView.InitializeRuntime(platform, nullptr);
        Qel::Runtime* runtime = fView.GetRuntime();
        runtime->SetProperty(Qel::Runtime::kLoadFromFiles, true);
        runtime->SetProperty(Qel::Runtime::kNoInitialFrame, true);
        if (fView.Run(fDir.c_str(), KorvelView::Parameters()) != 0)
        {
            Qel_LogEnable();
            state.SkipWithError("the game did not load");
            return;
        }
        L = runtime->VMContext();
        if (options.beforeMain)
        {
            options.beforeMain(L);
        }
        fView.DrawView(); // runs main.lua
        Qel_LogEnable();
        fReady = true;
    }

    ~BenchGame()
    {
        if (fReady)
        {
            fView.Terminate();
        }
        if (!fDir.empty())
        {
            std::error_code error;
            std::filesystem::remove_all(fDir, error);
        }
    }

    BenchGame(const BenchGame&) = delete;
    BenchGame& operator=(const BenchGame&) = delete;

    bool Ready() const { return fReady; }
    void Frame() { fView.DrawView(); }
    KorvelView& View() { return fView; }

    // Calls the global function with number arguments; returns its first
    // result as a number (0 when it returns none).
    double Call(const char* function, std::initializer_list<lua_Number> arguments = {})
    {
        lua_getglobal(L, function);
        for (lua_Number argument : arguments)
        {
            lua_pushnumber(L, argument);
        }
        lua_call(L, static_cast<int>(arguments.size()), 1);
        const double result = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return result;
    }

    lua_State* L = nullptr;

private:
    std::string fDir;
    std::unique_ptr<Qel::HeadlessGLView> fGL;
    KorvelView fView;
    bool fReady = false;
};
