/*
 * Provides one shared writer that copies whole vertices with memcpy at 44 bytes each, so source
 * and destination must share that layout and not overlap.
 */
#include "Qel_GeometryWriter.hpp"

#include <cstring>

namespace Qel
{

namespace
{
void CopyVertices(void* destination, const void* source, const GeometryWriter::Details*, unsigned,
                  unsigned count)
{
    std::memcpy(destination, source, static_cast<std::size_t>(count) * 44u);
}
} // namespace

const GeometryWriter& GeometryWriter::CopyGeometryWriter()
{
    static const GeometryWriter kWriter = {nullptr, &CopyVertices, 0x7FFF, 0x7FFF, 0, 0, 1};
    return kWriter;
}

} // namespace Qel
