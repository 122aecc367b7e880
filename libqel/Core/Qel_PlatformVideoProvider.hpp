#pragma once

#include "Qel_PlatformModalInteraction.hpp"

struct lua_State;

namespace Qel
{

// The video picker behind media.selectVideo and captureVideo. Its
// "completion" fields come from a VideoSelectionResult.
class PlatformVideoProvider : public PlatformModalInteraction
{
public:
    explicit PlatformVideoProvider(const WeakLuaStateRef& handle) : PlatformModalInteraction(handle)
    {
    }

    virtual bool IsSourceAvailable(int source) const = 0;
    // Shows the picker: maximum duration in whole seconds (-1 or 0: none),
    // quality 0 low, 1 medium, 2 high. False (interaction ended, no event)
    // when the source is not available.
    virtual bool Show(int source, lua_State* L, int maxDuration, int quality) = 0;
};

} // namespace Qel
