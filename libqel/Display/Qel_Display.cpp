#include "Qel_Display.hpp"

#include "GL/Qel_GLRenderer.hpp"
#include "Qel_Event.hpp"
#include "Qel_Log.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_MPlatform.hpp"
#include "Qel_MatrixMath.hpp"
#include "Qel_PlatformSurface.hpp"
#include "Qel_Profiling.hpp"
#include "Qel_RenderingInterface.hpp"
#include "Qel_Runtime.hpp"

namespace Qel
{

Display::Display(Runtime& owner)
    : fOwner(owner), fRenderHook(nullptr), fProfilingState(new ProfilingState(owner.Allocator())),
      fTarget(nullptr), fRenderer(nullptr), fContentWidth(320), fContentHeight(480),
      fContentOrientation(1), fBackground{0.f, 0.f, 0.f, 1.f}, fMultisample(false), fInvalid(true)
{
}

namespace
{

Renderer* RendererForState(lua_State* L)
{
    Runtime* runtime = LuaContext::GetRuntime(L);
    return runtime ? runtime->GetDisplay().GetRenderer() : nullptr;
}

void InvalidateForState(lua_State* L)
{
    Runtime* runtime = LuaContext::GetRuntime(L);
    if (runtime)
    {
        runtime->GetDisplay().Invalidate();
    }
}

} // namespace

Display::~Display()
{
    if (fRenderer)
    {
        // GPU objects go with the context they were made in.
        if (fTarget)
        {
            fTarget->MakeCurrent();
        }
        delete fRenderer;
        static const RenderingHooks kNoHooks = {};
        SetRenderingHooks(&kNoHooks);
    }
    delete fTarget;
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
    InitializeRenderer();
}

void Display::InitializeRenderer()
{
    fTarget = fOwner.Platform().CreateScreenSurface();
    if (!fTarget)
    {
        // A host without a GL context (unit tests) runs frames undrawn.
        return;
    }
    fTarget->MakeCurrent();
    fRenderer = new GLRenderer(fOwner.Allocator());
    fRenderer->Initialize();

    static RenderingHooks sHooks = {};
    sHooks.fRendererForState = &RendererForState;
    sHooks.fInvalidate = &InvalidateForState;
    SetRenderingHooks(&sHooks);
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
    if (fRenderHook)
    {
        fRenderHook->RenderFrame(*this);
    }
    else if (fRenderer && fTarget)
    {
        fTarget->MakeCurrent();
        const float totalTime = static_cast<float>(fOwner.GetElapsedMS() / 1000.0);
        const float deltaTime = fLastRenderTime < 0.f ? 0.f : totalTime - fLastRenderTime;
        fLastRenderTime = totalTime;

        const int width = fTarget->Width();
        const int height = fTarget->Height();
        float view[16];
        float projection[16];
        // Content units, origin at the top left, y growing downwards.
        CreateViewMatrix(0.f, 0.f, 0.5f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, view);
        CreateOrthoMatrix(0.f, static_cast<float>(fContentWidth),
                          static_cast<float>(fContentHeight), 0.f, 0.f, 1.f, projection);

        fRenderer->BeginFrame(totalTime, deltaTime, nullptr, 1.f, 1.f, false);
        fRenderer->SetFrameBufferObject(nullptr);
        fRenderer->SetViewport(0, 0, width, height);
        fRenderer->SetFrustum(view, projection);
        fRenderer->Clear(fBackground[0], fBackground[1], fBackground[2], fBackground[3]);
        fRenderer->BeginDrawing();
        fRenderer->EndFrame();
        fRenderer->Swap();
        fRenderer->Render();
    }
    fInvalid = false;
}

void Display::Collect(lua_State*) {}

} // namespace Qel
