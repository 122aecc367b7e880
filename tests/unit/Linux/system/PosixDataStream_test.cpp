/*
 * Checks that PosixDataStream hands out its bytes in chunks until a null read marks the end, that
 * seeking stays within the data, and that a stream pushed into Lua as a reader function yields the
 * same chunks.
 */
#include "system/Qel_PosixDataStream.hpp"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

namespace
{

using Qel::PlatformData;
using Qel::PosixDataStream;

TEST(PosixDataStream, ReadsInChunksAndSeeksWithinTheData)
{
    PosixDataStream stream(std::vector<unsigned char>(5000, 'x'));
    // Starts at a value that no read should report. The 5000 bytes come as 2048 + 2048 + 904.
    size_t n = 99;
    const size_t expected[] = {2048, 2048, 904};
    for (size_t want : expected)
    {
        EXPECT_NE(nullptr, stream.Read(2048, n));
        EXPECT_EQ(want, n);
    }
    EXPECT_EQ(nullptr, stream.Read(2048, n));
    EXPECT_EQ(0u, n);

    // Each row starts where the one before ended: 100 + 50 = 150, 150 - 6000 stops at 0, 9000
    // stops at 5000, and 5000 - 10 = 4990. kToEnd ignores its offset, and an unknown origin leaves
    // the position alone.
    const struct
    {
        PlatformData::Origin origin;
        long offset;
        size_t position;
    } seeks[] = {
        {PlatformData::kFromStart, 100, 100},   {PlatformData::kFromCurrent, 50, 150},
        {PlatformData::kFromCurrent, -6000, 0}, {PlatformData::kFromStart, -1, 0},
        {PlatformData::kFromStart, 9000, 5000}, {PlatformData::kFromCurrent, -10, 4990},
        {PlatformData::kToEnd, -10, 5000},      {PlatformData::Origin(3), 1, 5000},
    };
    for (const auto& s : seeks)
    {
        stream.Seek(s.origin, s.offset);
        EXPECT_EQ(s.position, stream.Position()) << s.origin << " " << s.offset;
    }
    EXPECT_EQ(nullptr, stream.Read(2048, n));
    EXPECT_EQ(0u, n);
}

TEST(PosixDataStream, TheLuaReaderReadsTheSameChunks)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    PlatformData::Initialize(L);
    std::string bytes(5000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        // As 7 is odd, the low bytes of i * 7 run through all 256 values, zeros included.
        bytes[i] = char(i * 7);
    }
    PlatformData::Push(new PosixDataStream(bytes.data(), bytes.size()), L);
    lua_setglobal(L, "read");
    // The fourth read returns nil, noted as 'none'; assigning nil to parts adds nothing.
    ASSERT_EQ(0, luaL_dostring(L, "local parts, sizes = {}, {}"
                                  " for i = 1, 4 do local s = read()"
                                  "   sizes[#sizes + 1] = s and #s or 'none' parts[#parts + 1] = s"
                                  " end"
                                  " return table.concat(sizes, ','), table.concat(parts)"))
        << lua_tostring(L, -1);
    EXPECT_STREQ("2048,2048,904,none", lua_tostring(L, -2));
    size_t length = 0;
    const char* all = lua_tolstring(L, -1, &length);
    EXPECT_EQ(bytes, std::string(all, length));
    lua_close(L); // collects the reader and deletes the stream
}

} // namespace
