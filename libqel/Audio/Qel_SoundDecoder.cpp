/*
 * Decodes a whole sound into one buffer through libsndfile, from a path or from a block of memory.
 * Both entry points open a handle and give it to Decode(), which checks the header, reads, closes
 * the handle and mixes down if needed. For memory, callbacks present the block as a seekable file
 * whose position lives in a Memory record on the stack. When the result is false, the output is
 * left as it was.
 */
#include "Qel_SoundDecoder.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

namespace Qel
{

namespace
{

// Sounds longer than this (in samples) are refused rather than allocated.
constexpr int64_t kMaxSamples = int64_t(1) << 28;

// Takes over the handle and closes it on success and failure alike. A null handle is accepted, so
// the callers need not test whether opening worked.
bool Decode(SNDFILE* file, const SF_INFO& info, DecodedSound& out)
{
    if (!file)
    {
        return false;
    }
    // Dividing the limit avoids overflow in frames * channels, and the channel test comes first so
    // the divisor is not zero. Stereo is limited to 134217728 frames.
    const bool sane = info.channels > 0 && info.channels <= 64 && info.samplerate > 0 &&
                      info.frames >= 0 && info.frames <= kMaxSamples / info.channels;
    if (!sane)
    {
        sf_close(file);
        return false;
    }
    std::vector<int16_t> samples(static_cast<size_t>(info.frames) * info.channels);
    const sf_count_t got = samples.empty() ? 0 : sf_readf_short(file, samples.data(), info.frames);
    sf_close(file);
    // No frames from a file that promised some is a failure, but a file with zero frames gives a
    // valid empty sound.
    if (got < 0 || (got == 0 && info.frames > 0))
    {
        return false;
    }
    // A file that ends early keeps just the frames that decoded, without a tail of zeros.
    samples.resize(static_cast<size_t>(got) * info.channels);
    out.channels = info.channels;
    if (info.channels > 2)
    {
        std::vector<int16_t> mono(static_cast<size_t>(got));
        for (size_t f = 0; f < mono.size(); ++f)
        {
            // Up to 64 samples of 16 bits fit easily in an int, and their average fits in 16 bits
            // again: 300, 100, -100 and 100 give 400 / 4 = 100.
            int sum = 0;
            for (int ch = 0; ch < info.channels; ++ch)
            {
                sum += samples[f * info.channels + ch];
            }
            mono[f] = static_cast<int16_t>(sum / info.channels);
        }
        samples.swap(mono);
        out.channels = 1;
    }
    out.samples.swap(samples);
    out.rate = info.samplerate;
    out.frames = got;
    return true;
}

struct Memory
{
    const unsigned char* bytes;
    sf_count_t size;
    sf_count_t position;
};

sf_count_t Length(void* user)
{
    return static_cast<Memory*>(user)->size;
}

sf_count_t Seek(sf_count_t offset, int whence, void* user)
{
    Memory& m = *static_cast<Memory*>(user);
    sf_count_t base = whence == SEEK_CUR ? m.position : whence == SEEK_END ? m.size : 0;
    const sf_count_t target = base + offset;
    // The end itself is a legal position. With size 100 and position 40, +10 from the current
    // position gives 50, while +1 from the end is refused and the position stays at 40.
    if (target < 0 || target > m.size)
    {
        return -1;
    }
    m.position = target;
    return m.position;
}

sf_count_t Read(void* destination, sf_count_t count, void* user)
{
    Memory& m = *static_cast<Memory*>(user);
    // Clamps to what remains: at position 90 of 100, a request for 50 bytes copies 10.
    const sf_count_t n = std::max<sf_count_t>(0, std::min(count, m.size - m.position));
    if (n > 0)
    {
        std::memcpy(destination, m.bytes + m.position, static_cast<size_t>(n));
    }
    m.position += n;
    return n;
}

sf_count_t Write(const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t Tell(void* user)
{
    return static_cast<Memory*>(user)->position;
}

} // namespace

bool SoundDecoder::DecodeFile(const char* path, DecodedSound& out)
{
    if (!path)
    {
        return false;
    }
    // libsndfile expects a zeroed format field when opening for reading.
    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    return Decode(file, info, out);
}

bool SoundDecoder::DecodeMemory(const void* bytes, size_t size, DecodedSound& out)
{
    if (!bytes)
    {
        return false;
    }
    Memory memory{static_cast<const unsigned char*>(bytes), static_cast<sf_count_t>(size), 0};
    SF_VIRTUAL_IO io{&Length, &Seek, &Read, &Write, &Tell};
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    return Decode(file, info, out);
}

} // namespace Qel
