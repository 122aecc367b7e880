#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Qel
{
namespace PngImage
{

// 8-bit RGBA pixels, rows top-down, no padding between rows.
struct Pixels
{
    int fWidth = 0;
    int fHeight = 0;
    std::vector<std::uint8_t> fData;
};

// Any PNG (palette, grey, 16-bit...) is converted to 8-bit RGBA. On failure
// returns false and says why in `error` (when given).
bool Read(const char* path, Pixels& out, std::string* error = nullptr);

bool Write(const char* path, int width, int height, const std::uint8_t* rgba,
           std::string* error = nullptr);

} // namespace PngImage
} // namespace Qel
