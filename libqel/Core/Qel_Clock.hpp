#pragma once

#include <cstdint>

namespace Qel
{

// The engine's time source in nanosecond ticks. Normally the monotonic
// clock; in virtual mode (the headless runner's fixed step) time stands still
// except when the host advances it one frame interval at a time, so every
// timer, transition and physics step is reproducible.
class Clock
{
public:
    static uint64_t Now();
    static uint64_t TicksToMicroseconds(uint64_t ticks) { return ticks / 1000u; }

    static void SetVirtual(bool enabled);
    static bool IsVirtual();
    // Virtual mode only: moves time forward by exactly one frame at `fps`.
    static void AdvanceFrame(int fps);
};

} // namespace Qel
