/*
 * Draws the display tree and frees the renderer resources that objects hand back. While IsValid
 * holds, Render draws nothing; otherwise it draws the current stage, the physics view if the mode
 * asks for it and then the overlay, and finally swaps, renders and flushes. fIsValid carries the
 * decision from one frame to the next: Invalidate clears it, and a drawn frame sets it unless its
 * content depends on time or shows physics bodies. Render ends with Collect whether or not it
 * drew, so the release queues keep moving.
 */
#include "Qel_Scene.hpp"

#include "Qel_CPUResource.hpp"
#include "Qel_Display.hpp"
#include "Qel_DisplayDefaults.hpp"
#include "Qel_OffscreenPass.hpp"
#include "Qel_PhysicsWorld.hpp"
#include "Qel_PlatformSurface.hpp"
#include "Qel_Profiling.hpp"
#include "Qel_RenderThread.hpp"
#include "Qel_Renderer.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_StageObject.hpp"
#include "Qel_TextureFactory.hpp"

#include <algorithm>

namespace Qel
{

Scene::Scene(Qel_Allocator* allocator, Display& owner)
    : fOwner(owner), fCurrentStage(new StageObject(allocator, *this)),
      fOffscreenStage(new StageObject(allocator, *this)),
      fOrphanage(new StageObject(allocator, *this)),
      fHoldingGroup(new StageObject(allocator, *this)), fOverlay(new StageObject(allocator, *this)),
      fIsValid(false), fFrameCount(0), fDrawnCount(0)
{
    fOffscreenStage->SetPropertyFlag(DisplayObject::kIsRoot, true);
}

Scene::~Scene()
{
    // Objects going away still reach the current stage (focus) and the
    // release queues, so the current stage goes after the other trees. The
    // offscreen stage goes last: snapshots and canvas textures dying with
    // the other trees still delete groups that belong to it.
    delete fOverlay;
    fOverlay = nullptr;
    delete fHoldingGroup;
    fHoldingGroup = nullptr;
    delete fOrphanage;
    fOrphanage = nullptr;
    delete fCurrentStage;
    fCurrentStage = nullptr;
    delete fOffscreenStage;
    fOffscreenStage = nullptr;
    // The trees deleted above may have queued more resources, so the queues are emptied only now.
    ReleaseResources(fBackResources);
    ReleaseResources(fFrontResources);
}

void Scene::ReleaseResources(std::vector<CPUResource*>& queue)
{
    std::vector<CPUResource*> items;
    // The entries move to a local vector first. A deletion that queues another resource then
    // cannot grow the vector being walked.
    items.swap(queue);
    for (CPUResource* resource : items)
    {
        delete resource;
    }
}

void Scene::QueueRelease(CPUResource* resource)
{
    if (resource)
    {
        fFrontResources.push_back(resource);
    }
}

bool Scene::IsValid() const
{
    // A registered updatable alone is enough to keep this false, whatever fIsValid says.
    return fIsValid && fOwner.SkipsUnchangedFrames() &&
           fOwner.GetDrawMode() != Display::kForceRenderMode && fUpdatables.empty();
}

void Scene::AddUpdatable(MUpdatable* object)
{
    // An object is listed once however often it is added, so it gets one call per round.
    if (std::find(fUpdatables.begin(), fUpdatables.end(), object) == fUpdatables.end())
    {
        fUpdatables.push_back(object);
    }
}

void Scene::RemoveUpdatable(MUpdatable* object)
{
    // Removing an object that is not registered changes nothing.
    fUpdatables.erase(std::remove(fUpdatables.begin(), fUpdatables.end(), object),
                      fUpdatables.end());
}

void Scene::QueueUpdateOfUpdatables()
{
    // An update may register or unregister objects.
    const std::vector<MUpdatable*> objects = fUpdatables;
    for (MUpdatable* object : objects)
    {
        // The copy may hold an object that an earlier QueueUpdate unregistered, so its pointer is
        // only compared, not used, until it is found in the live list. Objects added during the
        // round wait for the next one.
        if (std::find(fUpdatables.begin(), fUpdatables.end(), object) != fUpdatables.end())
        {
            object->QueueUpdate();
        }
    }
}

namespace
{

// Profiling is optional: with a null scope the labels cost one test.
void Label(ProfilingScope* scope, const char* label)
{
    if (scope)
    {
        scope->Add(label);
    }
}

} // namespace

void Scene::Render(Renderer& renderer, PlatformSurface& surface, ProfilingScope* scope)
{
    // Waiting for the render thread is needed only when the frame is about to be skipped; a frame
    // that will be drawn anyway does not pay for it.
    if (IsValid() && RenderThread::Active())
    {
        // The last replay, on the render thread, may have compiled a program
        // that reads the time after the check below saw its frame.
        RenderThread::WaitIdle();
        if (Renderer::AddedUsesTime())
        {
            fIsValid = false;
        }
    }
    if (!IsValid())
    {
        Display& display = fOwner;
        const DisplayDefaults& defaults = display.GetDefaults();
        // Milliseconds become seconds: 1500 gives 1.5.
        const float total =
            static_cast<float>(static_cast<std::uint64_t>(display.GetElapsedMS())) / 1000.f;
        const float delta = display.GetDeltaTime();

        renderer.BeginFrame(total, delta, defaults.GetTimeTransform(), display.GetSx(),
                            display.GetSy(), false);
        Label(scope, "Scene: Begin Render");
        display.GetTextureFactory().Preload(renderer);
        Label(scope, "Scene: Preload");
        display.GetTextureFactory().UpdateTextures(renderer);
        Label(scope, "Scene: UpdateTextures");

        renderer.SetMultisampleEnabled(display.IsAntialiased());
        renderer.SetFrameBufferObject(nullptr);
        renderer.SetViewport(0, 0, surface.Width(), surface.Height());
        float view[16];
        float projection[16];
        display.GetViewProjection(view, projection);
        renderer.SetFrustum(view, projection);
        Label(scope, "Scene: Setup");

        ClearTarget(renderer, defaults, defaults.GetClearColor());
        renderer.BeginDrawing();

        StageObject& stage = *fCurrentStage;
        // The flag is on for this one transform walk and off again before Prepare runs.
        stage.SetPreparesInTransformWalk(true);
        stage.UpdateTransform(Matrix::Identity());
        stage.SetPreparesInTransformWalk(false);
        stage.Prepare(display);
        Label(scope, "Scene: Issue Clear Command");

        stage.WillDraw(renderer);
        bool debugDrawn = false;
        const int mode = display.GetDrawMode();
        // The two mode tests overlap at kHybridMode, which draws both the scene and the physics
        // view. Lower modes draw the scene alone and higher ones the physics alone, so the order
        // of the mode values matters.
        if (mode <= Display::kHybridMode)
        {
            const bool wireframe = mode == Display::kWireframeMode;
            if (wireframe)
            {
                renderer.SetWireframeEnabled(true);
            }
            stage.Draw(renderer);
            if (wireframe)
            {
                // Switched off again at once so that the overlay is not drawn as wireframe too.
                renderer.SetWireframeEnabled(false);
            }
        }
        stage.DidDraw(renderer);
        if (mode >= Display::kHybridMode)
        {
            PhysicsWorld& physics = display.GetRuntime().GetPhysicsWorld();
            physics.DebugDraw(renderer);
            // Body states (a sleeping body, a woken one) show without a move.
            debugDrawn = physics.GetWorld() != nullptr;
        }

        // The overlay is a tree of its own, so it needs its own transform and prepare steps. Drawn
        // last, it comes after both the stage and the physics view.
        fOverlay->UpdateTransform(Matrix::Identity());
        fOverlay->Prepare(display);
        fOverlay->Draw(renderer);

        renderer.EndFrame();
        // One time-dependent item or a physics world in the debug view leaves fIsValid false, so
        // the next Render draws again.
        if (renderer.GetTimeDependencyCount() == 0 && !debugDrawn)
        {
            fIsValid = true;
        }
        Label(scope, "Scene: Issue Draw Commands");
        renderer.Swap();
        Label(scope, "Scene: Swap");
        renderer.Render();
        Label(scope, "Scene: Process Render Commands");
        // Checked again after Render, because a program added there was not yet counted when the
        // frame was marked valid above.
        if (Renderer::AddedUsesTime())
        {
            fIsValid = false;
        }
        surface.Flush();
        ++fDrawnCount;
        Label(scope, "Scene: Flush");
    }
    // Runs for skipped frames too; otherwise resources queued in a still scene would not be freed.
    Collect();
    Label(scope, "Scene: Collect");
}

void Scene::Draw(Renderer& renderer, PlatformSurface& surface, DisplayObject& object)
{
    // Objects on another stage, or on none, are left undrawn, and the target is not even cleared.
    if (object.GetStage() != fCurrentStage)
    {
        return;
    }
    Display& display = fOwner;
    ClearTarget(renderer, display.GetDefaults(), display.GetDefaults().GetClearColor());
    renderer.BeginDrawing();
    object.UpdateTransform(Matrix::Identity());
    object.Prepare(display);
    object.WillDraw(renderer);
    object.Draw(renderer);
    object.DidDraw(renderer);
    surface.Flush();
    fIsValid = true;
}

void Scene::ClearTarget(Renderer& renderer, const DisplayDefaults& defaults, std::uint32_t color)
{
    Renderer::ExtraClearOptions options;
    options.fClearDepth = defaults.GetEnableDepthInScene();
    options.fClearStencil = defaults.GetEnableStencilInScene();
    options.fDepthClearValue = defaults.GetSceneDepthClearValue();
    options.fStencilClearValue = defaults.GetSceneStencilClearValue();
    ClearToPackedColor(renderer, color, &options);
}

GroupObject* Scene::NewOffscreenGroup(Qel_Allocator* allocator) const
{
    GroupObject* group = new GroupObject(allocator, fOffscreenStage);
    group->SetPropertyFlag(DisplayObject::kIsRoot, true);
    group->SetPropertyFlag(DisplayObject::kIsHitTestable, false);
    return group;
}

void Scene::Collect()
{
    // The 8-bit counter wraps from 255 to 0. As 256 is a multiple of both 4 and 32, the two
    // rhythms below run on evenly across the wrap.
    ++fFrameCount;
    if ((fFrameCount & 3) == 0)
    {
        // A resource passes through both queues before it is deleted. Queued after count 5, it
        // moves to the back queue at count 8 and is deleted at 12. The back queue must be released
        // before the swap, or the newer resources would be deleted at once.
        ReleaseResources(fBackResources);
        fBackResources.swap(fFrontResources);
    }
    if ((fFrameCount & 31) == 0)
    {
        // The owner's own collection runs on every 32nd call.
        fOwner.Collect(fOwner.GetL());
    }
}

} // namespace Qel
