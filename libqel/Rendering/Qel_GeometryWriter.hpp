#pragma once

#include "KorvelRendering.h"

#include <cstdint>

namespace Qel
{

// How vertex components reach a batch buffer. Every vertex copy of the
// renderer goes through a list of these; plugins add their own to produce
// components themselves.
struct GeometryWriter
{
    // The same records plugins use, so their writers install unchanged.
    typedef KorvelGeometryWriterDetails Details;
    typedef KorvelGeometryWriterFunction WriteFunction;

    enum
    {
        kMaskX = 0x1,
        kMaskY = 0x2,
        kMaskZ = 0x4,
        kMaskU = 0x8,
        kMaskV = 0x10,
        kMaskQ = 0x20,
        kMaskR = 0x40,
        kMaskG = 0x80,
        kMaskB = 0x100,
        kMaskA = 0x200,
        kMaskUx = 0x400,
        kMaskUy = 0x800,
        kMaskUz = 0x1000,
        kMaskUw = 0x2000,
        kMaskVertex = 0x3FFF,
        kMaskExtraVertices = 0x4000,
        kIsLastWriter = 0x8000,
    };

    void* fContext;
    WriteFunction fWrite;
    std::uint16_t fMask;
    std::uint16_t fSavedMask;
    std::uint16_t fOffset;
    std::uint8_t fComponents;
    std::uint8_t fIsFloat;

    // Copies whole vertices; mask 0x7FFF.
    static const GeometryWriter& CopyGeometryWriter();
};

} // namespace Qel
