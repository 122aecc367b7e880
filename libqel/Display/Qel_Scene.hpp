#pragma once

#include <cstdint>
#include <vector>

struct lua_State;
struct Qel_Allocator;

namespace Qel
{

class CPUResource;
class Display;
class DisplayDefaults;
class DisplayObject;
class GroupObject;
class PlatformSurface;
class ProfilingScope;
class Renderer;
class StageObject;

// Per-frame work of objects registered with the scene (they keep every
// frame drawn while registered).
class MUpdatable
{
public:
    virtual void QueueUpdate() = 0;

protected:
    ~MUpdatable() = default;
};

// The root groups of the display tree, the queues through which objects
// hand back renderer resources, and the render pass.
class Scene
{
public:
    Scene(Qel_Allocator* allocator, Display& owner);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Deleted four to eight frames later, once the renderer is done with it.
    void QueueRelease(CPUResource* resource);

    void Invalidate() { fIsValid = false; }
    // True when the next Render would draw nothing new: the last one drew
    // the scene as it is, the host lets unchanged frames go undrawn, no
    // object needs a call every frame and the draw mode is not forceRender.
    bool IsValid() const;
    // Renders that drew (and flushed) the screen since the scene was made:
    // a host presents a frame only when this moved.
    std::uint32_t GetDrawnCount() const { return fDrawnCount; }

    void AddUpdatable(MUpdatable* object);
    void RemoveUpdatable(MUpdatable* object);
    void QueueUpdateOfUpdatables();

    void Render(Renderer& renderer, PlatformSurface& surface, ProfilingScope* scope);
    // Clears the target to `color` (packed, red in the low byte) and, as the
    // defaults ask, its depth and stencil: the scene's frames and captures.
    static void ClearTarget(Renderer& renderer, const DisplayDefaults& defaults,
                            std::uint32_t color);
    // Draws one object of the current stage on its own (captures).
    void Draw(Renderer& renderer, PlatformSurface& surface, DisplayObject& object);
    void Collect();

    StageObject& CurrentStage() const { return *fCurrentStage; }
    StageObject& OffscreenStage() const { return *fOffscreenStage; }
    // A root group on the offscreen stage, never hit-tested: what snapshots
    // and canvas textures draw into. The caller owns it.
    GroupObject* NewOffscreenGroup(Qel_Allocator* allocator) const;
    StageObject& Orphanage() const { return *fOrphanage; }
    StageObject& HoldingGroup() const { return *fHoldingGroup; }
    StageObject& Overlay() const { return *fOverlay; }
    Display& GetDisplay() const { return fOwner; }
    std::uint8_t GetFrameCount() const { return fFrameCount; }

private:
    void ReleaseResources(std::vector<CPUResource*>& queue);

    Display& fOwner;
    std::vector<CPUResource*> fFrontResources;
    std::vector<CPUResource*> fBackResources;
    StageObject* fCurrentStage;
    StageObject* fOffscreenStage;
    StageObject* fOrphanage;
    StageObject* fHoldingGroup;
    StageObject* fOverlay;
    bool fIsValid;
    std::uint8_t fFrameCount;
    std::uint32_t fDrawnCount;
    std::vector<MUpdatable*> fUpdatables;
};

} // namespace Qel
