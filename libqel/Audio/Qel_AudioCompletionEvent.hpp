#pragma once

#include "Qel_Event.hpp"

#include <cstdint>

namespace Qel
{

// "audio": a channel stopped, by itself (completed) or because it was halted.
class AudioCompletionEvent : public MEvent
{
public:
    AudioCompletionEvent(int channel, uint32_t source, void* handle, bool completed)
        : fChannel(channel), fSource(source), fHandle(handle), fCompleted(completed)
    {
    }

    const char* Name() const override { return "audio"; }
    int Push(lua_State* L) const override;

private:
    int fChannel; // 1-based, as scripts count
    uint32_t fSource;
    void* fHandle;
    bool fCompleted;
};

} // namespace Qel
