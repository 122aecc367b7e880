// What a window shows, read back from the X server as any screenshot tool
// would (not from GL, which draws the frame itself): a scene that stops
// changing after its first frame fills the window that took config.lua's
// content size, drawn on the main thread and pipelined alike. Without a
// display the test runs itself again under xvfb-run.
#include "GameFolder.hpp"
#include "Qel_RenderThread.hpp"
#include "Qel_Runtime.hpp"
#include "XvfbServer.hpp"
#include "app/KorvelView.hpp"
#include "app/Qel_LinuxPlatform.hpp"
#include "backends/sdl/Qel_WindowEvents.hpp"
#include "backends/sdl/Qel_WindowGLView.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{

// The colours of a grid of points across the window, as the X server holds
// them: 'R' red, 'B' blue, '?' anything else; rows separated by '/'.
std::string WindowPicture(SDL_Window* window, int& width, int& height)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
    {
        return "not an X window";
    }
    ::Display* display = info.info.x11.display;
    const ::Window xwindow = info.info.x11.window;
    XSync(display, False);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, xwindow, &attributes))
    {
        return "no attributes";
    }
    width = attributes.width;
    height = attributes.height;
    XImage* image =
        XGetImage(display, xwindow, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
    {
        return "no image";
    }
    std::string picture;
    const int kSteps = 4;
    for (int j = 0; j <= kSteps; ++j)
    {
        for (int i = 0; i <= kSteps; ++i)
        {
            const unsigned long pixel =
                XGetPixel(image, i * (width - 1) / kSteps, j * (height - 1) / kSteps) & 0xffffff;
            picture += pixel == 0xff0000 ? 'R' : pixel == 0x0000ff ? 'B' : '?';
        }
        picture += j < kSteps ? "/" : "";
    }
    XDestroyImage(image);
    return picture;
}

// The host's loop for a few frames: events, the frame, its picture.
void RunFrames(KorvelView& view, Qel::WindowGLView& window, int count)
{
    for (int i = 0; i < count; ++i)
    {
        EXPECT_TRUE(Qel::PumpWindowEvents(view));
        view.DrawView();
        if (view.DrawOverlay())
        {
            window.Present();
        }
    }
    Qel::RenderThread::WaitIdle();
}

// The window as the host opens it (320x480 points, then config.lua's size),
// a full-screen red rectangle over a blue background, nothing changing after
// the first frame.
std::string ShowStaticScene(int contentWidth, int contentHeight, bool pipelined, std::string& size)
{
    const GameFolder game("picture");
    if (!game.Made())
    {
        return "no game folder";
    }
    game.Write("config.lua", "application = { content = { width = " + std::to_string(contentWidth) +
                                 ", height = " + std::to_string(contentHeight) + " } }\n");
    game.Write("main.lua", "display.setDefault('background', 0, 0, 1)\n"
                           "local r = display.newRect(display.contentCenterX, "
                           "display.contentCenterY, display.contentWidth, display.contentHeight)\n"
                           "r:setFillColor(1, 0, 0)\n");
    auto window = Qel::WindowGLView::Create("korvel test", 320, 480);
    if (!window)
    {
        return "no window";
    }
    // At the screen's corner: once it takes the content size, the whole
    // window is on the screen, where the X server can read it back.
    SDL_SetWindowPosition(window->GetWindow(), 0, 0);
    std::unique_ptr<Qel::RenderThread> thread;
    if (pipelined)
    {
        window->ReleaseCurrent();
        thread.reset(new Qel::RenderThread());
        if (!thread->Start([](void* v)
                           { return static_cast<Qel::WindowGLView*>(v)->MakeCurrent(); },
                           [](void* v) { static_cast<Qel::WindowGLView*>(v)->ReleaseCurrent(); },
                           window.get()))
        {
            return "no render thread";
        }
        Qel::RenderThread::SetActive(thread.get());
    }
    std::string picture;
    {
        KorvelView view;
        auto* platform =
            new Qel::LinuxPlatform(game.Path().c_str(), (game.Path() + "/home").c_str());
        platform->SetGLView(window.get());
        view.InitializeRuntime(platform, nullptr);
        Qel::Runtime* runtime = view.GetRuntime();
        if (!runtime)
        {
            return "no runtime";
        }
        runtime->SetProperty(Qel::Runtime::kLoadFromFiles, true);
        runtime->SetProperty(Qel::Runtime::kNoInitialFrame, true);
        KorvelView::Parameters params;
        params.sizeWindowToContent = true;
        if (view.Run(game.Path().c_str(), params) != 0)
        {
            return "the game did not start";
        }
        window->MakeCurrent();
        RunFrames(view, *window, 6);
        int width = 0, height = 0;
        picture = WindowPicture(window->GetWindow(), width, height);
        size = std::to_string(width) + "x" + std::to_string(height);
        view.Terminate();
    }
    if (thread)
    {
        Qel::RenderThread::SetActive(nullptr);
        thread.reset();
        window->MakeCurrent();
    }
    return picture;
}

} // namespace

TEST(WindowPicture, StaticSceneFillsTheWindowAtItsContentSize)
{
    RUN_UNDER_XVFB("WindowPicture.*");
    const char kRed[] = "RRRRR/RRRRR/RRRRR/RRRRR/RRRRR";
    // Sizes that fit xvfb-run's 320x240 screen as they are.
    const struct
    {
        int width, height;
    } kSizes[] = {{200, 200}, {240, 160}, {120, 220}};
    for (const bool pipelined : {false, true})
    {
        for (const auto& s : kSizes)
        {
            std::string size;
            EXPECT_EQ(ShowStaticScene(s.width, s.height, pipelined, size), kRed)
                << s.width << "x" << s.height << (pipelined ? " pipelined" : "");
            EXPECT_EQ(size, std::to_string(s.width) + "x" + std::to_string(s.height));
        }
    }
}
