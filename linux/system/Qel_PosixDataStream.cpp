/*
 * Serves chunks of an owned buffer by moving a position through it. Read returns pointers into the
 * buffer, valid while the stream lives.
 */
#include "system/Qel_PosixDataStream.hpp"

#include <algorithm>
#include <utility>

namespace Qel
{

PosixDataStream::PosixDataStream(std::vector<unsigned char> bytes) : fBytes(std::move(bytes)) {}

// Null bytes give an empty stream, whatever the length.
PosixDataStream::PosixDataStream(const void* bytes, size_t length)
    : fBytes(static_cast<const unsigned char*>(bytes),
             static_cast<const unsigned char*>(bytes) + (bytes ? length : 0))
{
}

const unsigned char* PosixDataStream::Read(size_t maxBytes, size_t& length)
{
    if (fBytes.size() <= fPosition || maxBytes == 0)
    {
        length = 0;
        return nullptr;
    }
    // With 10 bytes and position 8, asking for 4 returns 2; the next call returns null and length
    // 0.
    length = std::min(maxBytes, fBytes.size() - fPosition);
    const unsigned char* bytes = fBytes.data() + fPosition;
    fPosition += length;
    return bytes;
}

void PosixDataStream::Seek(Origin origin, long offset)
{
    const size_t size = fBytes.size();
    // Positions are clamped to the data rather than wrapped below zero.
    auto clamped = [size](long double position) {
        return position <= 0 ? size_t(0) : position >= size ? size : size_t(position);
    };
    switch (origin)
    {
    case kFromStart:
        fPosition = clamped(offset);
        break;
    case kFromCurrent:
        // The floating-point sum cannot wrap: position 3 with offset -5 clamps to 0.
        fPosition = clamped(static_cast<long double>(fPosition) + offset);
        break;
    case kToEnd:
        fPosition = size;
        break;
    default:
        break;
    }
}

} // namespace Qel
