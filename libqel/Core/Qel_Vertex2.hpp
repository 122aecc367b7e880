#pragma once

#include <cstdint>

namespace Qel
{

struct Vertex2
{
    float x;
    float y;
};

void Vertex2_Translate(Vertex2* vertices, std::int32_t n, float dx, float dy);
// Nothing happens when sx and sy are both 1.
void Vertex2_Scale(Vertex2* vertices, std::int32_t n, float sx, float sy);
void Vertex2_ScaleTranslate(Vertex2* vertices, std::int32_t n, float sx, float sy, float tx,
                            float ty);
// Moves each corner of quad one unit away from the centre (the midpoint of
// corners 0 and 2) on each axis; a coordinate equal to the centre's moves by -1.
void Quad_Outset(Vertex2 out[4], const Vertex2 quad[4]);

} // namespace Qel
