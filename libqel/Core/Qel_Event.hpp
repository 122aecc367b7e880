/*
 * Declares the event types that are delivered to Lua. A caller constructs an event, sets its
 * optional parts, then calls Dispatch, which uses Push and Name to make the table. Events store
 * the pointers they are given, to strings, argument arrays, devices and axes, without copying or
 * freeing them, so the data behind them has to live until Dispatch returns. KeyEvent and
 * CharacterEvent also keep the listeners' answer, to be read with GetResult afterwards.
 */
#pragma once

#include <lua.hpp>

namespace Qel
{

class Runtime;
class PlatformInputDevice;
class PlatformInputAxis;

// Base of every engine event: a name, a Lua table built by Push, and a
// delivery decided by Dispatch (by default `Runtime:dispatchEvent(event)`).
class MEvent
{
public:
    // Push hands this to Lua::NewEvent. ErrorEvent does not define it, so that class stays
    // abstract and serves only as a base.
    virtual const char* Name() const = 0;
    // Leaves one new table on the stack and returns 1. An override has to keep to that, because
    // the dispatch call counts on exactly one event argument.
    virtual int Push(lua_State* L) const;
    // Const, so that shared constants such as FrameEvent::Constant() can be sent; types that
    // record an answer do so in a mutable member.
    virtual void Dispatch(lua_State* L, Runtime& runtime) const;
    virtual ~MEvent() = default;
};

// An event that may carry a failure: "errorMessage" and "errorCode" are set
// only when a message is present.
class ErrorEvent : public MEvent
{
public:
    ErrorEvent() : fErrorMsg(nullptr), fErrorCode(0) {}
    // With a null message Push leaves out the code as well, whatever its value.
    void SetError(const char* message, int code)
    {
        fErrorMsg = message;
        fErrorCode = code;
    }
    int Push(lua_State* L) const override;

protected:
    const char* fErrorMsg;
    int fErrorCode;
};

class FrameEvent : public MEvent
{
public:
    // One shared instance is enough because the event holds no data: frame and time are read from
    // the runtime link at each Push.
    static const FrameEvent& Constant();
    const char* Name() const override { return "enterFrame"; }
    int Push(lua_State* L) const override;
};

class LateUpdateEvent : public MEvent
{
public:
    static const LateUpdateEvent& Constant();
    const char* Name() const override { return "lateUpdate"; }
    int Push(lua_State* L) const override;
};

class SystemEvent : public MEvent
{
public:
    // The values index the name table in StringForType, so a new type goes before kNumTypes and
    // needs its name at the same position there.
    enum Type
    {
        kOnAppExit = 0,
        kOnAppStart,
        kOnAppSuspend,
        kOnAppResume,
        kOnAppOpen,
        kNumTypes
    };

    static const char* StringForType(int type);

    explicit SystemEvent(Type type) : fType(type) {}
    const char* Name() const override { return "system"; }
    int Push(lua_State* L) const override;

protected:
    unsigned char fType;
};

// Has the same fields as SystemEvent under a separate name, because the inherited Push calls Name
// virtually.
class InternalSystemEvent : public SystemEvent
{
public:
    explicit InternalSystemEvent(Type type) : SystemEvent(type) {}
    const char* Name() const override { return "_internalSystem"; }
};

class SystemOpenEvent : public SystemEvent
{
public:
    explicit SystemOpenEvent(const char* url)
        : SystemEvent(kOnAppOpen), fUrl(url), fArgCount(0), fArgs(nullptr), fCommandLineDir(nullptr)
    {
    }
    // The count must not exceed the array, since Push reads fArgs[0] to fArgs[count - 1]. A null
    // array gives an empty list.
    void SetCommandLineArgs(int count, const char** args)
    {
        fArgCount = count;
        fArgs = args;
    }
    void SetCommandLineDir(const char* dir) { fCommandLineDir = dir; }
    int Push(lua_State* L) const override;

private:
    const char* fUrl;
    int fArgCount;
    const char** fArgs;
    const char* fCommandLineDir;
};

class OrientationEvent : public MEvent
{
public:
    // Narrowing to a byte keeps the enum's 0 to 6 intact. A -1 becomes 255, which Push reports as
    // "unknown" with a delta of 0.
    OrientationEvent(int newOrientation, int previousOrientation)
        : fType(static_cast<unsigned char>(newOrientation)),
          fPrevious(static_cast<unsigned char>(previousOrientation))
    {
    }
    const char* Name() const override { return "orientation"; }
    int Push(lua_State* L) const override;

private:
    unsigned char fType;
    unsigned char fPrevious;
};

// Carries no data of its own, so the inherited Push is enough.
class ResizeEvent : public MEvent
{
public:
    const char* Name() const override { return "resize"; }
};

class MemoryWarningEvent : public MEvent
{
public:
    const char* Name() const override { return "memoryWarning"; }
};

class CompletionEvent : public MEvent
{
public:
    const char* Name() const override { return "completion"; }
};

class FinalizeEvent : public MEvent
{
public:
    const char* Name() const override { return "finalize"; }
};

// Events whose Runtime listeners may claim them: handled when the dispatch
// returned a true Lua value (a failed call counts as handled).
class KeyEvent : public MEvent
{
public:
    enum Phase
    {
        kDown = 0,
        kUp
    };

    KeyEvent(int phase, const char* keyName, int nativeKeyCode, bool isShiftDown, bool isAltDown,
             bool isCtrlDown, bool isCommandDown)
        : fPhase(phase), fKeyName(keyName), fNativeKeyCode(nativeKeyCode),
          fIsShiftDown(isShiftDown), fIsAltDown(isAltDown), fIsCtrlDown(isCtrlDown),
          fIsCommandDown(isCommandDown), fHandled(false)
    {
    }
    const char* Name() const override { return "key"; }
    int Push(lua_State* L) const override;
    void Dispatch(lua_State* L, Runtime& runtime) const override;
    bool GetResult() const { return fHandled; }
    int GetPhase() const { return fPhase; }
    const char* GetKeyName() const { return fKeyName; }
    bool IsShiftDown() const { return fIsShiftDown; }
    bool IsCtrlDown() const { return fIsCtrlDown; }
    bool IsAltDown() const { return fIsAltDown; }
    bool IsCommandDown() const { return fIsCommandDown; }
    // The device the key belongs to (borrowed); none for the keyboard.
    void SetDevice(PlatformInputDevice* device) { fDevice = device; }

private:
    PlatformInputDevice* fDevice = nullptr;
    int fPhase;
    const char* fKeyName;
    int fNativeKeyCode;
    bool fIsShiftDown, fIsAltDown, fIsCtrlDown, fIsCommandDown;
    // Mutable because the const Dispatch writes it. It is false until then, and a repeated
    // Dispatch overwrites it.
    mutable bool fHandled;
};

class CharacterEvent : public MEvent
{
public:
    explicit CharacterEvent(const char* character) : fCharacter(character), fHandled(false) {}
    const char* Name() const override { return "character"; }
    int Push(lua_State* L) const override;
    void Dispatch(lua_State* L, Runtime& runtime) const override;
    bool GetResult() const { return fHandled; }
    const char* GetCharacter() const { return fCharacter; }
    void SetDevice(PlatformInputDevice* device) { fDevice = device; }

private:
    PlatformInputDevice* fDevice = nullptr;
    const char* fCharacter;
    mutable bool fHandled;
};

// Progress of a sprite's sequence; sent to the sprite's own listeners (the
// dispatcher adds "target").
class SpriteEvent : public MEvent
{
public:
    enum Phase
    {
        kBegan = 0,
        kNext,
        kBounce,
        kLoop,
        kEnded,
        kNumPhases
    };

    static const char* StringForPhase(int phase);

    // A phase of -1 is stored as 255, fails the range check in StringForPhase and reaches Lua as
    // "unknown".
    explicit SpriteEvent(int phase) : fPhase(static_cast<unsigned char>(phase)) {}
    const char* Name() const override { return "sprite"; }
    int Push(lua_State* L) const override;

private:
    unsigned char fPhase;
};

// A device connected, disconnected or changed.
class InputDeviceStatusEvent : public MEvent
{
public:
    InputDeviceStatusEvent(PlatformInputDevice* device, bool connectionStateChanged,
                           bool reconfigured)
        : fDevice(device), fConnectionStateChanged(connectionStateChanged),
          fReconfigured(reconfigured)
    {
    }
    const char* Name() const override { return "inputDeviceStatus"; }
    int Push(lua_State* L) const override;

private:
    PlatformInputDevice* fDevice;
    bool fConnectionStateChanged;
    bool fReconfigured;
};

// A new raw value of one axis of a device.
class AxisEvent : public MEvent
{
public:
    // Device and axis may be null; Push then leaves out the fields that depend on them.
    AxisEvent(PlatformInputDevice* device, const PlatformInputAxis* axis, float rawValue)
        : fDevice(device), fAxis(axis), fRawValue(rawValue)
    {
    }
    const char* Name() const override { return "axis"; }
    int Push(lua_State* L) const override;

private:
    PlatformInputDevice* fDevice;
    const PlatformInputAxis* fAxis;
    float fRawValue;
};

} // namespace Qel
