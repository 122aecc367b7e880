#pragma once

#include <cstddef>

struct lua_State;

namespace Qel
{

// A byte source that scripts read in chunks: in Lua a "PlatformData" userdata
// and a reader closure that returns up to kChunkSize bytes a call.
class PlatformData
{
public:
    static constexpr size_t kChunkSize = 2048;
    static const char* TypeName() { return "PlatformData"; }

    enum Origin
    {
        kFromStart = 0,
        kFromCurrent = 1,
        kToEnd = 2, // the offset is ignored
    };

    virtual ~PlatformData() = default;

    // The next bytes (at most maxBytes) and their count in `length`;
    // advances the read position. A length of 0 means nothing is left.
    virtual const unsigned char* Read(size_t maxBytes, size_t& length) = 0;
    virtual void Seek(Origin origin, long offset) = 0;
    virtual size_t Length() const = 0;

    // Registers the garbage-collected metatable that deletes the data.
    static void Initialize(lua_State* L);
    // Pushes the reader closure over the data, which Lua now owns; answers 1.
    static int Push(PlatformData* data, lua_State* L);
};

} // namespace Qel
