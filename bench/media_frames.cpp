// Video frames: decoding one 640x480 frame of a clip (MPEG-4 part 2, a
// moving test pattern), converting it to RGBA and uploading it into the GL
// texture the overlay draws, as a playing native video does each frame.
// Reports the time per frame and the heap allocations per steady frame:
// every malloc-family call of the process (libav's included) and every C++
// operator new, both counted below.

#include "backends/egl/Qel_HeadlessGLView.hpp"
#include "backends/gl/Qel_OverlayCanvas.hpp"
#include "media/Qel_MediaInput.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <string>

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace
{
std::atomic<long> sAllocations{0};
// The benchmark's own thread: the GL driver's worker threads allocate
// while a frame is decoded too, and are counted apart.
thread_local long tAllocations = 0;
void Count()
{
    sAllocations.fetch_add(1, std::memory_order_relaxed);
    ++tAllocations;
}
} // namespace

extern "C"
{
    void* __libc_malloc(std::size_t);
    void* __libc_calloc(std::size_t, std::size_t);
    void* __libc_realloc(void*, std::size_t);
    void* __libc_memalign(std::size_t, std::size_t);

    void* malloc(std::size_t size)
    {
        Count();
        return __libc_malloc(size);
    }
    void* calloc(std::size_t n, std::size_t size)
    {
        Count();
        return __libc_calloc(n, size);
    }
    void* realloc(void* p, std::size_t size)
    {
        Count();
        return __libc_realloc(p, size);
    }
    int posix_memalign(void** out, std::size_t alignment, std::size_t size)
    {
        Count();
        *out = __libc_memalign(alignment, size);
        return *out ? 0 : ENOMEM;
    }
    void* aligned_alloc(std::size_t alignment, std::size_t size)
    {
        Count();
        return __libc_memalign(alignment, size);
    }
    void* memalign(std::size_t alignment, std::size_t size)
    {
        Count();
        return __libc_memalign(alignment, size);
    }
}

void* operator new(std::size_t size)
{
    if (void* p = std::malloc(size ? size : 1))
    {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace
{

void BM_VideoFrameDecodeAndUpload640x480(benchmark::State& state)
{
    auto gl = Qel::HeadlessGLView::Create(640, 480);
    if (!gl || !gl->MakeCurrent())
    {
        state.SkipWithError("no GL context");
        return;
    }
    Qel::MediaInput input;
    const std::string clip = std::string(KORVEL_SOURCE_DIR) + "/bench/media/frames-640x480.mkv";
    if (!input.Open(clip.c_str(), Qel::MediaInput::kFile) || input.Width() != 640)
    {
        state.SkipWithError("the clip did not open");
        return;
    }
    Qel::OverlayCanvas canvas;
    unsigned texture = canvas.Upload(0, input.Pixels(), input.Width(), input.Height());
    // Warm up: the decoder's frame pools and the scaler are made here.
    double t = 0.0;
    for (int i = 0; i < 10; ++i, t += 1.0 / 30)
    {
        input.AdvanceTo(t);
    }
    long allocations = 0;
    long decodeAllocations = 0;
    long decodeOwnThread = 0;
    long frames = 0;
    for (auto _ : state)
    {
        if (input.VideoEnded())
        {
            // Back to the start (not a steady frame: not counted).
            state.PauseTiming();
            input.Seek(0.0);
            t = 0.0;
            state.ResumeTiming();
        }
        const long before = sAllocations.load(std::memory_order_relaxed);
        const long mineBefore = tAllocations;
        t += 1.0 / 30;
        const bool changed = input.AdvanceTo(t);
        const long decoded = sAllocations.load(std::memory_order_relaxed);
        decodeOwnThread += tAllocations - mineBefore;
        if (changed)
        {
            canvas.Update(texture, input.Pixels(), input.Width(), input.Height());
        }
        decodeAllocations += decoded - before;
        allocations += sAllocations.load(std::memory_order_relaxed) - before;
        ++frames;
        gl->Present();
    }
    state.counters["allocations/frame"] = double(allocations) / double(frames ? frames : 1);
    // Of which reading and decoding (libav's packets), the rest is the upload.
    state.counters["decode allocations/frame"] =
        double(decodeAllocations) / double(frames ? frames : 1);
    // Of which on the decoding thread itself (libav's demuxer and decoder).
    state.counters["decode allocations on its thread/frame"] =
        double(decodeOwnThread) / double(frames ? frames : 1);
    Qel::OverlayCanvas::Delete(texture);
}
BENCHMARK(BM_VideoFrameDecodeAndUpload640x480)->Unit(benchmark::kMillisecond);

} // namespace
