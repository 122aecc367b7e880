#pragma once

#include "Qel_CPUResource.hpp"

#include <unordered_set>

namespace Qel
{

// Every resource that has a GPU side, so that all of them can let go of the
// GPU at once: when the context goes away (the application leaves the
// foreground) and when the renderer itself is deleted.
class CPUResourceRegistry : public MCPUResourceObserver
{
public:
    CPUResourceRegistry() = default;
    ~CPUResourceRegistry() override;
    CPUResourceRegistry(const CPUResourceRegistry&) = delete;
    CPUResourceRegistry& operator=(const CPUResourceRegistry&) = delete;

    void WillAttach(CPUResource& resource) override;
    void DidDetach(CPUResource& resource) override;
    // The GPU sides go; each resource makes a new one the next time it is drawn.
    void ReleaseGPUResources() override;

    std::size_t Count() const { return fResources.size(); }

private:
    std::unordered_set<CPUResource*> fResources;
};

} // namespace Qel
