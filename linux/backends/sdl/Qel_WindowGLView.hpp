#pragma once

#include "backends/gl/Qel_LinuxGLView.hpp"

#include <memory>

struct SDL_Window;

namespace Qel
{

// An SDL2 window with an OpenGL ES 2.0 context. The host polls the window's
// events; frames go to its default framebuffer and `Present` swaps.
class WindowGLView : public LinuxGLView
{
public:
    // Initialises SDL's video subsystem. Null, after a log line, when the
    // size is not positive or no window or ES 2.0 context can be made.
    static std::unique_ptr<WindowGLView> Create(const char* title, int width, int height,
                                                bool resizable = false);
    ~WindowGLView() override;

    bool MakeCurrent() override;
    void ReleaseCurrent() override;
    void Present() override;
    int PixelWidth() const override;
    void ScreenPixelSize(int& width, int& height) const override;
    int PixelHeight() const override;
    int PointWidth() const override;
    int PointHeight() const override;
    unsigned GetFramebuffer() const override { return 0; }
    bool IsHeadless() const override { return false; }
    void* GetNativeWindow() const override { return fWindow; }
    bool SetPointSize(int width, int height) override;

    SDL_Window* GetWindow() const { return fWindow; }
    // 1 waits for the display's refresh when presenting, 0 does not.
    bool SetSwapInterval(int interval);

private:
    WindowGLView();
    // One attempt at the window and its context with the current hints.
    static std::unique_ptr<WindowGLView> Open(const char* title, int width, int height,
                                              bool resizable);

    SDL_Window* fWindow;
    void* fContext;
    bool fVideoInitialized;
};

} // namespace Qel
