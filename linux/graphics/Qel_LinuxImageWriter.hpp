#pragma once

#include <string>

namespace Qel
{

class PlatformBitmap;

// Writes engine bitmaps as PNG or JPEG files. The file appears whole or not
// at all: it is written beside its final name and renamed over it, so a
// failure leaves any older file in place.
class LinuxImageWriter
{
public:
    // PNG when the name ends in ".png" (any case), else JPEG at quality
    // round(100 q), at least 1. One-, three- and four-byte bitmaps; colours
    // are written without premultiplied alpha (JPEG drops alpha). False
    // with `error` set on any failure.
    static bool Write(const PlatformBitmap& bitmap, const std::string& path, float jpegQuality,
                      std::string& error);
};

} // namespace Qel
