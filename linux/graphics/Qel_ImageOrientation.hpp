#pragma once

#include "graphics/Qel_ImageRowSink.hpp"

#include <cstddef>
#include <cstdint>

namespace Qel
{

// Which way up a stored photo is, and turning it upright.
namespace ImageOrientation
{

// PlatformBitmap's orientation code for a JPEG's APP1 block ("Exif\0\0" and
// a TIFF structure), read with libexif: the first image's orientation tag.
// kUp without one; mirrored orientations count as their turn.
int FromExifBlock(const std::uint8_t* block, std::size_t size);

// Turns the pixels (bytesPerPixel each) upright: the stored image lies
// turned by d.fOrientation, which keeps saying how it was stored.
void TurnUpright(DecodedImage& d, std::uint32_t bytesPerPixel);

} // namespace ImageOrientation

} // namespace Qel
