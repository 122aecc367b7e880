#pragma once

#include <cstdint>

namespace Qel
{

class CPUResource;
class Geometry;
class Paint;
class ShaderFactory;

// What a paint needs of the display object that owns it. The object's dirty
// bits: 0x01 texture coordinates, 0x02 render data (blend, effect uniforms),
// 0x04 vertex colours and per-vertex effect data; 0x12 the effect changed.
class MPaintObserver
{
public:
    // The vertex-colour bit of displayObjectBits.
    static constexpr std::uint32_t kObjectColorBit = 0x04;

    virtual void Invalidate(std::uint32_t displayObjectBits) = 0;
    // Redraw without rebuilding anything (effect uniforms changed).
    virtual void InvalidateStage() = 0;
    // A resource the current frame may still draw from: the scene deletes it
    // once its GPU copy is gone.
    virtual void QueueRelease(CPUResource* resource) = 0;
    // The factory of the display the object is on; null off stage.
    virtual ShaderFactory* GetShaderFactory() const = 0;
    // The geometry this paint fills (the fill or the stroke); may be null.
    virtual Geometry* GetPaintGeometry(const Paint& paint) const = 0;

protected:
    ~MPaintObserver() = default;
};

} // namespace Qel
