/*
 * Opens an SDL window with an ES 2.0 context and drives its binding, swapping and sizing. Create
 * makes up to two attempts through Open, binds the context, then installs SDL's symbol lookup as
 * the default GL loader. Half-built views own whatever they got so far, so a failed attempt is
 * undone by the destructor. Binding and presenting first ask ContextElsewhere, and when it says
 * yes they leave the context alone on the calling thread.
 */
#include "backends/sdl/Qel_WindowGLView.hpp"

#include "GL/Qel_GLFunctions.hpp"
#include "Qel_LinuxLog.hpp"
#include "Qel_RenderThread.hpp"

#include <SDL.h>

namespace Qel
{

namespace
{

void* SdlLoadProc(const char* name)
{
    return SDL_GL_GetProcAddress(name);
}

} // namespace

std::unique_ptr<WindowGLView> WindowGLView::Create(const char* title, int width, int height,
                                                   bool resizable)
{
    if (width <= 0 || height <= 0)
    {
        QEL_LINUX_LOG("ERROR: cannot create a window of %dx%d pixels", width, height);
        return nullptr;
    }
    // SDL picks the window system's own GL interface (GLX on X11, which
    // presents through shared memory); EGL is the second try.
    std::unique_ptr<WindowGLView> view = Open(title, width, height, resizable);
    if (!view)
    {
        // The failed first view is already destroyed here, so this attempt initialises video again
        // and reads the hint afresh.
        SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
        view = Open(title, width, height, resizable);
        // Hints are process-wide; left set, this one would also steer windows opened later.
        SDL_ResetHint(SDL_HINT_VIDEO_X11_FORCE_EGL);
        if (!view)
        {
            return nullptr;
        }
        QEL_LINUX_LOG("WARNING: the window's ES context came through EGL");
    }
    if (!view->MakeCurrent())
    {
        return nullptr;
    }
    // SDL can look up GL symbols only once a GL library is loaded, which the successful Open has
    // seen to.
    GLFunctions::SetDefaultProcLoader(&SdlLoadProc);
    return view;
}

std::unique_ptr<WindowGLView> WindowGLView::Open(const char* title, int width, int height,
                                                 bool resizable)
{
    // Held by the smart pointer from the start, so each early return below releases exactly what
    // was acquired.
    std::unique_ptr<WindowGLView> view(new WindowGLView());
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        QEL_LINUX_LOG("ERROR: cannot open the video system: %s", SDL_GetError());
        return nullptr;
    }
    view->fVideoInitialized = true;
    // SDL reads these attributes when it creates the window and context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    // With high-DPI allowed, pixels and points may differ: at a scale of 2, an 800-point window
    // has a 1600-pixel drawable.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (resizable)
    {
        flags |= SDL_WINDOW_RESIZABLE;
    }
    view->fWindow = SDL_CreateWindow(title ? title : "Korvel", SDL_WINDOWPOS_CENTERED,
                                     SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!view->fWindow)
    {
        QEL_LINUX_LOG("ERROR: cannot create a window: %s", SDL_GetError());
        return nullptr;
    }
    view->fContext = SDL_GL_CreateContext(view->fWindow);
    if (!view->fContext)
    {
        QEL_LINUX_LOG("ERROR: Failed to create ES context: %s", SDL_GetError());
        return nullptr;
    }
    return view;
}

WindowGLView::WindowGLView() : fWindow(nullptr), fContext(nullptr), fVideoInitialized(false) {}

// Releases in reverse order of creation: the context needs its window, and both need the video
// subsystem.
WindowGLView::~WindowGLView()
{
    if (fContext)
    {
        if (SDL_GL_GetCurrentContext() == fContext)
        {
            SDL_GL_MakeCurrent(fWindow, nullptr);
        }
        SDL_GL_DeleteContext(fContext);
    }
    if (fWindow)
    {
        SDL_DestroyWindow(fWindow);
    }
    // SDL counts initialisations per subsystem, so only a successful one may be paired with a
    // quit.
    if (fVideoInitialized)
    {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

bool WindowGLView::MakeCurrent()
{
    if (!fContext)
    {
        return false;
    }
    // Counts as success although nothing is bound on the calling thread.
    if (ContextElsewhere())
    {
        return true;
    }
    if (SDL_GL_GetCurrentContext() != fContext && SDL_GL_MakeCurrent(fWindow, fContext) != 0)
    {
        QEL_LINUX_LOG("ERROR: cannot make the window's ES context current: %s", SDL_GetError());
        return false;
    }
    return true;
}

void WindowGLView::ReleaseCurrent()
{
    // Another context that happens to be current on this thread is left bound.
    if (fWindow && SDL_GL_GetCurrentContext() == fContext)
    {
        SDL_GL_MakeCurrent(fWindow, nullptr);
    }
}

void WindowGLView::Present()
{
    if (ContextElsewhere())
    {
        PostPresent();
        return;
    }
    if (fWindow)
    {
        SDL_GL_SwapWindow(fWindow);
    }
}

void WindowGLView::ScreenPixelSize(int& width, int& height) const
{
    SDL_DisplayMode mode;
    // SDL reports a negative index on failure; the first display then stands in for it.
    const int display = fWindow ? SDL_GetWindowDisplayIndex(fWindow) : 0;
    if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.w > 0 &&
        mode.h > 0)
    {
        width = mode.w;
        height = mode.h;
        return;
    }
    LinuxGLView::ScreenPixelSize(width, height);
}

bool WindowGLView::SetPointSize(int width, int height)
{
    if (!fWindow || width <= 0 || height <= 0)
    {
        return false;
    }
    SDL_SetWindowSize(fWindow, width, height);
    // Lets SDL take in the window system's answer while leaving the events queued. The true result
    // means the size was requested; the window manager may settle on another.
    SDL_PumpEvents();
    return true;
}

int WindowGLView::PixelWidth() const
{
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(fWindow, &w, &h);
    return w;
}

int WindowGLView::PixelHeight() const
{
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(fWindow, &w, &h);
    return h;
}

int WindowGLView::PointWidth() const
{
    int w = 0, h = 0;
    SDL_GetWindowSize(fWindow, &w, &h);
    return w;
}

int WindowGLView::PointHeight() const
{
    int w = 0, h = 0;
    SDL_GetWindowSize(fWindow, &w, &h);
    return h;
}

bool WindowGLView::SetSwapInterval(int interval)
{
    bool set = false;
    // The interval belongs to the context current on the calling thread, so binding and setting
    // run in one job. The result is captured by reference and read straight after Run, which
    // relies on the job having finished by then.
    auto apply = [&] { set = MakeCurrent() && SDL_GL_SetSwapInterval(interval) == 0; };
    RenderThread::Run(apply);
    return set;
}

} // namespace Qel
