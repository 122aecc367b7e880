#pragma once

// The media module: video decoding and clip recording over libav, built as
// korvel-media.so in <install>/lib/korvel and opened the first time a game
// uses either. libav links about 150 shared libraries (every codec, network
// and text-rendering library FFmpeg was built with); loaded with the engine,
// each would be mapped and relocated at start whether a game plays a video or
// not, some 16 MB of resident memory. MediaInput and ClipRecorder forward to
// the decoder and encoder the module makes; this header is all the engine and
// the module share (both are built from this tree, and the version below
// keeps a stale module from being used).

#include "media/Qel_MediaInput.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Qel
{

// One input being read (what MediaInput answers; see there).
class MediaDecoder
{
public:
    virtual ~MediaDecoder() = default;
    virtual bool Open(const char* pathOrUrl, MediaInput::Source source) = 0;
    virtual bool OpenMemory(const std::uint8_t* data, std::size_t size) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual const char* ErrorText() const = 0;
    virtual double Duration() const = 0;
    virtual bool HasVideo() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual const std::uint8_t* Pixels() const = 0;
    virtual double PictureTime() const = 0;
    virtual bool AdvanceTo(double seconds) = 0;
    virtual bool VideoEnded() const = 0;
    virtual bool HasAudio() const = 0;
    virtual void SetAudioOutput(int rate) = 0;
    virtual int ReadAudio(std::int16_t* out, int frames) = 0;
    virtual bool AudioEnded() const = 0;
    virtual bool Seek(double seconds) = 0;
};

// One clip being written (what ClipRecorder answers; see there). Destroyed
// before Finish, it removes its file.
class MediaEncoder
{
public:
    virtual ~MediaEncoder() = default;
    virtual bool Open(const std::string& path, int width, int height, int quality, bool sound,
                      std::string& error) = 0;
    virtual bool AddFrame(const std::uint8_t* rgba, double seconds) = 0;
    virtual bool AddSound(const std::int16_t* samples, int count) = 0;
    virtual std::int64_t SoundSamples() const = 0;
    virtual bool HasSound() const = 0;
    virtual bool Finish() = 0;
    virtual bool IsOpen() const = 0;
};

struct MediaModule
{
    MediaDecoder* (*newDecoder)();
    MediaEncoder* (*newEncoder)();
    bool (*probe)(const char* path, MediaProbe& out);
};

// Raised whenever the classes above change.
constexpr int kMediaModuleVersion = 1;
constexpr char kMediaModuleFile[] = "korvel-media.so";

// The module's one exported function, KorvelMediaModule: its entry points,
// or null when it was built for another version.
extern "C" using MediaModuleEntry = const MediaModule * (int version);
constexpr char kMediaModuleEntry[] = "KorvelMediaModule";

// The engine's side: the module, opened on the first call (from any thread)
// and kept; null with `error` saying why when it cannot be (the reason is
// also logged once).
const MediaModule* OpenMediaModule(const char*& error);

} // namespace Qel
