/*
 * Draws a rectangle centred on the origin whose four corners can each be moved by an offset.
 * Without offsets, the fill and stroke come straight from the half sizes; with them, GetQuad
 * supplies the moved corners and the stroke goes through TesselatorLine. GenerateFillTexture also
 * refreshes the corner weights in fQ, so they are current only after it has run for the present
 * offsets.
 */
#include "Qel_TesselatorRect.hpp"

#include "Qel_MathConstants.hpp"
#include "Qel_Matrix.hpp"
#include "Qel_Rect.hpp"
#include "Qel_TesselatorLine.hpp"
#include "Qel_Transform.hpp"

#include <cmath>

namespace Qel
{

namespace
{

float Distance(const Vertex2& a, const Vertex2& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

} // namespace

TesselatorRect::TesselatorRect(float width, float height)
    : TesselatorRectBase(width, height), fOffsets{}, fQ{}, fOffsetMask(0)
{
}

// An index out of range is ignored. The mask holds one bit per offset, so bringing one back to 0
// clears only its own bit and leaves the others in force; index 3 uses the bit of value 8.
void TesselatorRect::SetCornerOffset(Corner index, float value)
{
    if (index < 0 || index >= kNumCornerOffsets)
    {
        return;
    }
    fOffsets[index] = value;
    std::uint8_t bit = static_cast<std::uint8_t>(1u << index);
    if (std::fabs(value) >= kEpsilon)
    {
        fOffsetMask |= bit;
    }
    else
    {
        fOffsetMask &= static_cast<std::uint8_t>(~bit);
    }
}

// Corners come out in strip order: top-left, bottom-left, top-right, bottom-right. The offsets are
// numbered round the outline instead, so quad[2] takes number 4 and quad[3] number 3.
void TesselatorRect::GetQuad(Vertex2 quad[4]) const
{
    const float a = fHalfWidth;
    const float b = fHalfHeight;
    quad[0] = Vertex2{-a + fOffsets[kX1], -b + fOffsets[kY1]};
    quad[1] = Vertex2{-a + fOffsets[kX2], b + fOffsets[kY2]};
    quad[2] = Vertex2{a + fOffsets[kX4], -b + fOffsets[kY4]};
    quad[3] = Vertex2{a + fOffsets[kX3], b + fOffsets[kY3]};
}

void TesselatorRect::GenerateFill(VertexArray& out)
{
    if (!HasOffsets())
    {
        AppendRect(out, fHalfWidth, fHalfHeight);
        return;
    }
    Vertex2 quad[4];
    GetQuad(quad);
    for (const Vertex2& p : quad)
    {
        out.Append(p);
    }
}

void TesselatorRect::ComputeQ(const Vertex2 quad[4])
{
    // Where the diagonals P0-P3 and P2-P1 cross, each corner's distance to
    // that point over the opposite corner's gives its weight.
    for (float& q : fQ)
    {
        q = 1.f;
    }
    const Vertex2& p0 = quad[0];
    const Vertex2& p1 = quad[1];
    const Vertex2& p2 = quad[2];
    const Vertex2& p3 = quad[3];
    float d1x = p3.x - p0.x;
    float d1y = p3.y - p0.y;
    float d2x = p1.x - p2.x;
    float d2y = p1.y - p2.y;
    float denom = d1x * d2y - d1y * d2x;
    if (std::fabs(denom) < kEpsilon)
    {
        // Parallel diagonals (a folded or collapsed quad): no perspective.
        return;
    }
    // The crossing's position along P0-P3 as a fraction of its length; a parallelogram gives 0.5.
    float t = ((p2.x - p0.x) * d2y - (p2.y - p0.y) * d2x) / denom;
    Vertex2 c{p0.x + t * d1x, p0.y + t * d1y};
    float d[4] = {Distance(p0, c), Distance(p1, c), Distance(p2, c), Distance(p3, c)};
    for (int i = 0; i < 4; ++i)
    {
        // Weights set in earlier turns of the loop are reset too, so the four never mix the two
        // cases.
        if (!(d[3 - i] > 0.f))
        {
            // A corner on the crossing point would divide by zero.
            for (float& q : fQ)
            {
                q = 1.f;
            }
            return;
        }
        // In this corner order 3 - i is the opposite corner. Distances of 3 and 1 give weights 4
        // and about 1.33, while a parallelogram gives 2 everywhere.
        fQ[i] = d[i] / d[3 - i] + 1.f;
    }
}

void TesselatorRect::GenerateFillTexture(VertexArray& out, const Transform& transform)
{
    Vertex2 uv[4] = {{0.f, 0.f}, {0.f, 1.f}, {1.f, 0.f}, {1.f, 1.f}};
    const bool identity = transform.IsIdentity();
    if (!identity || HasTextureBounds())
    {
        Matrix m;
        // Moves the texture's centre to the origin so that scaling and rotation act about the
        // centre; the last Translate moves it back.
        m.Translate(-0.5f, -0.5f);
        if (HasTextureBounds())
        {
            m.Scale(BoundFactor(fTextureBounds.x), BoundFactor(fTextureBounds.y));
        }
        if (!identity)
        {
            m.Scale(transform.GetXScale(), transform.GetYScale());
            m.Rotate(-transform.GetRotation());
            m.Translate(transform.GetX(), transform.GetY());
        }
        m.Translate(0.5f, 0.5f);
        m.ApplyToPoints(uv, 4);
    }
    if (HasOffsets())
    {
        Vertex2 quad[4];
        GetQuad(quad);
        ComputeQ(quad);
    }
    else
    {
        for (float& q : fQ)
        {
            q = 1.f;
        }
    }
    out.Preallocate(4);
    for (const Vertex2& p : uv)
    {
        out.Append(p);
    }
}

// With a half width of 50 and both widths 2, the left side's vertices lie at x = -48 and -52. The
// first pair is repeated at the end to close the strip, which makes 10 vertices.
void TesselatorRect::GenerateStroke(VertexArray& out)
{
    const float a = fHalfWidth;
    const float b = fHalfHeight;
    const float i = fInnerWidth;
    const float o = fOuterWidth;
    if (!HasOffsets())
    {
        // Top-left, bottom-left, bottom-right, top-right and back; the inner
        // vertex first at each corner.
        const Vertex2 strip[10] = {{-a + i, -b + i}, {-a - o, -b - o}, {-a + i, b - i},
                                   {-a - o, b + o},  {a - i, b - i},   {a + o, b + o},
                                   {a - i, -b + i},  {a + o, -b - o},  {-a + i, -b + i},
                                   {-a - o, -b - o}};
        for (const Vertex2& p : strip)
        {
            out.Append(p);
        }
        return;
    }
    Vertex2 quad[4];
    GetQuad(quad);
    VertexArray outline(out.Allocator());
    outline.Append(quad[0]);
    outline.Append(quad[1]);
    // Corner 3 goes before corner 2 because an outline in strip order would cross itself.
    outline.Append(quad[3]);
    outline.Append(quad[2]);
    TesselatorLine line(outline, true);
    line.SetInnerWidth(i);
    line.SetOuterWidth(o);
    line.GenerateStroke(out);
}

// The moved corners are added to the plain rectangle, so an offset can enlarge the bounds but
// pulling a corner inwards does not shrink them.
void TesselatorRect::GetSelfBounds(Rect& rect)
{
    rect.Initialize(fHalfWidth, fHalfHeight);
    if (HasOffsets())
    {
        Vertex2 quad[4];
        GetQuad(quad);
        for (const Vertex2& p : quad)
        {
            rect.Union(p);
        }
    }
}

} // namespace Qel
