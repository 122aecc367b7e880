#pragma once

#include "graphics/Qel_ImageRowSink.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Qel
{

// The PNG and JPEG decoders behind LinuxFileBitmap. Each reads an image held
// in memory and hands its rows, reduced to targetW x targetH (0: the stored
// size; either way within ImageLimits), to the sink. False, with the reason
// in error (when given), when the image cannot be decoded.
namespace ImageCodecs
{

bool IsPng(const std::uint8_t* data, std::size_t size);
bool IsJpeg(const std::uint8_t* data, std::size_t size);

// The stored size as the decoder's header reading gives it.
bool ReadPngSize(const std::uint8_t* data, std::size_t size, std::uint32_t& width,
                 std::uint32_t& height);
bool ReadJpegSize(const std::uint8_t* data, std::size_t size, std::uint32_t& width,
                  std::uint32_t& height);

bool DecodePng(const std::uint8_t* data, std::size_t size, ImageRowSink& sink,
               std::uint32_t targetW, std::uint32_t targetH, std::string* error);
// orientation: PlatformBitmap's code from the file's EXIF block (kUp without).
bool DecodeJpeg(const std::uint8_t* data, std::size_t size, ImageRowSink& sink,
                std::uint32_t targetW, std::uint32_t targetH, int& orientation, std::string* error);

} // namespace ImageCodecs

} // namespace Qel
