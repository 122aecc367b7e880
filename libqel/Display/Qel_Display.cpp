#include "Qel_Display.hpp"

#include "Qel_Event.hpp"
#include "Qel_Profiling.hpp"
#include "Qel_Runtime.hpp"

namespace Qel
{

Display::Display(Runtime& owner)
    : fOwner(owner), fRenderer(nullptr), fProfilingState(new ProfilingState(owner.Allocator())),
      fContentWidth(320), fContentHeight(480),
      fContentOrientation(1), fBackground{0.f, 0.f, 0.f, 1.f}, fMultisample(false), fInvalid(true)
{
}

Display::~Display()
{
    delete fProfilingState;
}

void Display::Initialize(lua_State* L, int configIndex, int orientation)
{
    fContentOrientation = orientation;
    if (lua_istable(L, configIndex))
    {
        lua_getfield(L, configIndex, "width");
        if (lua_isnumber(L, -1) && lua_tointeger(L, -1) > 0)
        {
            fContentWidth = static_cast<int>(lua_tointeger(L, -1));
        }
        lua_pop(L, 1);
        lua_getfield(L, configIndex, "height");
        if (lua_isnumber(L, -1) && lua_tointeger(L, -1) > 0)
        {
            fContentHeight = static_cast<int>(lua_tointeger(L, -1));
        }
        lua_pop(L, 1);
    }
}

void Display::Start() {}

void Display::Update()
{
    fOwner.StepPhysics();
    fOwner.DispatchEvent(FrameEvent::Constant());
    fOwner.DispatchEvent(LateUpdateEvent::Constant());
}

void Display::Render()
{
    if (fRenderer)
    {
        fRenderer->RenderFrame(*this);
    }
    fInvalid = false;
}

void Display::Collect(lua_State*) {}

} // namespace Qel
