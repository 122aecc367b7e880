/*
 * Ties an engine-side resource to its GPU counterpart, its renderer and at most one observer.
 * Invalidate queues an update through the renderer; destruction tells the observer, leaves the
 * queues and hands the GPU side over for later deletion. ReleaseGPUResource instead destroys it on
 * the spot.
 */
#include "Qel_CPUResource.hpp"

#include "Qel_GPUResource.hpp"
#include "Qel_Renderer.hpp"

namespace Qel
{

const char* CPUResource::StringForType(ResourceType type)
{
    static const char* const kNames[] = {"fbo", "geometry", "program", "texture", "uniform"};
    return (type >= 0 && type <= kUniform) ? kNames[type] : nullptr;
}

CPUResource::CPUResource(Qel_Allocator* allocator)
    : fAllocator(allocator), fRenderer(nullptr), fGPUResource(nullptr), fObserver(nullptr)
{
}

CPUResource::~CPUResource()
{
    // The derived part is already gone here, so the observer must not call the pure virtual
    // GetType.
    DetachObserver();
    if (fRenderer)
    {
        // The queues hold plain pointers; Swap must never visit a dead resource.
        fRenderer->ForgetQueued(this);
        if (fGPUResource)
        {
            // GPU objects may only be deleted at the swap, on the GL thread.
            fRenderer->QueueDestroy(fGPUResource);
            fGPUResource = nullptr;
        }
    }
}

void CPUResource::Invalidate()
{
    if (fGPUResource && fRenderer)
    {
        fRenderer->QueueUpdate(this);
    }
}

void CPUResource::Allocate() {}

void CPUResource::Deallocate() {}

void CPUResource::AttachObserver(MCPUResourceObserver* observer)
{
    // The first observer stays; later ones are ignored until DetachObserver runs.
    if (!observer || fObserver)
    {
        return;
    }
    fObserver = observer;
    fObserver->WillAttach(*this);
}

void CPUResource::DetachObserver()
{
    if (fObserver)
    {
        MCPUResourceObserver* observer = fObserver;
        // Cleared before the callback, so a nested DetachObserver does not notify twice.
        fObserver = nullptr;
        observer->DidDetach(*this);
    }
}

void CPUResource::ReleaseGPUResource()
{
    if (fGPUResource)
    {
        if (fRenderer)
        {
            fRenderer->ForgetQueued(this);
        }
        fGPUResource->Destroy();
        delete fGPUResource;
        fGPUResource = nullptr;
    }
}

} // namespace Qel
