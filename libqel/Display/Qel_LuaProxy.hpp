#pragma once

struct lua_State;
typedef int (*lua_CFunction)(lua_State* L);

namespace Qel
{

class LuaProxyable;
class LuaProxyVTable;

// Links the Lua table of an engine object to the object. The table holds the
// proxy in a "_proxy" userdata, sealed so that no other userdata passes for
// one; the proxy is freed by that userdata's garbage collection, never by
// the object.
class LuaProxy
{
public:
    static constexpr int kNoRef = -2;

    static void Initialize(lua_State* L);

    // Makes the "_proxy" userdata and the object's table (registry-held).
    LuaProxy(lua_State* L, LuaProxyable& object, const LuaProxyVTable& delegate,
             const char* className);
    virtual ~LuaProxy();
    LuaProxy(const LuaProxy&) = delete;
    LuaProxy& operator=(const LuaProxy&) = delete;

    int PushTable(lua_State* L) const;
    // Re-takes the registry reference to the table on top of the stack.
    void AcquireTableRef(lua_State* L);
    void ReleaseTableRef(lua_State* L);
    // Strips the table (fields "_proxy", "_class", metatable) and detaches.
    void Invalidate(lua_State* L);

    LuaProxyable* GetProxyable() const { return fObject; }
    const LuaProxyVTable& GetDelegate() const { return *fDelegate; }
    const LuaProxyVTable* GetExtensionsDelegate() const { return fExtensionsDelegate; }
    void SetExtensionsDelegate(const LuaProxyVTable* delegate) { fExtensionsDelegate = delegate; }
    bool HasTableRef() const { return fRef != kNoRef; }

    // Called by the object when it forgets this proxy.
    void ClearObject() { fObject = nullptr; }

    // Raises "ERROR: table expected..." when the value is not a table.
    static LuaProxy* GetProxy(lua_State* L, int index);
    static LuaProxyable* GetProxyable(lua_State* L, int index);
    static bool IsProxy(lua_State* L, int index);

    // system.__proxyindex, __proxynewindex, __proxyregister. Index and
    // NewIndex are pushed through PushHandler.
    static int Index(lua_State* L);
    static int NewIndex(lua_State* L);
    static int Register(lua_State* L);
    // Pushes a closure of the handler over the upvalue it uses to find a
    // table's proxy quickly: the "_proxy" key.
    static void PushHandler(lua_State* L, lua_CFunction handler);

private:
    void CreateTable(lua_State* L, const char* className);
    static int Finalize(lua_State* L);

    LuaProxyable* fObject;
    const LuaProxyVTable* fDelegate;
    const LuaProxyVTable* fExtensionsDelegate;
    int fRef;
};

} // namespace Qel
