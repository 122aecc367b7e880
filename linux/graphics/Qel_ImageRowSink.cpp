#include "graphics/Qel_ImageRowSink.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Qel
{

namespace ImageLimits
{

bool StoredSizeIsUsable(std::uint32_t w, std::uint32_t h, std::string* error)
{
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
        return;
    }
    double f = std::min(double(kMaxSide) / tw, double(kMaxSide) / th);
    f = std::min(f, std::sqrt(double(kMaxPixels) / (double(tw) * th)));
    tw = std::max<std::uint32_t>(1, std::uint32_t(tw * f));
    th = std::max<std::uint32_t>(1, std::uint32_t(th * f));
    // Rounding may leave the product a hair above the limit.
    while (std::uint64_t(tw) * th > kMaxPixels)
    {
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
    if (fReduce)
    {
        Spans(w, fTargetW, fColumns);
        fColumnSums.assign(fTargetW, 0.0f);
        for (std::uint32_t x = 0; x < w; ++x)
        {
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
    if (fRow >= fSourceH)
    {
        return;
    }
    Convert(rgba);
    if (!fReduce)
    {
        std::memcpy(&fOut.fPixels[std::size_t(fRow) * fConverted.size()], fConverted.data(),
                    fConverted.size());
        ++fRow;
        return;
    }
    const Span& span = fRows[fRow++];
    while (fTargetRow < span.index)
    {
        EmitRow();
    }
    std::fill(fHorizontal.begin(), fHorizontal.end(), 0.0f);
    for (std::uint32_t x = 0; x < fSourceW; ++x)
    {
        const Span& column = fColumns[x];
        const std::uint8_t* p = &fConverted[std::size_t(x) * fChannels];
        float* to = &fHorizontal[std::size_t(column.index) * fChannels];
        const bool spills = column.second > 0.0f && column.index + 1 < fTargetW;
        for (int c = 0; c < fChannels; ++c)
        {
            to[c] += column.first * p[c];
            if (spills)
            {
                to[fChannels + c] += column.second * p[c];
            }
        }
    }
    Accumulate(0, span.first);
    if (span.second > 0.0f && span.index + 1 < fTargetH)
    {
        Accumulate(1, span.second);
    }
}

void ImageRowSink::End()
{
    while (fReduce && fTargetRow < fTargetH)
    {
        EmitRow();
    }
}

void ImageRowSink::Spans(std::uint32_t from, std::uint32_t to, std::vector<Span>& spans)
{
    spans.resize(from);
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
            const unsigned lum = (299u * rgba[0] + 587u * rgba[1] + 114u * rgba[2] + 500u) / 1000u;
            out[x] = std::uint8_t((lum * rgba[3] + 127u) / 255u);
        }
        return;
    }
    for (std::uint32_t x = 0; x < fSourceW; ++x, rgba += 4, out += 4)
    {
        const unsigned a = rgba[3];
        for (int c = 0; c < 3; ++c)
        {
            out[c] = a == 255 ? rgba[c] : std::uint8_t((rgba[c] * a + 127u) / 255u);
        }
        out[3] = rgba[3];
    }
}

void ImageRowSink::Accumulate(int slot, float weight)
{
    fRowSums[slot] += weight;
    float* to = fAccumulated[slot].data();
    for (std::size_t i = 0; i < fHorizontal.size(); ++i)
    {
        to[i] += weight * fHorizontal[i];
    }
}

void ImageRowSink::EmitRow()
{
    std::uint8_t* out = &fOut.fPixels[std::size_t(fTargetRow) * fTargetW * fChannels];
    const float* from = fAccumulated[0].data();
    for (std::uint32_t x = 0; x < fTargetW; ++x)
    {
        const float area = fRowSums[0] * fColumnSums[x];
        for (int c = 0; c < fChannels; ++c)
        {
            const float v = area > 0.0f ? from[x * fChannels + c] / area : 0.0f;
            out[x * fChannels + c] = std::uint8_t(std::min(255.0f, v + 0.5f));
        }
    }
    fAccumulated[0].swap(fAccumulated[1]);
    std::fill(fAccumulated[1].begin(), fAccumulated[1].end(), 0.0f);
    fRowSums[0] = fRowSums[1];
    fRowSums[1] = 0.0f;
    ++fTargetRow;
}

} // namespace Qel
