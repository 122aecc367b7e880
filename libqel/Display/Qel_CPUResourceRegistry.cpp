#include "Qel_CPUResourceRegistry.hpp"

#include <vector>

namespace Qel
{

CPUResourceRegistry::~CPUResourceRegistry()
{
    // Resources that outlive us must not report back here.
    std::vector<CPUResource*> resources(fResources.begin(), fResources.end());
    fResources.clear();
    for (CPUResource* resource : resources)
    {
        resource->DetachObserver();
    }
}

void CPUResourceRegistry::WillAttach(CPUResource& resource)
{
    fResources.insert(&resource);
}

void CPUResourceRegistry::DidDetach(CPUResource& resource)
{
    fResources.erase(&resource);
}

void CPUResourceRegistry::ReleaseGPUResources()
{
    for (CPUResource* resource : fResources)
    {
        resource->ReleaseGPUResource();
        // No renderer reference survives the renderer: the next draw
        // attaches the resource to whichever renderer draws it.
        resource->SetRenderer(nullptr);
    }
}

} // namespace Qel
