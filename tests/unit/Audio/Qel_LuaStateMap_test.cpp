/*
 * Exercises a map kept in a Lua state, with string, number and pointer keys and values read back
 * in several types. The fixture gives each test a new map and closes its state afterwards.
 * Iterators carry a cached value next to access to the live entry, and the tests change entries
 * behind them to tell the two apart. Two maps may share one state, in which case emptying or
 * freeing one must leave the other usable.
 */
#include "Qel_LuaStateMap.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{

struct MapTest : ::testing::Test
{
    LuaStateMap* map = LuaStateMap_Create();
    ~MapTest() override { LuaStateMap_FreeAndCloseState(map); }
};

TEST_F(MapTest, StringKeysAreMatchedByContent)
{
    // Only the address of object matters, here as a value and as a key; its content is not used.
    int object = 0;
    std::string other = "a.wav";
    const char* key = LuaStateMap_SetPointerForString(map, &object, other.c_str());
    ASSERT_NE(key, nullptr);
    EXPECT_NE(key, other.c_str()); // the map's own copy
    EXPECT_STREQ(key, "a.wav");
    // The setter returns the stored key string, so a pointer key has none to give back.
    EXPECT_EQ(LuaStateMap_SetPointerForPointer(map, &object, &object), nullptr);
    EXPECT_EQ(LuaStateMap_GetPointerForString(map, other.c_str()), &object);
    EXPECT_TRUE(LuaStateMap_ExistsString(map, "a.wav"));
    LuaStateMap_RemoveString(map, "a.wav");
    EXPECT_FALSE(LuaStateMap_ExistsString(map, "a.wav"));
    EXPECT_EQ(LuaStateMap_GetPointerForString(map, "a.wav"), nullptr);
}

TEST_F(MapTest, MissingEntriesReadAsZeroOrNull)
{
    int object = 0;
    EXPECT_EQ(LuaStateMap_GetIntegerForPointer(map, &object), 0);
    // A missing entry reads as 0, so a counter can be raised without first checking that it
    // exists: 0 + 1 stores 1.
    LuaStateMap_SetIntegerForPointer(map, LuaStateMap_GetIntegerForPointer(map, &object) + 1,
                                     &object);
    EXPECT_EQ(LuaStateMap_GetIntegerForPointer(map, &object), 1);
    EXPECT_EQ(LuaStateMap_GetStringForPointer(map, &map), nullptr);
    const LuaStateMapIterator missing = LuaStateMap_FindString(map, "none");
    EXPECT_TRUE(LuaStateMap_IteratorIsNotFound(&missing));
    // Null keys and null maps do nothing.
    LuaStateMap_SetIntegerForString(map, 1, nullptr);
    EXPECT_TRUE(LuaStateMap_IsEmpty(nullptr));
    EXPECT_EQ(LuaStateMap_Count(nullptr), 0u);
}

TEST_F(MapTest, IntegerAndNumberKeysAreOneKeyButStringsDiffer)
{
    LuaStateMap_SetStringForInteger(map, "three", 3);
    // Lua 5.1 numbers are doubles, so the integer 3 and 3.0 select the same entry. The string "3"
    // is a separate key because Lua does not convert table keys.
    EXPECT_STREQ(LuaStateMap_GetStringForNumber(map, 3.0), "three");
    EXPECT_FALSE(LuaStateMap_ExistsString(map, "3"));
    // Numbers read as strings, strings holding numbers read as numbers.
    LuaStateMap_SetNumberForString(map, 2.5, "n");
    EXPECT_STREQ(LuaStateMap_GetStringForString(map, "n"), "2.5");
    LuaStateMap_SetStringForString(map, "42", "s");
    EXPECT_EQ(LuaStateMap_GetIntegerForString(map, "s"), 42);
    // A null string value stores the empty string.
    LuaStateMap_SetStringForString(map, nullptr, "empty");
    // An empty string is a stored value, unlike a missing entry, which reads as null.
    EXPECT_STREQ(LuaStateMap_GetStringForString(map, "empty"), "");
}

TEST_F(MapTest, FindReturnsTheCachedValue)
{
    int object = 0;
    LuaStateMap_SetPointerForString(map, &object, "x");
    LuaStateMapIterator it = LuaStateMap_FindString(map, "x");
    ASSERT_FALSE(LuaStateMap_IteratorIsNotFound(&it));
    EXPECT_EQ(LuaStateMap_GetCachedValuePointer(&it), &object);
    EXPECT_STREQ(LuaStateMap_GetKeyString(&it), "x");
    // Numbers convert to strings, but a pointer does not, so reading it as a string gives null
    // although the entry exists.
    EXPECT_EQ(LuaStateMap_GetCachedValueString(&it), nullptr);
}

TEST_F(MapTest, RemovingWhileWalkingVisitsEachEntryOnce)
{
    for (int i = 0; i < 20; ++i)
    {
        LuaStateMap_SetIntegerForString(map, i, ("k" + std::to_string(i)).c_str());
    }
    // With a null buffer and zero capacity the call only reports how many string keys there are.
    EXPECT_EQ(LuaStateMap_GetKeysString(map, nullptr, 0), 20u);
    std::set<std::string> seen;
    LuaStateMapIterator it = LuaStateMap_GetIteratorAtBegin(map);
    while (!it.atEnd)
    {
        // The key is read before the entry is removed; insert reports false for a key already
        // seen, which would end the walk.
        ASSERT_TRUE(seen.insert(LuaStateMap_GetKeyString(&it)).second);
        // Lua allows an existing entry to be cleared during a traversal, so the iterator can still
        // step on from the removed key. Adding new keys inside the loop would not be covered by
        // that rule.
        LuaStateMap_RemoveAtIterator(&it);
        LuaStateMap_IteratorNext(&it);
    }
    EXPECT_EQ(seen.size(), 20u);
    EXPECT_TRUE(LuaStateMap_IsEmpty(map));
}

TEST_F(MapTest, PurgeEmptiesOneMapOfASharedState)
{
    // Both maps live in one Lua state but keep separate entries, so the key "a" holds 1 in one and
    // 2 in the other.
    LuaStateMap* other = LuaStateMap_CreateSharingState(map);
    ASSERT_NE(other, nullptr);
    LuaStateMap_SetIntegerForString(map, 1, "a");
    LuaStateMap_SetIntegerForString(other, 2, "a");
    LuaStateMap_Purge(map);
    EXPECT_TRUE(LuaStateMap_IsEmpty(map));
    EXPECT_EQ(LuaStateMap_GetIntegerForString(other, "a"), 2);
    // A purged map stays usable: it takes a new entry, which must then survive clearing the other
    // map.
    LuaStateMap_SetIntegerForString(map, 3, "b");
    LuaStateMap_Clear(other);
    EXPECT_TRUE(LuaStateMap_IsEmpty(other));
    EXPECT_EQ(LuaStateMap_Count(map), 1u);
    // Frees only this map, as the fixture's destructor still needs the shared state and closes it
    // together with the first map.
    LuaStateMap_Free(other);
}

} // namespace

namespace
{

TEST_F(MapTest, IteratorsReadAndWriteTheEntryAnew)
{
    LuaStateMap_SetNumberForString(map, 7, "n");
    LuaStateMapIterator it = LuaStateMap_FindString(map, "n");
    LuaStateMap_SetNumberForString(map, 8, "n"); // changed behind the iterator
    // The cached value dates from the find and stays 7 until the iterator reads the entry again,
    // which the next line does.
    EXPECT_EQ(LuaStateMap_GetCachedValueNumber(&it), 7.0);
    EXPECT_EQ(LuaStateMap_GetValueInteger(&it), 8);
    EXPECT_STREQ(LuaStateMap_GetValueString(&it), "8");
    // Must follow the string read: Lua converts a number in place when it is read as a string, and
    // that changes the type seen here.
    EXPECT_EQ(LuaStateMap_GetValueType(&it), 4); // now held as a string

    // The length is passed explicitly because the text contains a zero byte, at which a C string
    // would end.
    LuaStateMap_SetValueStringWithLengthAtIterator(&it, "a\0b", 3);
    size_t length = 0;
    const char* text = LuaStateMap_GetCachedValueStringWithLength(&it, &length);
    EXPECT_EQ(std::string(text, length), std::string("a\0b", 3));
    EXPECT_EQ(LuaStateMap_GetKeyStringLength(&it), 1u);
    int object = 0;
    LuaStateMap_SetValuePointerAtIterator(&it, &object);
    EXPECT_EQ(LuaStateMap_GetPointerForString(map, "n"), &object);
    EXPECT_TRUE(LuaStateMap_ExistsAtIterator(&it));
    LuaStateMap_RemoveString(map, "n");
    EXPECT_FALSE(LuaStateMap_ExistsAtIterator(&it));
    // RemoveString knows nothing of the iterator, so its cache changes only with the existence
    // check above. Type -1 is Lua's marker for no value, distinct from nil.
    EXPECT_EQ(LuaStateMap_GetCachedValueType(&it), -1);
}

} // namespace
