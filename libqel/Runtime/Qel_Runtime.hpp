#pragma once

#include "Qel_Lua.hpp"
#include "Qel_MCallback.hpp"
#include "Qel_MRuntimeLink.hpp"

#include <cstdint>
#include <string>

struct Qel_Allocator;
struct lua_State;

namespace Qel
{

class Archive;
class Display;
class LuaContext;
class MEvent;
class MPlatform;
class MRuntimeDelegate;
class PhysicsWorld;
class PlatformOpenALPlayer;
class PlatformTimer;
class Scheduler;

// The engine instance: owns the display, the Lua context, the scheduler and
// the archive; loads the application and runs one frame per call.
class Runtime : public MCallback, public MRuntimeLink
{
public:
    enum Property : uint16_t
    {
        kFixedContentOrientation = 0x0001,
        kApplicationLoaded = 0x0004,
        kMainStarted = 0x0008,
        kExitOnError = 0x0020,
        kShowRuntimeErrors = 0x0040,
        kKeepParserFunctions = 0x0080,
        kCustomEngineDelegate = 0x0100,
        kNoInitialFrame = 0x0200,
        kRenderSuppressed = 0x0400,
        kLoadFromFiles = 0x0800,
        kShowRuntimeErrorsSet = 0x4000,
    };

    enum LaunchFlags
    {
        kLaunchShellFirst = 0x2,
        kLaunchWithoutAudio = 0x4,
    };

    enum LoadResult
    {
        kLoaded = 0,
        kNotLoaded = 1,
        kRefused = 2,
    };

    struct LoadParameters
    {
        int32_t flags = kLaunchShellFirst;
        int32_t orientation = 1;
        int32_t contentWidth = -1;
        int32_t contentHeight = -1;
    };

    Runtime(MPlatform& platform, MCallback* timerCallback = nullptr);
    virtual ~Runtime();

    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // A runtime whose Lua context or timer could not be made must not be loaded.
    bool IsValid() const { return fLuaContext && fTimer; }

    void SetProperty(uint16_t mask, bool value);
    bool IsProperty(uint16_t mask) const { return (fProperties & mask) != 0; }

    int LoadApplication(const LoadParameters& params);
    int PushLaunchArgs(lua_State* L, bool create);

    // Running.
    void operator()() override;
    void BeginRunLoop();
    void DispatchEvent(const MEvent& e);
    void DispatchSystemEvent(int type);
    void DispatchInternalSystemEvent(int type);
    void Suspend(bool sendEvents = true);
    void Resume(bool sendEvents = true);
    void SetSuspendFlags(uint32_t mask, bool value);
    // The host's nesting suspend count, when it keeps one: engine code that
    // suspends on its own (modal interactions) goes through it, so it never
    // resumes what the host still holds suspended.
    class MSuspendHost
    {
    public:
        virtual void SuspendRuntime() = 0;
        virtual void ResumeRuntime() = 0;

    protected:
        ~MSuspendHost() = default;
    };
    void SetSuspendHost(MSuspendHost* host) { fSuspendHost = host; }
    MSuspendHost* GetSuspendHost() const { return fSuspendHost; }
    uint64_t GetElapsedTime() const;
    double GetElapsedMS() const override;
    void StepPhysics();
    void HandleMemoryWarning();
    void UpdateOrientation(int orientation);

    // Accessors.
    Display& GetDisplay() const { return *fDisplay; }
    PhysicsWorld& GetPhysicsWorld() const { return *fPhysicsWorld; }
    LuaContext* GetLuaContext() const { return fLuaContext; }
    lua_State* VMContext() const;
    Scheduler& GetScheduler() const override { return *fScheduler; }
    Archive* GetArchive() const { return fArchive; }
    MPlatform& Platform() const override { return fPlatform; }
    Qel_Allocator* Allocator() const { return fAllocator; }
    const MRuntimeDelegate* GetDelegate() const { return fDelegate; }
    void SetDelegate(const MRuntimeDelegate* delegate) { fDelegate = delegate; }
    PlatformTimer* GetTimer() const { return fTimer; }
    int GetFPS() const { return fFPS; }
    int GetRunState() const { return fRunState; }
    bool IsSuspended() const { return fRunState >= 1; }
    uint16_t GetProperties() const { return fProperties; }
    uint32_t GetFrame() const override { return fFrame; }
    const char* GetLaunchAnalytics() const { return fLaunchAnalytics.c_str(); }
    // True once the load-main task found no main chunk it could run.
    bool DidMainFailToLoad() const { return fMainLoadFailed; }

    // The critical section that listener dispatch enters.
    const MCriticalSection& CriticalSection() const override { return fCriticalSection; }

    // MRuntimeLink (Qel_RuntimeLink.cpp).
    Runtime& LinkedRuntime() override;
    void OpenEngineLibraries(lua_State* L) override;
    void DidOpenLibraries() override;
    void DidRunInit(LuaContext& context) override;
    int GuardedCall(lua_State* L, int nargs, int nresults) override;
    void SuspendForModal() override;
    void ResumeAfterModal() override;
    int ShowsRuntimeErrors() const override;
    bool ExitsOnError() const override;

    // Paths of the resource archive, and of config/main when loading from
    // files; resolved through the platform.
    std::string PathForResource(const char* name, int directory, int flags) const;

private:
    class RuntimeCriticalSection : public MCriticalSection
    {
    public:
        explicit RuntimeCriticalSection(const Runtime& owner) : fOwner(owner) {}
        void Begin() const override;
        void End() const override;

    private:
        const Runtime& fOwner;
    };

    friend class LoadMainTask;

    bool LoadConfig(lua_State* L);
    int DoArchiveResource(lua_State* L, const char* name, int nargs);
    void ReadContentConfig(lua_State* L);
    static int PushShellArguments(lua_State* L);
    static int OnShellComplete(lua_State* L);
    void RunMain();

    std::string fLaunchAnalytics;
    Qel_Allocator* fAllocator;
    MPlatform& fPlatform;
    uint64_t fClockStart;
    uint64_t fSuspendedTime;
    uint64_t fSuspendStart;
    Display* fDisplay;
    PhysicsWorld* fPhysicsWorld;
    LuaContext* fLuaContext;
    PlatformTimer* fTimer;
    Scheduler* fScheduler;
    Archive* fArchive;
    RuntimeCriticalSection fCriticalSection;
    uint8_t fFPS;
    int8_t fRunState;
    uint16_t fProperties;
    uint32_t fSuspendOverrides;
    uint32_t fFrame;
    int fLaunchArgsRef;
    const MRuntimeDelegate* fDelegate;
    bool fMainLoadFailed = false;
    MSuspendHost* fSuspendHost = nullptr;
    // The process-wide audio player while this runtime holds a retain on it.
    PlatformOpenALPlayer* fAudioPlayer = nullptr;
};

// Brackets every entry of outside work into the engine: the platform's
// begin/end pair, with removed display objects collected on the way out.
class RuntimeGuard
{
public:
    explicit RuntimeGuard(Runtime& runtime);
    ~RuntimeGuard();

    RuntimeGuard(const RuntimeGuard&) = delete;
    RuntimeGuard& operator=(const RuntimeGuard&) = delete;

private:
    Runtime& fRuntime;
};

} // namespace Qel
