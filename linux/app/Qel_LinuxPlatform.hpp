#pragma once

#include "Qel_MPlatform.hpp"

#include "system/Qel_CustomURLConnection.hpp"
#include "system/Qel_LinuxDevice.hpp"
#include "system/Qel_LinuxDirectories.hpp"
#include "system/Qel_LinuxSystemInfo.hpp"
#include "system/Qel_SchemeHandlers.hpp"
#include "widgets/Qel_LinuxNativeObjects.hpp"
#include "widgets/Qel_LinuxWebObjects.hpp"

#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace Qel
{

class PosixAudioPlayer;
class LinuxImageProvider;
class LinuxVideoProvider;
class LinuxVideoPlayer;
class CurlPump;
class CustomURLConnection;
class RouteMonitor;

class LinuxGLView;
class LinuxInfoPlist;
class OverlayLayer;
class LinuxWebPage;
class LinuxWebPopup;
class TouchInput;
class LinuxPreferenceStore;
class PosixStore;
class PosixStoreProvider;
class MCrypto;

// The platform of the Linux host. The game folder is the resource directory;
// every writable directory lives under a per-game folder of the XDG base
// directories, or under one home folder when the host is given one.
//
//   documents            <data>/Documents
//   application support  <data>/Application Support
//   caches (code 7)      <cache>/Caches
//   system caches (8)    <cache>/.system
//   temporary            <cache>/tmp
//
// where <data> is $XDG_DATA_HOME/korvel/<game> (default ~/.local/share/...)
// and <cache> is $XDG_CACHE_HOME/korvel/<game> (default ~/.cache/...); with a
// home folder both are that folder. Plugins live in
// <install>/lib/korvel/plugins beside the executable's bin folder; files the
// engine itself ships for every game in <install>/share/korvel/resources.
class LinuxPlatform : public MPlatform, private CustomURLConnectionOwner
{
public:
    // The game's build.settings table settings.iphone.plist, read once, on
    // first use, for every host reader (orientations, bundle keys); a file
    // that cannot be used is logged then.
    const LinuxInfoPlist& BundleInfo() const;
    // The bundle keys as `system.getInfo` asks for them: a game without a
    // build.settings hears of it once, here.
    const LinuxInfoPlist& BundleKeys() const;

    // `resourceDirectory` is the game folder; `homeDirectory` (may be null)
    // roots every writable directory, as `--home DIR` asks.
    explicit LinuxPlatform(const char* resourceDirectory = nullptr,
                           const char* homeDirectory = nullptr);
    ~LinuxPlatform() override;

    // ---------------------------------------------------------------- host configuration
    void SetResourceDirectory(const char* path);
    const std::string& GetResourceDirectory() const { return fDirectories.ResourceDirectory(); }
    void SetHomeDirectory(const char* path);
    const std::string& GetHomeDirectory() const { return fDirectories.HomeDirectory(); }
    // The per-game folder name under the XDG directories; by default the game
    // folder's own name.
    void SetGameName(const char* name);
    const std::string& GetGameName() const { return fDirectories.GameName(); }
    // Set once a script asked to end the game (native.requestExit); the host
    // stops its frame loop as when the window closes.
    bool IsExitRequested() const { return fExitRequested; }
    // The status the game asked to end with (1 after the runtime-error
    // alert's button), 0 otherwise.
    int GetExitStatus() const { return fExitStatus; }
    // The layer that draws alerts, the activity indicator and native objects
    // over the scene and takes their touches and keys.
    OverlayLayer& GetOverlay() const;
    // The web engine of web views and the web popup (a WebEngine::Kind;
    // none by default, the automatic choice resolved on first use).
    void SetWebEngine(int kind);
    int GetWebEngine() const;
    // The page `web` lines of an input script act on: the open web popup's,
    // else the newest web view's; null when there is none.
    LinuxWebPage* GetWebInputPage() const;
    // The view's touch path: its inhibit count is raised while an alert is
    // being put up (the view sets it; null without a view).
    void SetTouchInput(TouchInput* touches);

    // The network transfers of this runtime and the route monitor that tells
    // of network changes; the host pumps both between frames.
    CurlPump& GetCurlPump() const;
    RouteMonitor& GetRouteMonitor() const;
    // Overrides the plugins folder found from the executable's location.
    void SetPluginsDirectory(const char* path) { fDirectories.SetPluginsDirectory(path); }
    // Overrides the engine's own resource folder (images and other files the
    // engine ships for every game), <install>/share/korvel/resources.
    void SetEngineResourceDirectory(const char* path)
    {
        fDirectories.SetEngineResourceDirectory(path);
    }
    // The window or headless GL drawable screen surfaces are views over (not
    // owned; it must outlive the runtime). Without one there is no screen
    // surface.
    // The simulated store's catalogue; by default store-products.json in the
    // game folder.
    void SetStoreProductsPath(const char* path) { fStoreProductsPath = path ? path : ""; }
    std::string StoreProductsPath() const;
    // The simulated store once a game's store.init made it, else null.
    PosixStore* GetPosixStore() const;
    void SetGLView(LinuxGLView* view) { fGLView = view; }
    LinuxGLView* GetGLView() const { return fGLView; }
    // Closes the full-screen video player (`video close`); false when none is up.
    bool CloseVideoPlayer() const;
    // Without a GL view, screen surfaces of this size in pixels drawn by the
    // null renderer: scenes update, record and replay, and nothing is drawn.
    void UseNullRenderer(int width, int height);

    // At start: removes the temporaries a killed run of the game left in the
    // folders the engine writes (documents, application support, caches and
    // temporary files), those last changed before `startNanoseconds`, and
    // logs how many. Returns the count.
    int RemoveStaleTemporaries(std::int64_t startNanoseconds) const
    {
        return fDirectories.RemoveStaleTemporaries(startNanoseconds);
    }

    // The folders as they resolve now (no trailing slash).
    std::string DataRoot() const { return fDirectories.DataRoot(); }
    std::string CacheRoot() const { return fDirectories.CacheRoot(); }
    std::string PluginsDirectory() const { return fDirectories.PluginsDirectory(); }
    std::string EngineResourceDirectory() const { return fDirectories.EngineResourceDirectory(); }

    // PathForFile with a plain text result (empty: no result).
    std::string ResolvePath(const char* filename, int baseDir, int flags) const
    {
        return fDirectories.ResolvePath(filename, baseDir, flags);
    }
    // Joins a file name below a directory. Leading slashes and "." parts are
    // dropped; a ".." that would leave the directory makes the answer empty.
    static std::string JoinInside(const std::string& directory, const char* filename)
    {
        return LinuxDirectories::JoinInside(directory, filename);
    }
    // mkdir -p; true when the path is a directory afterwards. On failure
    // `error` (when given) holds the system's reason.
    static bool MakeDirectories(const std::string& path, std::string* error = nullptr)
    {
        return LinuxDirectories::MakeDirectories(path, error);
    }

    LinuxDevice& GetLinuxDevice() const { return *fDevice; }

    // ---------------------------------------------------------------- MPlatform
    Qel_Allocator* GetAllocator() const override { return fAllocator; }
    MPlatformDevice& GetDevice() const override;
    PlatformSurface* CreateScreenSurface() const override;
    PlatformSurface* CreateOffscreenSurface(const PlatformSurface& parent) const override;
    Renderer* CreateRenderer(Qel_Allocator* allocator) const override;
    PlatformTimer* CreateTimerWithCallback(MCallback& callback) const override;

    PlatformBitmap* CreateBitmap(const char* filePath, bool isMask) const override;
    PlatformBitmap* CreateTextBitmap(const char* text, const PlatformFont& font, float width,
                                     float height, const char* alignment,
                                     float& baselineOffset) const override;
    bool SaveImageToPhotoLibrary(const char* filePath) const override;
    bool SaveBitmap(PlatformBitmap* bitmap, const char* filePath, float jpegQuality) const override;
    bool AddBitmapToPhotoLibrary(PlatformBitmap* bitmap) const override;
    const char* GetLastSaveError() const override { return fLastSaveError.c_str(); }
    // The photo library: the pictures folder (DIR/Pictures under a home
    // folder, else $XDG_PICTURES_DIR or ~/Pictures).
    std::string PicturesDirectory() const;

    bool OpenURL(const char* url) const override;
    int CanOpenURL(const char* url) const override;

    bool GetFontMetrics(const PlatformFont& font, PlatformFontMetrics& metrics) const override;
    const MCrypto* GetCrypto() const override;

    void GetPreference(Category category, String& value) const override;
    bool GetPreference(const char* categoryName, const char* keyName,
                       PreferenceLookupResult& result) const override;
    bool SetPreferences(const char* categoryName, const PreferenceCollection& collection,
                        OperationResult& result) const override;
    bool DeletePreferences(const char* categoryName, const char** keyNames,
                           unsigned int keyNameCount, OperationResult& result) const override;

    PlatformEventSound* CreateEventSound(const WeakLuaStateRef& handle,
                                         const char* filePath) const override;
    void ReleaseEventSound(PlatformEventSound* soundID) const override;
    void PlayEventSound(PlatformEventSound* soundID) const override;
    PlatformAudioRecorder* CreateAudioRecorder(const WeakLuaStateRef& handle,
                                               const char* filePath) const override;
    PlatformAudioPlayer* GetAudioPlayer(const WeakLuaStateRef& handle) const override;
    PlatformVideoPlayer* GetVideoPlayer(const WeakLuaStateRef& handle) const override;
    PlatformImageProvider* GetImageProvider(const WeakLuaStateRef& handle) const override;
    PlatformVideoProvider* GetVideoProvider(const WeakLuaStateRef& handle) const override;
    PlatformStoreProvider* GetStoreProvider(const WeakLuaStateRef& handle) const override;

    void SetStatusBarMode(int mode) const override;
    int GetStatusBarMode() const override;
    int GetStatusBarHeight() const override;
    int GetTopStatusBarHeightPixels() const override;
    int GetBottomStatusBarHeightPixels() const override;
    void SetIdleTimer(bool enabled) const override;
    bool GetIdleTimer() const override;
    void GetSafeAreaInsetsPixels(float& top, float& left, float& bottom,
                                 float& right) const override;

    void* ShowNativeAlert(const char* title, const char* message, const char** buttonLabels,
                          unsigned int numButtons, LuaResource* listener) const override;
    void CancelNativeAlert(void* alert, int buttonIndex) const override;
    void SetActivityIndicator(bool visible) const override;
    PlatformWebPopup* GetWebPopup() const override;
    bool CanShowPopup(const char* name) const override;
    bool ShowPopup(lua_State* L, const char* name, int optionsIndex) const override;
    bool HidePopup(const char* name) const override;

    PlatformDisplayObject* CreateNativeTextBox(const Rect& bounds) const override;
    PlatformDisplayObject* CreateNativeTextField(const Rect& bounds) const override;
    void SetKeyboardFocus(PlatformDisplayObject* textObject) const override;
    PlatformDisplayObject* CreateNativeMapView(const Rect& bounds) const override;
    PlatformDisplayObject* CreateNativeWebView(const Rect& bounds) const override;
    PlatformDisplayObject* CreateNativeVideo(const Rect& bounds) const override;

    float GetStandardFontSize() const override;
    int GetFontNames(lua_State* L, int index) const override;
    PlatformFont* CreateFont(int systemFontType, float size) const override;
    PlatformFont* CreateFont(const char* fontName, float size) const override;

    void SetTapDelay(float delay) const override;
    float GetTapDelay() const override;
    void* ScheduleNotification(lua_State* L, int index) const override;
    void ReleaseNotification(void* notificationId) const override;
    void CancelNotification(void* notificationId) const override;
    void RuntimeErrorNotification(const char* errorType, const char* message,
                                  const char* stacktrace) const override;

    void SetNativeProperty(lua_State* L, const char* key, int valueIndex) const override;
    int PushNativeProperty(lua_State* L, const char* key) const override;
    int PushSystemInfo(lua_State* L, const char* key) const override;
    void ReportRuntimeInitFailure(int code, int detail) const override;

    void PathForFile(const char* filename, int baseDir, int flags, String& result) const override;
    void SetDirectory4Path(const char* path) const override;
    void SetDirectory5Path(const char* path) const override;
    bool FileExists(const char* path) const override;
    int SetSync(lua_State* L) const override;
    int GetSync(lua_State* L) const override;

    void BeginRuntime(const Runtime& runtime) const override;
    void EndRuntime(const Runtime& runtime) const override;
    bool RequestSystem(lua_State* L, const char* actionName, int optionsIndex) const override;
    void Suspend() const override;
    void Resume() const override;

    PlatformConnection* HttpRequest(lua_State* L, const char* url, const char* method,
                                    LuaResource* listener, int paramsIndex) const override;
    PlatformConnection* HttpDownload(lua_State* L, const char* url, const char* method,
                                     LuaResource* listener, int paramsIndex, const char* filename,
                                     int baseDir) const override;
    PlatformReachability* CreateReachability(const WeakLuaStateRef& handle, int type,
                                             const char* address) const override;
    bool SupportsNetworkStatus() const override;

    bool ValidateResourceFile(const char* filename, long long size) const override;
    std::string PathForResourceFile(const char* filename) const override;
    std::string PathForDocumentsFile(const char* filename) const override;
    std::string PathForApplicationSupportFile(const char* filename) const override;
    std::string CachesDirectoryPath() const override;
    std::string PathForTemporaryFile(const char* filename) const override;
    std::string PathForPluginsFile(const char* filename) const override;
    std::string AppendPathComponent(const char* filename,
                                    const std::string& directory) const override;

private:
    // Logs "<operation> is not available yet on this platform" once per
    // operation name.
    void NotAvailable(const char* operation) const;
    // The store in the application-support folder as it resolves now.
    LinuxPreferenceStore& PreferenceStore() const;

    Qel_Allocator* fAllocator;
    LinuxDirectories fDirectories;
    mutable std::string fLastSaveError;
    mutable bool fIsSuspended;
    std::unique_ptr<LinuxDevice> fDevice;
    mutable std::set<std::string> fReported; // operations already reported
    std::unique_ptr<RouteMonitor> fRouteMonitor;
    std::unique_ptr<CurlPump> fCurlPump;
    mutable std::vector<CustomURLConnection*> fConnections; // platform requests in flight

    PlatformConnection* StartRequest(lua_State* L, const char* url, const char* method,
                                     LuaResource* listener, int paramsIndex,
                                     const char* filePath) const;
    void ConnectionEnded(CustomURLConnection* connection) override;
    LinuxGLView* fGLView = nullptr;
    std::string fStoreProductsPath;
    mutable std::unique_ptr<PosixStoreProvider> fStoreProvider;
    int fNullSurfaceWidth = 0;
    int fNullSurfaceHeight = 0;
    mutable std::unique_ptr<LinuxPreferenceStore> fPreferenceStore;
    mutable std::unique_ptr<LinuxInfoPlist> fBundleInfo;
    mutable bool fBundleMissingLogged = false;
    mutable bool fIdleTimerEnabled = true;
    mutable float fTapDelay = 0.0f;
    LinuxNativeProperties fNativeProperties;
    // The URL schemes the desktop was asked about, with its answers.
    mutable SchemeHandlers fSchemeHandlers;
    mutable bool fExitRequested = false;
    mutable int fExitStatus = 0;
    // The overlay and the native objects on it.
    LinuxNativeObjects fNativeObjects;
    mutable std::unique_ptr<PosixAudioPlayer> fAudioPlayer;
    // The web popup goes before the overlay it is drawn on.
    LinuxWebObjects fWeb;
    mutable std::unique_ptr<LinuxImageProvider> fImageProvider;
    mutable std::unique_ptr<LinuxVideoProvider> fVideoProvider;
    mutable std::unique_ptr<LinuxVideoPlayer> fVideoPlayer;
};

} // namespace Qel
