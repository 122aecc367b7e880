/*
 * Implements the growable byte stream that backends share, plus process-wide answers about what
 * the GPU offers. Writers append through Reserve, which relies on MakeRoom for growth, while
 * ReadBytes consumes through a separate cursor, fOffset. The capability answers come from the
 * installed query table, and ResetCapabilityCaches must run when a new context may answer
 * differently.
 */
#include "Qel_CommandBuffer.hpp"

#include "Qel_TimeTransform.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Qel
{

namespace
{
const GpuCapabilityQueries* sQueries = nullptr;
// Zero, -1 and the separate sHighpQueried flag mean not yet known; sHighpSupported alone could not
// say so, since false is a valid answer.
int sMaxTextureSize = 0;
int sMaxTextureUnits = -1;
bool sHighpQueried = false;
bool sHighpSupported = false;
} // namespace

CommandBuffer::CommandBuffer(Qel_Allocator* allocator)
    : fAllocator(allocator), fBuffer(nullptr), fOffset(nullptr), fNumCommands(0),
      fBytesAllocated(0), fBytesUsed(0), fTimeTransform(nullptr), fPreparedTime(-1.0f)
{
}

CommandBuffer::~CommandBuffer()
{
    std::free(fBuffer);
}

// The caller must have set fOffset and read no more than was written.
void CommandBuffer::ReadBytes(void* destination, std::uint32_t count)
{
    std::memcpy(destination, fOffset, count);
    fOffset += count;
}

bool CommandBuffer::MakeRoom(std::uint64_t count)
{
    // Sizes add up in 64 bits: a count near 4 GiB must not wrap the sum
    // around to a small allocation.
    const std::uint64_t needed = std::uint64_t(fBytesUsed) + count;
    if (needed > kMaxStreamBytes)
    {
        return false;
    }
    if (needed <= fBytesAllocated)
    {
        return true;
    }
    // Growth is at least double the used bytes, capped at kMaxStreamBytes. With 100 bytes used and
    // the buffer full, 10 more give max(110, 200) = 200, while 300 more give 400.
    const std::uint64_t grown = fBytesUsed == 0 ? 4u : 2u * std::uint64_t(fBytesUsed);
    const std::uint64_t capacity = std::min(std::max(needed, grown), kMaxStreamBytes);
    std::uint8_t* buffer = static_cast<std::uint8_t*>(std::malloc(std::size_t(capacity)));
    if (!buffer)
    {
        return false;
    }
    if (fBytesUsed)
    {
        std::memcpy(buffer, fBuffer, fBytesUsed);
    }
    std::free(fBuffer);
    // The stream moves here, so pointers returned by earlier Reserve calls become invalid; a
    // caller that must hold one calls MakeRoom for the total first.
    fBuffer = buffer;
    fBytesAllocated = std::uint32_t(capacity);
    return true;
}

std::uint8_t* CommandBuffer::Reserve(std::uint32_t count)
{
    if (!MakeRoom(count))
    {
        return nullptr;
    }
    std::uint8_t* start = fBuffer + fBytesUsed;
    fBytesUsed += count;
    return start;
}

// When Reserve fails the bytes are dropped without a report; callers needing certainty call
// MakeRoom beforehand.
void CommandBuffer::WriteBytes(const void* source, std::uint32_t count)
{
    std::uint8_t* destination = Reserve(count);
    if (destination && count)
    {
        std::memcpy(destination, source, count);
    }
}

void CommandBuffer::PrepareTimeTransforms(float time, const TimeTransform& defaultTransform)
{
    fTimeTransform = nullptr;
    fPreparedTime = defaultTransform.Apply(time);
}

void CommandBuffer::SetCapabilityQueries(const GpuCapabilityQueries* queries)
{
    sQueries = queries;
}

void CommandBuffer::ResetCapabilityCaches()
{
    sMaxTextureSize = 0;
    sMaxTextureUnits = -1;
    sHighpQueried = false;
    sHighpSupported = false;
}

int CommandBuffer::GetMaxTextureSize()
{
    if (sMaxTextureSize == 0)
    {
        int value = 0;
        if (sQueries && sQueries->fGetInteger)
        {
            value = sQueries->fGetInteger(kQueryMaxTextureSize);
        }
        if (value <= 0)
        {
            // Unknown until a context answers; do not cache the guess.
            return 1024;
        }
        sMaxTextureSize = value;
    }
    return sMaxTextureSize;
}

// Asks the backend on each call. A report of 256 gives 236; without a query the result is -20.
int CommandBuffer::GetMaxUniformVectorsCount()
{
    int vectors = 0;
    if (sQueries && sQueries->fGetInteger)
    {
        vectors = sQueries->fGetInteger(kQueryMaxVertexUniformVectors);
    }
    return vectors - 20;
}

// Stays at -1 until a query table is installed.
int CommandBuffer::GetMaxVertexTextureUnits()
{
    if (sMaxTextureUnits < 0 && sQueries && sQueries->fGetInteger)
    {
        sMaxTextureUnits = sQueries->fGetInteger(kQueryMaxTextureImageUnits);
    }
    return sMaxTextureUnits;
}

const char* CommandBuffer::GetGlString(const char* name)
{
    static const char* const kNames[] = {"GL_VENDOR", "GL_RENDERER", "GL_VERSION",
                                         "GL_SHADING_LANGUAGE_VERSION", "GL_EXTENSIONS"};
    for (const char* known : kNames)
    {
        if (name && std::strcmp(name, known) == 0)
        {
            const char* value =
                (sQueries && sQueries->fGetString) ? sQueries->fGetString(name) : nullptr;
            return value ? value : "";
        }
    }
    return "";
}

bool CommandBuffer::GetGpuSupportsHighPrecisionFragmentShaders()
{
    if (!sHighpQueried && sQueries && sQueries->fHighPrecisionFragment)
    {
        sHighpSupported = sQueries->fHighPrecisionFragment();
        sHighpQueried = true;
    }
    return sHighpSupported;
}

} // namespace Qel
