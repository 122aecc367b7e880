#include "Qel_TesselatorCircle.hpp"

#include "Qel_Matrix.hpp"
#include "Qel_Rect.hpp"
#include "Qel_Transform.hpp"

namespace Qel
{

TesselatorCircle::TesselatorCircle(float radius) : fRadius(radius) {}

void TesselatorCircle::GenerateFill(VertexArray& out)
{
    AppendCircleFan(out, fRadius, false);
}

void TesselatorCircle::GenerateFillTexture(VertexArray& out, const Transform& transform)
{
    // The unit circle at the radius's depth, so the coordinates match the
    // fill vertex for vertex.
    std::int32_t start = out.Length();
    AppendCircleFan(out, fRadius, false, false);
    Vertex2* p = out.WriteAccess() + start;
    ApplyTextureBounds(p, out.Length() - start);
    if (transform.IsIdentity())
    {
        Vertex2_ScaleTranslate(p, out.Length() - start, 0.5f, 0.5f, 0.5f, 0.5f);
        return;
    }
    Matrix m;
    TextureMatrix(transform, 0.5f, 0.5f, m);
    m.ApplyToPoints(p, out.Length() - start);
}

std::int32_t TesselatorCircle::GetFillVertexCount() const
{
    return CircleFillCount(DepthForRadius(fRadius));
}

void TesselatorCircle::GenerateStroke(VertexArray& out)
{
    AppendCircleStroke(out, fRadius, false);
}

void TesselatorCircle::GetSelfBounds(Rect& rect)
{
    rect.Initialize(fRadius, fRadius);
}

std::int32_t TesselatorCircle::GetStrokeVertexCount() const
{
    // The depth of the outer edge, which is what the stroke is built at.
    return CircleStrokeCount(DepthForRadius(fRadius + fOuterWidth), false);
}

} // namespace Qel
