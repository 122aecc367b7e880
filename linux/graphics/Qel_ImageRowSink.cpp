/*
 * Takes decoded rows one by one and builds the final image from them, at the stored size or
 * smaller. Begin picks one of three paths: a plain copy, integer sums over whole boxes, or
 * averaging with fractional weights; AddRow converts each row and then follows that path.
 * Averaging keeps two accumulators, for the target row being filled and the one after it, and
 * EmitRow finishes the first and moves the second up. Begin must have succeeded before AddRow, and
 * End must follow the last row, because averaging still holds a target row then.
 */
#include "graphics/Qel_ImageRowSink.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace Qel
{

namespace ImageLimits
{

bool StoredSizeIsUsable(std::uint32_t w, std::uint32_t h, std::string* error)
{
    // 65535 x 4096 passes with 268431360 pixels; one row more makes 268496895, over the limit of
    // 268435456.
    if (w == 0 || h == 0 || w > kMaxStoredSide || h > kMaxStoredSide ||
        std::uint64_t(w) * h > kMaxStoredPixels)
    {
        if (error)
        {
            *error = "unsupported image size " + std::to_string(w) + "x" + std::to_string(h) +
                     " (at most " + std::to_string(kMaxStoredSide) + " pixels a side and " +
                     std::to_string(kMaxStoredPixels) + " pixels)";
        }
        return false;
    }
    return true;
}

void FitTarget(std::uint32_t w, std::uint32_t h, std::uint32_t& targetW, std::uint32_t& targetH)
{
    if (w == 0 || h == 0)
    {
        return;
    }
    std::uint32_t tw = (targetW == 0 || targetW > w) ? w : targetW;
    std::uint32_t th = (targetH == 0 || targetH > h) ? h : targetH;
    if (tw <= kMaxSide && th <= kMaxSide && std::uint64_t(tw) * th <= kMaxPixels)
    {
        // Returns with the arguments untouched, so a target of 0 stays 0 and the caller must still
        // read it as the stored size.
        return;
    }
    // The stricter of the side and pixel limits wins. For 20000 x 10000 without a target the sides
    // allow 0.8192 and the pixels about 0.5793, which gives 11585 x 5792.
    double f = std::min(double(kMaxSide) / tw, double(kMaxSide) / th);
    f = std::min(f, std::sqrt(double(kMaxPixels) / (double(tw) * th)));
    tw = std::max<std::uint32_t>(1, std::uint32_t(tw * f));
    th = std::max<std::uint32_t>(1, std::uint32_t(th * f));
    // Rounding may leave the product a hair above the limit.
    while (std::uint64_t(tw) * th > kMaxPixels)
    {
        // Taking the pixel from the longer side disturbs the proportions least.
        tw > th ? --tw : --th;
    }
    targetW = tw;
    targetH = th;
}

} // namespace ImageLimits

bool ImageRowSink::Begin(std::uint32_t w, std::uint32_t h, std::uint32_t targetW,
                         std::uint32_t targetH, std::string* error)
{
    if (!ImageLimits::StoredSizeIsUsable(w, h, error))
    {
        return false;
    }
    fSourceW = w;
    fSourceH = h;
    // Images are never enlarged: a target beyond the stored side becomes that side.
    fTargetW = (targetW == 0 || targetW > w) ? w : targetW;
    fTargetH = (targetH == 0 || targetH > h) ? h : targetH;
    if (fTargetW > ImageLimits::kMaxSide || fTargetH > ImageLimits::kMaxSide ||
        std::uint64_t(fTargetW) * fTargetH > ImageLimits::kMaxPixels)
    {
        if (error)
        {
            *error = "the image would be decoded at " + std::to_string(fTargetW) + "x" +
                     std::to_string(fTargetH) + ", beyond what an image may hold";
        }
        return false;
    }
    fReduce = fTargetW != w || fTargetH != h;
    fOut.fWidth = fTargetW;
    fOut.fHeight = fTargetH;
    fOut.fPixels.assign(std::size_t(fTargetW) * fTargetH * fChannels, 0);
    fConverted.resize(std::size_t(w) * fChannels);
    fBoxW = fBoxH = 0;
    // Boxes need both sides to divide evenly and a full box of 255s to fit in 32 bits. 4000 x 3000
    // to 1000 x 750 gives 4 x 4 boxes with sums of at most 4080; 4000 to 1500 leaves a remainder
    // and takes the averaging path.
    if (fReduce && w % fTargetW == 0 && h % fTargetH == 0 &&
        std::uint64_t(w / fTargetW) * (h / fTargetH) * 255 <= UINT32_MAX)
    {
        fBoxW = w / fTargetW;
        fBoxH = h / fTargetH;
        fBoxSums.assign(std::size_t(fTargetW) * fChannels, 0);
    }
    else if (fReduce)
    {
        Spans(w, fTargetW, fColumns);
        fColumnSums.assign(fTargetW, 0.0f);
        for (std::uint32_t x = 0; x < w; ++x)
        {
            // The weight each target column really receives. EmitRow divides by it, so rounding in
            // the spans does not tint or darken a flat colour.
            fColumnSums[fColumns[x].index] += fColumns[x].first;
            if (fColumns[x].index + 1 < fTargetW)
            {
                fColumnSums[fColumns[x].index + 1] += fColumns[x].second;
            }
        }
        Spans(h, fTargetH, fRows);
        fHorizontal.assign(std::size_t(fTargetW) * fChannels, 0.0f);
        fAccumulated[0].assign(fHorizontal.size(), 0.0f);
        fAccumulated[1].assign(fHorizontal.size(), 0.0f);
    }
    fRow = 0;
    fTargetRow = 0;
    fRowSums[0] = fRowSums[1] = 0.0f;
    return true;
}

void ImageRowSink::AddRow(const std::uint8_t* rgba)
{
    // Rows beyond the announced height are dropped; they would index past fRows and the output.
    if (fRow >= fSourceH)
    {
        return;
    }
    Convert(rgba);
    if (fBoxW)
    {
        AddBoxRow();
        return;
    }
    if (!fReduce)
    {
        std::memcpy(&fOut.fPixels[std::size_t(fRow) * fConverted.size()], fConverted.data(),
                    fConverted.size());
        ++fRow;
        return;
    }
    const Span& span = fRows[fRow++];
    // Span indexes never go back as rows advance, so target rows before this one can get no more
    // weight and are finished now.
    while (fTargetRow < span.index)
    {
        EmitRow();
    }
    std::fill(fHorizontal.begin(), fHorizontal.end(), 0.0f);
    // Plain pointers: this runs for every stored pixel.
    const Span* column = fColumns.data();
    const std::uint8_t* p = fConverted.data();
    float* const horizontal = fHorizontal.data();
    const int channels = fChannels;
    for (std::uint32_t x = 0; x < fSourceW; ++x, ++column, p += channels)
    {
        float* to = horizontal + std::size_t(column->index) * channels;
        const float first = column->first;
        // The last column has no neighbour, and a share left over by rounding would be written
        // past the row. Begin leaves out the same share from fColumnSums, so the two must be
        // changed together.
        const float second = column->index + 1 < fTargetW ? column->second : 0.0f;
        for (int c = 0; c < channels; ++c)
        {
            to[c] += first * p[c];
        }
        if (second > 0.0f)
        {
            for (int c = 0; c < channels; ++c)
            {
                to[channels + c] += second * p[c];
            }
        }
    }
    // Slot 0 stands for target row span.index, which the loop above has made the current one, and
    // slot 1 for the row below.
    Accumulate(0, span.first);
    if (span.second > 0.0f && span.index + 1 < fTargetH)
    {
        Accumulate(1, span.second);
    }
}

namespace
{

// Adds each box of `boxW` pixels of a row into its target pixel's sums
// (four channels, or one for a mask), a box at a time in registers.
void AddBoxes4(const std::uint8_t* p, std::uint32_t* sums, std::uint32_t targetW,
               std::uint32_t boxW)
{
    for (std::uint32_t x = 0; x < targetW; ++x, sums += 4)
    {
        std::uint32_t r = 0, g = 0, b = 0, a = 0;
        for (std::uint32_t i = 0; i < boxW; ++i, p += 4)
        {
            r += p[0];
            g += p[1];
            b += p[2];
            a += p[3];
        }
        sums[0] += r;
        sums[1] += g;
        sums[2] += b;
        sums[3] += a;
    }
}

void AddBoxes1(const std::uint8_t* p, std::uint32_t* sums, std::uint32_t targetW,
               std::uint32_t boxW)
{
    for (std::uint32_t x = 0; x < targetW; ++x, ++sums)
    {
        std::uint32_t v = 0;
        for (std::uint32_t i = 0; i < boxW; ++i, ++p)
        {
            v += *p;
        }
        *sums += v;
    }
}

} // namespace

void ImageRowSink::AddBoxRow()
{
    if (fChannels == 4)
    {
        AddBoxes4(fConverted.data(), fBoxSums.data(), fTargetW, fBoxW);
    }
    else
    {
        AddBoxes1(fConverted.data(), fBoxSums.data(), fTargetW, fBoxW);
    }
    // With boxes 4 rows high, rows 4, 8 and 12 each complete a target row; the rows between only
    // add to the sums.
    if (++fRow % fBoxH != 0)
    {
        return;
    }
    // Rounded to the nearest: a multiplication, not a division a channel.
    const float scale = 1.0f / float(fBoxW * fBoxH);
    std::uint8_t* out = &fOut.fPixels[std::size_t(fTargetRow++) * fTargetW * fChannels];
    for (std::size_t i = 0; i < fBoxSums.size(); ++i)
    {
        // A white 4 x 4 box sums to 4080, which scales to 255 and becomes 255.5 with the rounding
        // half; the cap keeps it at 255.
        out[i] = std::uint8_t(std::min(255.0f, float(fBoxSums[i]) * scale + 0.5f));
        fBoxSums[i] = 0;
    }
}

void ImageRowSink::End()
{
    // AddRow emits a target row only when a later one begins, so the last is still pending here.
    // The copy and box paths write their rows as they go.
    while (fReduce && !fBoxW && fTargetRow < fTargetH)
    {
        EmitRow();
    }
}

void ImageRowSink::Spans(std::uint32_t from, std::uint32_t to, std::vector<Span>& spans)
{
    spans.resize(from);
    // Reducing 5 pixels to 3 gives a scale of 0.6: source pixel 1 covers 0.6 to 1.2, so 0.4 of it
    // falls on target 0 and 0.2 on target 1. As to is not above from, a source pixel touches two
    // targets at most.
    const double scale = double(to) / double(from);
    for (std::uint32_t i = 0; i < from; ++i)
    {
        const double begin = i * scale;
        const double end = (i + 1) * scale;
        std::uint32_t index = std::uint32_t(begin);
        if (index >= to)
        {
            index = to - 1;
        }
        const double split = double(index) + 1.0;
        if (end <= split)
        {
            spans[i] = {index, float(end - begin), 0.0f};
        }
        else
        {
            spans[i] = {index, float(split - begin), float(end - split)};
        }
    }
}

void ImageRowSink::Convert(const std::uint8_t* rgba)
{
    std::uint8_t* out = fConverted.data();
    if (fChannels == 1)
    {
        // Luminance over black, as drawn into a grey context without alpha.
        for (std::uint32_t x = 0; x < fSourceW; ++x, rgba += 4)
        {
            // The weights add up to 1000, so white stays 255; the 500 rounds to the nearest.
            const unsigned lum = (299u * rgba[0] + 587u * rgba[1] + 114u * rgba[2] + 500u) / 1000u;
            out[x] = std::uint8_t((lum * rgba[3] + 127u) / 255u);
        }
        return;
    }
    for (std::uint32_t x = 0; x < fSourceW; ++x, rgba += 4, out += 4)
    {
        // Colour is multiplied by alpha before averaging, or the hidden colour of transparent
        // pixels would bleed into the edges. 200 at alpha 128 becomes 100. The shortcuts for 255
        // and 0 give what the formula would.
        const unsigned a = rgba[3];
        if (a == 255)
        {
            std::memcpy(out, rgba, 4);
            continue;
        }
        if (a == 0)
        {
            std::memset(out, 0, 4);
            continue;
        }
        for (int c = 0; c < 3; ++c)
        {
            out[c] = std::uint8_t((rgba[c] * a + 127u) / 255u);
        }
        out[3] = std::uint8_t(a);
    }
}

void ImageRowSink::Accumulate(int slot, float weight)
{
    // Summed with the same weights as the pixels, so that EmitRow can divide them out again.
    fRowSums[slot] += weight;
    float* to = fAccumulated[slot].data();
    const float* from = fHorizontal.data();
    const float* const end = from + fHorizontal.size();
    while (from != end)
    {
        *to++ += weight * *from++;
    }
}

void ImageRowSink::EmitRow()
{
    std::uint8_t* out = &fOut.fPixels[std::size_t(fTargetRow) * fTargetW * fChannels];
    const float* from = fAccumulated[0].data();
    const float* columnSums = fColumnSums.data();
    const float rowSum = fRowSums[0];
    const int channels = fChannels;
    for (std::uint32_t x = 0; x < fTargetW; ++x, from += channels, out += channels)
    {
        const float area = rowSum * columnSums[x];
        // A target row that received nothing has no area and comes out as zeros instead of
        // dividing by zero.
        const float scale = area > 0.0f ? 1.0f / area : 0.0f;
        for (int c = 0; c < channels; ++c)
        {
            const float v = from[c] * scale + 0.5f;
            // Capped before the conversion, as a float too large for a byte has no defined result.
            out[c] = v < 255.0f ? std::uint8_t(v) : 255;
        }
    }
    // The next row's partial sums become the current ones; the old buffer is cleared and reused,
    // which saves an allocation a row.
    fAccumulated[0].swap(fAccumulated[1]);
    std::fill(fAccumulated[1].begin(), fAccumulated[1].end(), 0.0f);
    fRowSums[0] = fRowSums[1];
    fRowSums[1] = 0.0f;
    ++fTargetRow;
}

} // namespace Qel
