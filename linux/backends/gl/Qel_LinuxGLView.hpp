#pragma once

#include <cstdint>
#include <vector>

namespace Qel
{

// A GLES2 drawable the host owns: the SDL window or the headless EGL
// context. Screen surfaces (`LinuxGLViewSurface`) are views over it, so the
// display may delete its surface without taking the context down.
class LinuxGLView
{
public:
    virtual ~LinuxGLView();

    // Makes the context current and binds the framebuffer frames are drawn
    // into (`GetFramebuffer`). Returns false when no context could be made
    // current.
    // With a render thread (frames pipelined) the context lives there: on
    // any other thread this does nothing and returns true, and GL work goes
    // through RenderThread::Run.
    virtual bool MakeCurrent() = 0;
    // This thread lets go of the context (so the render thread can take it).
    virtual void ReleaseCurrent() {}
    // Shows the frame drawn since the last call (a buffer swap in a window).
    // With a render thread it is queued there behind the frame's replay.
    virtual void Present() = 0;

    virtual int PixelWidth() const = 0;
    virtual int PixelHeight() const = 0;
    virtual int PointWidth() const { return PixelWidth(); }
    virtual int PointHeight() const { return PixelHeight(); }
    // The screen images are reduced for, in pixels: the desktop's mode in a
    // window, the surface itself headless.
    virtual void ScreenPixelSize(int& width, int& height) const
    {
        width = PixelWidth();
        height = PixelHeight();
    }
    // The GL framebuffer frames go to: 0 in a window, an offscreen one headless.
    virtual unsigned GetFramebuffer() const = 0;
    virtual bool IsHeadless() const = 0;
    // The native window (an SDL_Window*) native plugins may use; null headless.
    virtual void* GetNativeWindow() const { return nullptr; }
    // A window takes this size in points, before anything was drawn; false
    // when the view cannot change size (headless surfaces keep theirs).
    virtual bool SetPointSize(int width, int height)
    {
        (void)width;
        (void)height;
        return false;
    }

    // Reads the frame drawn so far (before `Present`) as RGBA rows, top row
    // first, exactly PixelWidth x PixelHeight.
    bool ReadFrame(std::vector<std::uint8_t>& rgba);
    // ReadFrame, then writes it as a PNG. Logs and returns false on failure.
    bool SaveFrame(const char* path);

    // "GL_VENDOR", "GL_RENDERER", "GL_VERSION", "GL_SHADING_LANGUAGE_VERSION"
    // or "GL_EXTENSIONS" of this context; null for any other name or when the
    // context cannot be made current.
    const char* GetGLString(const char* name);

protected:
    // True on a thread other than the render thread while there is one: the
    // context is not ours to use here.
    static bool ContextElsewhere();
    // Queues Present on the render thread.
    void PostPresent();
};

} // namespace Qel
