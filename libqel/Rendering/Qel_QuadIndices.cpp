/*
 * Writes the shared index list for quads and cuts long runs into draws that reuse it from index 0
 * with a later first vertex.
 */
#include "Qel_QuadIndices.hpp"

#include <algorithm>

namespace Qel
{

void QuadIndices::Fill(std::uint16_t* indices, std::uint32_t quadCount)
{
    quadCount = std::min(quadCount, kMaxQuadsPerDraw);
    for (std::uint32_t k = 0; k < quadCount; ++k)
    {
        // Fits 16 bits: the last quad, 16382, has base 65528 and ends at 65531.
        const std::uint16_t base = static_cast<std::uint16_t>(k * kVerticesPerQuad);
        std::uint16_t* out = indices + k * kIndicesPerQuad;
        out[0] = base;
        out[1] = static_cast<std::uint16_t>(base + 1);
        out[2] = static_cast<std::uint16_t>(base + 2);
        out[3] = static_cast<std::uint16_t>(base + 2);
        out[4] = static_cast<std::uint16_t>(base + 1);
        out[5] = static_cast<std::uint16_t>(base + 3);
    }
}

QuadIndices::Draw QuadIndices::Split(std::uint32_t firstVertex, std::uint32_t quadCount,
                                     std::uint32_t index)
{
    // With 20000 quads from vertex 100, draw 0 is {100, 16383} and draw 1 is {65632, 3617}; index
    // 2 would give 0 quads.
    const std::uint32_t done = std::min(quadCount, index * kMaxQuadsPerDraw);
    return Draw{firstVertex + done * kVerticesPerQuad,
                std::min(quadCount - done, kMaxQuadsPerDraw)};
}

} // namespace Qel
