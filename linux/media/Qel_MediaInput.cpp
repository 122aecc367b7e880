/*
 * Forwards each request to a decoder made by the media module, so the engine itself needs no
 * libav. The two open calls create the decoder through MakeDecoder, and it then stays for later
 * clips, since Close closes the clip but keeps the object. Until a decoder exists, the queries
 * answer as for an input with nothing in it.
 */
#include "media/Qel_MediaInput.hpp"

#include "media/Qel_MediaModule.hpp"

#include <limits>

namespace Qel
{

MediaInput::MediaInput() = default;

// Defined here because the unique_ptr needs the complete MediaDecoder type to delete it, and the
// header only declares that type.
MediaInput::~MediaInput() = default;

bool MediaInput::MakeDecoder()
{
    if (!fDecoder)
    {
        // On failure fError points at text the module loader owns for the rest of the run, so
        // nothing is copied or freed here.
        const MediaModule* module = OpenMediaModule(fError);
        fDecoder.reset(module ? module->newDecoder() : nullptr);
    }
    return fDecoder != nullptr;
}

bool MediaInput::Open(const char* pathOrUrl, Source source)
{
    return MakeDecoder() && fDecoder->Open(pathOrUrl, source);
}

bool MediaInput::OpenMemory(const std::uint8_t* data, std::size_t size)
{
    return MakeDecoder() && fDecoder->OpenMemory(data, size);
}

void MediaInput::Close()
{
    if (fDecoder)
    {
        fDecoder->Close();
    }
}

bool MediaInput::IsOpen() const
{
    return fDecoder && fDecoder->IsOpen();
}

const char* MediaInput::ErrorText() const
{
    return fDecoder ? fDecoder->ErrorText() : fError;
}

double MediaInput::Duration() const
{
    return fDecoder ? fDecoder->Duration() : std::numeric_limits<double>::quiet_NaN();
}

bool MediaInput::HasVideo() const
{
    return fDecoder && fDecoder->HasVideo();
}

int MediaInput::Width() const
{
    return fDecoder ? fDecoder->Width() : 0;
}

int MediaInput::Height() const
{
    return fDecoder ? fDecoder->Height() : 0;
}

const std::uint8_t* MediaInput::Pixels() const
{
    return fDecoder ? fDecoder->Pixels() : nullptr;
}

double MediaInput::PictureTime() const
{
    return fDecoder ? fDecoder->PictureTime() : 0.0;
}

bool MediaInput::AdvanceTo(double seconds)
{
    return fDecoder && fDecoder->AdvanceTo(seconds);
}

bool MediaInput::VideoEnded() const
{
    return fDecoder && fDecoder->VideoEnded();
}

bool MediaInput::HasAudio() const
{
    return fDecoder && fDecoder->HasAudio();
}

void MediaInput::SetAudioOutput(int rate)
{
    if (fDecoder)
    {
        fDecoder->SetAudioOutput(rate);
    }
}

int MediaInput::ReadAudio(std::int16_t* out, int frames)
{
    return fDecoder ? fDecoder->ReadAudio(out, frames) : 0;
}

bool MediaInput::AudioEnded() const
{
    // Without a decoder the sound counts as ended, the reverse of VideoEnded, which answers false.
    return !fDecoder || fDecoder->AudioEnded();
}

bool MediaInput::Seek(double seconds)
{
    return fDecoder && fDecoder->Seek(seconds);
}

bool MediaInput::Probe(const char* path, MediaProbe& out)
{
    // Reset first, so a failure to open the module leaves the default values and not those of an
    // earlier clip.
    out = MediaProbe();
    const char* error = nullptr;
    const MediaModule* module = OpenMediaModule(error);
    return module && module->probe(path, out);
}

} // namespace Qel
