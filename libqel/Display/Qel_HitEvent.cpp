/*
 * Delivers a point event to the Lua listeners of the display objects under it. Dispatch converts
 * the screen point to content coordinates, then either walks from the stage's focus object up to
 * its root or builds a tree of HitTestNodes and walks it top-most first. The converted values live
 * in mutable fields that Push copies into the event table, so conversion has to come before the
 * listener calls. Objects are flagged as being in dispatch while listeners run, and
 * ReleaseHeldObjects comes last, after those flags are cleared.
 */
#include "Qel_HitEvent.hpp"

#include "Qel_Display.hpp"
#include "Qel_DisplayObject.hpp"
#include "Qel_GroupObject.hpp"
#include "Qel_HitTestNode.hpp"
#include "Qel_Lua.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_StageObject.hpp"

#include <lua.hpp>

#include <cmath>
#include <vector>

namespace Qel
{

HitEvent::HitEvent(float xScreen, float yScreen)
    : fX(xScreen), fY(yScreen), fXScreen(xScreen), fYScreen(yScreen), fTime(-1.0), fId(nullptr)
{
}

int HitEvent::Push(lua_State* L) const
{
    MEvent::Push(L);
    // A negative time means not yet stamped. It is filled in once, so every listener of this event
    // reads the same time however often the table is built.
    if (fTime < 0.0)
    {
        Runtime* runtime = LuaContext::GetRuntime(L);
        fTime = runtime ? runtime->GetElapsedMS() : 0.0;
    }
    lua_pushnumber(L, fX);
    lua_setfield(L, -2, "x");
    lua_pushnumber(L, fY);
    lua_setfield(L, -2, "y");
    lua_pushnumber(L, fTime);
    lua_setfield(L, -2, "time");
    return 1;
}

void HitEvent::ToContent(const Display& display) const
{
    // Starting from the untouched screen values keeps a second dispatch from converting an already
    // converted point.
    fX = fXScreen;
    fY = fYScreen;
    display.ScreenToContent(fX, fY);
}

void HitEvent::Dispatch(lua_State* L, Runtime& runtime) const
{
    Display& display = runtime.GetDisplay();
    ToContent(display);
    StageObject& stage = display.GetStage();
    bool handled = false;
    if (DisplayObject* focus = stage.GetFocus())
    {
        handled = DispatchToFocus(L, runtime, *focus);
    }
    else
    {
        stage.UpdateTransform(Matrix::Identity());
        // Lives only in this block: its destructor clears the dispatch flags before
        // ReleaseHeldObjects moves removed objects on.
        HitTestNode root(stage, nullptr);
        CollectHits(display, root);
        handled = DispatchTree(L, root);
    }
    if (!handled)
    {
        MEvent::Dispatch(L, runtime);
    }
    ReleaseHeldObjects(display);
}

void HitEvent::ReleaseHeldObjects(Display& display)
{
    // What listeners removed during the delivery can go now.
    StageObject& holding = display.GetHoldingGroup();
    StageObject& orphanage = display.GetOrphanage();
    // Taking from the end until the group is empty reverses the order: A, B, C arrive in the
    // orphanage as C, B, A.
    while (holding.NumChildren() > 0)
    {
        DisplayObject* child = holding.Remove(holding.NumChildren() - 1);
        orphanage.Insert(-1, child, false);
    }
}

bool HitEvent::DispatchToFocus(lua_State* L, Runtime&, DisplayObject& focus) const
{
    // The chain is stored before listeners run, so that the flags can be cleared on the same
    // objects even if a listener changes a parent.
    std::vector<DisplayObject*> path;
    for (DisplayObject* o = &focus; o; o = o->GetParent())
    {
        path.push_back(o);
        o->SetPropertyFlag(DisplayObject::kIsInHitDispatch, true);
        if (o->IsRoot())
        {
            break;
        }
    }
    const std::uint8_t bit = GetListenerMask();
    bool handled = false;
    for (DisplayObject* o : path)
    {
        // Once the event is handled the loop goes on only to clear flags. If a button's group
        // handles it, the stage is not called but is still unflagged.
        if (!handled && (o->GetListenerMask() & bit))
        {
            handled = o->DispatchEventWithResult(L, *this);
        }
        o->SetPropertyFlag(DisplayObject::kIsInHitDispatch, false);
    }
    return handled;
}

bool HitEvent::PassesMask(const Display& display, const DisplayObject& object) const
{
    // A mask limits hits to its set pixels, inside the (mask-clipped) stage
    // bounds, unless isHitTestMasked was turned off.
    if (!object.GetMask() || !object.IsProperty(DisplayObject::kIsHitTestMasked))
    {
        return true;
    }
    return object.GetStageBounds().HitTest(fX, fY) &&
           object.HitTestMask(display.GetAllocator(), fX, fY);
}

// Adds the hit descendants of node's group to node, recursing one call per nesting level, which
// GroupObject::kMaxNesting bounds. Children are visited bottom to top and prepended, so if
// children 0 and 2 are hit the list reads 2, 0.
void HitEvent::CollectHits(const Display& display, HitTestNode& node) const
{
    GroupObject* group = node.GetObject().AsGroupObject();
    if (!group)
    {
        return;
    }
    for (int i = 0; i < group->NumChildren(); ++i)
    {
        DisplayObject& child = group->ChildAt(i);
        if (!child.ShouldHitTest() || child.SkipsHitTest() || child.GetFocusId() ||
            !child.CanHitTest())
        {
            continue;
        }
        if (child.AsGroupObject())
        {
            if (!child.HitTest(fX, fY) || !PassesMask(display, child))
            {
                continue;
            }
            HitTestNode* childNode = new HitTestNode(child, &node);
            CollectHits(display, *childNode);
            // A group counts as hit only through a descendant; otherwise its node is deleted,
            // which also clears the flag its constructor set.
            if (childNode->GetChildCount() > 0)
            {
                node.Prepend(childNode);
            }
            else
            {
                delete childNode;
            }
            continue;
        }
        if (child.IsOffScreen() || !child.GetStageBounds().HitTest(fX, fY) ||
            !PassesMask(display, child))
        {
            continue;
        }
        child.Prepare(display);
        // Force-draw is on only for the length of the test, and the object's own setting is put
        // back before any listener can run.
        const bool wasForced = child.IsForceDraw();
        child.SetForceDraw(true);
        const bool hit = child.HitTest(fX, fY);
        child.SetForceDraw(wasForced);
        if (hit)
        {
            node.Prepend(new HitTestNode(child, &node));
        }
    }
}

// Children go before their parent: for a group holding a top and a bottom leaf, both hit, the
// calls run top, bottom, group, stage until one returns true. A listener may remove objects
// meanwhile; the flag set by each node keeps them from being deleted, so the references stay
// valid.
bool HitEvent::DispatchTree(lua_State* L, HitTestNode& node) const
{
    const std::uint8_t bit = GetListenerMask();
    for (HitTestNode* child = node.GetFirstChild(); child; child = child->GetNext())
    {
        bool handled = false;
        if (child->GetChildCount() > 0)
        {
            handled = DispatchTree(L, *child);
        }
        else if (child->GetObject().GetListenerMask() & bit)
        {
            handled = child->GetObject().DispatchEventWithResult(L, *this);
        }
        if (handled)
        {
            return true;
        }
    }
    // Reached when no descendant handled the event. With no hits at all this is the stage itself,
    // called before Runtime.
    return node.GetObject().DispatchEventWithResult(L, *this);
}

// ---------------------------------------------------------------------------

const char* TouchEvent::StringForPhase(int phase)
{
    static const char* const kNames[] = {"began", "moved", "stationary", "ended", "cancelled"};
    // Names are in Phase order; a value outside the enum reads as began.
    return (phase >= 0 && phase <= kCancelled) ? kNames[phase] : "began";
}

// The deltas come from screen coordinates and stay that way, while the start point is converted at
// each dispatch.
TouchEvent::TouchEvent(int phase, float x, float y, float xStart, float yStart, float pressure)
    : HitEvent(x, y), fPhase(static_cast<std::uint16_t>(phase)), fXStartScreen(xStart),
      fYStartScreen(yStart), fXStart(xStart), fYStart(yStart), fPressure(pressure),
      fXDelta(x - xStart), fYDelta(y - yStart)
{
}

int TouchEvent::Push(lua_State* L) const
{
    HitEvent::Push(L);
    lua_pushstring(L, StringForPhase(fPhase));
    lua_setfield(L, -2, "phase");
    lua_pushnumber(L, fXStart);
    lua_setfield(L, -2, "xStart");
    lua_pushnumber(L, fYStart);
    lua_setfield(L, -2, "yStart");
    lua_pushinteger(L, static_cast<lua_Integer>(std::trunc(fXDelta)));
    lua_setfield(L, -2, "xDelta");
    lua_pushinteger(L, static_cast<lua_Integer>(std::trunc(fYDelta)));
    lua_setfield(L, -2, "yDelta");
    // The constructor's default pressure of -1 leaves the field out of the table.
    if (fPressure >= 0.f)
    {
        lua_pushnumber(L, fPressure);
        lua_setfield(L, -2, "pressure");
    }
    if (fId)
    {
        lua_pushlightuserdata(L, const_cast<void*>(fId));
        lua_setfield(L, -2, "id");
    }
    return 1;
}

void TouchEvent::StartToContent(const Display& display) const
{
    fXStart = fXStartScreen;
    fYStart = fYStartScreen;
    display.ScreenToContent(fXStart, fYStart);
}

void TouchEvent::Dispatch(lua_State* L, Runtime& runtime) const
{
    StartToContent(runtime.GetDisplay());
    HitEvent::Dispatch(L, runtime);
}

void TouchEvent::DispatchFocused(lua_State* L, Runtime& runtime, DisplayObject& focus) const
{
    StartToContent(runtime.GetDisplay());
    ToContent(runtime.GetDisplay());
    // The result is dropped, so an unhandled touch does not go on to Runtime, and held objects
    // wait for the caller to release them.
    DispatchToFocus(L, runtime, focus);
}

int TapEvent::Push(lua_State* L) const
{
    HitEvent::Push(L);
    lua_pushinteger(L, fNumTaps);
    lua_setfield(L, -2, "numTaps");
    return 1;
}

int DragEvent::Push(lua_State* L) const
{
    HitEvent::Push(L);
    // Truncation drops the fraction towards zero: -2.7 becomes -2.
    lua_pushinteger(L, static_cast<lua_Integer>(std::trunc(fXDelta)));
    lua_setfield(L, -2, "xDelta");
    lua_pushinteger(L, static_cast<lua_Integer>(std::trunc(fYDelta)));
    lua_setfield(L, -2, "yDelta");
    return 1;
}

const char* MouseEvent::StringForType(int type)
{
    static const char* const kNames[] = {"generic", "up", "down", "drag", "move", "scroll"};
    return (type >= kGeneric && type <= kScroll) ? kNames[type] : "generic";
}

int MouseEvent::Push(lua_State* L) const
{
    HitEvent::Push(L);
    lua_pushnumber(L, fScrollX);
    lua_setfield(L, -2, "scrollX");
    lua_pushnumber(L, fScrollY);
    lua_setfield(L, -2, "scrollY");
    lua_pushinteger(L, fClickCount);
    lua_setfield(L, -2, "clickCount");
    const struct
    {
        const char* name;
        bool value;
    } kFlags[] = {{"isPrimaryButtonDown", fPrimary},
                  {"isSecondaryButtonDown", fSecondary},
                  {"isMiddleButtonDown", fMiddle},
                  {"isShiftDown", fShift},
                  {"isAltDown", fAlt},
                  {"isCtrlDown", fCtrl},
                  {"isCommandDown", fCommand}};
    for (const auto& f : kFlags)
    {
        lua_pushboolean(L, f.value);
        lua_setfield(L, -2, f.name);
    }
    lua_pushstring(L, StringForType(fType));
    lua_setfield(L, -2, "type");
    return 1;
}

void MultitouchEvent::Dispatch(lua_State* L, Runtime& runtime) const
{
    if (fCount <= 0)
    {
        return;
    }
    const int phase = fTouches[0].GetPhase();
    StageObject& stage = runtime.GetDisplay().GetStage();
    for (int i = 0; i < fCount; ++i)
    {
        const TouchEvent& touch = fTouches[i];
        // Looked up for each touch in turn, so a focus that an earlier touch's listener changed is
        // respected.
        DisplayObject* focus = stage.GetFocus(touch.GetId());
        if (focus)
        {
            touch.DispatchFocused(L, runtime, *focus);
            if (phase == TouchEvent::kEnded || phase == TouchEvent::kCancelled)
            {
                // Focus is dropped after delivery, so the focused object still gets the ended or
                // cancelled touch.
                stage.SetFocus(focus, nullptr);
            }
        }
        else
        {
            touch.Dispatch(L, runtime);
        }
    }
    // Objects removed by focused listeners are finalised with this set, as
    // after any other hit dispatch.
    HitEvent::ReleaseHeldObjects(runtime.GetDisplay());
}

} // namespace Qel
