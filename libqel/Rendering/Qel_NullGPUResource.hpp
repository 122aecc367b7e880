#pragma once

#include "Qel_GPUResource.hpp"

namespace Qel
{

// The GPU side made by the null backend: it does nothing but count.
class NullGPUResource : public GPUResource
{
public:
    struct Counters
    {
        int fCreated;
        int fUpdated;
        int fDestroyed;
        int fLive;
    };

    NullGPUResource();
    ~NullGPUResource() override;

    void Create(CPUResource* resource) override;
    void Update(CPUResource* resource) override;
    void Destroy() override;

    int GetCreateCount() const { return fCreates; }
    int GetUpdateCount() const { return fUpdates; }

    // Process-wide totals, for tests.
    static Counters& GetCounters();

private:
    int fCreates;
    int fUpdates;
};

} // namespace Qel
