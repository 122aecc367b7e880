/*
 * Owns the drawing side of a runtime: scene, renderer, screen surface, shader and texture
 * factories, sprite player and the stream that maps content units to screen pixels. Initialize
 * creates the renderer, reads the Lua configuration and prepares the stream and shaders. After
 * that, Update advances sprites, physics and the frame events, and Render draws the scene. Without
 * a surface or renderer the frames still run, undrawn. Most geometry queries are passed on to the
 * stream, and the rendering hooks find their display through the runtime of a Lua state.
 */
#include "Qel_Display.hpp"

#include "Qel_CPUResourceRegistry.hpp"
#include "Qel_DisplayDefaults.hpp"
#include "Qel_Event.hpp"
#include "Qel_GPUStream.hpp"
#include "Qel_Log.hpp"
#include "Qel_Lua.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaNumber.hpp"
#include "Qel_MPlatform.hpp"
#include "Qel_MathConstants.hpp"
#include "Qel_PlatformSurface.hpp"
#include "Qel_Profiling.hpp"
#include "Qel_ProgramHeader.hpp"
#include "Qel_Renderer.hpp"
#include "Qel_RenderingInterface.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_Scene.hpp"
#include "Qel_Shader.hpp"
#include "Qel_ShaderFactory.hpp"
#include "Qel_SpritePlayer.hpp"
#include "Qel_StageObject.hpp"
#include "Qel_String.hpp"
#include "Qel_Texture.hpp"
#include "Qel_TextureFactory.hpp"
#include "Qel_TextureResourceExternal.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <utility>

namespace Qel
{

namespace
{

// The hooks are plain functions that get only a Lua state, so the display is reached through the
// state's runtime. Null means no runtime or a display that cannot draw.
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

// A null state is accepted here, and the factory is also null until Initialize has made it; the
// register and unregister functions below turn both cases into 0.
ShaderFactory* ShadersForState(lua_State* L)
{
    Runtime* runtime = L ? LuaContext::GetRuntime(L) : nullptr;
    return runtime ? runtime->GetDisplay().GetShaderFactory() : nullptr;
}

int RegisterVertexExtensionForState(lua_State* L, const char* name,
                                    const KorvelVertexExtension* extension)
{
    ShaderFactory* factory = ShadersForState(L);
    return factory && factory->RegisterVertexExtension(L, name, extension) ? 1 : 0;
}

int UnregisterVertexExtensionForState(lua_State* L, const char* name)
{
    ShaderFactory* factory = ShadersForState(L);
    return factory && factory->UnregisterVertexExtension(name) ? 1 : 0;
}

int RegisterShellTransformForState(lua_State* L, const char* name,
                                   const KorvelShellTransform* transform)
{
    ShaderFactory* factory = ShadersForState(L);
    return factory && factory->RegisterShellTransform(L, name, transform) ? 1 : 0;
}

int UnregisterShellTransformForState(lua_State* L, const char* name)
{
    ShaderFactory* factory = ShadersForState(L);
    if (!factory)
    {
        return 0;
    }
    // What keeps a transform defined from Lua goes first.
    factory->ClearExternalInfo(L, name, "shellTransform");
    return factory->UnregisterShellTransform(name) ? 1 : 0;
}

int RegisterEffectDataTypeForState(lua_State* L, const char* name,
                                   const KorvelEffectDataType* dataType)
{
    ShaderFactory* factory = ShadersForState(L);
    return factory && factory->RegisterDataType(L, name, dataType) ? 1 : 0;
}

int UnregisterEffectDataTypeForState(lua_State* L, const char* name)
{
    ShaderFactory* factory = ShadersForState(L);
    return factory && factory->UnregisterDataType(name) ? 1 : 0;
}

// Returns the number of values pushed: 1 with the texture's proxy on the stack, or 0 with the
// stack untouched.
int PushExternalTexture(lua_State* L, const char* name,
                        const KorvelExternalTextureCallbacks* callbacks, void* context)
{
    Runtime* runtime = LuaContext::GetRuntime(L);
    if (!runtime || !callbacks || !name)
    {
        return 0;
    }
    TextureFactory& factory = runtime->GetDisplay().GetTextureFactory();
    TextureFactory::Handle texture = factory.CreateExternal(name, *callbacks, context);
    if (texture.IsNull())
    {
        return 0;
    }
    // The factory retains the texture, so it outlives the local handle.
    factory.Retain(texture);
    texture->PushProxy(L);
    return 1;
}

// Gives -1 for the low name, 1 for the high one and 0 for anything else, null included. With
// "left" and "right", a value of "center" gives 0.
int AlignmentFromString(const char* name, const char* low, const char* high)
{
    if (!name)
    {
        return 0;
    }
    if (std::strcmp(name, low) == 0)
    {
        return -1;
    }
    if (std::strcmp(name, high) == 0)
    {
        return 1;
    }
    return 0;
}

} // namespace

Display::Display(Runtime& owner)
    : fOwner(owner), fRenderHook(nullptr), fDefaults(new DisplayDefaults()), fDeltaTime(0.f),
      fPreviousTime(owner.GetElapsedMS()), fRenderer(nullptr), fResourceRegistry(nullptr),
      fShaderFactory(nullptr), fTextureFactory(nullptr), fSpritePlayer(new SpritePlayer()),
      fContainerMask(nullptr), fScene(nullptr),
      fProfilingState(new ProfilingState(owner.Allocator())), fStream(new GPUStream()),
      fTarget(nullptr), fLibraryRef(LUA_NOREF), fPendingKind(ObjectFactory::kNone),
      fPendingFactory(nullptr), fDrawMode(kNormalMode), fIsAntialiased(false), fIsCollecting(false),
      fIsInitialized(false), fSkipsUnchangedFrames(false)
{
    // The scene and the texture factory are handed this display, so they are made once the other
    // members have their values. The renderer and the shader factory stay null until Initialize.
    fScene = new Scene(owner.Allocator(), *this);
    fTextureFactory = new TextureFactory(*this);
}

// The order of the deletions matters: whatever gives GPU resources back goes while the renderer
// and the objects it depends on are still there.
Display::~Display()
{
    if (lua_State* L = GetL())
    {
        // When no library was stored the reference is LUA_NOREF, which luaL_unref ignores.
        luaL_unref(L, LUA_REGISTRYINDEX, fLibraryRef);
    }
    // Objects hand their GPU resources back through the scene; the renderer
    // must outlive it, with its context current.
    if (fTarget)
    {
        fTarget->MakeCurrent();
    }
    // Textures the factory still retains go before the renderer does, and
    // before the scene: canvas textures hand their targets back through it.
    fTextureFactory->ReleaseByType(TextureResource::kNumKinds);
    delete fScene;
    fScene = nullptr;
    // Sprites leave the player as the scene deletes them.
    delete fSpritePlayer;
    // Cleared pointers let code reached by the later deletions see that the object is gone.
    fSpritePlayer = nullptr;
    delete fTextureFactory;
    fTextureFactory = nullptr;
    delete fShaderFactory;
    fShaderFactory = nullptr;
    delete fContainerMask;
    fContainerMask = nullptr;
    if (fRenderer)
    {
        delete fRenderer;
        static const RenderingHooks kNoHooks = {};
        // The hooks were installed only along with a renderer; an empty set replaces them once it
        // is gone.
        SetRenderingHooks(&kNoHooks);
    }
    // The registry outlives the renderer, which holds it as its resource observer.
    delete fResourceRegistry;
    delete fTarget;
    delete fStream;
    delete fProfilingState;
    delete fDefaults;
}

// Letter case is ignored, so "LetterBox" works too; null and unknown names give kNoScale.
int Display::ScaleModeFromString(const char* name)
{
    if (!name)
    {
        return kNoScale;
    }
    static const struct
    {
        const char* name;
        int mode;
    } kModes[] = {
        {"zoomEven", kZoomEven},
        {"zoomStretch", kZoomStretch},
        {"letterbox", kLetterbox},
        {"adaptive", kAdaptive},
    };
    for (const auto& m : kModes)
    {
        if (strcasecmp(name, m.name) == 0)
        {
            return m.mode;
        }
    }
    return kNoScale;
}

// The results are content units per screen pixel, so a smaller number means a larger picture. Take
// content of 320 x 480 on a screen of 640 x 1136: the width ratio is 320 / 640 = 0.5 and the
// height ratio is 480 / 1136 = 0.42. The sizes are divisors and must not be 0.
void Display::ComputeContentScale(float cw, float ch, int mode, float sw, float sh, float& sx,
                                  float& sy)
{
    switch (mode)
    {
    case kNoScale:
    case kZoomStretch:
    case kAdaptive:
        sx = cw / sw;
        sy = ch / sh;
        break;
    case kZoomEven:
        // The smaller ratio wins, so the content covers the screen and may be cut off. In the
        // example it is 0.42, and only 640 * 0.42 = 270 of the 320 units fit across.
        sx = sy = (sw / sh > cw / ch) ? cw / sw : ch / sh;
        break;
    case kLetterbox:
        // The larger ratio wins, so the whole content fits. In the example it is 0.5, and the
        // screen shows 1136 * 0.5 = 568 units in height, 88 more than the content has.
        sx = sy = (sw / sh > cw / ch) ? ch / sh : cw / sw;
        break;
    default:
        sx = sy = 1.f;
        break;
    }
}

// Works once: the first call returns true, and later ones change nothing and return false. The
// surface must exist before the configuration is read, since the scale depends on its size, and
// the shader header must be filled in before the shader factory takes it.
bool Display::Initialize(lua_State* L, int configIndex, int orientation)
{
    if (fIsInitialized)
    {
        return false;
    }
    fIsInitialized = true;
    InitializeRenderer();
    ProgramHeader header;
    // The index must be absolute and positive; a negative one counts as having no configuration.
    if (L && configIndex >= 1 && lua_istable(L, configIndex))
    {
        ReadRenderingConfig(L, configIndex, header);
        fScene->CurrentStage().SetV1Compatibility(fDefaults->IsV1Compatibility());
    }
    fStream->Initialize(fTarget, orientation);
    fShaderFactory = new ShaderFactory(fOwner.Allocator(), header);
    // display.setDefault("isShaderCompilerVerbose", ...) reaches the factory.
    fShaderFactory->FollowCompilerVerbose(&fDefaults->fIsShaderCompilerVerbose);
    // The callback holds this display, which deletes the factory in its destructor and so outlives
    // it.
    fShaderFactory->SetVertexAttributeSupportQuery([this](VertexAttributeSupport& support)
                                                   { GetVertexAttributes(support); });
    return true;
}

// Ends with both a surface and a renderer or with neither, and installs the rendering hooks only
// in the first case.
void Display::InitializeRenderer()
{
    const MPlatform& platform = fOwner.Platform();
    fTarget = platform.CreateScreenSurface();
    if (!fTarget)
    {
        // A host that cannot draw (unit tests) runs frames undrawn.
        return;
    }
    // The renderer is created and initialized with the surface's context current.
    fTarget->MakeCurrent();
    fRenderer = platform.CreateRenderer(fOwner.Allocator());
    if (!fRenderer)
    {
        // A surface without a renderer is useless, so it goes as well and the display runs
        // undrawn.
        delete fTarget;
        fTarget = nullptr;
        return;
    }
    fRenderer->Initialize();
    fResourceRegistry = new CPUResourceRegistry();
    fRenderer->SetCPUResourceObserver(fResourceRegistry);

    // Static, so that the pointer given to SetRenderingHooks stays valid after this function
    // returns.
    static RenderingHooks sHooks = {};
    sHooks.fRendererForState = &RendererForState;
    sHooks.fInvalidate = &InvalidateForState;
    sHooks.fPushExternalTexture = &PushExternalTexture;
    sHooks.fExternalUserData = &TextureResourceExternal::GetUserData;
    sHooks.fGetEffectDetail = &Shader::GetEffectDetailHook;
    sHooks.fRawDraw = &Shader::RawDrawHook;
    sHooks.fRegisterVertexExtension = &RegisterVertexExtensionForState;
    sHooks.fUnregisterVertexExtension = &UnregisterVertexExtensionForState;
    sHooks.fRegisterShellTransform = &RegisterShellTransformForState;
    sHooks.fUnregisterShellTransform = &UnregisterShellTransformForState;
    sHooks.fRegisterEffectDataType = &RegisterEffectDataTypeForState;
    sHooks.fUnregisterEffectDataType = &UnregisterEffectDataTypeForState;
    SetRenderingHooks(&sHooks);
    Renderer::SetProgramBindHook(&Shader::ProgramBindHook);
}

// Takes the settings in an order that matters: shader precision and compatibility apply even to a
// configuration without a usable size, while scale, image suffixes and alignment are skipped then.
// Each field is popped after use, so the stack ends as it began.
void Display::ReadRenderingConfig(lua_State* L, int index, ProgramHeader& header)
{
    lua_getfield(L, index, "shaderPrecision");
    // One string sets the precision for all types; a table sets it type by type.
    if (lua_type(L, -1) == LUA_TSTRING)
    {
        header.SetPrecision(ProgramHeader::PrecisionForString(lua_tostring(L, -1)));
    }
    else if (lua_istable(L, -1))
    {
        const int t = lua_gettop(L);
        lua_pushnil(L);
        while (lua_next(L, t))
        {
            // The type is tested before lua_tostring is called, because converting a number key in
            // place would confuse lua_next.
            if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TSTRING)
            {
                const int type = ProgramHeader::TypeForString(lua_tostring(L, -2));
                // Unknown type names give a negative number and are skipped.
                if (type >= 0)
                {
                    header.SetPrecision(type,
                                        ProgramHeader::PrecisionForString(lua_tostring(L, -1)));
                }
            }
            // Drops the value and keeps the key, from which lua_next goes on.
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);

    lua_getfield(L, index, "width");
    // A missing or non-numeric size counts as 0 and is caught by the check for sizes below 1.
    const int width = lua_isnumber(L, -1) ? LuaNumber::ToInt(L, -1) : 0;
    lua_pop(L, 1);
    lua_getfield(L, index, "height");
    int height = lua_isnumber(L, -1) ? LuaNumber::ToInt(L, -1) : 0;
    lua_pop(L, 1);
    int contentWidth = width;
    int contentHeight = height;

    lua_getfield(L, index, "graphicsCompatibility");
    if (lua_isnumber(L, -1) && Qel::LuaNumber::ToInt64(lua_tonumber(L, -1)) == 1)
    {
        fDefaults->SetV1Compatibility(true);
    }
    lua_pop(L, 1);

    lua_getfield(L, index, "scale");
    int mode = ScaleModeFromString(lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr);
    lua_pop(L, 1);
    // Adaptive content takes its size from the device in points, whatever width and height say.
    // Without a surface the configured size stays.
    if (mode == kAdaptive && fTarget)
    {
        contentWidth = fTarget->DeviceWidthInPoints();
        contentHeight = fTarget->DeviceHeightInPoints();
    }
    if (contentWidth < 1 || contentHeight < 1)
    {
        return;
    }
    // Once a content size is given, a missing or unknown scale name means stretching to the
    // screen.
    if (mode == kNoScale)
    {
        mode = kZoomStretch;
    }
    fStream->SetContentSize(contentWidth, contentHeight);
    // Without a surface the content size stands in for the screen, which makes both scales 1.
    const float screenW = static_cast<float>(fTarget ? fTarget->DeviceWidth() : contentWidth);
    const float screenH = static_cast<float>(fTarget ? fTarget->DeviceHeight() : contentHeight);
    fStream->SetScaleMode(mode, screenW, screenH);

    // Image suffixes: string keys with number values, ascending by scale.
    fImageSuffixes.clear();
    lua_getfield(L, index, "imageSuffix");
    if (lua_istable(L, -1))
    {
        const int t = lua_gettop(L);
        lua_pushnil(L);
        while (lua_next(L, t))
        {
            if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TNUMBER)
            {
                fImageSuffixes.emplace_back(static_cast<float>(lua_tonumber(L, -1)),
                                            lua_tostring(L, -2));
            }
            lua_pop(L, 1);
        }
        // The lookups walk this list from the back and rely on the ascending order.
        std::stable_sort(fImageSuffixes.begin(), fImageSuffixes.end(),
                         [](const std::pair<float, std::string>& a,
                            const std::pair<float, std::string>& b) { return a.first < b.first; });
    }
    lua_pop(L, 1);

    lua_getfield(L, index, "xAlign");
    const int xAlign = AlignmentFromString(
        lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr, "left", "right");
    lua_pop(L, 1);
    lua_getfield(L, index, "yAlign");
    const int yAlign = AlignmentFromString(
        lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr, "top", "bottom");
    lua_pop(L, 1);
    fStream->SetAlignment(xAlign, yAlign);
}

void Display::Start()
{
    fStream->Preparing();
}

// Runs one step of the logic in a fixed order: sprites first, then the updatables are queued and
// physics is stepped, so that frame listeners see the new state. Late-update listeners come last
// and see what the frame listeners changed.
void Display::Update()
{
    ProfilingScope scope(*fProfilingState, fProfilingState->GetUpdateIndex());
    scope.Add("Display::Update Begin");
    // The player gets whole milliseconds, rounded to the nearest.
    fSpritePlayer->Run(GetL(), static_cast<std::uint64_t>(std::llround(fOwner.GetElapsedMS())));
    scope.Add("Run sprite player");
    fScene->QueueUpdateOfUpdatables();
    scope.Add("Queue updatables");
    fOwner.StepPhysics();
    scope.Add("Prepare for frame event");
    fOwner.DispatchEvent(FrameEvent::Constant());
    scope.Add("FrameEvent");
    fOwner.DispatchEvent(LateUpdateEvent::Constant());
    scope.Add("LateUpdate");
    // The sums start again from zero with every update.
    Profiling::ResetSums();
    scope.Add("Display::Update End");
}

void Display::Render()
{
    ProfilingScope scope(*fProfilingState, fProfilingState->GetRenderIndex());
    scope.Add("Display::Render Begin");
    const double now = fOwner.GetElapsedMS();
    // Both times are cut to whole milliseconds before subtracting, so rounding errors do not add
    // up over the frames. From 1000.2 to 1016.9 gives 1016 - 1000 = 16 ms, or 0.016 s.
    fDeltaTime = static_cast<float>(std::floor(now) - std::floor(fPreviousTime)) / 1000.f;
    fPreviousTime = now;
    // A render hook replaces the normal drawing entirely.
    if (fRenderHook)
    {
        fRenderHook->RenderFrame(*this);
    }
    else if (fRenderer && fTarget)
    {
        fTarget->MakeCurrent();
        fScene->Render(*fRenderer, *fTarget, &scope);
    }
    else
    {
        // With nothing to draw on, the scene still collects, a step that otherwise would not
        // happen.
        fScene->Collect();
    }
    scope.Add("Display::Render End");
}

// Draws at once, outside the frame cycle: the delta time stays as it is and the render hook is not
// asked. The scene is invalidated first, so that it counts as changed.
void Display::ForceRender()
{
    fScene->Invalidate();
    if (fRenderer && fTarget)
    {
        fTarget->MakeCurrent();
        fScene->Render(*fRenderer, *fTarget, nullptr);
    }
}

void Display::Collect(lua_State* L)
{
    // The flag turns away a nested call made while the children are being released.
    if (fIsCollecting || !L)
    {
        return;
    }
    fIsCollecting = true;
    fScene->Orphanage().ReleaseChildren(L);
    fIsCollecting = false;
}

void Display::Teardown()
{
    if (fTextureFactory)
    {
        fTextureFactory->TeardownExternalTextures();
    }
}

void Display::Invalidate()
{
    fScene->Invalidate();
}

void Display::SetContentOrientation(int orientation)
{
    fStream->SetContentOrientation(orientation);
    Invalidate();
}

int Display::ContentWidth() const
{
    return fStream->ContentWidth();
}
int Display::ContentHeight() const
{
    return fStream->ContentHeight();
}
int Display::ContentOrientation() const
{
    return fStream->GetContentOrientation();
}
int Display::ScreenContentWidth() const
{
    return fStream->GetRenderedContentWidth();
}
int Display::ScreenContentHeight() const
{
    return fStream->GetRenderedContentHeight();
}

// The smaller of screen and content extent: content 480 high on a screen showing 568 units gives
// 480, and on one showing 400 it gives 400.
int Display::ViewableContentWidth() const
{
    return std::min(ScreenContentWidth(), ContentWidth());
}

int Display::ViewableContentHeight() const
{
    return std::min(ScreenContentHeight(), ContentHeight());
}

float Display::ActualContentWidth() const
{
    return fStream->ActualContentWidth();
}
float Display::ActualContentHeight() const
{
    return fStream->ActualContentHeight();
}
int Display::DeviceWidth() const
{
    // Without a surface the size known to the stream is the answer.
    return fTarget ? fTarget->DeviceWidth() : fStream->ScreenWidth();
}

int Display::DeviceHeight() const
{
    return fTarget ? fTarget->DeviceHeight() : fStream->ScreenHeight();
}

float Display::GetSx() const
{
    return fStream->GetSx();
}
float Display::GetSy() const
{
    return fStream->GetSy();
}
float Display::GetXOriginOffset() const
{
    return fStream->GetXOrigin();
}
float Display::GetYOriginOffset() const
{
    return fStream->GetYOrigin();
}
int Display::GetScaleMode() const
{
    return fStream->GetScaleMode();
}
const Rect& Display::GetScreenContentBounds() const
{
    return fStream->GetScreenContentBounds();
}

void Display::GetContentRect(Rect& rect) const
{
    rect = Rect(0.f, 0.f, static_cast<float>(ContentWidth()), static_cast<float>(ContentHeight()));
}

void Display::ContentToScreen(float& x, float& y) const
{
    fStream->ContentToScreen(x, y);
}
void Display::ContentToScreen(float& x, float& y, float& w, float& h) const
{
    fStream->ContentToScreen(x, y, w, h);
}

void Display::ContentToScreenTruncated(float& x, float& y, float& w, float& h) const
{
    fStream->ContentToScreenTruncated(x, y, w, h);
}

int Display::SurfaceWidth() const
{
    return fTarget ? fTarget->Width() : 0;
}
int Display::SurfaceHeight() const
{
    return fTarget ? fTarget->Height() : 0;
}
int Display::GetLaunchOrientation() const
{
    return fStream->GetLaunchOrientation();
}
int Display::GetSurfaceOrientation() const
{
    return fStream->GetSurfaceOrientation();
}
Qel_Allocator* Display::GetAllocator() const
{
    return fOwner.Allocator();
}

int Display::GetMaxTextureSize() const
{
    return Renderer::GetMaxTextureSize();
}

// Without a renderer both answers are false; canScale may be null in that case.
bool Display::HasFramebufferBlit(bool* canScale) const
{
    if (!fRenderer)
    {
        if (canScale)
        {
            *canScale = false;
        }
        return false;
    }
    return fRenderer->HasFramebufferBlit(canScale);
}

void Display::GetVertexAttributes(VertexAttributeSupport& support) const
{
    // Without a renderer the caller's structure is left untouched, so it should be filled with
    // defaults beforehand.
    if (fRenderer)
    {
        fRenderer->GetVertexAttributes(support);
    }
}

void Display::ScreenToContent(float& x, float& y) const
{
    fStream->ScreenToContent(x, y);
}

// Builds both matrices in column-major order, with the translation in elements 12 to 14. With a
// content width of 320 and no origin offset, x = 0 lands on -1 and x = 320 on 1; y runs the other
// way, so content y = 0 is the top edge at 1.
void Display::GetViewProjection(float view[16], float projection[16]) const
{
    for (int i = 0; i < 16; ++i)
    {
        // Every fifth element lies on the diagonal, which makes the view an identity matrix.
        view[i] = (i % 5 == 0) ? 1.f : 0.f;
        projection[i] = 0.f;
    }
    // Moves the content plane to z = -0.5, which the projection takes to -2 * -0.5 - 1 = 0, the
    // middle of the depth range.
    view[14] = -0.5f;
    // At least 1, since both extents are divisors.
    const float W = static_cast<float>(std::max(1, ScreenContentWidth()));
    const float H = static_cast<float>(std::max(1, ScreenContentHeight()));
    const float ox = GetXOriginOffset();
    const float oy = GetYOriginOffset();
    projection[0] = 2.f / W;
    projection[5] = -2.f / H;
    projection[10] = -2.f;
    projection[12] = 2.f / W * ox - 1.f;
    projection[13] = 1.f - 2.f / H * oy;
    projection[14] = -1.f;
    projection[15] = 1.f;
}

// Chooses by scale alone and does not look for a file. Unscaled content and an empty suffix list
// give an empty string.
std::string Display::GetImageSuffix() const
{
    const float sx = GetSx();
    if ((std::fabs(sx - 1.f) < kEpsilon && std::fabs(GetSy() - 1.f) < kEpsilon) ||
        fImageSuffixes.empty())
    {
        return std::string();
    }
    // Turns content units per pixel into pixels per unit: a scale of 0.5 gives 2. With suffixes
    // for 1.5 and 3, the walk from the largest skips 3 and takes 1.5.
    const float pixelScale = 1.f / sx;
    for (auto it = fImageSuffixes.rbegin(); it != fImageSuffixes.rend(); ++it)
    {
        if (it->first <= pixelScale)
        {
            return it->second;
        }
    }
    return std::string();
}

// Finds the variant of an image that suits the screen and really exists; when the best suffix has
// no file, the next smaller one is tried. On false the result is left untouched, and the caller
// goes on with the plain name.
bool Display::GetImageFilename(const char* filename, int baseDir, std::string& result) const
{
    const float sx = GetSx();
    // The suffix goes before the last dot, so a name without a dot has no variants.
    const char* dot = filename ? std::strrchr(filename, '.') : nullptr;
    if (!dot || fImageSuffixes.empty() ||
        (std::fabs(sx - 1.f) < kEpsilon && std::fabs(GetSy() - 1.f) < kEpsilon))
    {
        return false;
    }
    const float pixelScale = 1.f / sx;
    const std::string base(filename, static_cast<size_t>(dot - filename));
    for (auto it = fImageSuffixes.rbegin(); it != fImageSuffixes.rend(); ++it)
    {
        if (it->first > pixelScale)
        {
            continue;
        }
        // The dot pointer still holds the extension: "icon.png" with the suffix "-big" becomes
        // "icon" + "-big" + ".png".
        const std::string candidate = base + it->second + dot;
        String path;
        fOwner.Platform().PathForFile(candidate.c_str(), baseDir, MPlatform::kTestFileExists, path);
        if (!path.IsEmpty())
        {
            result = candidate;
            return true;
        }
    }
    return false;
}

// Compares the surface with the size the stream last took over; without a surface nothing can
// change.
bool Display::HasWindowSizeChanged() const
{
    return fTarget && (fTarget->DeviceWidth() != fStream->ScreenWidth() ||
                       fTarget->DeviceHeight() != fStream->ScreenHeight());
}

// Fits the stream to the surface's new size. The work is bracketed by BeginRuntime and EndRuntime,
// so an early return added between them would have to end the runtime too.
void Display::WindowSizeChanged()
{
    if (!fTarget)
    {
        return;
    }
    fOwner.Platform().BeginRuntime(fOwner);
    const bool landscape = GPUStream::IsLandscape(fTarget->GetOrientation());
    int screenW = fTarget->DeviceWidth();
    int screenH = fTarget->DeviceHeight();
    int contentW = ContentWidth();
    int contentH = ContentHeight();
    const int mode = GetScaleMode();
    // Adaptive and unscaled content follow the window; in the other modes the content size stays
    // and only the scale changes.
    if (mode == kAdaptive)
    {
        contentW = fTarget->DeviceWidthInPoints();
        contentH = fTarget->DeviceHeightInPoints();
    }
    else if (mode == kNoScale)
    {
        contentW = screenW;
        contentH = screenH;
    }
    // In landscape the screen's width and height are exchanged before the stream gets them.
    // Content is exchanged only when it was just taken from the device, since a kept content size
    // was not read from the turned window.
    if (landscape)
    {
        std::swap(screenW, screenH);
        if (mode == kAdaptive || mode == kNoScale)
        {
            std::swap(contentW, contentH);
        }
    }
    fStream->SetContentSize(contentW, contentH);
    fStream->UpdateContentScale(static_cast<float>(screenW), static_cast<float>(screenH));
    // Comes after the new size and scale are set, and keeps the current content orientation.
    fStream->Reinitialize(fTarget, fStream->GetContentOrientation());
    Invalidate();
    fOwner.Platform().EndRuntime(fOwner);
}

// Lets go of the GPU side only; the renderer itself stays and can be set up again by
// ReloadResources.
void Display::UnloadResources()
{
    if (fRenderer)
    {
        fRenderer->ReleaseGPUResources();
    }
}

void Display::ReloadResources()
{
    if (fRenderer)
    {
        // The old GPU resources go before the renderer is initialized again, and the invalidation
        // makes the scene draw afresh.
        fRenderer->ReleaseGPUResources();
        fRenderer->Initialize();
        Invalidate();
    }
}

// Builds a second table with the library's "new..." functions, bound to this display, and keeps it
// in the Lua registry. A name such as "newCircle" is taken and "remove" is not. Only the first
// call has an effect.
void Display::StoreLibrary(lua_State* L, int libraryIndex)
{
    if (fLibraryRef != LUA_NOREF)
    {
        return;
    }
    // A relative index would point elsewhere after the pushes below, so it is made absolute first.
    libraryIndex = libraryIndex < 0 ? lua_gettop(L) + libraryIndex + 1 : libraryIndex;
    lua_newtable(L);
    lua_pushnil(L);
    while (lua_next(L, libraryIndex))
    {
        if (lua_type(L, -2) == LUA_TSTRING && lua_iscfunction(L, -1) &&
            std::strncmp(lua_tostring(L, -2), "new", 3) == 0)
        {
            // The creator again, with the display and an empty second upvalue.
            // (The library's functions run inside the boundary: take the
            // function it wraps and wrap it again with the new upvalues.)
            lua_CFunction f = Lua::ToFunction(L, -1);
            // The key is copied because the original must stay on the stack for lua_next.
            lua_pushvalue(L, -2);
            lua_pushlightuserdata(L, this);
            lua_pushnil(L);
            Lua::PushFunction(L, f, 2);
            // The stack now holds the new table, key, value, key copy and closure, which puts the
            // table at -5. The call takes off the last two.
            lua_rawset(L, -5);
        }
        lua_pop(L, 1);
    }
    // Takes the table off the stack, which leaves it as the caller had it.
    fLibraryRef = luaL_ref(L, LUA_REGISTRYINDEX);
}

// Pushes one value when it returns true and nothing when it returns false.
bool Display::PushLibrary(lua_State* L) const
{
    if (!L || fLibraryRef == LUA_NOREF)
    {
        return false;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, fLibraryRef);
    return true;
}

// Makes the mask when first asked for and shares it from then on. The display keeps ownership, so
// callers must not delete it.
Texture* Display::GetContainerMaskTexture()
{
    if (!fContainerMask)
    {
        TextureBitmap* mask =
            new TextureBitmap(fOwner.Allocator(), 8, 8, Texture::kLuminance, Texture::kNearest);
        if (std::uint8_t* texels = mask->GetWritableData())
        {
            for (int y = 0; y < 8; ++y)
            {
                for (int x = 0; x < 8; ++x)
                {
                    // Texels 2 to 5 are opaque in both directions, which is 2/8 = 0.25 to 6/8 =
                    // 0.75 of the texture, the range containers map their rectangle to. The dark
                    // border of two texels hides what lies outside.
                    texels[y * 8 + x] = (x >= 2 && x < 6 && y >= 2 && y < 6) ? 255 : 0;
                }
            }
        }
        fContainerMask = mask;
    }
    return fContainerMask;
}

StageObject& Display::GetStage() const
{
    return fScene->CurrentStage();
}
StageObject& Display::GetOrphanage() const
{
    return fScene->Orphanage();
}
StageObject& Display::GetHoldingGroup() const
{
    return fScene->HoldingGroup();
}
StageObject& Display::GetOverlay() const
{
    return fScene->Overlay();
}
lua_State* Display::GetL() const
{
    return fOwner.VMContext();
}
double Display::GetElapsedMS() const
{
    return fOwner.GetElapsedMS();
}

} // namespace Qel
