#pragma once

#include <lua.hpp>

#include <string>

namespace Qel
{

class MEvent;
class RefCounter;
class WeakLuaStateRef;

// A script listener kept by native code that outlives one Lua call. It holds
// a registry reference and a weak handle on the issuing Lua state, so it is
// never touched once the Lua context that owns the state has closed.
class LuaResource
{
public:
    LuaResource(const WeakLuaStateRef& handle, int index);
    ~LuaResource();

    LuaResource(const LuaResource&) = delete;
    LuaResource& operator=(const LuaResource&) = delete;

    // Pushes the function to call (and the table for a table listener) and
    // the event table; returns the number of arguments above the function, 0
    // when nothing was pushed.
    int PushListener(const MEvent& event) const;
    int PushListener(lua_State* L, const char* methodName) const;
    // Calls the listener with the event inside the runtime's scope; returns
    // the status of the protected call, 0 when nothing was called.
    int DispatchEvent(const MEvent& event, int nresults = 0) const;
    // Calls the listener with the event in the runtime's begin/end bracket
    // (no collection); for platform requests completing.
    void DispatchEventInRuntime(const MEvent& event) const;
    bool Push(lua_State* L) const;
    // The state while it is alive, otherwise null.
    lua_State* GetL() const;

private:
    RefCounter* fCounter;
    lua_State* fL;
    int fRef;
};

// Walks the pairs of a Lua table: the pair stays on the stack between Next
// calls; the destructor restores the stack.
class LuaTableIterator
{
public:
    LuaTableIterator(lua_State* L, int tableIndex);
    virtual ~LuaTableIterator();

    virtual bool Next();
    virtual const char* GetKey();
    virtual const char* GetValue();
    void PopValue();
    const char* GetString(int index);

private:
    lua_State* fL;
    int fTableIndex;
    int fTop;
    bool fHasPair;
    std::string fKeyText;
};

} // namespace Qel
