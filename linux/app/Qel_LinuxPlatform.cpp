/*
 * Implements the engine's platform interface for Linux, largely as a hub that passes calls to
 * helpers for directories, native objects, web, preferences, media and networking. Several helpers
 * are made on first use and then kept, which is why const methods change members. The resource
 * directory, home directory and game name feed the paths, and setting one drops the values derived
 * from it. The screen surface and the renderer both depend on whether a GL view is set. HTTP
 * requests are owned here and run on one shared pump, so they have to be gone before the pump is.
 */
#include "app/Qel_LinuxPlatform.hpp"

#include "KorvelLua.h"
#include "Qel_LinuxLog.hpp"
#include "app/Qel_LinuxTimer.hpp"
#include "audio/Qel_LinuxAudioRecorder.hpp"
#include "audio/Qel_LinuxAudioSessionManager.hpp"
#include "audio/Qel_PosixAudioPlayer.hpp"
#include "audio/Qel_PosixEventSound.hpp"
#include "backends/curl/Qel_CurlPump.hpp"
#include "backends/gl/Qel_LinuxGLVideoTexture.hpp"
#include "backends/gl/Qel_LinuxGLView.hpp"
#include "backends/netlink/Qel_RouteMonitor.hpp"
#include "graphics/Qel_LinuxFileBitmap.hpp"
#include "graphics/Qel_LinuxFont.hpp"
#include "graphics/Qel_LinuxFontQueries.hpp"
#include "graphics/Qel_LinuxGLViewSurface.hpp"
#include "graphics/Qel_LinuxImageWriter.hpp"
#include "graphics/Qel_LinuxTextBitmap.hpp"
#include "media/Qel_LinuxMediaProvider.hpp"
#include "media/Qel_LinuxPhotoLibrary.hpp"
#include "media/Qel_LinuxVideoPlayer.hpp"
#include "services/Qel_ScheduledNotifications.hpp"
#include "store/Qel_PosixStore.hpp"
#include "system/Qel_LinuxInfoPlist.hpp"
#include "system/Qel_LinuxLocale.hpp"
#include "system/Qel_LinuxPreferenceStore.hpp"
#include "system/Qel_LinuxReachability.hpp"
#include "system/Qel_LinuxSync.hpp"
#include "system/Qel_LinuxURLOpener.hpp"
#include "system/Qel_LuaURLRequest.hpp"
#include "system/Qel_PosixCrypto.hpp"
#include "widgets/Qel_LinuxPopups.hpp"
#include "widgets/Qel_OverlayLayer.hpp"

#include "GL/Qel_GLRenderer.hpp"
#include "GL/Qel_OffscreenGPUSurface.hpp"
#include "Qel_Allocator.hpp"
#include "Qel_NullRenderer.hpp"
#include "Qel_NullSurface.hpp"
#include "Qel_PreferenceCollection.hpp"
#include "Qel_PreferenceLookupResult.hpp"
#include "Qel_Renderer.hpp"
#include "Qel_String.hpp"

#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <vector>

namespace Qel
{

// ---------------------------------------------------------------- construction

LinuxPlatform::LinuxPlatform(const char* resourceDirectory, const char* homeDirectory)
    : fAllocator(Qel_AllocatorCreate()), fIsSuspended(false), fDevice(new LinuxDevice(this)),
      fRouteMonitor(new RouteMonitor()), fCurlPump(new CurlPump()), fNativeObjects(*this),
      fWeb(*this)
{
    // The pump watches the route monitor from here on, which is why the destructor removes the
    // pump first and the monitor after it.
    fCurlPump->AddWatcher(fRouteMonitor.get());
    // The device must already exist at this point, because each setter tells it to forget its
    // identifier.
    SetResourceDirectory(resourceDirectory);
    SetHomeDirectory(homeDirectory);
    PlatformAudioSessionManager::SetFactory(&LinuxAudioSessionManager::Create);
    // The query captures this platform but is stored on the class, so it would outlive the object;
    // the destructor replaces it with null for that reason. It reads the property list afresh each
    // time it is asked, so it follows a later change of the resource directory.
    LinuxAudioSessionManager::SetBackgroundAudioQuery(
        [this]
        {
            // Read quietly: the bundle's own reading reports its warnings.
            LinuxInfoPlist plist;
            std::vector<std::string> warnings;
            if (!fDirectories.ResourceDirectory().empty())
            {
                plist.Read(fDirectories.ResourceDirectory(), warnings);
            }
            // A missing key, or one that is not an array of strings, means no background audio.
            // With the modes "fetch" and "audio" the loop passes over the first and answers true
            // at the second.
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
    // Whatever shows something on the overlay (the store's Buy sheet, the
    // web popup, the video player, the pickers) goes before the overlay and
    // the native objects; requests before the pump that runs them.
    fStoreProvider.reset();
    fWeb.ClosePopup();
    fVideoPlayer.reset();
    fVideoProvider.reset();
    fImageProvider.reset();
    fAudioPlayer.reset();
    // What is still listed here has not ended: ConnectionEnded takes a finished connection out of
    // the list and deletes it itself.
    for (CustomURLConnection* c : fConnections)
    {
        delete c;
    }
    fConnections.clear();
    // The connections were given a reference to the pump, so they are deleted before it.
    fCurlPump.reset();
    fRouteMonitor.reset();
    fDevice.reset();
    LinuxAudioSessionManager::SetBackgroundAudioQuery(nullptr);
    Qel_AllocatorRelease(fAllocator);
}

// Dereferences without a check, so it must not be called once the destructor has reset the pump.
CurlPump& LinuxPlatform::GetCurlPump() const
{
    return *fCurlPump;
}

RouteMonitor& LinuxPlatform::GetRouteMonitor() const
{
    return *fRouteMonitor;
}

// The device identifier and the parsed bundle information belong to the old directory. Dropping
// them makes BundleInfo read the new one on its next call, and any reference it returned earlier
// is dead from here on. The home directory and game name setters follow the same rule.
void LinuxPlatform::SetResourceDirectory(const char* path)
{
    fDirectories.SetResourceDirectory(path);
    fDevice->ForgetIdentifier();
    fBundleInfo.reset();
}

void LinuxPlatform::SetHomeDirectory(const char* path)
{
    fDirectories.SetHomeDirectory(path);
    fDevice->ForgetIdentifier();
    fBundleInfo.reset();
}

void LinuxPlatform::SetGameName(const char* name)
{
    fDirectories.SetGameName(name);
    fDevice->ForgetIdentifier();
    fBundleInfo.reset();
}

// ---------------------------------------------------------------- paths

void LinuxPlatform::PathForFile(const char* filename, int baseDir, int flags, String& result) const
{
    // Cleared first, so a name that resolves to nothing leaves the result null instead of an older
    // path; HttpDownload relies on this.
    result.Set(nullptr);
    std::string path = ResolvePath(filename, baseDir, flags);
    if (!path.empty())
    {
        result.Set(path.c_str());
    }
}

std::string LinuxPlatform::AppendPathComponent(const char* filename,
                                               const std::string& directory) const
{
    return fDirectories.AppendPathComponent(filename, directory);
}

std::string LinuxPlatform::PathForResourceFile(const char* filename) const
{
    return fDirectories.PathForResourceFile(filename);
}

std::string LinuxPlatform::PathForDocumentsFile(const char* filename) const
{
    return fDirectories.PathForDocumentsFile(filename);
}

std::string LinuxPlatform::PathForApplicationSupportFile(const char* filename) const
{
    return fDirectories.PathForApplicationSupportFile(filename);
}

std::string LinuxPlatform::CachesDirectoryPath() const
{
    return fDirectories.CachesDirectoryPath();
}

std::string LinuxPlatform::PathForTemporaryFile(const char* filename) const
{
    return fDirectories.PathForTemporaryFile(filename);
}

std::string LinuxPlatform::PathForPluginsFile(const char* filename) const
{
    return fDirectories.PathForPluginsFile(filename);
}

void LinuxPlatform::SetDirectory4Path(const char* path) const
{
    fDirectories.SetDirectory4Path(path);
}

void LinuxPlatform::SetDirectory5Path(const char* path) const
{
    fDirectories.SetDirectory5Path(path);
}

bool LinuxPlatform::FileExists(const char* path) const
{
    return LinuxDirectories::FileExists(path);
}

bool LinuxPlatform::ValidateResourceFile(const char* filename, long long size) const
{
    return fDirectories.ValidateResourceFile(filename, size);
}

// Handles two actions. "exitApplication" only raises a flag, tears nothing down and works even
// with a null Lua state; "validateResourceFile" returns the outcome of the check. Everything else
// returns false, so the caller cannot tell an unknown action from a file that failed validation.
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
    // A relative index would point at something else once the fields below are pushed, so it is
    // made absolute: with 3 values on the stack, -1 becomes 3 - 1 + 1 = 3. Pseudo-indices,
    // LUA_REGISTRYINDEX and below, do not move with the stack and are left alone.
    if (optionsIndex < 0 && optionsIndex > LUA_REGISTRYINDEX)
    {
        optionsIndex = lua_gettop(L) + optionsIndex + 1;
    }
    lua_getfield(L, optionsIndex, "filename");
    // The string stays on the stack until the pop at the end, which keeps this pointer valid
    // during the check. The type test also stops lua_tostring from converting a number in place.
    const char* filename = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
    lua_getfield(L, optionsIndex, "size");
    bool haveSize = lua_type(L, -1) == LUA_TNUMBER;
    lua_Number size = haveSize ? lua_tonumber(L, -1) : 0;
    bool answer = false;
    // A size of 2^62 or more (or NaN) names no file this platform can hold.
    if (filename && haveSize && size >= 0 && size < 4.6e18)
    {
        // The range test has to come before this cast, since converting a NaN or a value beyond
        // long long is undefined. The upper bound lies well under 2^63, about 9.22e18, and a
        // fraction is cut off, so 10.7 is checked as 10.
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

// Records the state and nothing more. Calls are not counted here, so a single Resume clears the
// flag however many times Suspend was called; nesting is the view's business.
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
    return PushLinuxSystemInfo(*this, L, key);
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
    // A category outside the cases above, like a locale part that is empty, comes out as null and
    // not as an empty string.
    value.Set(text.empty() ? nullptr : text.c_str());
}

// ---------------------------------------------------------------- not available yet

void LinuxPlatform::NotAvailable(const char* operation) const
{
    // The insertion reports true only when the set did not hold the operation yet, so repeated
    // calls log one warning instead of flooding the log.
    if (fReported.insert(operation).second)
    {
        QEL_LINUX_LOG("WARNING: %s is not available yet on this platform", operation);
    }
}

// A size of zero or less is stored as 0, which CreateScreenSurface takes as no size at all: 0 by
// 480 yields no null surface. Both sides must be positive for the null surface to be made, and a
// GL view still takes precedence over it.
void LinuxPlatform::UseNullRenderer(int width, int height)
{
    fNullSurfaceWidth = width > 0 ? width : 0;
    fNullSurfaceHeight = height > 0 ? height : 0;
}

// A GL view wins over the null size. With neither, the failure is logged and null returned, which
// the caller has to expect, although CreateRenderer would still hand out a null renderer. Both
// methods test the GL view first, so a GL surface is paired with a GL renderer as long as the view
// does not change between the calls.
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
        // Set on the class before the renderer is built, and only on this path, because the maker
        // produces GL textures.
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
    // Without a GL view the screen limits keep their defaults, and only the texture limit is
    // filled in.
    LinuxFileBitmap::Limits limits;
    if (fGLView)
    {
        int width = 0, height = 0;
        fGLView->ScreenPixelSize(width, height);
        // Negative sizes are raised to 0 before the unsigned cast; -1 would otherwise turn into
        // 4294967295 and act as a huge limit.
        limits.screenWidth = std::uint32_t(std::max(0, width));
        limits.screenHeight = std::uint32_t(std::max(0, height));
    }
    limits.maxTexture = std::uint32_t(std::max(0, Renderer::GetMaxTextureSize()));
    return new LinuxFileBitmap(filePath, isMask, limits);
}

// The font is cast without a run-time check, so any new font class this platform hands out must
// derive from LinuxFont, or this method must change with it.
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
    return CopyToPhotoLibrary(PicturesDirectory(), fDirectories.GameName(), filePath);
}

bool LinuxPlatform::SaveBitmap(PlatformBitmap* bitmap, const char* filePath,
                               float jpegQuality) const
{
    // Cleared up front so that a message from an earlier failed save does not linger after this
    // one succeeds. The writer is given the same string for its own message.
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
    return fDirectories.PicturesDirectory();
}

bool LinuxPlatform::AddBitmapToPhotoLibrary(PlatformBitmap* bitmap) const
{
    return WriteToPhotoLibrary(PicturesDirectory(), fDirectories.GameName(), bitmap,
                               fLastSaveError);
}

// Opening and asking whether a URL can be opened are given the same scheme handlers, so a change
// to that table affects both answers.
bool LinuxPlatform::OpenURL(const char* url) const
{
    return OpenURLOnDesktop(url, fSchemeHandlers);
}

int LinuxPlatform::CanOpenURL(const char* url) const
{
    return CanOpenURLOnDesktop(url, fSchemeHandlers);
}

bool LinuxPlatform::GetFontMetrics(const PlatformFont& font, PlatformFontMetrics& metrics) const
{
    return LinuxFontMetrics(font, metrics);
}

const MCrypto* LinuxPlatform::GetCrypto() const
{
    // Stateless, so one object serves every platform and thread.
    static const PosixCrypto sCrypto;
    return &sCrypto;
}

// Parsed on first use and kept until one of the directory or name setters drops it, so the
// warnings are logged once for each reading and not on each call. With no resource directory
// nothing is read, yet the caller still gets a valid, unfilled object.
const LinuxInfoPlist& LinuxPlatform::BundleInfo() const
{
    if (!fBundleInfo)
    {
        fBundleInfo.reset(new LinuxInfoPlist());
        std::vector<std::string> warnings;
        if (!fDirectories.ResourceDirectory().empty())
        {
            fBundleInfo->Read(fDirectories.ResourceDirectory(), warnings);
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
    // The flag is separate from the cached information and the setters above do not clear it, so a
    // change of directory does not bring the warning back.
    if (!info.WasFound() && !fBundleMissingLogged)
    {
        fBundleMissingLogged = true;
        QEL_LINUX_LOG("WARNING: build.settings was not found; the game has no bundle keys.");
    }
    return info;
}

// The path is worked out on each call, so when the support directory moves, the store is replaced
// by one at the new path. That destroys the old store, so callers should use the reference at once
// and not keep it.
LinuxPreferenceStore& LinuxPlatform::PreferenceStore() const
{
    const std::string path = PathForApplicationSupportFile(".preferences.sqlite3");
    if (!fPreferenceStore || fPreferenceStore->GetPath() != path)
    {
        fPreferenceStore.reset(new LinuxPreferenceStore(path));
    }
    return *fPreferenceStore;
}

// The return value says that the platform dealt with the request, not that it succeeded. Failures,
// an unsupported category among them, travel in the result, and true is returned either way.
// SetPreferences and DeletePreferences work the same way.
bool LinuxPlatform::GetPreference(const char* categoryName, const char* keyName,
                                  PreferenceLookupResult& result) const
{
    if (!LinuxPreferenceStore::IsStoredCategory(categoryName))
    {
        result = PreferenceLookupResult::FailedWith(
            LinuxPreferenceStore::UnsupportedCategory(categoryName).c_str());
        return true;
    }
    result = PreferenceStore().Get(categoryName, keyName);
    return true;
}

bool LinuxPlatform::SetPreferences(const char* categoryName, const PreferenceCollection& collection,
                                   OperationResult& result) const
{
    if (!LinuxPreferenceStore::IsStoredCategory(categoryName))
    {
        result = OperationResult::FailedWith(
            LinuxPreferenceStore::UnsupportedCategory(categoryName).c_str());
        return true;
    }
    result = PreferenceStore().Set(categoryName, collection);
    return true;
}

bool LinuxPlatform::DeletePreferences(const char* categoryName, const char** keyNames,
                                      unsigned int keyNameCount, OperationResult& result) const
{
    if (!LinuxPreferenceStore::IsStoredCategory(categoryName))
    {
        result = OperationResult::FailedWith(
            LinuxPreferenceStore::UnsupportedCategory(categoryName).c_str());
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
    // A sound that fails to load is deleted here, so the caller gets either a loaded sound or
    // null. A loaded one has to go back through ReleaseEventSound and not through delete, because
    // it may still be playing.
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
    // As with the audio player, the handle counts only when the object is made; later callers get
    // the same object and their handle is ignored. The platform keeps ownership. The image, video
    // and store providers below follow this pattern too.
    if (!fVideoPlayer)
    {
        fVideoPlayer.reset(new LinuxVideoPlayer(handle, *this));
    }
    return fVideoPlayer.get();
}

// Does not make a player just to close it: when none was asked for yet, the answer is false.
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

// Unlike GetStoreProvider this makes nothing, so it returns null until a provider has been asked
// for.
PosixStore* LinuxPlatform::GetPosixStore() const
{
    return fStoreProvider ? fStoreProvider->GetPosixStore() : nullptr;
}

std::string LinuxPlatform::StoreProductsPath() const
{
    // An explicitly set path wins. Otherwise the path is built from the resource directory on each
    // call and so follows a change of that directory.
    return fStoreProductsPath.empty()
               ? AppendPathComponent("store-products.json", fDirectories.ResourceDirectory())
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

// ---------------------------------------------------------------- overlay, native objects, web

OverlayLayer& LinuxPlatform::GetOverlay() const
{
    return fNativeObjects.GetOverlay();
}

// The returned pointer is the alert's handle, the value CancelNativeAlert takes to close it.
void* LinuxPlatform::ShowNativeAlert(const char* title, const char* message,
                                     const char** buttonLabels, unsigned int numButtons,
                                     LuaResource* listener) const
{
    return fNativeObjects.ShowAlert(title, message, buttonLabels, numButtons, listener);
}

void LinuxPlatform::CancelNativeAlert(void* alert, int buttonIndex) const
{
    fNativeObjects.CancelAlert(alert, buttonIndex);
}

void LinuxPlatform::SetActivityIndicator(bool visible) const
{
    fNativeObjects.SetActivityIndicator(visible);
}

void LinuxPlatform::SetTouchInput(TouchInput* touches)
{
    fNativeObjects.SetTouchInput(touches);
}

void LinuxPlatform::SetWebEngine(int kind)
{
    fWeb.SetEngine(kind);
}

int LinuxPlatform::GetWebEngine() const
{
    return fWeb.GetEngine();
}

PlatformWebPopup* LinuxPlatform::GetWebPopup() const
{
    return fWeb.GetPopup();
}

LinuxWebPage* LinuxPlatform::GetWebInputPage() const
{
    return fWeb.GetInputPage();
}

bool LinuxPlatform::CanShowPopup(const char* name) const
{
    return CanShowLinuxPopup(name);
}

bool LinuxPlatform::ShowPopup(lua_State* L, const char* name, int optionsIndex) const
{
    return ShowLinuxPopup(*this, L, name, optionsIndex);
}

bool LinuxPlatform::HidePopup(const char* name) const
{
    return HideLinuxPopup(name);
}

PlatformDisplayObject* LinuxPlatform::CreateNativeTextBox(const Rect& bounds) const
{
    return fNativeObjects.CreateTextBox(bounds);
}

PlatformDisplayObject* LinuxPlatform::CreateNativeTextField(const Rect& bounds) const
{
    return fNativeObjects.CreateTextField(bounds);
}

void LinuxPlatform::SetKeyboardFocus(PlatformDisplayObject* textObject) const
{
    fNativeObjects.SetKeyboardFocus(textObject);
}

PlatformDisplayObject* LinuxPlatform::CreateNativeMapView(const Rect& bounds) const
{
    return fNativeObjects.CreateMapView(bounds);
}

PlatformDisplayObject* LinuxPlatform::CreateNativeWebView(const Rect& bounds) const
{
    return fWeb.CreateWebView(bounds);
}

PlatformDisplayObject* LinuxPlatform::CreateNativeVideo(const Rect& bounds) const
{
    return fNativeObjects.CreateVideo(bounds);
}

float LinuxPlatform::GetStandardFontSize() const
{
    return 17.0f;
}

int LinuxPlatform::GetFontNames(lua_State* L, int index) const
{
    return AddLinuxFontNames(L, index);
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
    // Null, not an empty path, tells the font that no resource directory is set.
    return new LinuxFont(fontName, size,
                         fDirectories.ResourceDirectory().empty()
                             ? nullptr
                             : fDirectories.ResourceDirectory().c_str());
}

void LinuxPlatform::SetTapDelay(float delay) const
{
    fTapDelay = delay;
}

float LinuxPlatform::GetTapDelay() const
{
    return fTapDelay;
}

void* LinuxPlatform::ScheduleNotification(lua_State* L, int index) const
{
    return ScheduleThroughNotificationsPlugin(L, index);
}

void LinuxPlatform::ReleaseNotification(void* notificationId) const
{
    ReleaseScheduledNotification(notificationId);
}

void LinuxPlatform::CancelNotification(void* notificationId) const
{
    CancelScheduledNotification(notificationId);
    if (!notificationId)
    {
        // Cancelling every notification also clears the badge.
        fNativeProperties.ClearBadge();
    }
}

void LinuxPlatform::RuntimeErrorNotification(const char* errorType, const char* message,
                                             const char*) const
{
    // The game stops behind the alert; its button ends the game as failed.
    fNativeObjects.ShowRuntimeError(errorType, message,
                                    [this]()
                                    {
                                        // The status is set before the exit flag, so code that
                                        // sees the request already finds the failure status. The
                                        // "exitApplication" action raises the same flag but leaves
                                        // the status alone.
                                        fExitStatus = 1;
                                        fExitRequested = true;
                                    });
}

void LinuxPlatform::SetNativeProperty(lua_State* L, const char* key, int valueIndex) const
{
    fNativeProperties.Set(L, key, valueIndex);
}

int LinuxPlatform::PushNativeProperty(lua_State* L, const char* key) const
{
    return fNativeProperties.Push(L, key);
}

int LinuxPlatform::SetSync(lua_State* L) const
{
    return SetSyncFromLua(*this, L);
}

int LinuxPlatform::GetSync(lua_State* L) const
{
    return GetSyncFromLua(*this, L);
}

PlatformConnection* LinuxPlatform::HttpRequest(lua_State* L, const char* url, const char* method,
                                               LuaResource* listener, int paramsIndex) const
{
    // Null means there is no file to download to. HttpDownload passes a string in its place, which
    // may be empty but is not null, so the two kinds of request stay distinguishable.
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
    const CustomMutableURLRequest request = URLRequestFromLua(L, url, method, paramsIndex);
    // The platform is passed with its const removed because ConnectionEnded, which retires a
    // connection, changes the platform and is not const.
    CustomURLConnection* connection = new CustomURLConnection(
        request, listener, filePath, *fCurlPump, const_cast<LinuxPlatform&>(*this));
    // From here the list owns the connection. The pointer returned to the caller is borrowed and
    // stops being valid when ConnectionEnded runs for it.
    fConnections.push_back(connection);
    connection->start();
    return connection;
}

// Removes the connection from the list and then deletes it, so the destructor cannot delete it
// again. The search compares pointers only, so one that is not listed is ignored without being
// touched. Whoever calls this must not use the connection afterwards.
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
    // Not recorded in any list here, unlike the connections: the caller receives the object
    // already started. It is given the platform's route monitor as a plain pointer, so it must not
    // use that monitor after the platform is destroyed.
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
