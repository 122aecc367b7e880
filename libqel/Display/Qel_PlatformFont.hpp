#pragma once

struct Qel_Allocator;

namespace Qel
{

// A font face at a size; each host derives its own.
class PlatformFont
{
public:
    virtual ~PlatformFont() = default;

    // A new font of the same face and size, owned by the caller; null when
    // the allocator is null.
    virtual PlatformFont* Duplicate(Qel_Allocator* allocator) const = 0;
    virtual const char* FontName() const = 0;
    virtual void ResizeTo(float size) = 0;
    virtual float PointSize() const = 0;
    // The host's own font object.
    virtual void* NativeFont() const = 0;

    // The names the display and text code use for the same operations.
    PlatformFont* Clone(Qel_Allocator* allocator) const { return Duplicate(allocator); }
    void SetSize(float size) { ResizeTo(size); }
    float Size() const { return PointSize(); }
};

} // namespace Qel
