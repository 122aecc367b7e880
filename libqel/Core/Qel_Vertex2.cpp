/*
 * Scales and moves vertex arrays in place, where a count of 0 or less changes nothing, and pushes
 * the corners of a quad outwards.
 */
#include "Qel_Vertex2.hpp"

namespace Qel
{

// Plain loops over contiguous floats: the compiler vectorises them, and the
// results are those of the scalar formulas.

void Vertex2_Translate(Vertex2* vertices, std::int32_t n, float dx, float dy)
{
    for (std::int32_t i = 0; i < n; ++i)
    {
        vertices[i].x += dx;
        vertices[i].y += dy;
    }
}

void Vertex2_Scale(Vertex2* vertices, std::int32_t n, float sx, float sy)
{
    if (sx == 1.f && sy == 1.f)
    {
        return;
    }
    for (std::int32_t i = 0; i < n; ++i)
    {
        vertices[i].x *= sx;
        vertices[i].y *= sy;
    }
}

void Vertex2_ScaleTranslate(Vertex2* vertices, std::int32_t n, float sx, float sy, float tx,
                            float ty)
{
    if (sx == 1.f && sy == 1.f)
    {
        Vertex2_Translate(vertices, n, tx, ty);
        return;
    }
    for (std::int32_t i = 0; i < n; ++i)
    {
        // The scale applies before the offset: x = 3 with sx = 2 and tx = 1 gives 7, not 8.
        vertices[i].x = sx * vertices[i].x + tx;
        vertices[i].y = sy * vertices[i].y + ty;
    }
}

void Quad_Outset(Vertex2 out[4], const Vertex2 quad[4])
{
    // The centre is computed before any write, so out may be the same array as quad. Corners at x
    // 0 and 10 have their centre at 5 and move to -1 and 11.
    float cx = (quad[0].x + quad[2].x) * 0.5f;
    float cy = (quad[0].y + quad[2].y) * 0.5f;
    for (int i = 0; i < 4; ++i)
    {
        out[i].x = quad[i].x + (quad[i].x > cx ? 1.f : -1.f);
        out[i].y = quad[i].y + (quad[i].y > cy ? 1.f : -1.f);
    }
}

} // namespace Qel
