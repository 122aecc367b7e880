#pragma once

#include "Qel_Array.hpp"
#include "Qel_Geometry.hpp"
#include "Qel_Vertex2.hpp"

#include <cstdint>

namespace Qel
{

struct Rect;

using VertexArray = Array<Vertex2>;

// Turns the description of a shape into point arrays (fill strips, stroke
// strips of inner/outer pairs, texture coordinates) in the shape's own,
// untransformed space. Generators append to the array they are given.
class Tesselator
{
public:
    enum Type
    {
        kType_None = 0,
        kType_Line,
        kType_Circle,
        kType_Polygon,
        kType_Rect,
        kType_RoundedRect,
        kType_Mesh,
    };

    Tesselator();
    virtual ~Tesselator();

    Tesselator(const Tesselator&) = delete;
    Tesselator& operator=(const Tesselator&) = delete;

    virtual void GenerateStroke(VertexArray& out) = 0;
    virtual void GenerateStrokeTexture(VertexArray& out, std::int32_t numVertices);
    virtual void GetSelfBounds(Rect& rect) = 0;
    virtual Geometry::Mode GetStrokePrimitive() const { return Geometry::kTriangleStrip; }
    virtual std::int32_t GetStrokeVertexCount() const = 0;
    virtual Type GetType() const { return kType_None; }

    // Widths below zero (beyond float rounding) are refused: the old one stays.
    void SetInnerWidth(float width);
    void SetOuterWidth(float width);
    // Half of the width on each side.
    void SetWidth(float width);
    float GetInnerWidth() const { return fInnerWidth; }
    float GetOuterWidth() const { return fOuterWidth; }

    // The strip of a centred rectangle of half sizes a and b.
    static void AppendRect(VertexArray& out, float a, float b);
    // (0.5, 1), (0.5, 0) for every whole pair of stroke vertices.
    static void AppendStrokeTexturePairs(VertexArray& out, std::int32_t numVertices);

    // Arc subdivision depth (1..8) for a radius.
    static std::int32_t DepthForRadius(float radius);
    // Vertices of a circle fill and stroke at a depth.
    static std::int32_t CircleFillCount(std::int32_t depth);
    static std::int32_t CircleStrokeCount(std::int32_t depth, bool repeatQuarterPoints);

protected:
    // A texture-bounds side as a scale factor: 1 when it is (nearly) zero.
    static float BoundFactor(float f);
    // Four fan quarters around the origin; every arc point is followed by
    // the centre. Starts with (1, 0) and the centre unless corners is set
    // (then each quarter starts with its own axis point and the centre).
    // The depth comes from the radius; scaled by it unless scale is false
    // (the unit circle of texture coordinates).
    void AppendCircleFan(VertexArray& out, float radius, bool corners, bool scale = true);
    // Inner/outer pairs around a circle of radius r (inner r - inner width,
    // outer r + outer width). repeatQuarterPoints lets the rounded rectangle
    // pull the quarters apart into its corners.
    void AppendCircleStroke(VertexArray& out, float radius, bool repeatQuarterPoints);

    std::int32_t fDepth;
    float fInnerWidth;
    float fOuterWidth;

private:
    void AppendFanQuarter(VertexArray& out, const Vertex2& p1, const Vertex2& p2, int level);
    void AppendOutlineQuarter(VertexArray& out, const Vertex2& p1, const Vertex2& p2, int level);
};

} // namespace Qel
