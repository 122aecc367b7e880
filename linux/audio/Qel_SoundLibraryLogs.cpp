#include "audio/Qel_SoundLibraryLogs.hpp"

#include <cstdlib>
#include <dlfcn.h>

namespace Qel
{

namespace
{

// ALSA's error handler type, declared here so the host needs no ALSA headers:
// void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...)
void Silent(const char*, int, const char*, int, const char*, ...) {}

using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using SetErrorHandler = int (*)(ErrorHandler);

} // namespace

void QuietSoundLibraryLogs()
{
    if (std::getenv("ALSOFT_LOGLEVEL"))
    {
        return;
    }
    // OpenAL Soft reads its level when it first initialises.
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    // OpenAL Soft opens ALSA itself, later; the handle kept here makes that the
    // same library instance, whose error handler is set now. Never closed.
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!alsa)
    {
        return;
    }
    if (auto set = reinterpret_cast<SetErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
    {
        set(&Silent);
    }
}

} // namespace Qel
