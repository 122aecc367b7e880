#pragma once

#include "Qel_DisplayPath.hpp"
#include "Qel_Geometry.hpp"
#include "Qel_PathVertexData.hpp"
#include "Qel_Rect.hpp"

struct Qel_Allocator;

namespace Qel
{

class Paint;

// The polyline of a line object: its points, their bounds, the stroke paint
// and width, and the stroke geometry made from them.
class OpenPath : public DisplayPath
{
public:
    enum DirtyFlags : std::uint8_t
    {
        kStrokeVertices = 0x01, // copy positions (stays set once set)
        kStrokeTexture = 0x02,  // copy texture coordinates (stays set once set)
        kStrokeSource = 0x04,   // regenerate the stroke vertices
        kStrokeTextureSource = 0x08,
    };

    explicit OpenPath(Qel_Allocator* allocator);
    ~OpenPath() override;

    // Takes ownership; the old paint is deleted.
    void SetStroke(Paint* paint);
    Paint* GetStroke() const { return fStroke; }
    PaintProxyBox*& StrokeProxySlot() { return fStrokeProxy; }
    // Negative widths become 0.
    void SetStrokeWidth(float width);
    float GetStrokeWidth() const { return fStrokeWidth; }

    // index < 0 appends; otherwise the point goes before position index.
    void Insert(std::int32_t index, const Vertex2& point);
    void Remove(std::int32_t index);
    const VertexArray& GetPoints() const { return fPoints; }
    const Rect& GetBounds() const { return fBounds; }

    bool IsStrokeVisible() const;
    void UpdatePaint(RenderData& data);
    void UpdateColor(RenderData& data, std::uint8_t alpha);

    std::int32_t GetStrokeVertexCount() const;
    // index is 0-based; false when out of range or unchanged.
    bool SetStrokeVertexColor(std::int32_t index, std::uint32_t rgba);

    void Update(RenderData& data, const Matrix& srcToDst) override;
    void UpdateResources(Renderer& renderer) const override;
    void Translate(float dx, float dy) override;
    // The points' bounds grown by the width and one more unit.
    void GetSelfBounds(Rect& rect) const override;
    void SetObserver(MPaintObserver* observer) override;

    void Invalidate(std::uint8_t flags) { fDirty |= flags; }
    bool IsDirty(std::uint8_t flags) const { return (fDirty & flags) != 0; }
    Geometry& GetStrokeGeometry() const { return *fStrokeGeometry; }

private:
    void RebuildBounds();

    Paint* fStroke;
    PaintProxyBox* fStrokeProxy;
    Geometry* fStrokeGeometry;
    PathVertexData fStrokeSource;
    VertexArray fPoints;
    Rect fBounds;
    float fStrokeWidth;
    std::uint8_t fDirty;
};

} // namespace Qel
