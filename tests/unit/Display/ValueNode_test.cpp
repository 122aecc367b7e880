// Native copies of Lua tables: kinds, keys, nesting, and tables that hold
// themselves.
#include "Qel_ValueNode.hpp"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

namespace
{

// A fresh Lua state for each test, with no standard libraries opened, so the chunks build their
// tables from the language alone.
class ValueNodeTest : public ::testing::Test
{
protected:
    void SetUp() override { L = luaL_newstate(); }
    void TearDown() override { lua_close(L); }

    // The chunk must return a table, which is copied from the top of the stack. Clearing the stack
    // afterwards does no harm, since the map is a native copy. A failing chunk is reported with
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<Qel::ValueNodeMap> Read(const char* chunk)
    {
        EXPECT_EQ(0, luaL_dostring(L, chunk)) << chunk;
        std::unique_ptr<Qel::ValueNodeMap> map(new Qel::ValueNodeMap(L, -1));
        lua_settop(L, 0);
        return map;
    }

    lua_State* L = nullptr;
};

TEST_F(ValueNodeTest, KindsKeysAndNesting)
{
    std::unique_ptr<Qel::ValueNodeMap> map =
        Read("return {1, 2, x = true, s = 'text', f = print, t = {0.5, deep = {y = 3}}}");
    // Array positions become the text keys 1 and 2, and the keys come back sorted as text, not in
    // the order of the table.
    EXPECT_EQ((std::vector<std::string>{"1", "2", "s", "t", "x"}), map->GetKeys());
    EXPECT_EQ(Qel::ValueNode::kNumber, map->GetValue("1")->GetKind());
    EXPECT_EQ(2.0, static_cast<Qel::ValueNodeNumber*>(map->GetValue("2"))->GetNumber());
    EXPECT_TRUE(static_cast<Qel::ValueNodeBoolean*>(map->GetValue("x"))->GetBoolean());
    EXPECT_EQ("text", static_cast<Qel::ValueNodeString*>(map->GetValue("s"))->GetString());
    auto* t = static_cast<Qel::ValueNodeMap*>(map->GetValue("t"));
    // Stops the test before t is used as a map if the node is of another kind, as the static cast
    // does not check.
    ASSERT_EQ(Qel::ValueNode::kMap, t->GetKind());
    auto* deep = static_cast<Qel::ValueNodeMap*>(t->GetValue("deep"));
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(3.0, static_cast<Qel::ValueNodeNumber*>(deep->GetValue("y"))->GetNumber());

    // A missing key reads null and is listed afterwards; clones are deep.
    EXPECT_EQ(nullptr, map->GetValue("f"));
    EXPECT_EQ((std::vector<std::string>{"1", "2", "f", "s", "t", "x"}), map->GetKeys());
    std::unique_ptr<Qel::ValueNode> copy(map->Clone());
    auto* copied = static_cast<Qel::ValueNodeMap*>(copy.get());
    // The nested map must be another object, or changing or freeing one copy would affect the
    // other.
    EXPECT_NE(copied->GetValue("t"), map->GetValue("t"));
    // The key f, listed with a null value by now, is carried into the clone too.
    EXPECT_EQ(map->GetKeys(), copied->GetKeys());
}

TEST_F(ValueNodeTest, NumberKeysStayApart)
{
    // Six significant digits made 1234567 and 1234568 one key.
    std::unique_ptr<Qel::ValueNodeMap> map =
        Read("return {[1234567] = 'a', [1234568] = 'b', [0.5] = 'c', [1e300] = 'd', [-3] = 'e'}");
    // Text order puts -3 first, since the minus sign sorts before the digits.
    EXPECT_EQ((std::vector<std::string>{"-3", "0.5", "1234567", "1234568", "1e+300"}),
              map->GetKeys());
    EXPECT_EQ("0.1", Qel::ValueNodeMap::KeyForNumber(0.1));
    // A key takes as many digits as the number needs: 0.1 stays short, while 0.1 + 0.2 is a
    // different double and needs 17 digits.
    EXPECT_EQ("0.30000000000000004", Qel::ValueNodeMap::KeyForNumber(0.1 + 0.2));
}

TEST_F(ValueNodeTest, TablesHoldingThemselvesEnd)
{
    // Both self and back lead to the table still being copied, so they are left out; following
    // them would never end.
    std::unique_ptr<Qel::ValueNodeMap> map =
        Read("local t = {a = 1}; t.self = t; t.child = {back = t, n = 2}; return t");
    EXPECT_EQ((std::vector<std::string>{"a", "child"}), map->GetKeys());
    auto* child = static_cast<Qel::ValueNodeMap*>(map->GetValue("child"));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ((std::vector<std::string>{"n"}), child->GetKeys());
    // A table met twice side by side (not on the path) is copied both times.
    std::unique_ptr<Qel::ValueNodeMap> shared = Read("local s = {1}; return {a = s, b = s}");
    EXPECT_NE(nullptr, shared->GetValue("a"));
    EXPECT_NE(nullptr, shared->GetValue("b"));
}

TEST_F(ValueNodeTest, ReplacedNodesAreFreed)
{
    // Under the sanitizer a leak here fails the run.
    Qel::ValueNodeMap map;
    map.Set("k", new Qel::ValueNodeNumber(1));
    // The map owns its nodes: setting k again has to delete the number node, and the map deletes
    // the string node when it goes.
    map.Set("k", new Qel::ValueNodeString("two"));
    EXPECT_EQ(Qel::ValueNode::kString, map.GetValue("k")->GetKind());
}

} // namespace
