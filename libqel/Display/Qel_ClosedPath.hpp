#pragma once

#include "Qel_DisplayPath.hpp"

#include <cstdint>

namespace Qel
{

class Paint;

// A path with an inside: fill and stroke paints, the stroke's inner and
// outer widths, and the dirty bits of the vertex caches.
class ClosedPath : public DisplayPath
{
public:
    enum Properties : std::uint8_t
    {
        kIsRectPath = 0x01,
        kIsFillBorrowed = 0x02, // the fill belongs to someone else (never deleted here)
        kIsFillLocked = 0x04,   // later fills are refused (and deleted)
    };

    enum DirtyFlags : std::uint16_t
    {
        kStrokeVertices = 0x001,      // copy stroke positions into the geometry
        kStrokeTexture = 0x002,       // copy stroke texture coordinates
        kStrokeSource = 0x004,        // regenerate the stroke vertex cache
        kStrokeTextureSource = 0x008, // regenerate stroke texture coordinates
        kFillVertices = 0x010,        // copy fill positions
        kFillTexture = 0x020,         // copy fill texture coordinates
        kFillSource = 0x040,          // regenerate the fill vertex cache
        kFillTextureSource = 0x080,   // regenerate fill texture coordinates
        kFillIndices = 0x100,         // copy fill indices
        kFillIndicesSource = 0x200,   // regenerate fill indices
    };

    ClosedPath();
    ~ClosedPath() override;

    // Dropping the old fill unless borrowed; a first fill marks the fill
    // vertices and texture coordinates stale.
    void SetFill(Paint* paint);
    void SetStroke(Paint* paint);
    // Exchanges the fills of two paths (each paint follows its new path).
    void SwapFill(ClosedPath& other);
    Paint* GetFill() const { return fFill; }
    Paint* GetStroke() const { return fStroke; }
    PaintProxyBox*& FillProxySlot() { return fFillProxy; }
    PaintProxyBox*& StrokeProxySlot() { return fStrokeProxy; }

    void SetInnerStrokeWidth(std::uint8_t width);
    void SetOuterStrokeWidth(std::uint8_t width);
    std::uint8_t GetInnerStrokeWidth() const { return fInnerStrokeWidth; }
    std::uint8_t GetOuterStrokeWidth() const { return fOuterStrokeWidth; }
    // Inner plus outer, each up to 255.
    int GetStrokeWidth() const { return int(fInnerStrokeWidth) + int(fOuterStrokeWidth); }

    bool IsFillVisible() const;
    bool IsStrokeVisible() const;

    // Blend, textures and effect uniforms of the paints into the render data
    // (the stroke only while the owner has lent its stroke render data).
    void UpdatePaint(RenderData& fillData);
    void UpdateColor(RenderData& fillData, std::uint8_t alpha);

    // The owner's stroke render data, lent for the duration of its update.
    void SetStrokeData(RenderData* data) { fStrokeData = data; }

    void Translate(float dx, float dy) override;
    virtual bool SetSelfBounds(float width, float height);

    bool IsProperty(Properties p) const { return (fPathProperties & p) != 0; }
    void SetProperty(Properties p, bool value);

    void Invalidate(std::uint16_t flags) { fPathDirty |= flags; }
    bool IsValid(std::uint16_t flags) const { return (fPathDirty & flags) == 0; }
    void SetValid(std::uint16_t flags) { fPathDirty &= std::uint16_t(~flags); }
    std::uint16_t GetDirtyFlags() const { return fPathDirty; }

    void SetObserver(MPaintObserver* observer) override;

protected:
    // The paints' texture changes turn into stale texture coordinates.
    void UpdatePaintChanges();

    Paint* fFill;
    Paint* fStroke;
    PaintProxyBox* fFillProxy;
    PaintProxyBox* fStrokeProxy;
    RenderData* fStrokeData;
    std::uint8_t fPathProperties;
    std::uint16_t fPathDirty;
    std::uint8_t fInnerStrokeWidth;
    std::uint8_t fOuterStrokeWidth;
};

} // namespace Qel
