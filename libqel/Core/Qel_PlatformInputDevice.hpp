#pragma once

#include "Qel_InputAxisCollection.hpp"
#include "Qel_InputDeviceDescriptor.hpp"
#include "Qel_InputDeviceType.hpp"

struct lua_State;

namespace Qel
{

class PlatformInputAxis;

// One input device as scripts see it: an "InputDevice" userdata with
// read-only fields and the methods "vibrate" and "getAxes". Hosts derive
// from it and answer the queries for their hardware. A device owns its axes.
class PlatformInputDevice
{
public:
    static const char kMetatableName[];

    explicit PlatformInputDevice(const InputDeviceDescriptor& descriptor);
    virtual ~PlatformInputDevice();

    PlatformInputDevice(const PlatformInputDevice&) = delete;
    PlatformInputDevice& operator=(const PlatformInputDevice&) = delete;

    virtual const char* GetProductName() const { return nullptr; }
    virtual const char* GetDisplayName() const { return nullptr; }
    virtual const char* GetPermanentStringId() const { return nullptr; }
    virtual const char* GetDriverName() const { return nullptr; }
    // 0: none.
    virtual int GetPlayerNumber() const { return 0; }
    virtual InputDeviceConnectionState GetConnectionState() const
    {
        return InputDeviceConnectionState();
    }
    virtual bool CanVibrate() const { return false; }
    virtual void Vibrate() {}

    const InputDeviceDescriptor& GetDescriptor() const { return fDescriptor; }
    ReadOnlyInputAxisCollection GetAxes() const { return ReadOnlyInputAxisCollection(&fAxes); }
    // Adds an axis numbered after the last one.
    PlatformInputAxis* AddAxis();
    void RemoveAllAxes();

    // Pushes the device's one userdata (made on the first push in a state).
    void PushTo(lua_State* L);

protected:
    virtual PlatformInputAxis* CreateAxisUsing(const InputAxisDescriptor& descriptor);
    virtual void DestroyAxis(PlatformInputAxis* axis);
    // Pushes the value of a field; returns the number of values pushed.
    virtual int OnAccessingField(lua_State* L, const char* key);
    virtual int OnAssigningField(lua_State* L, const char* key, int valueIndex);

private:
    static int OnIndex(lua_State* L);
    static int OnNewIndex(lua_State* L);
    static int OnGarbageCollect(lua_State* L);
    static int OnVibrate(lua_State* L);
    static int OnGetAxes(lua_State* L);

    InputDeviceDescriptor fDescriptor;
    InputAxisCollection fAxes;
    int fLuaReference;
};

} // namespace Qel
