#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Qel
{

// An image decoded from a file: premultiplied r, g, b, a (or one byte a
// pixel for a mask), rows top-down.
struct DecodedImage
{
    std::uint32_t fWidth = 0;
    std::uint32_t fHeight = 0;
    int fOrientation = 0; // PlatformBitmap's code, as stored, before turning upright
    std::vector<std::uint8_t> fPixels;
};

namespace ImageLimits
{

// What a decoded image may hold: a texture's side, and 64 megapixels.
const std::uint32_t kMaxSide = 16384;
const std::uint64_t kMaxPixels = std::uint64_t(1) << 26;
// What a stored image may be: larger ones are decoded reduced to the limits
// above, never held whole; beyond these the decoding would take too long.
const std::uint32_t kMaxStoredSide = 65535;
const std::uint64_t kMaxStoredPixels = std::uint64_t(1) << 28;

// True when a stored image of w x h can be decoded; else false with the
// reason in error (when given).
bool StoredSizeIsUsable(std::uint32_t w, std::uint32_t h, std::string* error);

// The size a stored w x h image is decoded at: the target asked for (0: the
// stored size), made smaller when needed so that it fits the decoded-image
// limits, proportions kept.
void FitTarget(std::uint32_t w, std::uint32_t h, std::uint32_t& targetW, std::uint32_t& targetH);

} // namespace ImageLimits

// Receives decoded rows of straight r, g, b, a, top to bottom, converts them
// (premultiplied colour or a luminance mask) and either stores them at full
// size or folds them into a smaller image by area averaging, so a reduced
// image never needs a full-size copy.
class ImageRowSink
{
public:
    ImageRowSink(DecodedImage& out, bool isMask) : fOut(out), fChannels(isMask ? 1 : 4) {}

    // The size of the rows to come and the size wanted (0 or larger: the
    // same). False (with the reason) when the result would exceed the
    // decoded-image limits or the rows the stored-image limits.
    bool Begin(std::uint32_t w, std::uint32_t h, std::uint32_t targetW, std::uint32_t targetH,
               std::string* error);
    // A row of straight RGBA, as wide as Begin said.
    void AddRow(const std::uint8_t* rgba);
    void End();

private:
    // How one source pixel of a line of `from` covers a line of `to` (<= from)
    // target pixels: `first` of it falls on target pixel `index`, `second` on
    // the next.
    struct Span
    {
        std::uint32_t index;
        float first;
        float second;
    };

    static void Spans(std::uint32_t from, std::uint32_t to, std::vector<Span>& spans);
    void Convert(const std::uint8_t* rgba);
    // Whole-number reductions (each target pixel the mean of a box of
    // source pixels) add up integers instead.
    void AddBoxRow();
    void Accumulate(int slot, float weight);
    void EmitRow();

    DecodedImage& fOut;
    const int fChannels;
    std::uint32_t fSourceW = 0, fSourceH = 0, fTargetW = 0, fTargetH = 0;
    bool fReduce = false;
    std::uint32_t fBoxW = 0, fBoxH = 0; // 0: not a whole-number reduction
    std::vector<std::uint32_t> fBoxSums;
    std::uint32_t fRow = 0, fTargetRow = 0;
    std::vector<std::uint8_t> fConverted;
    std::vector<Span> fColumns, fRows;
    std::vector<float> fColumnSums, fHorizontal, fAccumulated[2];
    float fRowSums[2] = {0.0f, 0.0f};
};

} // namespace Qel
