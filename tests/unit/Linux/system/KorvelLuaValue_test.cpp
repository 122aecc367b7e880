// Lua <-> KorvelValue conversion and the value type itself.

#include "KorvelValue.h"
#include "Qel_PlatformDisplayObject.hpp"
#include "StdoutCapture.hpp"
#include "system/Qel_KorvelLuaValue.hpp"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace
{

// Gives each test a Lua state of its own. Push leaves a value on the stack, the test converts it
// by its index, and Check takes a value off again after asking Lua about it.
class KorvelLuaValueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        L = luaL_newstate();
        luaL_openlibs(L);
    }
    void TearDown() override { lua_close(L); }

    // Evaluates the expression by returning it from a chunk, which leaves its value on the top. A
    // failed ASSERT leaves only this function, not the test that called it.
    void Push(const char* expression)
    {
        const std::string chunk = std::string("return ") + expression;
        ASSERT_EQ(0, luaL_dostring(L, chunk.c_str())) << lua_tostring(L, -1);
    }

    // Runs `check` (a Lua function body over `t`) on the value on the top.
    bool Check(const char* body)
    {
        const std::string chunk = std::string("return function(t) ") + body + " end";
        EXPECT_EQ(0, luaL_dostring(L, chunk.c_str())) << lua_tostring(L, -1);
        // The chunk left the function above the value, but lua_pcall wants the function below its
        // argument. The call takes both, so the checked value is gone afterwards.
        lua_insert(L, -2);
        EXPECT_EQ(0, lua_pcall(L, 1, 1, 0)) << lua_tostring(L, -1);
        const bool ok = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        return ok;
    }

    lua_State* L = nullptr;
};

TEST_F(KorvelLuaValueTest, ScalarsAndTablesConvertByTheirKind)
{
    Push("{ true, 2.5, 'a\\0b', print, {x = 1} }");
    // The index is absolute, from lua_gettop: the conversion refuses relative ones such as -1.
    KorvelValue* d = KorvelLuaCreateDictionary(L, lua_gettop(L));
    ASSERT_TRUE(d);
    // A sequence is a dictionary with number keys, not an array; the function is left out.
    EXPECT_EQ(kKorvelValueDictionary, KorvelValueGetType(d));
    EXPECT_EQ(4u, KorvelValueGetCount(d));
    KorvelValue* one = KorvelValueCreateNumber(1);
    KorvelValue* two = KorvelValueCreateNumber(2);
    KorvelValue* three = KorvelValueCreateNumber(3);
    EXPECT_EQ(kKorvelValueBoolean, KorvelValueGetType(KorvelValueDictionaryGet(d, one)));
    EXPECT_EQ(2.5, KorvelValueGetNumber(KorvelValueDictionaryGet(d, two)));
    // The string has a zero byte in its middle, so only the returned length tells where it ends.
    size_t length = 0;
    const char* s = KorvelValueGetString(KorvelValueDictionaryGet(d, three), &length);
    EXPECT_EQ(std::string("a\0b", 3), std::string(s, length));
    EXPECT_EQ(nullptr, KorvelValueDictionaryGetString(d, "1")); // "1" is not 1
    lua_pop(L, 1);

    // Back to Lua: number keys stay numbers, true stays true.
    ASSERT_EQ(1, KorvelLuaPushValue(L, d));
    EXPECT_TRUE(Check("return t[1] == true and t[2] == 2.5 and t[3] == 'a\\0b' and t[4] == nil "
                      "and t[5].x == 1 and t['1'] == nil"));
    KorvelValueRelease(one);
    KorvelValueRelease(two);
    KorvelValueRelease(three);
    KorvelValueRelease(d);
}

TEST_F(KorvelLuaValueTest, EdgeCasesOfTheExportedFunctions)
{
    Push("{}");
    // The table is on the top, yet -1 and 0 give no dictionary; the same table at index 1 does.
    EXPECT_EQ(nullptr, KorvelLuaCreateDictionary(L, -1));
    EXPECT_EQ(nullptr, KorvelLuaCreateDictionary(L, 0));
    KorvelValue* empty = KorvelLuaCreateDictionary(L, 1);
    EXPECT_EQ(0u, KorvelValueGetCount(empty));
    KorvelValueRelease(empty);

    // None of the four values below has a form in Lua. Each push returns 0 and leaves nothing, not
    // even a nil, so the height must be the same after them.
    const int top = lua_gettop(L);
    EXPECT_EQ(0, KorvelLuaPushValue(L, nullptr));
    KorvelValue* null = KorvelValueCreateNull();
    EXPECT_EQ(0, KorvelLuaPushValue(L, null));
    const unsigned char px[4] = {1, 2, 3, 4};
    KorvelValue* image = KorvelValueCreateImage(px, 1, 1);
    KorvelValue* data = KorvelValueCreateData("xy", 2);
    EXPECT_EQ(0, KorvelLuaPushValue(L, image));
    EXPECT_EQ(0, KorvelLuaPushValue(L, data));
    EXPECT_EQ(top, lua_gettop(L));

    // An array (a, null, c) keeps c at 3 and leaves a hole at 2.
    KorvelValue* array = KorvelValueCreateArray();
    KorvelValue* a = KorvelValueCreateString("a", 1);
    KorvelValue* c = KorvelValueCreateString("c", 1);
    KorvelValueArrayAppend(array, a);
    KorvelValueArrayAppend(array, null);
    KorvelValueArrayAppend(array, c);
    // An array inside itself would be a cycle of references, so the append is refused and returns
    // 0.
    EXPECT_EQ(0, KorvelValueArrayAppend(array, array));
    // A dictionary holding null, data and a NaN key pushes none of them.
    KorvelValue* dict = KorvelValueCreateDictionary();
    KorvelValue* nan = KorvelValueCreateNumber(std::nan(""));
    KorvelValue* k1 = KorvelValueCreateString("gone", 4);
    KorvelValue* k2 = KorvelValueCreateString("list", 4);
    KorvelValue* k3 = KorvelValueCreateString("bytes", 5);
    KorvelValueDictionarySet(dict, k1, null);
    // Lua raises an error when NaN is used as a table key, so this pair must never reach the
    // table.
    KorvelValueDictionarySet(dict, nan, a);
    KorvelValueDictionarySet(dict, k2, array);
    KorvelValueDictionarySet(dict, k3, data);
    ASSERT_EQ(1, KorvelLuaPushValue(L, dict));
    // Of the four pairs set, only "list" arrives, hence the count of 1.
    EXPECT_TRUE(Check("local n = 0 for _ in pairs(t) do n = n + 1 end "
                      "return n == 1 and t.list[1] == 'a' and t.list[2] == nil and "
                      "t.list[3] == 'c'"));
    // Containers hold references of their own, so the test releases just what it created, and the
    // order does not matter.
    for (KorvelValue* v : {null, image, data, array, a, c, dict, nan, k1, k2, k3})
    {
        KorvelValueRelease(v);
    }
}

TEST_F(KorvelLuaValueTest, CyclesAndDeepNestingAreCutWithOneWarning)
{
    StdoutCapture capture;
    // The table is reached again in two places, as t.self and as t.inner.back. Both are cut, but
    // the conversion warns once.
    Push("(function() local t = {name = 'top'} t.self = t t.inner = {back = t, ok = 1} "
         "return t end)()");
    KorvelValue* d = KorvelLuaCreateDictionary(L, lua_gettop(L));
    lua_pop(L, 1);
    ASSERT_TRUE(d);
    EXPECT_EQ(2u, KorvelValueGetCount(d)); // name, inner; not self
    // This pointer still belongs to d: it is not released here and must not be used after d is.
    const KorvelValue* inner = KorvelValueDictionaryGetString(d, "inner");
    EXPECT_EQ(1u, KorvelValueGetCount(inner));
    KorvelValueRelease(d);

    // Builds 101 tables inside one another: the outer one and 100 below it.
    Push("(function() local t = {} local c = t for i = 1, 100 do c.n = {} c = c.n end "
         "return t end)()");
    d = KorvelLuaCreateDictionary(L, lua_gettop(L));
    lua_pop(L, 1);
    int depth = 0;
    for (const KorvelValue* v = d; v; v = KorvelValueDictionaryGetString(v, "n"))
    {
        ++depth;
    }
    // The outer dictionary counts as level 1, so 64 levels remain of the 101.
    EXPECT_EQ(64, depth);
    // Pushing it back stops at the same depth.
    ASSERT_EQ(1, KorvelLuaPushValue(L, d));
    EXPECT_TRUE(Check("local n = 0 while t do n = n + 1 t = t.n end return n == 64"));
    KorvelValueRelease(d);
    const std::string out = capture.Take();
    size_t warnings = 0;
    // Each search starts one character past the last hit, so no warning is counted twice.
    for (size_t at = out.find("WARNING"); at != std::string::npos; at = out.find("WARNING", at + 1))
    {
        ++warnings;
    }
    // Pushing the 64 levels back fits the limit and adds no warning to these two.
    EXPECT_EQ(2u, warnings) << out; // one per conversion
    EXPECT_NE(std::string::npos, out.find("inside itself")) << out;
}

TEST_F(KorvelLuaValueTest, SharedTablesStopAtTheLimitOfValues)
{
    // Each level holds the one below twice: 2^21 places for 41 tables. The
    // conversion stops at its limit of values with one warning, instead of
    // converting a million copies.
    StdoutCapture capture;
    Push("(function() local t = {} for i = 1, 20 do t = {a = t, b = t} end return t end)()");
    KorvelValue* d = KorvelLuaCreateDictionary(L, lua_gettop(L));
    lua_pop(L, 1);
    ASSERT_NE(nullptr, d);
    // Walks the result with a stack of its own and counts a dictionary once for each place it is
    // reached from, so a shared one counts as often as it would if copied.
    std::size_t count = 0;
    std::vector<const KorvelValue*> stack{d};
    while (!stack.empty())
    {
        const KorvelValue* v = stack.back();
        stack.pop_back();
        ++count;
        for (const char* key : {"a", "b"})
        {
            if (const KorvelValue* child = KorvelValueDictionaryGetString(v, key))
            {
                stack.push_back(child);
            }
        }
    }
    EXPECT_LE(count, std::size_t(Qel::KorvelLuaValue::kMaxValues));
    // The lower bound rules out a conversion that gives up early and passes the upper bound by
    // returning next to nothing.
    EXPECT_GT(count, std::size_t(Qel::KorvelLuaValue::kMaxValues) / 4);
    KorvelValueRelease(d);
    const std::string out = capture.Take();
    // The first and last match are the same place, so there is no second warning; the next line
    // checks the text of the one.
    EXPECT_EQ(out.find("WARNING"), out.rfind("WARNING")) << out;
    EXPECT_NE(std::string::npos, out.find("10000 values")) << out;
}

TEST_F(KorvelLuaValueTest, LargeTablesKeepEveryKeyAndPushBackWhole)
{
    // Lua holds 84 pairs here: 40 numbers, 40 strings, two booleans and two tables. The two {a =
    // 1} keys are different keys to Lua, which compares tables by identity.
    Push("(function() local t = {} for i = 1, 40 do t[i] = i * 2 t['s' .. i] = i end "
         "t[true] = 'yes' t[false] = 'no' t[{a = 1}] = 'x' t[{a = 1}] = 'x' return t end)()");
    KorvelValue* d = KorvelLuaCreateDictionary(L, lua_gettop(L));
    lua_pop(L, 1);
    // The two table keys convert to equal dictionaries: one pair.
    ASSERT_EQ(83u, KorvelValueGetCount(d));
    for (int i = 1; i <= 40; ++i)
    {
        // A new number finds the pair, so keys are matched by value and not by pointer.
        KorvelValue* n = KorvelValueCreateNumber(i);
        EXPECT_EQ(2.0 * i, KorvelValueGetNumber(KorvelValueDictionaryGet(d, n))) << i;
        KorvelValueRelease(n);
        const std::string name = "s" + std::to_string(i);
        EXPECT_EQ(double(i), KorvelValueGetNumber(KorvelValueDictionaryGetString(d, name.c_str())));
    }
    // Setting a key the conversion made replaces its value.
    KorvelValue* key = KorvelValueCreateString("s7", 2);
    KorvelValue* yes = KorvelValueCreateBoolean(1);
    KorvelValueDictionarySet(d, key, yes);
    EXPECT_EQ(83u, KorvelValueGetCount(d));
    // Compares pointers: the dictionary hands back the very object that was set, not a copy.
    EXPECT_EQ(yes, KorvelValueDictionaryGetString(d, "s7"));

    // Back in Lua the number keys form a sequence; the table key is left out.
    ASSERT_EQ(1, KorvelLuaPushValue(L, d));
    // The 83 pairs less the one with a table key leave 82.
    EXPECT_TRUE(Check("local n = 0 for _ in pairs(t) do n = n + 1 end "
                      "return n == 82 and #t == 40 and t[40] == 80 and t.s40 == 40 and "
                      "t.s7 == true and t[true] == 'yes' and t[false] == 'no'"));

    // A value held by a container and by its maker outlives the container.
    KorvelValue* array = KorvelValueCreateArray();
    KorvelValueArrayAppend(array, yes);
    KorvelValueArrayAppend(array, d);
    // The array still holds d, so d lives until the array goes and is let go with it. Both held
    // yes, and the test's own reference keeps it readable after that.
    KorvelValueRelease(d);
    KorvelValueRelease(array);
    EXPECT_TRUE(KorvelValueGetBoolean(yes));
    KorvelValueRelease(yes);
    KorvelValueRelease(key);
}

// A native object's properties: "title" takes strings (a number raises),
// "size" numbers, "options" tables; "handler" reads as a function and
// "empty" as nil; "broken" raises when read.
class Properties : public Qel::MNativeProperties
{
public:
    // Returns how many values it pushed: 1 for a key it knows, 0 for one without a value. The
    // "broken" key leaves through luaL_error, which does not return.
    int ValueForKey(lua_State* L, const char* key) const override
    {
        const std::string k = key;
        if (k == "broken")
        {
            return luaL_error(L, "cannot read %s", key);
        }
        if (k == "handler")
        {
            // lua_gettop has the signature of a Lua C function, so it can stand for a handler
            // without one being written.
            lua_pushcfunction(L, &lua_gettop);
            return 1;
        }
        if (k == "empty")
        {
            lua_pushnil(L);
            return 1;
        }
        auto found = fValues.find(k);
        if (found == fValues.end())
        {
            return 0;
        }
        // The stored text is Lua source and is evaluated at each read, so a table is a new one
        // every time.
        luaL_dostring(L, ("return " + found->second).c_str());
        return 1;
    }
    // Refuses in two ways that the caller must both turn into false: a title that is not a string
    // raises, while an unknown key or a wrong type for the other keys returns false.
    bool SetValueForKey(lua_State* L, const char* key, int index) override
    {
        const std::string k = key;
        if (k == "title")
        {
            if (lua_type(L, index) != LUA_TSTRING)
            {
                luaL_error(L, "title expects a string");
            }
            fValues[k] = std::string("'") + lua_tostring(L, index) + "'";
            return true;
        }
        // Asks for the type itself, because lua_isnumber would also accept a string such as "12".
        if (k == "size" && lua_type(L, index) == LUA_TNUMBER)
        {
            fValues[k] = lua_tostring(L, index);
            return true;
        }
        if (k == "options" && lua_istable(L, index))
        {
            // Only level is kept: {level = 3, f = print} is stored as the text {level = 3}. The
            // field is popped again to leave the stack as it was.
            lua_getfield(L, index, "level");
            fValues[k] = std::string("{level = ") + luaL_optstring(L, -1, "nil") + "}";
            lua_pop(L, 1);
            return true;
        }
        return false;
    }
    // Maps each key to the Lua source of its value, so the title Hello is stored with its quotes.
    std::map<std::string, std::string> fValues;
};

TEST_F(KorvelLuaValueTest, NativePropertiesAreReadAndWrittenByKey)
{
    Properties object;
    const int top = lua_gettop(L);
    // Writes: converted values the object takes; refusals store nothing.
    lua_pushstring(L, "Hello");
    EXPECT_TRUE(Qel::KorvelLuaValue::SetValueForKey(L, object, lua_gettop(L), "title"));
    Push("{level = 3, f = print}");
    EXPECT_TRUE(Qel::KorvelLuaValue::SetValueForKey(L, object, lua_gettop(L), "options"));
    lua_pushnumber(L, 12);
    EXPECT_FALSE(Qel::KorvelLuaValue::SetValueForKey(L, object, lua_gettop(L), "title"))
        << "the object raised: caught, false";
    EXPECT_FALSE(Qel::KorvelLuaValue::SetValueForKey(L, object, lua_gettop(L), "nosuchkey"));
    lua_pushcfunction(L, &lua_gettop);
    EXPECT_FALSE(Qel::KorvelLuaValue::SetValueForKey(L, object, lua_gettop(L), "size"))
        << "a function converts to nothing";
    lua_pushnil(L);
    EXPECT_FALSE(Qel::KorvelLuaValue::SetValueForKey(L, object, lua_gettop(L), "size"));
    // The five are the string, the table, the number, the function and the nil pushed above; the
    // errors caught on the way must leave nothing behind.
    EXPECT_EQ(top + 5, lua_gettop(L)) << "the stack keeps only what the test pushed";
    lua_settop(L, top);
    EXPECT_EQ("'Hello'", object.fValues["title"]);
    // Uses count because reading with [] would itself add the key.
    EXPECT_EQ(0u, object.fValues.count("size"));

    // Reads: one converted value, or nothing.
    EXPECT_TRUE(Qel::KorvelLuaValue::PushValueForKey(L, object, "title"));
    EXPECT_STREQ("Hello", lua_tostring(L, -1));
    EXPECT_TRUE(Qel::KorvelLuaValue::PushValueForKey(L, object, "options"));
    EXPECT_TRUE(Check("return t.level == 3"));
    lua_settop(L, top);
    // Four ways to have no value: nothing pushed, a function that cannot be converted, a nil, and
    // an error. Each must leave the stack at its old height.
    for (const char* key : {"nosuchkey", "handler", "empty", "broken"})
    {
        EXPECT_FALSE(Qel::KorvelLuaValue::PushValueForKey(L, object, key)) << key;
        EXPECT_EQ(top, lua_gettop(L)) << key;
    }
}

TEST(KorvelValue, DictionariesKeepOrderAndReplaceEqualKeys)
{
    KorvelValue* d = KorvelValueCreateDictionary();
    KorvelValue* k = KorvelValueCreateString("k", 1);
    KorvelValue* k2 = KorvelValueCreateString("k", 1);
    KorvelValue* b = KorvelValueCreateBoolean(1);
    KorvelValue* one = KorvelValueCreateNumber(1);
    // k and k2 are two objects with the same text. Setting k2 last replaces the value under k and
    // adds no pair, so the count is 2 and "k" stays first.
    KorvelValueDictionarySet(d, k, one);
    KorvelValueDictionarySet(d, b, one);
    KorvelValueDictionarySet(d, k2, b);
    EXPECT_EQ(2u, KorvelValueGetCount(d));
    EXPECT_TRUE(KorvelValueEqual(KorvelValueDictionaryKeyAt(d, 0), k));
    EXPECT_EQ(b, KorvelValueDictionaryGetString(d, "k"));
    EXPECT_EQ(one, KorvelValueDictionaryGet(d, b)); // true and 1 are different keys
    // The number 1 is in the dictionary only as a value, and the key true must not answer for it.
    EXPECT_EQ(nullptr, KorvelValueDictionaryGet(d, one));
    for (KorvelValue* v : {d, k, k2, b, one})
    {
        KorvelValueRelease(v);
    }
}

} // namespace
