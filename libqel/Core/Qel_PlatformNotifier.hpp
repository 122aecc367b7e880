#pragma once

#include "Qel_LuaContext.hpp"

#include <memory>

struct lua_State;

namespace Qel
{

class MEvent;

// Base of every platform object that reports to one Lua listener (a function,
// or a table whose method is named after the event). The listener lives in the
// registry; the weak handle keeps the object from touching a closed state.
class PlatformNotifier
{
public:
    static constexpr int kNoListener = -2;

    PlatformNotifier(const WeakLuaStateRef& handle, bool isPersistent);
    virtual ~PlatformNotifier();

    PlatformNotifier(const PlatformNotifier&) = delete;
    PlatformNotifier& operator=(const PlatformNotifier&) = delete;

    // Calls the listener with the event (a table listener's method
    // `methodName` with the table as self). A listener that is not persistent
    // is released before the call.
    virtual void CallListener(const char* methodName, const MEvent& event);

    // Replaces the listener with the function or table at `index` of L's
    // stack (any other value leaves no listener).
    void SetListener(lua_State* L, int index);
    void SetListener(int index);
    bool HasListener() const { return fListenerRef != kNoListener; }
    // Hands the listener's registry reference to the caller (who must release
    // it) and leaves no listener; kNoListener when there is none.
    int TakeListener()
    {
        const int ref = fListenerRef;
        fListenerRef = kNoListener;
        return ref;
    }
    // The Lua state while it is open, else null.
    lua_State* GetLuaState() const;
    const WeakLuaStateRef& GetHandle() const { return fHandle; }
    void CleanupNotifier();

    // Queues the event for the listener on the next frame and takes it; an
    // event that cannot be delivered is deleted at once. May be called from
    // any thread.
    void ScheduleDispatch(MEvent* event);
    // The same, calling the registry reference `listenerRef` instead of the
    // notifier's own listener.
    void ScheduleDispatch(MEvent* event, int listenerRef);

protected:
    WeakLuaStateRef fHandle;
    int fListenerRef;
    bool fIsPersistent;

private:
    friend class LuaResourceTask;
    // Cleared when the notifier dies, so a task still queued for it knows.
    std::shared_ptr<bool> fAlive;
};

} // namespace Qel
