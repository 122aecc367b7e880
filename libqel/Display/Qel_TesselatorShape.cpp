/*
 * Holds the defaults a closed shape may override and the texture coordinate steps that fills
 * share.
 */
#include "Qel_TesselatorShape.hpp"

#include "Qel_MathConstants.hpp"
#include "Qel_Matrix.hpp"
#include "Qel_Transform.hpp"

#include <cmath>

namespace Qel
{

TesselatorShape::TesselatorShape() : fTextureBounds{0.f, 0.f} {}

void TesselatorShape::GenerateStrokeTexture(VertexArray& out, std::int32_t numVertices)
{
    AppendStrokeTexturePairs(out, numVertices);
}

void TesselatorShape::GenerateFillIndices(Array<std::uint16_t>&) {}

bool TesselatorShape::SetSelfBounds(float, float)
{
    return false;
}

bool TesselatorShape::HasTextureBounds() const
{
    // One coordinate away from 0 is enough to count as set.
    return !(std::fabs(fTextureBounds.x) < kEpsilon && std::fabs(fTextureBounds.y) < kEpsilon);
}

void TesselatorShape::ApplyTextureBounds(Vertex2* points, std::int32_t n) const
{
    if (!HasTextureBounds())
    {
        return;
    }
    Vertex2_Scale(points, n, BoundFactor(fTextureBounds.x), BoundFactor(fTextureBounds.y));
}

void TesselatorShape::TextureMatrix(const Transform& transform, float sx, float sy, Matrix& out)
{
    // The move comes last, so scaling and rotation act about the image's centre: at width 100, x =
    // 50 scales to 0.5 and lands on 1.
    out.SetIdentity();
    out.Scale(transform.GetXScale() * sx, transform.GetYScale() * sy);
    out.Rotate(-transform.GetRotation());
    out.Translate(transform.GetX() + 0.5f, transform.GetY() + 0.5f);
}

} // namespace Qel
