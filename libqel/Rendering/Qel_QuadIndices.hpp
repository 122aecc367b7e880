#pragma once

#include <cstdint>

namespace Qel
{

// The index pattern every batch of quads is drawn with: quad k is vertices
// 4k to 4k + 3 in strip order, drawn as the triangles (4k, 4k + 1, 4k + 2)
// and (4k + 2, 4k + 1, 4k + 3), the same two a four-vertex strip makes.
// Indices are 16-bit (all GLES2 guarantees), and the highest, 0xFFFF, is
// left alone (a primitive-restart index elsewhere), so one draw takes at most
// kMaxQuadsPerDraw quads; longer runs are split.
struct QuadIndices
{
    static constexpr std::uint32_t kVerticesPerQuad = 4;
    static constexpr std::uint32_t kIndicesPerQuad = 6;
    static constexpr std::uint32_t kMaxQuadsPerDraw = 16383;

    // Writes the indices of quads 0 to quadCount - 1 (quadCount at most
    // kMaxQuadsPerDraw; more are not written).
    static void Fill(std::uint16_t* indices, std::uint32_t quadCount);

    // One draw of a split run: its first vertex and its quads.
    struct Draw
    {
        std::uint32_t fFirstVertex;
        std::uint32_t fQuadCount;
    };
    // The draws a run of quadCount quads from firstVertex takes.
    static std::uint32_t DrawCount(std::uint32_t quadCount)
    {
        return (quadCount + kMaxQuadsPerDraw - 1) / kMaxQuadsPerDraw;
    }
    // Draw `index` (below DrawCount) of that run.
    static Draw Split(std::uint32_t firstVertex, std::uint32_t quadCount, std::uint32_t index);
};

} // namespace Qel
