#pragma once

namespace Qel
{

class CPUResource;

// The backend's copy of a CPU resource. The renderer asks the backend for one
// (`Renderer::Create`) when it first meets the CPU resource, then calls
// `Create` at the next swap, `Update` at each swap after an invalidation and
// `Destroy` (followed by delete) once the CPU side is gone. Only those three
// calls, made inside `Renderer::Swap`, may touch the graphics API.
class GPUResource
{
public:
    GPUResource() : fBackendData(nullptr) {}
    virtual ~GPUResource() = default;

    virtual void Create(CPUResource* resource) = 0;
    virtual void Update(CPUResource* resource) = 0;
    virtual void Destroy() = 0;

protected:
    // One pointer-sized slot the backend may use as it likes (GL keeps the
    // object name of textures and framebuffers there).
    void* fBackendData;
};

} // namespace Qel
