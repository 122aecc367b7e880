#pragma once

#include <cstdint>

struct lua_State;

namespace Qel
{

class LuaContext;
class MCriticalSection;
class MPlatform;
class Runtime;
class Scheduler;

// The runtime as the code below it sees it. Core keeps the Lua state, events,
// listeners and platform objects; the runtime (libqel/Runtime/, above every
// subsystem) owns the display, the physics world and the scheduler and opens
// the engine's libraries. Core reaches it only through this.
class MRuntimeLink
{
public:
    // The runtime itself, for code that hands it on without looking inside.
    virtual Runtime& LinkedRuntime() = 0;
    virtual MPlatform& Platform() const = 0;
    // The critical section that listener dispatch enters.
    virtual const MCriticalSection& CriticalSection() const = 0;
    virtual Scheduler& GetScheduler() const = 0;
    virtual uint32_t GetFrame() const = 0;
    virtual double GetElapsedMS() const = 0;

    // A new Lua state: the engine's libraries and preloads are opened while
    // garbage collection is stopped, then DidOpenLibraries; DidRunInit once
    // the init script ran.
    virtual void OpenEngineLibraries(lua_State* L) = 0;
    virtual void DidOpenLibraries() = 0;
    virtual void DidRunInit(LuaContext& context) = 0;

    // Calls the function below its `nargs` arguments as outside work into
    // the engine (the platform's begin/end pair around it).
    virtual int GuardedCall(lua_State* L, int nargs, int nresults) = 0;
    // A modal session suspends the game (through the host's nesting count
    // when it keeps one) and resumes it.
    virtual void SuspendForModal() = 0;
    virtual void ResumeAfterModal() = 0;

    // Trapped errors: 1 shown, 0 hidden, -1 when the game did not say.
    virtual int ShowsRuntimeErrors() const = 0;
    virtual bool ExitsOnError() const = 0;
    // Set while the trapped-error reporter runs, so it never recurses.
    bool fIsInErrorHandler = false;

protected:
    ~MRuntimeLink() = default;
};

} // namespace Qel
