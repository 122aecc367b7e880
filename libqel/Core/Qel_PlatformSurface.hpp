#pragma once

namespace Qel
{

// The drawing surface the display renders into. Sizes are in pixels unless
// the name says points; the device sizes are those of the device held
// upright.
class PlatformSurface
{
public:
    PlatformSurface() = default;
    virtual ~PlatformSurface();
    PlatformSurface(const PlatformSurface&) = delete;
    PlatformSurface& operator=(const PlatformSurface&) = delete;

    virtual void MakeCurrent() = 0;
    virtual void Flush() = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual int WidthInPoints() const;
    virtual int HeightInPoints() const;
    virtual int DeviceWidthInPoints() const;
    virtual int DeviceHeightInPoints() const;
    // A `DeviceOrientation` value; portrait by default.
    virtual int GetOrientation() const;
    virtual int DeviceWidth() const;
    virtual int DeviceHeight() const;
    virtual void* GetHook() const;
    virtual void SetHook(void* value);

    // value * to / from in single precision, truncated.
    static int ConvertLength(int value, int from, int to);
};

} // namespace Qel
