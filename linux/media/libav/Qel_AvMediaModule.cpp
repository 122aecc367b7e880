// The media module's entry: korvel-media.so exports this one function.

#include "media/libav/Qel_AvClipRecorder.hpp"
#include "media/libav/Qel_AvMediaInput.hpp"

namespace
{

// Each call makes a new object with plain new and hands the raw pointer to the caller.
Qel::MediaDecoder* NewDecoder()
{
    return new Qel::AvMediaInput();
}

Qel::MediaEncoder* NewEncoder()
{
    return new Qel::AvClipRecorder();
}

// Filled by position, so the order must follow the fields of MediaModule.
const Qel::MediaModule kModule = {NewDecoder, NewEncoder, Qel::AvMediaInput::Probe};

} // namespace

extern "C" __attribute__((visibility("default"))) const Qel::MediaModule*
KorvelMediaModule(int version)
{
    return version == Qel::kMediaModuleVersion ? &kModule : nullptr;
}
