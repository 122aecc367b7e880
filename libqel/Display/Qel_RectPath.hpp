#pragma once

#include "Qel_ShapePath.hpp"

namespace Qel
{

class TesselatorRect;

// The path of rectangles (and of images, snapshots, texts and sprites,
// which are rectangles too). Moved corners give the fill projective texture
// coordinates (q u, q v, q) so the image is not bent along the diagonal.
class RectPath : public ShapePath, public PathGeometryUpdater
{
public:
    static RectPath* NewRect(Qel_Allocator* allocator, float width, float height);

    // Takes ownership of the tesselator; leaves the geometry updater unset.
    RectPath(Qel_Allocator* allocator, TesselatorRect* tesselator);

    void UpdateGeometry(Geometry& geometry, const PathVertexData& data, const Matrix& srcToDst,
                        std::uint32_t flags) override;

    TesselatorRect& GetRectTesselator() const;
};

} // namespace Qel
