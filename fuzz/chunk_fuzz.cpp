// Feeds arbitrary bytes to the chunk loader: the portable header is prepended
// to inputs starting with an odd byte other than the signature so the converter's body is reached,
// not just its header check. Chunks are compiled, never run.
#include "Qel_LuaChunk.hpp"

#include <lua.hpp>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static lua_State* L = luaL_newstate();
    std::string bytes;
    if (size > 0 && data[0] != Qel::kChunkHeader[0] && (data[0] & 1))
    {
        bytes.assign(reinterpret_cast<const char*>(Qel::kChunkHeader), 12);
        bytes.append(reinterpret_cast<const char*>(data) + 1, size - 1);
    }
    else
    {
        bytes.assign(reinterpret_cast<const char*>(data), size);
    }
    Qel::LoadChunkBuffer(L, bytes.data(), bytes.size(), "fuzz.lu");
    lua_settop(L, 0);

    std::string out;
    const char* why = nullptr;
    Qel::ConvertChunk(reinterpret_cast<const unsigned char*>(data), size, 8, 4, out, &why);
    return 0;
}
