#pragma once

#include "Qel_Event.hpp"

#include <cstdint>

namespace Qel
{

class Display;
class DisplayObject;
class HitTestNode;
struct Matrix;
class StageObject;

// Events delivered to the display objects under their point before anyone
// else: the focus object if the stage has one, otherwise the hit objects
// top-most first, then the stage, and only when nobody handled them Runtime.
// Points are given in view (screen) coordinates and converted to content
// coordinates on every dispatch.
class HitEvent : public MEvent
{
public:
    HitEvent(float xScreen, float yScreen);

    const char* Name() const override { return "touch"; }
    int Push(lua_State* L) const override;
    void Dispatch(lua_State* L, Runtime& runtime) const override;
    // The event's bit in a display object's listener mask.
    virtual std::uint8_t GetListenerMask() const { return 0; }

    void SetId(const void* id) { fId = id; }
    const void* GetId() const { return fId; }
    float X() const { return fX; }
    float Y() const { return fY; }

    // Hands the objects removed while a dispatch held them to the orphan
    // group, which finalises them.
    static void ReleaseHeldObjects(Display& display);

protected:
    void ToContent(const Display& display) const;
    bool DispatchToFocus(lua_State* L, Runtime& runtime, DisplayObject& focus) const;
    void CollectHits(const Display& display, HitTestNode& node) const;
    bool PassesMask(const Display& display, const DisplayObject& object) const;
    bool DispatchTree(lua_State* L, HitTestNode& node) const;

    mutable float fX;
    mutable float fY;
    float fXScreen;
    float fYScreen;
    mutable double fTime;
    const void* fId;
};

class TouchEvent : public HitEvent
{
public:
    enum Phase : std::uint16_t
    {
        kBegan = 0,
        kMoved,
        kStationary,
        kEnded,
        kCancelled,
    };

    static const char* StringForPhase(int phase);

    TouchEvent(int phase, float x, float y, float xStart, float yStart, float pressure = -1.f);

    const char* Name() const override { return "touch"; }
    int Push(lua_State* L) const override;
    void Dispatch(lua_State* L, Runtime& runtime) const override;
    std::uint8_t GetListenerMask() const override { return DisplayObjectTouchBit(); }
    void DispatchFocused(lua_State* L, Runtime& runtime, DisplayObject& focus) const;

    int GetPhase() const { return fPhase; }

private:
    static std::uint8_t DisplayObjectTouchBit() { return 1; }
    void StartToContent(const Display& display) const;

    std::uint16_t fPhase;
    float fXStartScreen;
    float fYStartScreen;
    mutable float fXStart;
    mutable float fYStart;
    float fPressure;
    float fXDelta;
    float fYDelta;
};

class TapEvent : public HitEvent
{
public:
    TapEvent(int numTaps, float x, float y) : HitEvent(x, y), fNumTaps(numTaps) {}

    const char* Name() const override { return "tap"; }
    int Push(lua_State* L) const override;
    std::uint8_t GetListenerMask() const override { return 2; }

private:
    int fNumTaps;
};

class DragEvent : public HitEvent
{
public:
    DragEvent(float xStart, float yStart, float x, float y)
        : HitEvent(x, y), fXDelta(x - xStart), fYDelta(y - yStart)
    {
    }

    const char* Name() const override { return "drag"; }
    int Push(lua_State* L) const override;

private:
    float fXDelta;
    float fYDelta;
};

// Mouse input hit-tested like touches: every move, press, release and wheel
// turn, with the buttons and modifier keys held at the time.
class MouseEvent : public HitEvent
{
public:
    enum Type
    {
        kGeneric = 0,
        kUp,
        kDown,
        kDrag,
        kMove,
        kScroll,
    };

    static const char* StringForType(int type);

    MouseEvent(int type, float x, float y, float scrollX, float scrollY, int clickCount,
               bool isPrimaryButtonDown, bool isSecondaryButtonDown, bool isMiddleButtonDown,
               bool isShiftDown, bool isAltDown, bool isCtrlDown, bool isCommandDown)
        : HitEvent(x, y), fType(type), fPrimary(isPrimaryButtonDown),
          fSecondary(isSecondaryButtonDown), fMiddle(isMiddleButtonDown), fScrollX(scrollX),
          fScrollY(scrollY), fShift(isShiftDown), fAlt(isAltDown), fClickCount(clickCount),
          fCtrl(isCtrlDown), fCommand(isCommandDown)
    {
    }

    const char* Name() const override { return "mouse"; }
    int Push(lua_State* L) const override;
    std::uint8_t GetListenerMask() const override { return 8; }

private:
    int fType;
    bool fPrimary;
    bool fSecondary;
    bool fMiddle;
    float fScrollX;
    float fScrollY;
    bool fShift;
    bool fAlt;
    int fClickCount;
    bool fCtrl;
    bool fCommand;
};

// All touches that changed together, for multitouch mode; each goes to the
// object holding its touch's focus, if any.
class MultitouchEvent : public MEvent
{
public:
    MultitouchEvent(const TouchEvent* touches, int count) : fTouches(touches), fCount(count) {}

    const char* Name() const override { return "touch"; }
    void Dispatch(lua_State* L, Runtime& runtime) const override;

private:
    const TouchEvent* fTouches;
    int fCount;
};

} // namespace Qel
