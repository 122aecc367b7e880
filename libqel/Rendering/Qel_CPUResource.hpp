#pragma once

struct Qel_Allocator;

namespace Qel
{

class GPUResource;
class Renderer;
class CPUResource;

// Told when a resource gains a GPU side (attach) and when it dies (detach);
// the display's registry of live resources implements it so that all GPU
// sides can be dropped at once when the context goes away.
class MCPUResourceObserver
{
public:
    virtual ~MCPUResourceObserver() = default;
    virtual void WillAttach(CPUResource& resource) = 0;
    virtual void DidDetach(CPUResource& resource) = 0;
    // Release the GPU side of every live resource (`CPUResource::ReleaseGPUResource`).
    virtual void ReleaseGPUResources() = 0;
};

// The engine-side copy of something the GPU draws from. Edits call
// `Invalidate`; the renderer refreshes the GPU copy at its next swap.
class CPUResource
{
public:
    enum ResourceType
    {
        kFrameBufferObject = 0,
        kGeometry,
        kProgram,
        kTexture,
        kUniform,
        kVideoTexture,
        kNumResourceTypes
    };

    static const char* StringForType(ResourceType type);

    explicit CPUResource(Qel_Allocator* allocator);
    virtual ~CPUResource();

    CPUResource(const CPUResource&) = delete;
    CPUResource& operator=(const CPUResource&) = delete;

    virtual ResourceType GetType() const = 0;
    virtual void Invalidate();
    virtual void Allocate();
    virtual void Deallocate();

    Qel_Allocator* GetAllocator() const { return fAllocator; }

    GPUResource* GetGPUResource() const { return fGPUResource; }
    void SetGPUResource(GPUResource* resource) { fGPUResource = resource; }

    Renderer* GetRenderer() const { return fRenderer; }
    void SetRenderer(Renderer* renderer) { fRenderer = renderer; }

    void AttachObserver(MCPUResourceObserver* observer);
    void DetachObserver();
    MCPUResourceObserver* GetObserver() const { return fObserver; }

    // Destroys and deletes the GPU side now (the context is going away).
    void ReleaseGPUResource();

private:
    Qel_Allocator* fAllocator;
    Renderer* fRenderer;
    GPUResource* fGPUResource;
    MCPUResourceObserver* fObserver;
};

} // namespace Qel
