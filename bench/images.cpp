// Decoding a 4000x3000 photo for a 320x480 screen: reduced while decoding
// (the default) against the full-size decode, and the memory each result
// holds; and the 1024x1024 PNG of bench/outline reduced for the same screen
// (what the first graphics.newOutline of it decodes).
#include "graphics/Qel_LinuxFileBitmap.hpp"

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <malloc.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

// Builds a synthetic RGB test picture, compresses it to JPEG in memory and times Decode on those
// bytes, once with a 512x384 target and once with a zero target, while tracking how much heap each
// result keeps. The encoded photo is made once and shared by both runs. The PNG benchmark reads
// its file before the loop and reports time only.
std::vector<std::uint8_t> MakePhoto(int w, int h)
{
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // The library allocates and grows this buffer with malloc, and out and size are final only
    // after jpeg_finish_compress.
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(w);
    info.image_height = JDIMENSION(h);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<std::uint8_t> row(std::size_t(w) * 3);
    while (info.next_scanline < info.image_height)
    {
        for (int x = 0; x < w; ++x)
        {
            // The casts keep the low 8 bits, so the pattern repeats every 256 pixels: x = 300 on
            // row 5 gives red 44, green 5 and blue 41.
            row[std::size_t(x) * 3 + 0] = std::uint8_t(x);
            row[std::size_t(x) * 3 + 1] = std::uint8_t(info.next_scanline);
            row[std::size_t(x) * 3 + 2] = std::uint8_t(x ^ info.next_scanline);
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

const std::vector<std::uint8_t>& Photo()
{
    // Encoded on the first call, which Decode makes ahead of its timed loop.
    static const std::vector<std::uint8_t> photo = MakePhoto(4000, 3000);
    return photo;
}

void Decode(benchmark::State& state, std::uint32_t targetW, std::uint32_t targetH)
{
    const std::vector<std::uint8_t>& photo = Photo();
    std::size_t peak = 0;
    for (auto _ : state)
    {
        malloc_trim(0);
        // uordblks counts bytes in use in the arenas and hblkhd those in mapped blocks; large
        // pixel buffers usually land in the latter, so both are summed.
        const std::size_t before = std::size_t(mallinfo2().uordblks + mallinfo2().hblkhd);
        Qel::LinuxFileBitmap::Decoded decoded;
        Qel::LinuxFileBitmap::Decode(photo.data(), photo.size(), false, decoded, nullptr, targetW,
                                     targetH);
        benchmark::DoNotOptimize(decoded.fPixels.data());
        // What the result holds (peak resident sizes: run each benchmark alone
        // under /usr/bin/time -v).
        peak = std::max(peak, std::size_t(mallinfo2().uordblks + mallinfo2().hblkhd) - before);
    }
    state.counters["result_MB"] = double(peak) / (1024.0 * 1024.0);
}

void BM_DecodePhotoForScreen(benchmark::State& state)
{
    Decode(state, 512, 384);
}
BENCHMARK(BM_DecodePhotoForScreen)->Unit(benchmark::kMillisecond);

void BM_DecodePhotoFullSize(benchmark::State& state)
{
    Decode(state, 0, 0);
}
BENCHMARK(BM_DecodePhotoFullSize)->Unit(benchmark::kMillisecond);

void BM_DecodeOutlinePngForScreen(benchmark::State& state)
{
    std::ifstream in(std::string(KORVEL_SOURCE_DIR) + "/bench/outline/disc1024.png",
                     std::ios::binary);
    // The extra parentheses stop this from being parsed as a function declaration.
    const std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
    for (auto _ : state)
    {
        Qel::LinuxFileBitmap::Decoded decoded;
        Qel::LinuxFileBitmap::Decode(png.data(), png.size(), false, decoded, nullptr, 512, 512);
        benchmark::DoNotOptimize(decoded.fPixels.data());
    }
}
BENCHMARK(BM_DecodeOutlinePngForScreen)->Unit(benchmark::kMillisecond);

} // namespace
