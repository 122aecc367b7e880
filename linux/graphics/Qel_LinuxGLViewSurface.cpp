/*
 * Forwards every size question to the window's view, so a resize shows at the next call without
 * anything to update here.
 */
#include "graphics/Qel_LinuxGLViewSurface.hpp"

#include "backends/gl/Qel_LinuxGLView.hpp"

namespace Qel
{

// Keeps a reference only, so the view has to outlive this surface.
LinuxGLViewSurface::LinuxGLViewSurface(LinuxGLView& view) : fView(view) {}

void LinuxGLViewSurface::MakeCurrent()
{
    fView.MakeCurrent();
}

void LinuxGLViewSurface::Flush() {}

int LinuxGLViewSurface::Width() const
{
    return fView.PixelWidth();
}

int LinuxGLViewSurface::Height() const
{
    return fView.PixelHeight();
}

int LinuxGLViewSurface::WidthInPoints() const
{
    return fView.PointWidth();
}

int LinuxGLViewSurface::HeightInPoints() const
{
    return fView.PointHeight();
}

// A desktop window is always upright.
int LinuxGLViewSurface::DeviceWidthInPoints() const
{
    return fView.PointWidth();
}

int LinuxGLViewSurface::DeviceHeightInPoints() const
{
    return fView.PointHeight();
}

} // namespace Qel
