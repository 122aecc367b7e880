/*
 * Loads the media module from the install directory on first use and keeps the outcome, good or
 * bad, for the rest of the run. A failure is therefore not retried: later callers get null and the
 * same error text.
 */
#include "media/Qel_MediaModule.hpp"

#include "Qel_LinuxLog.hpp"
#include "system/Qel_LinuxDirectories.hpp"

#include <dlfcn.h>

#include <string>

namespace Qel
{

namespace
{

struct LoadedMediaModule
{
    const MediaModule* module = nullptr;
    std::string error;

    LoadedMediaModule()
    {
        bool known = false;
        const std::string install = LinuxDirectories::InstallPrefix(known);
        const std::string path = install + "/lib/korvel/" + kMediaModuleFile;
        if (!known)
        {
            error = "cannot find the media module (no executable path)";
        }
        else if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
        {
            // Kept open for the rest of the run: what it made may outlive any caller.
            auto* entry = reinterpret_cast<MediaModuleEntry*>(dlsym(handle, kMediaModuleEntry));
            // The module checks the version itself and answers null on a mismatch, which is
            // reported like a missing entry point.
            module = entry ? entry(kMediaModuleVersion) : nullptr;
            if (!module)
            {
                error = "the media module " + path + " does not belong to this build";
            }
        }
        else
        {
            const char* why = dlerror();
            error = "cannot open the media module: " + std::string(why ? why : path);
        }
        if (!module)
        {
            QEL_LINUX_LOG("WARNING: video playback and recording are unavailable: %s",
                          error.c_str());
        }
    }
};

} // namespace

const MediaModule* OpenMediaModule(const char*& error)
{
    // A function-local static is constructed once even when several threads arrive together, so
    // the load and its warning happen a single time.
    static const LoadedMediaModule sLoaded;
    error = sLoaded.error.c_str();
    return sLoaded.module;
}

} // namespace Qel
