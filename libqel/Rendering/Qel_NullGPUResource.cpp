/*
 * Stands in for GPU objects by counting calls: creates and updates add to the object's own tally
 * and to process-wide totals, while fLive follows construction and destruction, not Destroy.
 */
#include "Qel_NullGPUResource.hpp"

namespace Qel
{

NullGPUResource::NullGPUResource() : fCreates(0), fUpdates(0)
{
    ++GetCounters().fLive;
}

NullGPUResource::~NullGPUResource()
{
    --GetCounters().fLive;
}

void NullGPUResource::Create(CPUResource*)
{
    ++fCreates;
    ++GetCounters().fCreated;
}

void NullGPUResource::Update(CPUResource*)
{
    ++fUpdates;
    ++GetCounters().fUpdated;
}

void NullGPUResource::Destroy()
{
    ++GetCounters().fDestroyed;
}

NullGPUResource::Counters& NullGPUResource::GetCounters()
{
    static Counters sCounters = {0, 0, 0, 0};
    return sCounters;
}

} // namespace Qel
