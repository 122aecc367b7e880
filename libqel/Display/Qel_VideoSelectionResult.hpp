#pragma once

#include <cstdint>

struct lua_State;

namespace Qel
{

// What a video picker hands to its "completion" listener.
struct VideoSelectionResult
{
    const char* fUrl = nullptr; // file URL of the clip; null: nothing picked
    std::int32_t fDuration = 0; // whole seconds
    std::int64_t fFileSize = 0; // bytes
};

// Adds "url", "duration" (when at least 1), "fileSize" (when at least 1) and
// "completed" (a URL was given) to the table on top of L's stack; usable as
// a DidDismiss callback with the result as data.
void PushVideoSelectionResult(lua_State* L, void* result);

} // namespace Qel
