/*
 * Hands a recording's pictures and sound on to an encoder made by the media module. Open makes the
 * encoder; until it has, the other calls answer false or 0.
 */
#include "media/Qel_ClipRecorder.hpp"

#include "media/Qel_MediaModule.hpp"

namespace Qel
{

ClipRecorder::ClipRecorder() = default;

// Defined here because the header only forward-declares MediaEncoder, and unique_ptr needs the
// whole type to delete it.
ClipRecorder::~ClipRecorder() = default;

bool ClipRecorder::Open(const std::string& path, int width, int height, int quality, bool sound,
                        std::string& error)
{
    if (!fEncoder)
    {
        const char* why = nullptr;
        const MediaModule* module = OpenMediaModule(why);
        // An encoder once made is kept, so a later Open goes straight to it.
        fEncoder.reset(module ? module->newEncoder() : nullptr);
        if (!fEncoder)
        {
            error = why ? why : "no media module";
            return false;
        }
    }
    return fEncoder->Open(path, width, height, quality, sound, error);
}

bool ClipRecorder::AddFrame(const std::uint8_t* rgba, double seconds)
{
    return fEncoder && fEncoder->AddFrame(rgba, seconds);
}

bool ClipRecorder::AddSound(const std::int16_t* samples, int count)
{
    return fEncoder && fEncoder->AddSound(samples, count);
}

std::int64_t ClipRecorder::SoundSamples() const
{
    return fEncoder ? fEncoder->SoundSamples() : 0;
}

bool ClipRecorder::HasSound() const
{
    return fEncoder && fEncoder->HasSound();
}

bool ClipRecorder::Finish()
{
    return fEncoder && fEncoder->Finish();
}

bool ClipRecorder::IsOpen() const
{
    return fEncoder && fEncoder->IsOpen();
}

} // namespace Qel
