#pragma once

// The one door from the platform-neutral engine to the operating system.
// Every operation a host cannot serve answers false, 0, null or nothing and
// never throws; factories hand ownership of what they return to the caller.
//
// Types that belong to other parts of the engine are only forward-declared
// here, so that this header stays cheap to include.

#include <string>

struct Qel_Allocator;
struct lua_State;

namespace Qel
{

class MCallback;
class MCrypto;
class MPlatformDevice;
class LuaResource;
class OperationResult;
class PlatformAudioPlayer;
class PlatformAudioRecorder;
class PlatformBitmap;
class PlatformConnection;
class PlatformDisplayObject;
class PlatformEventSound;
class PlatformFont;
class PlatformImageProvider;
class PlatformReachability;
class PlatformStoreProvider;
class PlatformSurface;
class PlatformTimer;
class PlatformVideoPlayer;
class PlatformVideoProvider;
class PlatformWebPopup;
class PreferenceCollection;
class PreferenceLookupResult;
class Renderer;
struct Rect;
class Runtime;
class String;
class WeakLuaStateRef;

// What a font's metrics query answers, in points; `valid` is false when the
// platform could not measure the font (the caller then has nothing to report).
struct PlatformFontMetrics
{
    bool valid = false;
    float ascent = 0.0f;
    float descent = 0.0f; // negative below the baseline
    float leading = 0.0f;
    float height = 0.0f; // ascent minus descent
};

class MPlatform
{
public:
    // Base-directory codes: the Lua directory tokens map onto these.
    enum Directory
    {
        kResourceDir = 0,
        kDocumentsDir = 1,
        kTmpDir = 2,
        kSystemResourceDir = 3, // the application's own resources
        kDirectory4 = 4,
        kDirectory5 = 5,
        kInternalDocumentsDir = 6, // behaves as documents
        kCachesDir = 7,
        kSystemCachesDir = 8,
        kPluginsDir = 9,
        kVirtualTexturesDir = 10, // behaves as documents
        kApplicationSupportDir = 11,

        kNumDirs
    };

    // Flags of PathForFile.
    enum PathFlags
    {
        kDefaultPathFlags = 0,
        kTestFileExists = 0x2, // a path that does not exist is no result
    };

    // Fixed-value preference categories (answered from the locale).
    enum Category
    {
        kLocaleIdentifier = 0,
        kLocaleLanguage = 1,
        kLocaleCountry = 2,
        kUILanguage = 3,
    };

    // Answers of CanOpenURL.
    enum
    {
        kCanOpenURLUndecidable = -1,
    };

    virtual ~MPlatform() = default;

    // ---------------------------------------------------------------- memory, device, surfaces
    virtual Qel_Allocator* GetAllocator() const = 0;
    virtual MPlatformDevice& GetDevice() const = 0;
    virtual PlatformSurface* CreateScreenSurface() const = 0;
    virtual PlatformSurface* CreateOffscreenSurface(const PlatformSurface& parent) const = 0;
    // The renderer that draws into this platform's screen surfaces: the host
    // chooses the backend, the display only knows `Renderer`. Made current
    // surface first; null when the host cannot draw.
    virtual Renderer* CreateRenderer(Qel_Allocator* allocator) const = 0;
    virtual PlatformTimer* CreateTimerWithCallback(MCallback& callback) const = 0;

    // ---------------------------------------------------------------- bitmaps and images
    virtual PlatformBitmap* CreateBitmap(const char* filePath, bool isMask) const = 0;
    // width and height in pixels (0 = measure); alignment "left", "center" or
    // "right"; the baseline offset is written by the call.
    virtual PlatformBitmap* CreateTextBitmap(const char* text, const PlatformFont& font,
                                             float width, float height, const char* alignment,
                                             float& baselineOffset) const = 0;
    virtual bool SaveImageToPhotoLibrary(const char* filePath) const = 0;
    virtual bool SaveBitmap(PlatformBitmap* bitmap, const char* filePath,
                            float jpegQuality) const = 0;
    virtual bool AddBitmapToPhotoLibrary(PlatformBitmap* bitmap) const = 0;
    // Why the last SaveBitmap or AddBitmapToPhotoLibrary answered false.
    virtual const char* GetLastSaveError() const { return "not supported on this platform"; }

    // ---------------------------------------------------------------- URLs
    virtual bool OpenURL(const char* url) const = 0;
    // 1 yes, 0 no, kCanOpenURLUndecidable for no text or no valid URL.
    virtual int CanOpenURL(const char* url) const = 0;

    // ---------------------------------------------------------------- fonts and crypto
    virtual bool GetFontMetrics(const PlatformFont& font, PlatformFontMetrics& metrics) const = 0;
    // Null until the host has a crypto object.
    virtual const MCrypto* GetCrypto() const = 0;

    // ---------------------------------------------------------------- preferences
    virtual void GetPreference(Category category, String& value) const = 0;
    // The lookup's outcome is written to `result`; false means the platform
    // left `result` untouched because it has no preference store yet.
    virtual bool GetPreference(const char* categoryName, const char* keyName,
                               PreferenceLookupResult& result) const = 0;
    virtual bool SetPreferences(const char* categoryName, const PreferenceCollection& collection,
                                OperationResult& result) const = 0;
    virtual bool DeletePreferences(const char* categoryName, const char** keyNames,
                                   unsigned int keyNameCount, OperationResult& result) const = 0;

    // ---------------------------------------------------------------- sounds, media, store
    virtual PlatformEventSound* CreateEventSound(const WeakLuaStateRef& handle,
                                                 const char* filePath) const = 0;
    virtual void ReleaseEventSound(PlatformEventSound* soundID) const = 0;
    virtual void PlayEventSound(PlatformEventSound* soundID) const = 0;
    virtual PlatformAudioRecorder* CreateAudioRecorder(const WeakLuaStateRef& handle,
                                                       const char* filePath) const = 0;
    virtual PlatformAudioPlayer* GetAudioPlayer(const WeakLuaStateRef& handle) const = 0;
    virtual PlatformVideoPlayer* GetVideoPlayer(const WeakLuaStateRef& handle) const = 0;
    virtual PlatformImageProvider* GetImageProvider(const WeakLuaStateRef& handle) const = 0;
    virtual PlatformVideoProvider* GetVideoProvider(const WeakLuaStateRef& handle) const = 0;
    virtual PlatformStoreProvider* GetStoreProvider(const WeakLuaStateRef& handle) const = 0;

    // ---------------------------------------------------------------- status bar and screen
    virtual void SetStatusBarMode(int mode) const = 0;
    virtual int GetStatusBarMode() const = 0;
    virtual int GetStatusBarHeight() const = 0;
    virtual int GetTopStatusBarHeightPixels() const = 0;
    virtual int GetBottomStatusBarHeightPixels() const = 0;
    virtual void SetIdleTimer(bool enabled) const = 0;
    virtual bool GetIdleTimer() const = 0;
    virtual void GetSafeAreaInsetsPixels(float& top, float& left, float& bottom,
                                         float& right) const = 0;

    // ---------------------------------------------------------------- alerts and popups
    // `listener` may be null. The handle is opaque and owned by the platform.
    virtual void* ShowNativeAlert(const char* title, const char* message, const char** buttonLabels,
                                  unsigned int numButtons, LuaResource* listener) const = 0;
    virtual void CancelNativeAlert(void* alert, int buttonIndex) const = 0;
    virtual void SetActivityIndicator(bool visible) const = 0;
    virtual PlatformWebPopup* GetWebPopup() const = 0;
    virtual bool CanShowPopup(const char* name) const = 0;
    virtual bool ShowPopup(lua_State* L, const char* name, int optionsIndex) const = 0;
    virtual bool HidePopup(const char* name) const = 0;

    // ---------------------------------------------------------------- native display objects
    virtual PlatformDisplayObject* CreateNativeTextBox(const Rect& bounds) const = 0;
    virtual PlatformDisplayObject* CreateNativeTextField(const Rect& bounds) const = 0;
    virtual void SetKeyboardFocus(PlatformDisplayObject* textObject) const = 0;
    virtual PlatformDisplayObject* CreateNativeMapView(const Rect& bounds) const = 0;
    virtual PlatformDisplayObject* CreateNativeWebView(const Rect& bounds) const = 0;
    virtual PlatformDisplayObject* CreateNativeVideo(const Rect& bounds) const = 0;

    // ---------------------------------------------------------------- fonts
    virtual float GetStandardFontSize() const = 0;
    // Fills the table at `index` with font names; answers how many.
    virtual int GetFontNames(lua_State* L, int index) const = 0;
    virtual PlatformFont* CreateFont(int systemFontType, float size) const = 0;
    virtual PlatformFont* CreateFont(const char* fontName, float size) const = 0;

    // ---------------------------------------------------------------- taps and notifications
    virtual void SetTapDelay(float delay) const = 0;
    virtual float GetTapDelay() const = 0;
    virtual void* ScheduleNotification(lua_State* L, int index) const = 0;
    virtual void ReleaseNotification(void* notificationId) const = 0;
    // A null id cancels every notification.
    virtual void CancelNotification(void* notificationId) const = 0;
    virtual void RuntimeErrorNotification(const char* errorType, const char* message,
                                          const char* stacktrace) const = 0;

    // ---------------------------------------------------------------- properties and system info
    virtual void SetNativeProperty(lua_State* L, const char* key, int valueIndex) const = 0;
    virtual int PushNativeProperty(lua_State* L, const char* key) const = 0;
    // Pushes exactly one value (nil for an unknown key); 0 for a null state.
    virtual int PushSystemInfo(lua_State* L, const char* key) const = 0;
    // Called by the runtime's constructor when it could not make its Lua
    // context or its frame timer.
    virtual void ReportRuntimeInitFailure(int code, int detail) const = 0;

    // ---------------------------------------------------------------- paths and files
    // Resolves a file name (null: the directory itself) in a base directory.
    // Unresolved leaves `result` empty.
    virtual void PathForFile(const char* filename, int baseDir, int flags,
                             String& result) const = 0;
    virtual void SetDirectory4Path(const char* path) const = 0;
    virtual void SetDirectory5Path(const char* path) const = 0;
    virtual bool FileExists(const char* path) const = 0;
    virtual int SetSync(lua_State* L) const = 0;
    virtual int GetSync(lua_State* L) const = 0;

    // ---------------------------------------------------------------- runtime scope
    virtual void BeginRuntime(const Runtime& runtime) const = 0;
    virtual void EndRuntime(const Runtime& runtime) const = 0;
    virtual bool RequestSystem(lua_State* L, const char* actionName, int optionsIndex) const = 0;
    virtual void Suspend() const = 0;
    virtual void Resume() const = 0;

    // ---------------------------------------------------------------- network
    virtual PlatformConnection* HttpRequest(lua_State* L, const char* url, const char* method,
                                            LuaResource* listener, int paramsIndex) const = 0;
    virtual PlatformConnection* HttpDownload(lua_State* L, const char* url, const char* method,
                                             LuaResource* listener, int paramsIndex,
                                             const char* filename, int baseDir) const = 0;
    // `type` is the reachability kind of the network library.
    virtual PlatformReachability* CreateReachability(const WeakLuaStateRef& handle, int type,
                                                     const char* address) const = 0;
    virtual bool SupportsNetworkStatus() const = 0;

    // ---------------------------------------------------------------- the platform's own paths
    // Byte size compared exactly; false for a null name or a missing file.
    virtual bool ValidateResourceFile(const char* filename, long long size) const = 0;
    // Each answers the full path, or an empty text when there is none. A null
    // name answers the directory itself.
    virtual std::string PathForResourceFile(const char* filename) const = 0;
    virtual std::string PathForDocumentsFile(const char* filename) const = 0;
    virtual std::string PathForApplicationSupportFile(const char* filename) const = 0;
    virtual std::string CachesDirectoryPath() const = 0;
    virtual std::string PathForTemporaryFile(const char* filename) const = 0;
    virtual std::string PathForPluginsFile(const char* filename) const = 0;
    // The directory for a null name, else the directory joined with the name.
    virtual std::string AppendPathComponent(const char* filename,
                                            const std::string& directory) const = 0;
};

} // namespace Qel
