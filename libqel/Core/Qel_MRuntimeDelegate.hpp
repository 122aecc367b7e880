#pragma once

#include <lua.hpp>

namespace Qel
{

class Runtime;

// The host's hooks into a runtime's life. The base class does nothing; the
// runtime calls each hook only when a delegate is set, and never owns it.
class MRuntimeDelegate
{
public:
    virtual void DidInitLuaLibraries(const Runtime& sender) const {}
    virtual bool ShouldRunMain(const Runtime& sender) const { return true; }
    virtual void WillLoadMain(const Runtime& sender) const {}
    virtual void DidLoadMain(const Runtime& sender) const {}
    virtual void DidLoadContentConfig(const Runtime& sender, lua_State* L) const {}
    virtual void DidLoadConfig(const Runtime& sender, lua_State* L) const {}
    virtual void DidInitDisplay(const Runtime& sender, lua_State* L) const {}
    virtual void WillSuspend(const Runtime& sender) const {}
    virtual void DidSuspend(const Runtime& sender) const {}
    virtual void WillResume(const Runtime& sender) const {}
    virtual void DidResume(const Runtime& sender) const {}
    virtual void WillDestroy(const Runtime& sender) const {}
    virtual ~MRuntimeDelegate() = default;
};

} // namespace Qel
