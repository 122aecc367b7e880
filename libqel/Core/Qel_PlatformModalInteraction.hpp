#pragma once

#include "Qel_PlatformNotifier.hpp"

#include <cstdint>

namespace Qel
{

class MRuntimeLink;

// Base of the pickers and the full-screen player: the runtime is suspended
// while one is shown, unless kDoNotSuspend is set, and the listener hears
// "completion" once when it is dismissed.
class PlatformModalInteraction : public PlatformNotifier
{
public:
    static constexpr std::uint32_t kDoNotSuspend = 0x80000000u;

    // Adds fields to the "completion" table on top of L's stack.
    using PushFieldsCallback = void (*)(lua_State* L, void* data);

    explicit PlatformModalInteraction(const WeakLuaStateRef& handle);

    virtual void SetProperty(std::uint32_t mask, bool flag);
    std::uint32_t GetProperties() const { return fProperties; }

    void BeginSession(MRuntimeLink& runtime);
    void EndSession();
    // Between BeginSession and EndSession: one is shown.
    bool IsInSession() const { return fInSession; }
    // Reports "completion" (with the callback's fields) to the listener, then
    // ends the session.
    void DidDismiss(PushFieldsCallback callback, void* data);

protected:
    bool ShouldSuspend() const { return (fProperties & kDoNotSuspend) == 0; }

    MRuntimeLink* fRuntime;
    std::uint32_t fProperties;
    bool fInSession = false;
};

} // namespace Qel
