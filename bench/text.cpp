#include "graphics/Qel_LinuxFont.hpp"
#include "graphics/Qel_LinuxTextBitmap.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

// Measuring and rendering one line of N characters at 20 pixels, as a text
// object does on every change of its text.
void BM_TextBitmapLine(benchmark::State& state)
{
    Qel::LinuxFont font(Qel::LinuxFont::kSystemFont, 20.0f);
    std::string text;
    while (text.size() < size_t(state.range(0)))
    {
        text += "Hello, Korvel ";
    }
    text.resize(size_t(state.range(0)));
    for (auto _ : state)
    {
        float baseline = 0.0f;
        Qel::LinuxTextBitmap bitmap(text.c_str(), font, 0.0f, 0.0f, "left", baseline, 4096);
        benchmark::DoNotOptimize(bitmap.Bits(nullptr));
    }
}
BENCHMARK(BM_TextBitmapLine)->Arg(13)->Arg(100);

// A paragraph of N characters wrapped and centred in a 300-pixel box.
void BM_TextBitmapWrapped(benchmark::State& state)
{
    Qel::LinuxFont font(Qel::LinuxFont::kSystemFont, 16.0f);
    std::string text;
    while (text.size() < size_t(state.range(0)))
    {
        text += "The quick brown fox jumps over the lazy dog. ";
    }
    text.resize(size_t(state.range(0)));
    for (auto _ : state)
    {
        float baseline = 0.0f;
        Qel::LinuxTextBitmap bitmap(text.c_str(), font, 300.0f, 0.0f, "center", baseline, 4096);
        benchmark::DoNotOptimize(bitmap.Bits(nullptr));
    }
}
BENCHMARK(BM_TextBitmapWrapped)->Arg(200)->Arg(2000);

// Font look-ups by installed name, as native.newFont and every text object
// do: a name already resolved, and a first look-up through fontconfig (the
// caches emptied each time).
void BM_FontByName(benchmark::State& state)
{
    for (auto _ : state)
    {
        Qel::LinuxFont font("DejaVu Sans", 20.0f, nullptr);
        benchmark::DoNotOptimize(font.NativeFont());
    }
}
BENCHMARK(BM_FontByName);

void BM_FontByNameFirst(benchmark::State& state)
{
    for (auto _ : state)
    {
        Qel::LinuxFont::ReleaseRegisteredFonts();
        Qel::LinuxFont font("DejaVu Sans", 20.0f, nullptr);
        benchmark::DoNotOptimize(font.NativeFont());
    }
}
BENCHMARK(BM_FontByNameFirst);

} // namespace
