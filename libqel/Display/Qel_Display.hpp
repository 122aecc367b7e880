#pragma once

#include <lua.hpp>

namespace Qel
{

class PlatformSurface;
class ProfilingState;
class Renderer;
class Runtime;

// The display: content size and scaling from config.lua, the per-frame
// update that raises "enterFrame" and "lateUpdate", and the render pass.
// This is the part the runtime needs to run frames; the scene, content
// scaling and the renderer hang off it.
class Display
{
public:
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

    void Initialize(lua_State* L, int configIndex, int orientation);
    // Makes the screen surface and the renderer (the GL context current).
    void InitializeRenderer();
    void Start();
    void Update();
    void Render();
    void Collect(lua_State* L);
    void Invalidate() { fInvalid = true; }

    void SetMultisample(bool value) { fMultisample = value; }
    void SetContentOrientation(int orientation) { fContentOrientation = orientation; }
    void SetRenderer(MRenderer* hook) { fRenderHook = hook; }

    int ContentWidth() const { return fContentWidth; }
    int ContentHeight() const { return fContentHeight; }
    int ContentOrientation() const { return fContentOrientation; }
    const float* GetBackgroundColor() const { return fBackground; }
    Runtime& GetRuntime() const { return fOwner; }
    ProfilingState& GetProfilingState() const { return *fProfilingState; }
    // The renderer and the surface it draws into; null when the platform
    // gave no screen surface.
    Renderer* GetRenderer() const { return fRenderer; }
    PlatformSurface* GetTarget() const { return fTarget; }

private:
    Runtime& fOwner;
    MRenderer* fRenderHook;
    ProfilingState* fProfilingState;
    PlatformSurface* fTarget;
    Renderer* fRenderer;
    int fContentWidth;
    int fContentHeight;
    int fContentOrientation;
    float fBackground[4];
    bool fMultisample;
    bool fInvalid;
    float fLastRenderTime = -1.f;
};

} // namespace Qel
