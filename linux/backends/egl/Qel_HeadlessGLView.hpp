#pragma once

#include "backends/gl/Qel_LinuxGLView.hpp"

#include <memory>

namespace Qel
{

// A GLES2 context on Mesa through EGL that needs neither a display server
// nor a GPU (the surfaceless platform, else the default display with a
// pbuffer), drawing into an offscreen framebuffer of exactly the requested
// size.
class HeadlessGLView : public LinuxGLView
{
public:
    // Null, after a log line, when the size is not positive, no context can
    // be made or the framebuffer is incomplete (too large for this GL).
    static std::unique_ptr<HeadlessGLView> Create(int width, int height);
    ~HeadlessGLView() override;

    bool MakeCurrent() override;
    void ReleaseCurrent() override;
    void Present() override;
    int PixelWidth() const override { return fWidth; }
    int PixelHeight() const override { return fHeight; }
    unsigned GetFramebuffer() const override { return fFramebuffer; }
    bool IsHeadless() const override { return true; }

private:
    HeadlessGLView(int width, int height);
    bool Initialize();
    bool CreateFramebuffer();

    int fWidth;
    int fHeight;
    void* fDisplay;
    void* fContext;
    void* fSurface;
    unsigned fFramebuffer;
    unsigned fColorTexture;
};

} // namespace Qel
