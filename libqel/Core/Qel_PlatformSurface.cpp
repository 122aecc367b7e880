/*
 * Supplies the defaults of a drawing surface, so that a subclass has to give only its width and
 * height. Point sizes fall back to pixel sizes and device sizes to the surface's own, which makes
 * DeviceWidthInPoints reach Width through DeviceWidth.
 */
#include "Qel_PlatformSurface.hpp"

namespace Qel
{

PlatformSurface::~PlatformSurface() = default;

int PlatformSurface::WidthInPoints() const
{
    return Width();
}

int PlatformSurface::HeightInPoints() const
{
    return Height();
}

int PlatformSurface::DeviceWidthInPoints() const
{
    return DeviceWidth();
}

int PlatformSurface::DeviceHeightInPoints() const
{
    return DeviceHeight();
}

int PlatformSurface::GetOrientation() const
{
    return 1; // portrait
}

int PlatformSurface::DeviceWidth() const
{
    return Width();
}

int PlatformSurface::DeviceHeight() const
{
    return Height();
}

void* PlatformSurface::GetHook() const
{
    return nullptr;
}

void PlatformSurface::SetHook(void*) {}

int PlatformSurface::ConvertLength(int value, int from, int to)
{
    if (from == 0)
    {
        return 0;
    }
    // The product is formed in floating point, so it cannot overflow an int. For example, 100 from
    // 3 to 2 is 66.67 and gives 66.
    return static_cast<int>(static_cast<float>(value) * static_cast<float>(to) /
                            static_cast<float>(from));
}

} // namespace Qel
