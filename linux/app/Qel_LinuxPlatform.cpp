#include "app/Qel_LinuxPlatform.hpp"
#include "Qel_NativeObjectProxyVTable.hpp"
#include "widgets/Qel_LinuxMapViewObject.hpp"
#include "widgets/Qel_LinuxTextObject.hpp"
#include "widgets/Qel_LinuxWebPopup.hpp"
#include "widgets/Qel_LinuxWebViewObject.hpp"
#include "widgets/Qel_OverlayLayer.hpp"

#include "KorvelLua.h"
#include "graphics/Qel_LinuxImageWriter.hpp"

#include "graphics/Qel_LinuxFileBitmap.hpp"

#include "audio/Qel_PosixAudioPlayer.hpp"
#include "audio/Qel_PosixEventSound.hpp"
#include "backends/curl/Qel_CurlPump.hpp"
#include "backends/gl/Qel_LinuxGLView.hpp"
#include "backends/netlink/Qel_RouteMonitor.hpp"
#include "media/Qel_LinuxVideoObject.hpp"
#include "media/Qel_LinuxVideoPlayer.hpp"

#include "GL/Qel_GLRenderer.hpp"
#include "GL/Qel_OffscreenGPUSurface.hpp"
#include "PosixNetworkRequest.hpp"
#include "Qel_Allocator.hpp"
#include "Qel_LinuxLog.hpp"
#include "Qel_LuaLibSystem.hpp"
#include "Qel_NullRenderer.hpp"
#include "Qel_NullSurface.hpp"
#include "app/Qel_LinuxTimer.hpp"
#include "audio/Qel_LinuxAudioRecorder.hpp"
#include "audio/Qel_LinuxAudioSessionManager.hpp"
#include "backends/gl/Qel_LinuxGLVideoTexture.hpp"
#include "graphics/Qel_LinuxFont.hpp"
#include "graphics/Qel_LinuxGLViewSurface.hpp"
#include "graphics/Qel_LinuxTextBitmap.hpp"
#include "media/Qel_LinuxMediaProvider.hpp"
#include "services/Qel_NotificationScheduler.hpp"
#include "store/Qel_PosixStore.hpp"
#include "system/Qel_BackupAttribute.hpp"
#include "system/Qel_LinuxInfoPlist.hpp"
#include "system/Qel_LinuxPreferenceStore.hpp"
#include "system/Qel_LinuxReachability.hpp"
#include "system/Qel_PosixCrypto.hpp"

#include "Qel_PreferenceCollection.hpp"
#include "Qel_PreferenceLookupResult.hpp"
#include "Qel_Renderer.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_String.hpp"
#include "input/Qel_TouchInput.hpp"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <lua.hpp>

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace Qel
{

namespace
{

std::string StripTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
    {
        path.pop_back();
    }
    return path;
}

std::string AbsolutePath(const char* path)
{
    if (!path || !*path)
    {
        return std::string();
    }
    if (char* real = realpath(path, nullptr))
    {
        std::string result(real);
        std::free(real);
        return result;
    }
    std::string result(path);
    if (result[0] != '/')
    {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof(cwd)))
        {
            result = std::string(cwd) + "/" + result;
        }
    }
    return StripTrailingSlashes(result);
}

std::string BaseName(const std::string& path)
{
    std::string p = StripTrailingSlashes(path);
    std::string::size_type slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string DirName(const std::string& path)
{
    std::string p = StripTrailingSlashes(path);
    std::string::size_type slash = p.rfind('/');
    if (slash == std::string::npos)
    {
        return ".";
    }
    return slash == 0 ? "/" : p.substr(0, slash);
}

// A usable folder name for the per-game directories.
std::string SafeFolderName(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    {
        return "game";
    }
    return name;
}

std::string UserHome()
{
    const char* home = std::getenv("HOME");
    if (home && *home)
    {
        return home;
    }
    if (const passwd* entry = getpwuid(getuid()))
    {
        if (entry->pw_dir && *entry->pw_dir)
        {
            return entry->pw_dir;
        }
    }
    return "/tmp";
}

// An XDG base directory: the variable when it holds an absolute path (the XDG
// base-directory rules say relative ones are to be ignored),
// else the fallback below the user's home.
std::string XdgDirectory(const char* variable, const char* fallbackBelowHome)
{
    const char* value = std::getenv(variable);
    if (value && value[0] == '/')
    {
        return StripTrailingSlashes(value);
    }
    return UserHome() + "/" + fallbackBelowHome;
}

bool IsDirectory(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool PathExists(const std::string& path)
{
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0;
}

// The user's locale as a phone would report it, from the first set of
// LC_ALL, LC_MESSAGES and LANG ("de_AT.UTF-8@euro": language "de", country
// "AT"); "C", "POSIX" or nothing mean en_US. The interface language is the
// first entry of LANGUAGE, else the locale written "de-AT". The process
// locale itself is never changed: Lua's number texts follow it.
struct LocaleParts
{
    std::string language;
    std::string country;
    std::string uiLanguage;

    std::string Identifier() const { return country.empty() ? language : language + "_" + country; }
};

std::string WithoutCodesetAndModifier(const std::string& name)
{
    return name.substr(0, name.find_first_of(".@"));
}

LocaleParts CurrentLocale()
{
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::string name;
    for (const char* variable : names)
    {
        const char* value = std::getenv(variable);
        if (value && *value)
        {
            name = value;
            break;
        }
    }
    name = WithoutCodesetAndModifier(name);
    if (name.empty() || name == "C" || name == "POSIX")
    {
        name = "en_US";
    }
    LocaleParts parts;
    const std::string::size_type underscore = name.find('_');
    parts.language = name.substr(0, underscore);
    if (underscore != std::string::npos)
    {
        parts.country = name.substr(underscore + 1);
    }

    const char* languages = std::getenv("LANGUAGE");
    std::string first = languages ? languages : "";
    first = WithoutCodesetAndModifier(first.substr(0, first.find(':')));
    if (first.empty() || first == "C" || first == "POSIX")
    {
        first = parts.Identifier();
    }
    std::replace(first.begin(), first.end(), '_', '-');
    parts.uiLanguage = first;
    return parts;
}

void PushStringOrNil(lua_State* L, const std::string& text)
{
    if (text.empty())
    {
        lua_pushnil(L);
    }
    else
    {
        lua_pushlstring(L, text.data(), text.size());
    }
}

} // namespace

// ---------------------------------------------------------------- construction

LinuxPlatform::LinuxPlatform(const char* resourceDirectory, const char* homeDirectory)
    : fAllocator(Qel_AllocatorCreate()), fIsSuspended(false), fDevice(new LinuxDevice(this)),
      fRouteMonitor(new RouteMonitor()), fCurlPump(new CurlPump())
{
    fCurlPump->AddWatcher(fRouteMonitor.get());
    SetResourceDirectory(resourceDirectory);
    SetHomeDirectory(homeDirectory);
    PlatformAudioSessionManager::SetFactory(&LinuxAudioSessionManager::Create);
    LinuxAudioSessionManager::SetBackgroundAudioQuery(
        [this]
        {
            // Read quietly: the bundle's own reading reports its warnings.
            LinuxInfoPlist plist;
            std::vector<std::string> warnings;
            if (!fResourceDirectory.empty())
            {
                plist.Read(fResourceDirectory, warnings);
            }
            const LinuxInfoPlist::Value* modes = plist.Find("UIBackgroundModes");
            if (!modes || modes->kind != LinuxInfoPlist::Value::kStringArray)
            {
                return false;
            }
            for (const std::string& mode : modes->texts)
            {
                if (mode == "audio")
                {
                    return true;
                }
            }
            return false;
        });
}

LinuxPlatform::~LinuxPlatform()
{
    for (CustomURLConnection* c : fConnections)
    {
        delete c;
    }
    fConnections.clear();
    fCurlPump.reset();
    fRouteMonitor.reset();
    fAudioPlayer.reset();
    fWebPopup.reset();
    fVideoPlayer.reset();
    fDevice.reset();
    LinuxAudioSessionManager::SetBackgroundAudioQuery(nullptr);
    Qel_AllocatorRelease(fAllocator);
}

CurlPump& LinuxPlatform::GetCurlPump() const
{
    return *fCurlPump;
}

RouteMonitor& LinuxPlatform::GetRouteMonitor() const
{
    return *fRouteMonitor;
}

void LinuxPlatform::SetResourceDirectory(const char* path)
{
    fResourceDirectory = AbsolutePath(path);
    if (fGameName.empty() || fGameNameFromFolder)
    {
        fGameName = SafeFolderName(BaseName(fResourceDirectory));
        fGameNameFromFolder = true;
    }
    fDevice->ForgetIdentifier();
    fBundleInfo.reset();
}

void LinuxPlatform::SetHomeDirectory(const char* path)
{
    fHomeDirectory = AbsolutePath(path);
    fDevice->ForgetIdentifier();
    fBundleInfo.reset();
}

void LinuxPlatform::SetGameName(const char* name)
{
    fGameName = SafeFolderName(name ? name : "");
    fGameNameFromFolder = false;
    fDevice->ForgetIdentifier();
    fBundleInfo.reset();
}

void LinuxPlatform::SetPluginsDirectory(const char* path)
{
    fPluginsDirectory = AbsolutePath(path);
}

std::string LinuxPlatform::DataRoot() const
{
    if (!fHomeDirectory.empty())
    {
        return fHomeDirectory;
    }
    return XdgDirectory("XDG_DATA_HOME", ".local/share") + "/korvel/" + fGameName;
}

std::string LinuxPlatform::CacheRoot() const
{
    if (!fHomeDirectory.empty())
    {
        return fHomeDirectory;
    }
    return XdgDirectory("XDG_CACHE_HOME", ".cache") + "/korvel/" + fGameName;
}

namespace
{

// <install> of <install>/bin/korvel; empty when it cannot be told.
std::string InstallPrefix(bool& known)
{
    char executable[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", executable, sizeof(executable) - 1);
    known = length > 0;
    if (!known)
    {
        return std::string();
    }
    executable[length] = '\0';
    std::string install = DirName(DirName(executable));
    return install == "/" ? std::string() : install;
}

} // namespace

void LinuxPlatform::SetEngineResourceDirectory(const char* path)
{
    fEngineResourceDirectory = AbsolutePath(path);
}

std::string LinuxPlatform::PluginsDirectory() const
{
    if (!fPluginsDirectory.empty())
    {
        return fPluginsDirectory;
    }
    bool known = false;
    std::string install = InstallPrefix(known);
    return known ? install + "/lib/korvel/plugins" : std::string();
}

std::string LinuxPlatform::EngineResourceDirectory() const
{
    if (!fEngineResourceDirectory.empty())
    {
        return fEngineResourceDirectory;
    }
    bool known = false;
    std::string install = InstallPrefix(known);
    return known ? install + "/share/korvel/resources" : std::string();
}

// ---------------------------------------------------------------- path helpers

std::string LinuxPlatform::JoinInside(const std::string& directory, const char* filename)
{
    if (directory.empty())
    {
        return std::string();
    }
    if (!filename)
    {
        return directory;
    }
    std::vector<std::string> parts;
    const char* p = filename;
    while (*p)
    {
        const char* end = std::strchr(p, '/');
        std::string part = end ? std::string(p, end) : std::string(p);
        if (part == "..")
        {
            if (parts.empty())
            {
                return std::string();
            }
            parts.pop_back();
        }
        else if (!part.empty() && part != ".")
        {
            parts.push_back(part);
        }
        if (!end)
        {
            break;
        }
        p = end + 1;
    }
    std::string path = directory == "/" ? std::string() : directory;
    for (const std::string& part : parts)
    {
        path += "/";
        path += part;
    }
    return path.empty() ? "/" : path;
}

bool LinuxPlatform::MakeDirectories(const std::string& path, std::string* error)
{
    if (path.empty())
    {
        if (error)
        {
            *error = "empty path";
        }
        return false;
    }
    if (IsDirectory(path))
    {
        return true;
    }
    std::string partial;
    std::string::size_type start = 0;
    while (start <= path.size())
    {
        std::string::size_type slash = path.find('/', start);
        std::string::size_type end = slash == std::string::npos ? path.size() : slash;
        partial = path.substr(0, end);
        if (!partial.empty() && !IsDirectory(partial))
        {
            if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
            {
                if (error)
                {
                    *error = std::strerror(errno);
                }
                return false;
            }
        }
        if (slash == std::string::npos)
        {
            break;
        }
        start = slash + 1;
    }
    if (!IsDirectory(path))
    {
        if (error)
        {
            *error = std::strerror(ENOTDIR);
        }
        return false;
    }
    return true;
}

std::string LinuxPlatform::AppendPathComponent(const char* filename,
                                               const std::string& directory) const
{
    return JoinInside(directory, filename);
}

std::string LinuxPlatform::PathForResourceFile(const char* filename) const
{
    return JoinInside(fResourceDirectory, filename);
}

std::string LinuxPlatform::PathForDocumentsFile(const char* filename) const
{
    std::string directory = DataRoot() + "/Documents";
    std::string error;
    if (!MakeDirectories(directory, &error))
    {
        QEL_LINUX_LOG("ERROR: failed to create documents directory: %s (%s)", directory.c_str(),
                      error.c_str());
    }
    return AppendPathComponent(filename, directory);
}

std::string LinuxPlatform::PathForApplicationSupportFile(const char* filename) const
{
    std::string directory = DataRoot() + "/Application Support";
    std::string error;
    if (!MakeDirectories(directory, &error))
    {
        QEL_LINUX_LOG("ERROR: failed to create application support directory: %s (%s)",
                      directory.c_str(), error.c_str());
    }
    return AppendPathComponent(filename, directory);
}

std::string LinuxPlatform::CachesDirectoryPath() const
{
    return CacheRoot();
}

std::string LinuxPlatform::PathForTemporaryFile(const char* filename) const
{
    std::string directory = CacheRoot() + "/tmp";
    std::string error;
    if (!MakeDirectories(directory, &error))
    {
        QEL_LINUX_LOG("ERROR: failed to create temporary directory: %s (%s)", directory.c_str(),
                      error.c_str());
    }
    return AppendPathComponent(filename, directory);
}

std::string LinuxPlatform::PathForPluginsFile(const char* filename) const
{
    return JoinInside(PluginsDirectory(), filename);
}

std::string LinuxPlatform::CachesSubdirectoryFile(const char* subdirectory,
                                                  const char* filename) const
{
    std::string directory = AppendPathComponent(subdirectory, CachesDirectoryPath());
    if (PathExists(directory) ? !IsDirectory(directory) : !MakeDirectories(directory))
    {
        // Something that is no folder is in the way, or it cannot be made.
        return std::string();
    }
    return AppendPathComponent(filename, directory);
}

std::string LinuxPlatform::ResolvePath(const char* filename, int baseDir, int flags) const
{
    std::string path;
    switch (baseDir)
    {
    case kResourceDir:
    {
        path = PathForResourceFile(filename);
        if (!PathExists(path) && filename)
        {
            path = JoinInside(EngineResourceDirectory(), filename);
        }
        if (!PathExists(path))
        {
            path = PathForPluginsFile(filename);
            if (!PathExists(path))
            {
                path.clear();
            }
        }
        break;
    }
    case kTmpDir:
        path = PathForTemporaryFile(filename);
        break;
    case kSystemResourceDir:
        path = JoinInside(fResourceDirectory, filename);
        break;
    case kDirectory4:
        path = JoinInside(fDirectory4, filename);
        break;
    case kDirectory5:
        path = JoinInside(fDirectory5, filename);
        break;
    case kCachesDir:
        path = CachesSubdirectoryFile("Caches", filename);
        break;
    case kSystemCachesDir:
        path = CachesSubdirectoryFile(".system", filename);
        break;
    case kPluginsDir:
        path = PathForPluginsFile(filename);
        break;
    case kApplicationSupportDir:
        path = PathForApplicationSupportFile(filename);
        break;
    case kDocumentsDir:
    case kInternalDocumentsDir:
    case kVirtualTexturesDir:
    default:
        path = PathForDocumentsFile(filename);
        break;
    }
    if ((flags & kTestFileExists) && !PathExists(path))
    {
        path.clear();
    }
    return path;
}

void LinuxPlatform::PathForFile(const char* filename, int baseDir, int flags, String& result) const
{
    result.Set(nullptr);
    std::string path = ResolvePath(filename, baseDir, flags);
    if (!path.empty())
    {
        result.Set(path.c_str());
    }
}

void LinuxPlatform::SetDirectory4Path(const char* path) const
{
    fDirectory4 = path ? path : "";
}

void LinuxPlatform::SetDirectory5Path(const char* path) const
{
    fDirectory5 = path ? path : "";
}

bool LinuxPlatform::FileExists(const char* path) const
{
    return path && PathExists(path);
}

bool LinuxPlatform::ValidateResourceFile(const char* filename, long long size) const
{
    if (!filename || size < 0)
    {
        return false;
    }
    std::string path = PathForResourceFile(filename);
    struct stat info;
    // Whole bytes compared as integers: no narrowing to a float, which could
    // not tell neighbouring sizes above 16 MiB apart.
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           static_cast<long long>(info.st_size) == size;
}

bool LinuxPlatform::RequestSystem(lua_State* L, const char* actionName, int optionsIndex) const
{
    if (actionName && std::strcmp(actionName, "exitApplication") == 0)
    {
        fExitRequested = true;
        return true;
    }
    if (!L || !actionName || std::strcmp(actionName, "validateResourceFile") != 0)
    {
        return false;
    }
    if (optionsIndex == 0 || !lua_istable(L, optionsIndex))
    {
        return false;
    }
    if (optionsIndex < 0 && optionsIndex > LUA_REGISTRYINDEX)
    {
        optionsIndex = lua_gettop(L) + optionsIndex + 1;
    }
    lua_getfield(L, optionsIndex, "filename");
    const char* filename = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
    lua_getfield(L, optionsIndex, "size");
    bool haveSize = lua_type(L, -1) == LUA_TNUMBER;
    lua_Number size = haveSize ? lua_tonumber(L, -1) : 0;
    bool answer = false;
    // A size of 2^62 or more (or NaN) names no file this platform can hold.
    if (filename && haveSize && size >= 0 && size < 4.6e18)
    {
        answer = ValidateResourceFile(filename, static_cast<long long>(size));
    }
    lua_pop(L, 2);
    return answer;
}

// ---------------------------------------------------------------- runtime scope

MPlatformDevice& LinuxPlatform::GetDevice() const
{
    return *fDevice;
}

PlatformTimer* LinuxPlatform::CreateTimerWithCallback(MCallback& callback) const
{
    return new LinuxTimer(callback);
}

void LinuxPlatform::BeginRuntime(const Runtime&) const {}

void LinuxPlatform::EndRuntime(const Runtime&) const {}

void LinuxPlatform::Suspend() const
{
    fIsSuspended = true;
}

void LinuxPlatform::Resume() const
{
    fIsSuspended = false;
}

void LinuxPlatform::ReportRuntimeInitFailure(int code, int detail) const
{
    QEL_LINUX_LOG("ERROR: the runtime could not be initialised (code %d, detail %d)", code, detail);
}

// ---------------------------------------------------------------- system information

int LinuxPlatform::PushSystemInfo(lua_State* L, const char* key) const
{
    if (!L)
    {
        return 0;
    }
    if (!key)
    {
        lua_pushnil(L);
        return 1;
    }
    if (std::strncmp(key, "GL_", 3) == 0)
    {
        const char* value = fGLView ? fGLView->GetGLString(key) : nullptr;
        if (value)
        {
            lua_pushstring(L, value);
        }
        else
        {
            lua_pushnil(L);
        }
        return 1;
    }
    const LinuxDevice& device = *fDevice;
    // The device's answers, for a system library that forwards every key.
    static const struct
    {
        const char* key;
        int kind;
    } kIdentifiers[] = {
        {"deviceID", MPlatformDevice::kDeviceIdentifier},
        {"hardwareId", MPlatformDevice::kHardwareIdentifier},
        {"osId", MPlatformDevice::kOSIdentifier},
        {"macId", MPlatformDevice::kMacIdentifier},
        {"udid", MPlatformDevice::kUdidIdentifier},
        {"iosAdvertisingIdentifier", MPlatformDevice::kIOSAdvertisingIdentifier},
        {"iosIdentifierForVendor", MPlatformDevice::kIOSIdentifierForVendor},
    };
    for (const auto& identifier : kIdentifiers)
    {
        if (std::strcmp(key, identifier.key) == 0)
        {
            const char* id = device.GetUniqueIdentifier(identifier.kind);
            id ? lua_pushstring(L, id) : lua_pushnil(L);
            return 1;
        }
    }
    if (std::strcmp(key, "name") == 0)
    {
        lua_pushstring(L, device.GetName());
    }
    else if (std::strcmp(key, "manufacturer") == 0)
    {
        lua_pushstring(L, device.GetManufacturer());
    }
    else if (std::strcmp(key, "model") == 0)
    {
        lua_pushstring(L, device.GetModel());
    }
    else if (std::strcmp(key, "platform") == 0)
    {
        lua_pushstring(L, device.GetPlatform());
    }
    else if (std::strcmp(key, "platformName") == 0)
    {
        lua_pushstring(L, device.GetPlatformName());
    }
    else if (std::strcmp(key, "environment") == 0)
    {
        lua_pushstring(L, "device");
    }
    else if (std::strcmp(key, "platformVersion") == 0)
    {
        lua_pushstring(L, device.GetPlatformVersion());
    }
    else if (std::strcmp(key, "architectureInfo") == 0)
    {
        lua_pushstring(L, device.GetArchitectureInfo());
    }
    else if (std::strcmp(key, "appName") == 0)
    {
        const char* name = BundleKeys().FindString("CFBundleDisplayName");
        lua_pushstring(L, name ? name : "");
    }
    else if (std::strcmp(key, "appVersionString") == 0)
    {
        const char* version = BundleKeys().FindString("CFBundleVersion");
        lua_pushstring(L, version ? version : "");
    }
    else if (std::strcmp(key, "bundleID") == 0)
    {
        const char* identifier = BundleKeys().FindString("CFBundleIdentifier");
        identifier ? lua_pushstring(L, identifier) : lua_pushnil(L);
    }
    else if (std::strcmp(key, "darkMode") == 0 || std::strcmp(key, "reduceMotion") == 0 ||
             std::strcmp(key, "reduceTransparency") == 0 ||
             std::strcmp(key, "differentiateWithoutColor") == 0)
    {
        lua_pushboolean(L, 0);
    }
    else if (std::strcmp(key, "isoCountryCode") == 0)
    {
        PushStringOrNil(L, CurrentLocale().country);
    }
    else if (std::strcmp(key, "isoLanguageCode") == 0)
    {
        PushStringOrNil(L, CurrentLocale().uiLanguage);
    }
    else
    {
        lua_pushnil(L);
    }
    return 1;
}

void LinuxPlatform::GetPreference(Category category, String& value) const
{
    LocaleParts locale = CurrentLocale();
    std::string text;
    switch (category)
    {
    case kLocaleIdentifier:
        text = locale.Identifier();
        break;
    case kLocaleLanguage:
        text = locale.language;
        break;
    case kLocaleCountry:
        text = locale.country;
        break;
    case kUILanguage:
        text = locale.uiLanguage;
        break;
    }
    value.Set(text.empty() ? nullptr : text.c_str());
}

// ---------------------------------------------------------------- not available yet

void LinuxPlatform::NotAvailable(const char* operation) const
{
    if (fReported.insert(operation).second)
    {
        QEL_LINUX_LOG("WARNING: %s is not available yet on this platform", operation);
    }
}

void LinuxPlatform::UseNullRenderer(int width, int height)
{
    fNullSurfaceWidth = width > 0 ? width : 0;
    fNullSurfaceHeight = height > 0 ? height : 0;
}

PlatformSurface* LinuxPlatform::CreateScreenSurface() const
{
    if (fGLView)
    {
        return new LinuxGLViewSurface(*fGLView);
    }
    if (fNullSurfaceWidth > 0 && fNullSurfaceHeight > 0)
    {
        return new NullSurface(fNullSurfaceWidth, fNullSurfaceHeight);
    }
    QEL_LINUX_LOG("ERROR: no GL view to make a screen surface over");
    return nullptr;
}

Renderer* LinuxPlatform::CreateRenderer(Qel_Allocator* allocator) const
{
    if (fGLView)
    {
        GLRenderer::SetVideoTextureMaker(&LinuxGLVideoTexture::Make);
        return new GLRenderer(allocator);
    }
    return new NullRenderer(allocator);
}

PlatformSurface* LinuxPlatform::CreateOffscreenSurface(const PlatformSurface& parent) const
{
    return OffscreenGPUSurface::Create(parent);
}

PlatformBitmap* LinuxPlatform::CreateBitmap(const char* filePath, bool isMask) const
{
    if (!filePath)
    {
        return nullptr;
    }
    LinuxFileBitmap::Limits limits;
    if (fGLView)
    {
        int width = 0, height = 0;
        fGLView->ScreenPixelSize(width, height);
        limits.screenWidth = std::uint32_t(std::max(0, width));
        limits.screenHeight = std::uint32_t(std::max(0, height));
    }
    limits.maxTexture = std::uint32_t(std::max(0, Renderer::GetMaxTextureSize()));
    return new LinuxFileBitmap(filePath, isMask, limits);
}

PlatformBitmap* LinuxPlatform::CreateTextBitmap(const char* text, const PlatformFont& font,
                                                float width, float height, const char* alignment,
                                                float& baselineOffset) const
{
    // Every font this platform makes is a LinuxFont.
    return new LinuxTextBitmap(text, static_cast<const LinuxFont&>(font), width, height, alignment,
                               baselineOffset, Renderer::GetMaxTextureSize());
}

bool LinuxPlatform::SaveImageToPhotoLibrary(const char* filePath) const
{
    // A copy in the pictures folder, <game>-<n> with the file's own ending
    // (lower case), written under a temporary name and renamed into place.
    if (!filePath)
    {
        return false;
    }
    std::string ending;
    const char* dot = std::strrchr(filePath, '.');
    const char* slash = std::strrchr(filePath, '/');
    if (dot && (!slash || dot > slash))
    {
        for (const char* c = dot; *c; ++c)
        {
            ending += char(std::tolower(static_cast<unsigned char>(*c)));
        }
    }
    const std::string folder = PicturesDirectory();
    std::string error;
    if (!MakeDirectories(folder, &error))
    {
        QEL_LINUX_LOG("ERROR: media.save(): the pictures folder %s cannot be made: %s",
                      folder.c_str(), error.c_str());
        return false;
    }
    const std::string game = fGameName.empty() ? "korvel" : fGameName;
    for (int n = 1; n < 100000; ++n)
    {
        const std::string path = folder + "/" + game + "-" + std::to_string(n) + ending;
        struct stat info;
        if (lstat(path.c_str(), &info) == 0)
        {
            continue;
        }
        const std::string temporary = folder + "/.korvel-save-" + std::to_string(getpid());
        FILE* in = std::fopen(filePath, "rb");
        FILE* out = in ? std::fopen(temporary.c_str(), "wb") : nullptr;
        bool ok = in && out;
        char buffer[65536];
        while (ok)
        {
            const std::size_t got = std::fread(buffer, 1, sizeof(buffer), in);
            if (got == 0)
            {
                ok = !std::ferror(in);
                break;
            }
            ok = std::fwrite(buffer, 1, got, out) == got;
        }
        ok = (out ? std::fclose(out) == 0 : false) && ok;
        if (in)
        {
            std::fclose(in);
        }
        ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
        if (!ok)
        {
            QEL_LINUX_LOG("ERROR: media.save(): %s could not be copied to %s: %s", filePath,
                          path.c_str(), std::strerror(errno));
            unlink(temporary.c_str());
            return false;
        }
        Qel_LogPrintf("Saved %s-%d%s in the pictures folder\n", game.c_str(), n, ending.c_str());
        return true;
    }
    QEL_LINUX_LOG("ERROR: media.save(): no free file name in %s", folder.c_str());
    return false;
}

bool LinuxPlatform::SaveBitmap(PlatformBitmap* bitmap, const char* filePath,
                               float jpegQuality) const
{
    fLastSaveError.clear();
    if (!bitmap || !filePath)
    {
        fLastSaveError = "nothing to write";
        return false;
    }
    return LinuxImageWriter::Write(*bitmap, filePath, jpegQuality, fLastSaveError);
}

std::string LinuxPlatform::PicturesDirectory() const
{
    if (!fHomeDirectory.empty())
    {
        return fHomeDirectory + "/Pictures";
    }
    return XdgDirectory("XDG_PICTURES_DIR", "Pictures");
}

bool LinuxPlatform::AddBitmapToPhotoLibrary(PlatformBitmap* bitmap) const
{
    fLastSaveError.clear();
    if (!bitmap)
    {
        fLastSaveError = "nothing to write";
        return false;
    }
    // No photo library here: PNG files <game>-<n>.png in the pictures
    // folder, n the first number not yet taken.
    const std::string folder = PicturesDirectory();
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
    {
        fLastSaveError = std::string(std::strerror(errno)) + " (" + folder + ")";
        return false;
    }
    const std::string game = fGameName.empty() ? "korvel" : fGameName;
    for (int n = 1; n < 100000; ++n)
    {
        const std::string path = folder + "/" + game + "-" + std::to_string(n) + ".png";
        struct stat info;
        if (lstat(path.c_str(), &info) != 0)
        {
            const bool ok = LinuxImageWriter::Write(*bitmap, path, 1.f, fLastSaveError);
            if (ok)
            {
                Qel_LogPrintf("Saved %s-%d.png in the pictures folder\n", game.c_str(), n);
            }
            return ok;
        }
    }
    fLastSaveError = "no free file name in " + folder;
    return false;
}

namespace
{

// A URL as RFC 3986 begins one: a scheme of a letter followed by letters,
// digits, '+', '-' or '.', then ':'; no white space or control characters
// anywhere. The scheme's first letter keeps the text from reading as an
// option of the opener.
bool IsOpenableURL(const char* url)
{
    if (!url || !std::isalpha(static_cast<unsigned char>(url[0])))
    {
        return false;
    }
    const char* p = url + 1;
    while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '+' || *p == '-' || *p == '.')
    {
        ++p;
    }
    if (*p != ':' || p[1] == '\0')
    {
        return false;
    }
    for (const char* c = url; *c; ++c)
    {
        const unsigned char byte = static_cast<unsigned char>(*c);
        if (byte <= ' ' || byte == 0x7F)
        {
            return false;
        }
    }
    return true;
}

// A desktop program found on PATH, when there is a desktop session to use
// it in; empty otherwise.
// The program's path in a folder of PATH, or "" when none holds it.
std::string FindOnPath(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string directories = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::string::size_type start = 0;
    while (start <= directories.size())
    {
        std::string::size_type colon = directories.find(':', start);
        std::string directory = directories.substr(
            start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!directory.empty())
        {
            std::string candidate = directory + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0)
            {
                return candidate;
            }
        }
        if (colon == std::string::npos)
        {
            break;
        }
        start = colon + 1;
    }
    return std::string();
}

std::string DesktopProgram(const char* name)
{
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland))
    {
        return std::string();
    }
    const char* path = std::getenv("PATH");
    std::string directories = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::string::size_type start = 0;
    while (start <= directories.size())
    {
        std::string::size_type colon = directories.find(':', start);
        std::string directory = directories.substr(
            start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!directory.empty())
        {
            std::string candidate = directory + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0)
            {
                return candidate;
            }
        }
        if (colon == std::string::npos)
        {
            break;
        }
        start = colon + 1;
    }
    return std::string();
}

// The scheme of a URL that IsOpenableURL accepted, in lower case.
std::string SchemeOf(const char* url)
{
    std::string scheme(url, std::strchr(url, ':') - url);
    for (char& c : scheme)
    {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return scheme;
}

// Whether the desktop names a handler for the scheme: the first line that
// `xdg-mime query default x-scheme-handler/SCHEME` prints is not empty. The
// program runs without a shell; its output is read to the end and the child
// reaped. A missing xdg-mime means no handler.
bool HasSchemeHandler(const std::string& scheme)
{
    const std::string program = DesktopProgram("xdg-mime");
    if (program.empty())
    {
        return false;
    }
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
    {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string type = "x-scheme-handler/" + scheme;
    char* const arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>("query"),
                               const_cast<char*>("default"), const_cast<char*>(type.c_str()),
                               nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    std::string output;
    if (spawned == 0)
    {
        char buffer[256];
        for (;;)
        {
            const ssize_t n = read(pipeEnds[0], buffer, sizeof(buffer));
            if (n > 0)
            {
                output.append(buffer, static_cast<size_t>(n));
            }
            else if (n == 0 || errno != EINTR)
            {
                break;
            }
        }
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR)
        {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        {
            output.clear();
        }
    }
    close(pipeEnds[0]);
    output = output.substr(0, output.find('\n'));
    return output.find_first_not_of(" \t\r") != std::string::npos;
}

// 1 when the desktop can open the URL, 0 when not, -1 for no URL.
int CanOpen(const char* url)
{
    if (!IsOpenableURL(url))
    {
        return MPlatform::kCanOpenURLUndecidable;
    }
    if (DesktopProgram("xdg-open").empty())
    {
        return 0;
    }
    const std::string scheme = SchemeOf(url);
    if (scheme == "http" || scheme == "https" || scheme == "file" || scheme == "mailto")
    {
        return 1;
    }
    return HasSchemeHandler(scheme) ? 1 : 0;
}

} // namespace

bool LinuxPlatform::OpenURL(const char* url) const
{
    if (CanOpen(url) != 1)
    {
        return false;
    }
    const std::string opener = DesktopProgram("xdg-open");
    // The URL is one argument of the opener, never text for a shell.
    char* const arguments[] = {const_cast<char*>(opener.c_str()), const_cast<char*>(url), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, opener.c_str(), nullptr, nullptr, arguments, environ) != 0)
    {
        return false;
    }
    std::thread(
        [child]()
        {
            int status = 0;
            waitpid(child, &status, 0);
        })
        .detach();
    return true;
}

int LinuxPlatform::CanOpenURL(const char* url) const
{
    return CanOpen(url);
}

bool LinuxPlatform::GetFontMetrics(const PlatformFont& font, PlatformFontMetrics& metrics) const
{
    metrics = PlatformFontMetrics();
    FT_Face face = static_cast<FT_Face>(static_cast<const LinuxFont&>(font).FaceAtSize());
    if (!face)
    {
        return false;
    }
    const FT_Size_Metrics& size = face->size->metrics;
    metrics.ascent = size.ascender / 64.0f;
    metrics.descent = size.descender / 64.0f;
    metrics.height = metrics.ascent - metrics.descent;
    // Hinting rounds each figure on its own, which can leave the line height
    // a pixel short of ascent plus descent; there is no negative gap.
    metrics.leading = std::max(0.0f, size.height / 64.0f - metrics.height);
    metrics.valid = true;
    return true;
}

const MCrypto* LinuxPlatform::GetCrypto() const
{
    // Stateless, so one object serves every platform and thread.
    static const PosixCrypto sCrypto;
    return &sCrypto;
}

namespace
{

// Only the game's own category keeps values here, as on the platforms whose
// preference store is the application's defaults.
bool IsStoredCategory(const char* categoryName)
{
    return categoryName && std::strcmp(categoryName, "app") == 0;
}

std::string UnsupportedCategory(const char* categoryName)
{
    return std::string("Category name '") + (categoryName ? categoryName : "") +
           "' is not supported on this platform.";
}

} // namespace

const LinuxInfoPlist& LinuxPlatform::BundleInfo() const
{
    if (!fBundleInfo)
    {
        fBundleInfo.reset(new LinuxInfoPlist());
        std::vector<std::string> warnings;
        if (!fResourceDirectory.empty())
        {
            fBundleInfo->Read(fResourceDirectory, warnings);
        }
        for (const std::string& warning : warnings)
        {
            QEL_LINUX_LOG("%s", warning.c_str());
        }
    }
    return *fBundleInfo;
}

const LinuxInfoPlist& LinuxPlatform::BundleKeys() const
{
    const LinuxInfoPlist& info = BundleInfo();
    if (!info.WasFound() && !fBundleMissingLogged)
    {
        fBundleMissingLogged = true;
        QEL_LINUX_LOG("WARNING: build.settings was not found; the game has no bundle keys.");
    }
    return info;
}

LinuxPreferenceStore& LinuxPlatform::PreferenceStore() const
{
    const std::string path = PathForApplicationSupportFile(".preferences.sqlite3");
    if (!fPreferenceStore || fPreferenceStore->GetPath() != path)
    {
        fPreferenceStore.reset(new LinuxPreferenceStore(path));
    }
    return *fPreferenceStore;
}

bool LinuxPlatform::GetPreference(const char* categoryName, const char* keyName,
                                  PreferenceLookupResult& result) const
{
    if (!IsStoredCategory(categoryName))
    {
        result = PreferenceLookupResult::FailedWith(UnsupportedCategory(categoryName).c_str());
        return true;
    }
    result = PreferenceStore().Get(categoryName, keyName);
    return true;
}

bool LinuxPlatform::SetPreferences(const char* categoryName, const PreferenceCollection& collection,
                                   OperationResult& result) const
{
    if (!IsStoredCategory(categoryName))
    {
        result = OperationResult::FailedWith(UnsupportedCategory(categoryName).c_str());
        return true;
    }
    result = PreferenceStore().Set(categoryName, collection);
    return true;
}

bool LinuxPlatform::DeletePreferences(const char* categoryName, const char** keyNames,
                                      unsigned int keyNameCount, OperationResult& result) const
{
    if (!IsStoredCategory(categoryName))
    {
        result = OperationResult::FailedWith(UnsupportedCategory(categoryName).c_str());
        return true;
    }
    result = PreferenceStore().Delete(categoryName, keyNames, keyNameCount);
    return true;
}

PlatformEventSound* LinuxPlatform::CreateEventSound(const WeakLuaStateRef& handle,
                                                    const char* path) const
{
    if (!path)
    {
        return nullptr;
    }
    PosixEventSound* sound = new PosixEventSound(handle);
    if (!sound->Load(path))
    {
        delete sound;
        return nullptr;
    }
    return sound;
}

void LinuxPlatform::ReleaseEventSound(PlatformEventSound* sound) const
{
    // Deleted at once when silent, else when it finishes.
    if (sound)
    {
        sound->Release();
    }
}

void LinuxPlatform::PlayEventSound(PlatformEventSound* sound) const
{
    if (sound)
    {
        sound->Play();
    }
}

PlatformAudioRecorder* LinuxPlatform::CreateAudioRecorder(const WeakLuaStateRef& handle,
                                                          const char* filePath) const
{
    // Made even without a path or a capture device: it then records nothing.
    return new LinuxAudioRecorder(handle, fAllocator, filePath);
}

PlatformAudioPlayer* LinuxPlatform::GetAudioPlayer(const WeakLuaStateRef& handle) const
{
    // Made for the first caller's listener and kept for the platform's life.
    if (!fAudioPlayer)
    {
        fAudioPlayer.reset(new PosixAudioPlayer(handle));
    }
    return fAudioPlayer.get();
}

PlatformVideoPlayer* LinuxPlatform::GetVideoPlayer(const WeakLuaStateRef& handle) const
{
    if (!fVideoPlayer)
    {
        fVideoPlayer.reset(new LinuxVideoPlayer(handle, *this));
    }
    return fVideoPlayer.get();
}

bool LinuxPlatform::CloseVideoPlayer() const
{
    return fVideoPlayer && fVideoPlayer->Close();
}

PlatformImageProvider* LinuxPlatform::GetImageProvider(const WeakLuaStateRef& handle) const
{
    if (!fImageProvider)
    {
        fImageProvider.reset(new LinuxImageProvider(handle, *this));
    }
    return fImageProvider.get();
}

PlatformVideoProvider* LinuxPlatform::GetVideoProvider(const WeakLuaStateRef& handle) const
{
    if (!fVideoProvider)
    {
        fVideoProvider.reset(new LinuxVideoProvider(handle, *this));
    }
    return fVideoProvider.get();
}

PlatformStoreProvider* LinuxPlatform::GetStoreProvider(const WeakLuaStateRef& handle) const
{
    if (!fStoreProvider)
    {
        fStoreProvider.reset(new PosixStoreProvider(handle, *this));
    }
    return fStoreProvider.get();
}

PosixStore* LinuxPlatform::GetPosixStore() const
{
    return fStoreProvider ? fStoreProvider->GetPosixStore() : nullptr;
}

std::string LinuxPlatform::StoreProductsPath() const
{
    return fStoreProductsPath.empty()
               ? AppendPathComponent("store-products.json", fResourceDirectory)
               : fStoreProductsPath;
}

void LinuxPlatform::SetStatusBarMode(int) const {}

int LinuxPlatform::GetStatusBarMode() const
{
    return 0;
}

int LinuxPlatform::GetStatusBarHeight() const
{
    // A window has no status bar.
    return 0;
}

int LinuxPlatform::GetTopStatusBarHeightPixels() const
{
    return 0;
}

int LinuxPlatform::GetBottomStatusBarHeightPixels() const
{
    return 0;
}

void LinuxPlatform::SetIdleTimer(bool enabled) const
{
    fIdleTimerEnabled = enabled;
}

bool LinuxPlatform::GetIdleTimer() const
{
    return fIdleTimerEnabled;
}

void LinuxPlatform::GetSafeAreaInsetsPixels(float& top, float& left, float& bottom,
                                            float& right) const
{
    top = left = bottom = right = 0.0f;
}

OverlayLayer& LinuxPlatform::GetOverlay() const
{
    if (!fOverlay)
    {
        fOverlay.reset(new OverlayLayer());
    }
    return *fOverlay;
}

// One alert at a time, drawn by the overlay; null while another is open.
// Touches are ignored while the call runs (the inhibit count is raised and
// lowered again on every way out); once the alert is up the overlay takes
// them.
void* LinuxPlatform::ShowNativeAlert(const char* title, const char* message,
                                     const char** buttonLabels, unsigned int numButtons,
                                     LuaResource* listener) const
{
    struct InhibitTouches
    {
        TouchInput* touches;
        explicit InhibitTouches(TouchInput* t) : touches(t)
        {
            if (touches)
            {
                touches->SetInhibitCount(touches->GetInhibitCount() + 1);
            }
        }
        ~InhibitTouches()
        {
            if (touches)
            {
                touches->SetInhibitCount(touches->GetInhibitCount() - 1);
            }
        }
    } inhibit(fTouchInput);
    return GetOverlay().ShowAlert(title, message, buttonLabels, numButtons, listener);
}

void LinuxPlatform::CancelNativeAlert(void* alert, int buttonIndex) const
{
    GetOverlay().CancelAlert(alert, buttonIndex);
}

void LinuxPlatform::SetActivityIndicator(bool visible) const
{
    GetOverlay().SetActivityIndicator(visible);
}

int LinuxPlatform::GetWebEngine() const
{
    if (fWebEngine == WebEngine::kAuto)
    {
        fWebEngine = WebEngine::DefaultKind();
    }
    return fWebEngine;
}

PlatformWebPopup* LinuxPlatform::GetWebPopup() const
{
    if (GetWebEngine() == WebEngine::kNone)
    {
        return nullptr;
    }
    if (!fWebPopup)
    {
        fWebPopup.reset(new LinuxWebPopup(*this, WebEngine::Kind(fWebEngine)));
    }
    return fWebPopup.get();
}

LinuxWebPage* LinuxPlatform::GetWebInputPage() const
{
    if (LinuxWebPage* page = fWebPopup ? fWebPopup->GetOpenPage() : nullptr)
    {
        return page;
    }
    LinuxWebViewObject* view = LinuxWebViewObject::Newest();
    return view ? view->GetPage() : nullptr;
}

namespace
{

std::string Lowercase(const char* text)
{
    std::string out = text ? text : "";
    for (char& c : out)
    {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// A string field, or an array of strings (its string elements from 1 to its
// length), as a list; empty for anything else.
std::vector<std::string> StringList(lua_State* L, int table, const char* field)
{
    std::vector<std::string> out;
    lua_getfield(L, table, field);
    if (lua_type(L, -1) == LUA_TSTRING)
    {
        out.push_back(lua_tostring(L, -1));
    }
    else if (lua_istable(L, -1))
    {
        const int n = static_cast<int>(lua_objlen(L, -1));
        for (int i = 1; i <= n; ++i)
        {
            lua_rawgeti(L, -1, i);
            if (lua_type(L, -1) == LUA_TSTRING)
            {
                out.push_back(lua_tostring(L, -1));
            }
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    return out;
}

// Adds an option and its value to xdg-email's arguments; a value that
// starts with "-" would read as an option of its own and is left out.
void AddMailArgument(std::vector<std::string>& arguments, const char* option,
                     const std::string& value)
{
    if (!value.empty() && value[0] == '-')
    {
        QEL_LINUX_LOG("WARNING: native.showPopup(\"mail\"): the value \"%s\" starts with \"-\" "
                      "and is left out",
                      value.c_str());
        return;
    }
    if (option)
    {
        arguments.push_back(option);
    }
    arguments.push_back(value);
}

// Starts the program with these arguments (no shell); its exit is reaped
// by a thread of its own.
bool Spawn(const std::string& program, const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments)
    {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
    {
        return false;
    }
    std::thread(
        [child]()
        {
            int status = 0;
            waitpid(child, &status, 0);
        })
        .detach();
    return true;
}

} // namespace

bool LinuxPlatform::CanShowPopup(const char* name) const
{
    const std::string kind = Lowercase(name);
    if (kind == "mail")
    {
        return !FindOnPath("xdg-email").empty();
    }
    return kind == "rateapp" || kind == "appstore";
}

bool LinuxPlatform::ShowPopup(lua_State* L, const char* name, int optionsIndex) const
{
    const std::string kind = Lowercase(name);
    const int options = L && optionsIndex != 0 && lua_istable(L, optionsIndex)
                            ? (optionsIndex > 0 ? optionsIndex : lua_gettop(L) + optionsIndex + 1)
                            : 0;
    if (kind == "mail")
    {
        if (FindOnPath("xdg-email").empty())
        {
            return false;
        }
        std::vector<std::string> arguments;
        std::vector<std::string> recipients;
        if (options)
        {
            recipients = StringList(L, options, "to");
            for (const std::string& cc : StringList(L, options, "cc"))
            {
                AddMailArgument(arguments, "--cc", cc);
            }
            for (const std::string& bcc : StringList(L, options, "bcc"))
            {
                AddMailArgument(arguments, "--bcc", bcc);
            }
            lua_getfield(L, options, "subject");
            if (lua_type(L, -1) == LUA_TSTRING)
            {
                AddMailArgument(arguments, "--subject", lua_tostring(L, -1));
            }
            lua_pop(L, 1);
            lua_getfield(L, options, "body");
            if (lua_type(L, -1) == LUA_TSTRING)
            {
                AddMailArgument(arguments, "--body", lua_tostring(L, -1));
            }
            lua_pop(L, 1);
            // One path table, or an array of them.
            lua_getfield(L, options, "attachment");
            const int attachments = lua_gettop(L);
            if (lua_istable(L, attachments))
            {
                lua_getfield(L, attachments, "filename");
                const bool single = !lua_isnil(L, -1);
                lua_pop(L, 1);
                const int n = single ? 1 : static_cast<int>(lua_objlen(L, attachments));
                for (int i = 1; i <= n; ++i)
                {
                    if (single)
                    {
                        lua_pushvalue(L, attachments);
                    }
                    else
                    {
                        lua_rawgeti(L, attachments, i);
                    }
                    const int entry = lua_gettop(L);
                    bool isImage = false;
                    if (lua_istable(L, entry) && LuaLibSystem::PathForTable(L, entry, isImage))
                    {
                        AddMailArgument(arguments, "--attach", lua_tostring(L, -1));
                    }
                    lua_settop(L, entry - 1);
                }
            }
            lua_settop(L, attachments - 1);
        }
        for (const std::string& to : recipients)
        {
            AddMailArgument(arguments, nullptr, to);
        }
        return Spawn("xdg-email", arguments);
    }
    if (kind == "rateapp" || kind == "appstore")
    {
        if (!options)
        {
            return false;
        }
        lua_getfield(L, options, "iOSAppId");
        const bool hasId = lua_type(L, -1) == LUA_TSTRING;
        const std::string id = hasId ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        if (!hasId)
        {
            return false;
        }
        std::string country = CurrentLocale().country;
        for (char& c : country)
        {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        const std::string url = "itms-apps://apps.apple.com/" + country + "/app/id" + id;
        return OpenURL(url.c_str());
    }
    return false;
}

bool LinuxPlatform::HidePopup(const char*) const
{
    return false;
}

PlatformDisplayObject* LinuxPlatform::CreateNativeTextBox(const Rect& bounds) const
{
    return new LinuxTextBoxObject(bounds, *this);
}

PlatformDisplayObject* LinuxPlatform::CreateNativeTextField(const Rect& bounds) const
{
    return new LinuxTextFieldObject(bounds, *this);
}

void LinuxPlatform::SetKeyboardFocus(PlatformDisplayObject* textObject) const
{
    if (!textObject)
    {
        GetOverlay().SetFocus(nullptr);
        return;
    }
    const LuaProxyVTable& kind = textObject->ProxyVTable();
    if (&kind == &NativeTextFieldProxyVTable::Constant() ||
        &kind == &NativeTextBoxProxyVTable::Constant())
    {
        GetOverlay().SetFocus(static_cast<LinuxTextObject*>(textObject));
    }
}

PlatformDisplayObject* LinuxPlatform::CreateNativeMapView(const Rect& bounds) const
{
    return new LinuxMapViewObject(bounds, *this);
}

PlatformDisplayObject* LinuxPlatform::CreateNativeWebView(const Rect& bounds) const
{
    if (GetWebEngine() == WebEngine::kNone)
    {
        return nullptr;
    }
    return new LinuxWebViewObject(bounds, *this, WebEngine::Kind(fWebEngine));
}

PlatformDisplayObject* LinuxPlatform::CreateNativeVideo(const Rect& bounds) const
{
    return new LinuxVideoObject(bounds, *this);
}

float LinuxPlatform::GetStandardFontSize() const
{
    return 17.0f;
}

int LinuxPlatform::GetFontNames(lua_State* L, int index) const
{
    if (!L || !lua_istable(L, index))
    {
        return 0;
    }
    if (index < 0 && index > LUA_REGISTRYINDEX)
    {
        index = lua_gettop(L) + index + 1;
    }
    // The installed families, each once and sorted, so lists are stable.
    std::set<std::string> families;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = (pattern && objects) ? FcFontList(nullptr, pattern, objects) : nullptr;
    for (int i = 0; fonts && i < fonts->nfont; ++i)
    {
        FcChar8* family = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family)
        {
            families.insert(reinterpret_cast<const char*>(family));
        }
    }
    if (fonts)
    {
        FcFontSetDestroy(fonts);
    }
    if (objects)
    {
        FcObjectSetDestroy(objects);
    }
    if (pattern)
    {
        FcPatternDestroy(pattern);
    }
    int count = 0;
    for (const std::string& name : families)
    {
        lua_pushstring(L, name.c_str());
        lua_rawseti(L, index, int(lua_objlen(L, index)) + 1);
        ++count;
    }
    return count;
}

PlatformFont* LinuxPlatform::CreateFont(int systemFontType, float size) const
{
    return new LinuxFont(systemFontType, size);
}

PlatformFont* LinuxPlatform::CreateFont(const char* fontName, float size) const
{
    if (!fontName)
    {
        return nullptr;
    }
    return new LinuxFont(fontName, size,
                         fResourceDirectory.empty() ? nullptr : fResourceDirectory.c_str());
}

void LinuxPlatform::SetTapDelay(float delay) const
{
    fTapDelay = delay;
}

float LinuxPlatform::GetTapDelay() const
{
    return fTapDelay;
}

// The deprecated system.scheduleNotification hands its arguments to the
// notifications plugin. On success the plugin's own "notification" userdata is
// left on top of the stack for the system library to return, and its pointer
// is the answer; nothing is pushed otherwise.
void* LinuxPlatform::ScheduleNotification(lua_State* L, int index) const
{
    if (!L)
    {
        return nullptr;
    }
    const int top = lua_gettop(L);
    const int first = index > 0 ? index : top + index + 1;
    lua_getglobal(L, "require");
    lua_pushliteral(L, "plugin.notifications");
    if (lua_pcall(L, 1, 1, 0) != 0)
    {
        KorvelLuaError(L, "system.scheduleNotification: Notifications plugin not found, you need "
                          "to include the plugin in your build.settings file.  This function "
                          "has been deprecated.");
        lua_settop(L, top);
        return nullptr;
    }
    lua_getfield(L, -1, "scheduleNotification");
    for (int i = first; i <= top; ++i)
    {
        lua_pushvalue(L, i);
    }
    void* handle = nullptr;
    if (lua_pcall(L, top >= first ? top - first + 1 : 0, 1, 0) == 0)
    {
        // The answer must be the plugin's notification object.
        void** box = static_cast<void**>(luaL_checkudata(L, -1, "notification"));
        handle = box ? *box : nullptr;
    }
    if (!handle)
    {
        lua_settop(L, top);
        return nullptr;
    }
    lua_replace(L, -2); // drop the module, keep the notification
    return handle;
}

// A notification handle was collected: the scheduler may forget the record
// once it fired or was cancelled.
void LinuxPlatform::ReleaseNotification(void* notificationId) const
{
    NotificationScheduler* scheduler = NotificationScheduler::Current();
    if (scheduler && notificationId && scheduler->Owns(notificationId))
    {
        scheduler->Release(static_cast<NotificationScheduler::Record*>(notificationId));
    }
}

void LinuxPlatform::CancelNotification(void* notificationId) const
{
    NotificationScheduler* scheduler = NotificationScheduler::Current();
    if (!notificationId)
    {
        // Cancelling every notification also clears the badge.
        if (scheduler)
        {
            scheduler->CancelAll();
        }
        fIconBadgeNumber = 0;
        return;
    }
    if (scheduler && scheduler->Owns(notificationId))
    {
        scheduler->Cancel(static_cast<NotificationScheduler::Record*>(notificationId));
    }
}

void LinuxPlatform::RuntimeErrorNotification(const char* errorType, const char* message,
                                             const char*) const
{
    // The game stops behind the alert; its button ends the game as failed.
    OverlayLayer& overlay = GetOverlay();
    if (Runtime* runtime = overlay.GetRuntime())
    {
        if (Runtime::MSuspendHost* host = runtime->GetSuspendHost())
        {
            host->SuspendRuntime();
        }
    }
    std::string text = message ? message : "";
    static const char kNoPosition[] = "?:0: ";
    for (std::size_t at = text.find(kNoPosition); at != std::string::npos;
         at = text.find(kNoPosition, at))
    {
        text.erase(at, sizeof(kNoPosition) - 1);
    }
    overlay.ShowRuntimeError(errorType, text.c_str(),
                             [this]()
                             {
                                 fExitStatus = 1;
                                 fExitRequested = true;
                             });
}

namespace
{

// The native properties this host keeps to read back, by name.
bool* NativeFlag(const char* key, bool& prefersHome, bool& defersGestures, bool& shake,
                 bool& activity)
{
    if (!std::strcmp(key, "prefersHomeIndicatorAutoHidden"))
    {
        return &prefersHome;
    }
    if (!std::strcmp(key, "preferredScreenEdgesDeferringSystemGestures"))
    {
        return &defersGestures;
    }
    if (!std::strcmp(key, "applicationSupportsShakeToEdit"))
    {
        return &shake;
    }
    if (!std::strcmp(key, "networkActivityIndicatorVisible"))
    {
        return &activity;
    }
    return nullptr;
}

} // namespace

void LinuxPlatform::SetNativeProperty(lua_State* L, const char* key, int valueIndex) const
{
    if (!L || !key)
    {
        return;
    }
    if (!std::strcmp(key, "applicationIconBadgeNumber"))
    {
        // Read as an integer; NaN and far-out values land on 0 or a bound.
        const double n = lua_tonumber(L, valueIndex);
        fIconBadgeNumber = !(n == n)   ? 0
                           : n < -1e15 ? -1000000000000000LL
                           : n > 1e15  ? 1000000000000000LL
                                       : static_cast<long long>(n);
        return;
    }
    if (bool* flag = NativeFlag(key, fPrefersHomeIndicatorAutoHidden, fDefersSystemGestures,
                                fSupportsShakeToEdit, fNetworkActivityIndicatorVisible))
    {
        *flag = lua_toboolean(L, valueIndex) != 0;
    }
}

int LinuxPlatform::PushNativeProperty(lua_State* L, const char* key) const
{
    if (!L || !key)
    {
        return 0;
    }
    if (!std::strcmp(key, "applicationIconBadgeNumber"))
    {
        lua_pushnumber(L, static_cast<lua_Number>(fIconBadgeNumber));
        return 1;
    }
    if (bool* flag = NativeFlag(key, fPrefersHomeIndicatorAutoHidden, fDefersSystemGestures,
                                fSupportsShakeToEdit, fNetworkActivityIndicatorVisible))
    {
        lua_pushboolean(L, *flag);
        return 1;
    }
    return 0;
}

namespace
{

// native.setSync and native.getSync take (file name [, directory token],
// options): answers the resolved path and the options' index.
std::string SyncTarget(const LinuxPlatform& platform, lua_State* L, int& optionsIndex)
{
    const char* filename = luaL_checkstring(L, 1);
    int directory = MPlatform::kDocumentsDir;
    optionsIndex = 2;
    if (lua_islightuserdata(L, 2))
    {
        directory = LuaLibSystem::ToDirectory(L, 2, MPlatform::kDocumentsDir);
        optionsIndex = 3;
    }
    return platform.ResolvePath(filename, directory, 0);
}

int PushSyncResult(lua_State* L, bool ok, const std::string& error)
{
    lua_pushboolean(L, ok);
    if (error.empty())
    {
        lua_pushnil(L);
    }
    else
    {
        lua_pushlstring(L, error.data(), error.size());
    }
    return 2;
}

} // namespace

int LinuxPlatform::SetSync(lua_State* L) const
{
    int optionsIndex = 0;
    std::string path = SyncTarget(*this, L, optionsIndex);
    if (!lua_istable(L, optionsIndex))
    {
        return 0;
    }
    lua_getfield(L, optionsIndex, "iCloudBackup");
    const bool haveFlag = lua_type(L, -1) == LUA_TBOOLEAN;
    const bool backup = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    if (!haveFlag)
    {
        return 0;
    }
    std::string error;
    bool ok = SetICloudBackupAttribute(path, backup, error);
    return PushSyncResult(L, ok, error);
}

int LinuxPlatform::GetSync(lua_State* L) const
{
    int optionsIndex = 0;
    std::string path = SyncTarget(*this, L, optionsIndex);
    if (!lua_istable(L, optionsIndex))
    {
        return 0;
    }
    lua_getfield(L, optionsIndex, "key");
    const bool asked =
        lua_type(L, -1) == LUA_TSTRING && std::strcmp(lua_tostring(L, -1), "iCloudBackup") == 0;
    lua_pop(L, 1);
    if (!asked)
    {
        return 0;
    }
    // A failed read reports false beside the reason.
    bool backup = false;
    std::string error;
    bool ok = GetICloudBackupAttribute(path, backup, error);
    lua_pushboolean(L, ok && backup);
    if (error.empty())
    {
        lua_pushnil(L);
    }
    else
    {
        lua_pushlstring(L, error.data(), error.size());
    }
    return 2;
}

PlatformConnection* LinuxPlatform::HttpRequest(lua_State* L, const char* url, const char* method,
                                               LuaResource* listener, int paramsIndex) const
{
    return StartRequest(L, url, method, listener, paramsIndex, nullptr);
}

PlatformConnection* LinuxPlatform::HttpDownload(lua_State* L, const char* url, const char* method,
                                                LuaResource* listener, int paramsIndex,
                                                const char* filename, int baseDir) const
{
    String path(GetAllocator());
    PathForFile(filename, baseDir, 0, path);
    // A name that resolves to nothing gets an empty path; the request then
    // reports that the file could not be written.
    const std::string file = path.GetString() ? path.GetString() : "";
    return StartRequest(L, url, method, listener, paramsIndex, file.c_str());
}

PlatformConnection* LinuxPlatform::StartRequest(lua_State* L, const char* url, const char* method,
                                                LuaResource* listener, int paramsIndex,
                                                const char* filePath) const
{
    CustomMutableURLRequest request;
    request.fURL = url ? url : "";
    request.fMethod = method && *method ? method : "GET";
    request.setTimeoutInterval(30.0);
    if (!Korvel::IsHTTPToken(request.fMethod))
    {
        request.fInvalid = "Method argument was not a valid HTTP method: " + request.fMethod;
    }
    if (L && paramsIndex > 0 && lua_istable(L, paramsIndex))
    {
        lua_getfield(L, paramsIndex, "headers");
        if (lua_istable(L, -1))
        {
            lua_pushnil(L);
            while (lua_next(L, -2))
            {
                const int kt = lua_type(L, -2);
                const int vt = lua_type(L, -1);
                if ((kt == LUA_TSTRING || kt == LUA_TNUMBER) &&
                    (vt == LUA_TSTRING || vt == LUA_TNUMBER))
                {
                    // Copies: lua_tolstring would turn a number key into a
                    // string under lua_next.
                    lua_pushvalue(L, -2);
                    std::size_t kn = 0, vn = 0;
                    const char* k = lua_tolstring(L, -1, &kn);
                    const char* v = lua_tolstring(L, -2, &vn);
                    const std::string name(k, kn), value(v, vn);
                    lua_pop(L, 1);
                    if (!Korvel::IsHTTPToken(name) ||
                        value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
                    {
                        request.fInvalid =
                            "'headers' value of params table contained an invalid header: " + name;
                    }
                    else
                    {
                        request.fHeaders.emplace_back(name, value);
                    }
                }
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
        lua_getfield(L, paramsIndex, "body");
        if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER)
        {
            std::size_t n = 0;
            const char* b = lua_tolstring(L, -1, &n);
            request.fBody.assign(b, n);
            request.fHasBody = true;
        }
        lua_pop(L, 1);
        lua_getfield(L, paramsIndex, "timeout");
        if (lua_type(L, -1) == LUA_TNUMBER)
        {
            const double t = lua_tonumber(L, -1);
            request.setTimeoutInterval(t > 0 ? t : 0);
        }
        lua_pop(L, 1);
    }
    CustomURLConnection* connection = new CustomURLConnection(
        request, listener, filePath, *fCurlPump, const_cast<LinuxPlatform&>(*this));
    fConnections.push_back(connection);
    connection->start();
    return connection;
}

void LinuxPlatform::ConnectionEnded(CustomURLConnection* connection)
{
    auto it = std::find(fConnections.begin(), fConnections.end(), connection);
    if (it != fConnections.end())
    {
        fConnections.erase(it);
        delete connection;
    }
}

PlatformReachability* LinuxPlatform::CreateReachability(const WeakLuaStateRef& handle, int type,
                                                        const char* address) const
{
    LinuxReachability* reachability =
        new LinuxReachability(handle, type, address, fRouteMonitor.get());
    reachability->Start();
    return reachability;
}

bool LinuxPlatform::SupportsNetworkStatus() const
{
    return true;
}

} // namespace Qel
