#pragma once

#include "Display/Qel_LuaProxyVTable.hpp"

#include <cstdint>

class b2Body;
class b2World;

namespace Qel
{

class DisplayObject;

// Holds the body of a physics object and answers its body keys on the
// object's Lua table; keys it does not know fall through to the object.
class DisplayObjectExtensions : public LuaProxyVTable
{
public:
    explicit DisplayObjectExtensions(DisplayObject& owner) : fOwner(owner), fBody(nullptr) {}
    // Lets go of the body: it loses its user data and the next step destroys it.
    virtual ~DisplayObjectExtensions();

    int ValueForKey(lua_State* L, const LuaProxyable& object, const char* key) const override;
    bool SetValueForKey(lua_State* L, LuaProxyable& object, const char* key,
                        int valueIndex) const override;

    void SetBody(b2Body* body, b2World& world);
    b2Body* GetBody() const { return fBody; }

    // The owner was moved (or turned) by a script: the body follows, unless
    // the world is inside its step.
    void DidMove(bool rotated);

    // Bookkeeping of the world's own sleep pass.
    float fSleepTime = 0.f;
    uint32_t fIslandStamp = 0;

private:
    DisplayObject& fOwner;
    b2Body* fBody;
};

} // namespace Qel
