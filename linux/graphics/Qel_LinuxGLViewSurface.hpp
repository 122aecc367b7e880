#pragma once

#include "Qel_PlatformSurface.hpp"

namespace Qel
{

class LinuxGLView;

// The screen surface: a view over the window or headless GL drawable that
// the host owns (not owned here, like the phone's view surface over its
// view). Presenting is the host's job (`LinuxGLView::Present` after each
// frame), so `Flush` does nothing.
class LinuxGLViewSurface : public PlatformSurface
{
public:
    explicit LinuxGLViewSurface(LinuxGLView& view);

    // Makes the view's context current and binds its framebuffer.
    void MakeCurrent() override;
    void Flush() override;
    int Width() const override;
    int Height() const override;
    int WidthInPoints() const override;
    int HeightInPoints() const override;
    int DeviceWidthInPoints() const override;
    int DeviceHeightInPoints() const override;

    LinuxGLView& GetView() const { return fView; }

private:
    LinuxGLView& fView;
};

} // namespace Qel
