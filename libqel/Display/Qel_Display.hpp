#pragma once

#include "Qel_ObjectFactory.hpp"

#include <lua.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct Qel_Allocator;

namespace Qel
{

class BitmapPaint;
class CPUResourceRegistry;
class DisplayDefaults;
class DisplayObject;
class GPUStream;
class PlatformSurface;
class ProfilingState;
class ProgramHeader;
class Renderer;
class Runtime;
class Scene;
class ShaderFactory;
class SpritePlayer;
class StageObject;
class Texture;
class TextureFactory;
struct Rect;
struct VertexAttributeSupport;

// The runtime's single display: the scene with its stage, the renderer, the
// defaults, content scaling and the screen surface. The runtime drives it
// every frame: Update raises "enterFrame"/"lateUpdate", Render draws.
class Display
{
public:
    enum ScaleMode
    {
        kNoScale = 0,
        kZoomEven = 1,
        kZoomStretch = 2,
        kLetterbox = 3,
        kAdaptive = 4,
    };

    enum DrawMode
    {
        kForceRenderMode = 0,
        kNormalMode = 1,
        kWireframeMode = 2,
        kHybridMode = 3,
        kDebugMode = 4,
    };

    // Replaces the drawing of a frame (tests that watch the frame order).
    class MRenderer
    {
    public:
        virtual void RenderFrame(const Display& display) = 0;

    protected:
        ~MRenderer() = default;
    };

    explicit Display(Runtime& owner);
    ~Display();

    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // Once only: reads the `content` table at configIndex (an absolute index
    // that is also the stack top), makes the renderer and sets up scaling.
    bool Initialize(lua_State* L, int configIndex, int orientation);
    void Start();
    void Update();
    void Render();
    // Renders at once, even when nothing changed.
    void ForceRender();
    // Finalizes and deletes every removed object.
    void Collect(lua_State* L);
    void Invalidate();
    // The runtime is going and its Lua state still open: plugin-fed
    // textures finalize now.
    void Teardown();

    void SetMultisample(bool value) { fIsAntialiased = value; }
    bool IsAntialiased() const { return fIsAntialiased; }
    void SetContentOrientation(int orientation);
    void SetRenderer(MRenderer* hook) { fRenderHook = hook; }
    int GetDrawMode() const { return fDrawMode; }
    // Whether a frame in which nothing changed may go undrawn (no command
    // recorded, nothing flushed). A host that turns it on presents a frame
    // only when the scene drew it (`Scene::GetDrawnCount` moved) and redraws
    // what the window system lost (`Invalidate`). The Linux hosts turn it on;
    // off for displays made without a host.
    void SetSkipsUnchangedFrames(bool value) { fSkipsUnchangedFrames = value; }
    bool SkipsUnchangedFrames() const { return fSkipsUnchangedFrames; }
    void SetDrawMode(int mode) { fDrawMode = static_cast<std::uint8_t>(mode); }

    // Content scaling.
    static int ScaleModeFromString(const char* name);
    static void ComputeContentScale(float contentW, float contentH, int mode, float screenW,
                                    float screenH, float& sx, float& sy);
    int ContentWidth() const;
    int ContentHeight() const;
    int ContentOrientation() const;
    int ScreenContentWidth() const;
    int ScreenContentHeight() const;
    int ViewableContentWidth() const;
    int ViewableContentHeight() const;
    float ActualContentWidth() const;
    float ActualContentHeight() const;
    int DeviceWidth() const;
    int DeviceHeight() const;
    float GetSx() const;
    float GetSy() const;
    float GetXOriginOffset() const;
    float GetYOriginOffset() const;
    int GetScaleMode() const;
    const Rect& GetScreenContentBounds() const;
    void GetContentRect(Rect& rect) const;
    void ContentToScreen(float& x, float& y) const;
    void ContentToScreen(float& x, float& y, float& w, float& h) const;
    // Truncating form (capture and canvas pixel sizes).
    void ContentToScreenTruncated(float& x, float& y, float& w, float& h) const;
    // The surface's backing size in pixels (0 without a surface).
    int SurfaceWidth() const;
    int SurfaceHeight() const;
    int GetLaunchOrientation() const;
    int GetSurfaceOrientation() const;
    void ScreenToContent(float& x, float& y) const;
    void GetViewProjection(float view[16], float projection[16]) const;
    // The suffix for the current scale (display.imageSuffix); empty when none.
    std::string GetImageSuffix() const;
    // The suffixed name of filename that exists in baseDir for the current
    // scale (largest suffix first); false when none does (use the plain name).
    bool GetImageFilename(const char* filename, int baseDir, std::string& result) const;

    // The window's surface changed size: the content scale follows it.
    void WindowSizeChanged();
    bool HasWindowSizeChanged() const;
    // GPU resources go with the context (going to the background) and come
    // back on the next frame that draws them.
    void UnloadResources();
    void ReloadResources();

    // Draws object alone (null: the whole stage) over its stage bounds, or
    // over bounds, into an offscreen target read back into a new paint (rows
    // top first). Null for an empty or off-screen area or when nothing can
    // be read. background replaces the ground under an object; outColor (4
    // bytes) takes the first pixel; capturedArea the content area taken.
    BitmapPaint* Capture(DisplayObject* object, const Rect* bounds, bool willSave,
                         bool unpremultiply, bool crop, const std::uint32_t* background,
                         std::uint8_t* outColor, Rect* capturedArea);
    // The pixel at content (x, y); false when it cannot be read.
    bool ColorSample(float x, float y, std::uint8_t rgba[4]);

    // The table of the display library's creators ("new..." functions),
    // kept so that plugin objects can be made by the stock creators.
    void StoreLibrary(lua_State* L, int libraryIndex);
    bool PushLibrary(lua_State* L) const;

    // The one-shot factory for the next creator of a kind (null disarms).
    void SetPendingFactory(ObjectFactory::Kind kind, ObjectFactory::Any factory)
    {
        fPendingKind = factory ? kind : ObjectFactory::kNone;
        fPendingFactory = factory;
    }
    // Read and clear, at a creator's entry: the factory when it was armed for
    // kind, otherwise null (the slot is cleared either way).
    ObjectFactory::Any TakePendingFactory(ObjectFactory::Kind kind)
    {
        ObjectFactory::Any factory = fPendingKind == kind ? fPendingFactory : nullptr;
        SetPendingFactory(ObjectFactory::kNone, nullptr);
        return factory;
    }
    template <typename F> F TakePendingFactory(ObjectFactory::Kind kind)
    {
        return reinterpret_cast<F>(TakePendingFactory(kind));
    }
    bool HasPendingFactory() const { return fPendingFactory != nullptr; }

    // Scene.
    Scene& GetScene() const { return *fScene; }
    StageObject& GetStage() const;
    StageObject& GetOrphanage() const;
    StageObject& GetHoldingGroup() const;
    StageObject& GetOverlay() const;
    DisplayDefaults& GetDefaults() const { return *fDefaults; }

    lua_State* GetL() const;
    Qel_Allocator* GetAllocator() const;

    // The renderer's capabilities (GL context limits).
    int GetMaxTextureSize() const;
    bool HasFramebufferBlit(bool* canScale) const;
    void GetVertexAttributes(VertexAttributeSupport& support) const;
    double GetElapsedMS() const;
    float GetDeltaTime() const { return fDeltaTime; }
    Runtime& GetRuntime() const { return fOwner; }
    ProfilingState& GetProfilingState() const { return *fProfilingState; }
    // The renderer and the surface it draws into; null when the platform
    // gave no screen surface.
    Renderer* GetRenderer() const { return fRenderer; }
    // The texture size of a capture of w x h screen pixels (finite, at
    // least 1): within the screen limit and the largest texture.
    void CapturePixelSize(double w, double h, int& width, int& height) const;
    PlatformSurface* GetTarget() const { return fTarget; }
    GPUStream& GetStream() const { return *fStream; }
    // The effect shaders objects draw with; made by Initialize (null before).
    ShaderFactory* GetShaderFactory() const { return fShaderFactory; }
    TextureFactory& GetTextureFactory() const { return *fTextureFactory; }
    SpritePlayer& GetSpritePlayer() const { return *fSpritePlayer; }
    // The clip of containers: 8 x 8, opaque in its 4 x 4 centre, made once.
    Texture* GetContainerMaskTexture();

private:
    void InitializeRenderer();
    void ReadRenderingConfig(lua_State* L, int index, ProgramHeader& header);

    Runtime& fOwner;
    MRenderer* fRenderHook;
    DisplayDefaults* fDefaults;
    float fDeltaTime;
    double fPreviousTime;
    Renderer* fRenderer;
    CPUResourceRegistry* fResourceRegistry;
    ShaderFactory* fShaderFactory;
    TextureFactory* fTextureFactory;
    SpritePlayer* fSpritePlayer;
    Texture* fContainerMask;
    Scene* fScene;
    ProfilingState* fProfilingState;
    GPUStream* fStream;
    PlatformSurface* fTarget;
    // (scale, suffix), ascending by scale.
    std::vector<std::pair<float, std::string>> fImageSuffixes;
    int fLibraryRef;
    ObjectFactory::Kind fPendingKind;
    ObjectFactory::Any fPendingFactory;
    std::uint8_t fDrawMode;
    bool fIsAntialiased;
    bool fIsCollecting;
    bool fIsInitialized;
    bool fSkipsUnchangedFrames;
};

} // namespace Qel
