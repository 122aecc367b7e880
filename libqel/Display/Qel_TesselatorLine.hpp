#pragma once

#include "Qel_Tesselator.hpp"

namespace Qel
{

// Strokes a polyline (open) or an outline (closed) as one triangle strip of
// inner/outer pairs, with miter, square and bevel joins.
class TesselatorLine : public Tesselator
{
public:
    // points is borrowed and must outlive the tesselator.
    TesselatorLine(const VertexArray& points, bool closed);

    void GenerateStroke(VertexArray& out) override;
    void GetSelfBounds(Rect& rect) override;
    std::int32_t GetStrokeVertexCount() const override;
    Type GetType() const override { return kType_Line; }

    static std::int32_t VertexCountForPoints(std::int32_t n) { return 2 * n + 2; }

private:
    struct Direction
    {
        Vertex2 d; // unit direction of the previous segment
        Vertex2 n; // its normal
    };

    // The join at p towards q; updates dir. Returns the vertices appended, or
    // -1 when none (a straight continuation or a segment of no length).
    std::int32_t AppendJoin(VertexArray& out, const Vertex2& p, const Vertex2& q, Direction& dir);
    void AppendPair(VertexArray& out, const Vertex2& p, const Vertex2& n, float a, float b);
    void StrokeOpen(VertexArray& out);
    void StrokeClosed(VertexArray& out);

    const VertexArray& fPoints;
    bool fIsClosed;
};

} // namespace Qel
