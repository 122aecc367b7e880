// Method streams as the plugin interface builds and searches them, and the
// property-read flags on a plugin object of a loaded game.

#include "Display/Qel_Display.hpp"
#include "KorvelObjects.h"
#include "Qel_DisplayObject.hpp"
#include "Qel_DisplayObjectProxyVTable.hpp"
#include "Qel_KorvelObjectsStream.hpp"
#include "Qel_LuaProxyVTable.hpp"
#include "Qel_MRuntimeDelegate.hpp"
#include "Qel_Runtime.hpp"
#include "StdoutCapture.hpp"
#include "app/Qel_LinuxPlatform.hpp"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{

namespace Stream = Qel::KorvelObjectsStream;

// Distinct non-null callback values; the builder never calls them.
KorvelObjectFunction Fn(std::uintptr_t n)
{
    // The number becomes the bits of the pointer, so a copied hook can be recognised by its value;
    // calling one would jump to an address that holds no function.
    return reinterpret_cast<KorvelObjectFunction>(n);
}

// What one build left behind. A refused list has a negative ref and empty bytes, so a test has to
// check ref or the size before it indexes into bytes.
struct StreamResult
{
    int ref;
    std::string log;
    int stackChange;
    std::vector<std::uint8_t> bytes;
};

// Each test gets a bare Lua state of its own that no game owns. Closing it also frees the streams,
// which the registry keeps alive through their references.
class StreamTest : public ::testing::Test
{
protected:
    void SetUp() override { L = luaL_newstate(); }
    void TearDown() override { lua_close(L); }

    // Runs the builder with stdout captured, then copies the finished block out of the registry,
    // so tests compare plain bytes and need not touch Lua for it.
    StreamResult Build(const KorvelObjectMethodRecord* list)
    {
        StreamResult r;
        const int top = lua_gettop(L);
        {
            // The capture has its own block and so ends before any later failure message is
            // printed.
            StdoutCapture capture;
            r.ref = KorvelObjectsBuildMethodStream(L, list);
            r.log = capture.Take();
        }
        // Measured before the registry read below, so it counts what the builder itself left on
        // the stack.
        r.stackChange = lua_gettop(L) - top;
        if (r.ref >= 0)
        {
            lua_rawgeti(L, LUA_REGISTRYINDEX, r.ref);
            const auto* block = static_cast<const std::uint8_t*>(lua_touserdata(L, -1));
            // The copy is made while the userdata is still on the stack. lua_objlen gives the size
            // the block was allocated with, so the size checks in the tests cover the whole
            // allocation.
            r.bytes.assign(block, block + lua_objlen(L, -1));
            lua_pop(L, 1);
        }
        return r;
    }

    lua_State* L = nullptr;
};

// A list in the order given.
template <typename... R> const KorvelObjectMethodRecord* Link(R&... records)
{
    // The records are linked in place through their heads: they must outlive the list, and linking
    // a record a second time rewires it.
    KorvelObjectMethodRecord* heads[] = {&records.head...};
    const std::size_t n = sizeof...(R);
    // Three records give the links 0 to 1 and 1 to 2; a single record skips the loop and gets just
    // the null below.
    for (std::size_t i = 0; i + 1 < n; ++i)
    {
        heads[i]->next = heads[i + 1];
    }
    // The end is cleared whatever it held before, so a list that is to loop needs its back link
    // set after this call.
    heads[n - 1]->next = nullptr;
    return heads[0];
}

// Each field gets its own value from the tag, so a swapped or shifted field shows up in a byte
// comparison: tag 3 gives before 0x1003, after 0x2003, skipOriginal 3 and freshHandlePerCall 4.
KorvelObjectVoidHooks Void(std::uint16_t id, int tag)
{
    KorvelObjectVoidHooks r{};
    r.head.method = id;
    r.before = Fn(0x1000 + tag);
    r.after = Fn(0x2000 + tag);
    r.skipOriginal = tag;
    r.freshHandlePerCall = tag + 1;
    return r;
}

// Records of the type their id names (the builder reads that many bytes).
KorvelObjectBoolHooks Bool(std::uint16_t id, int tag)
{
    // The empty braces leave head.next null, so a record is a complete list of one until something
    // links it.
    KorvelObjectBoolHooks r{};
    r.head.method = id;
    r.before = Fn(0x3000 + tag);
    r.after = Fn(0x4000 + tag);
    r.skipOriginal = tag;
    r.stopOnTrue = tag + 1;
    r.freshHandlePerCall = tag + 2;
    return r;
}

// Uses bases 0x5000 and 0x6000, apart from those of the other two makers; skipOriginal stays zero
// here.
KorvelObjectLookupHooks Lookup(std::uint16_t id, int tag)
{
    KorvelObjectLookupHooks r{};
    r.head.method = id;
    r.before = Fn(0x5000 + tag);
    r.after = Fn(0x6000 + tag);
    r.neverStopEarly = tag;
    r.stopWhenEmpty = tag + 1;
    return r;
}

// A refusal has to return -1, log exactly one line and leave the stack as it was. The cases also
// fix which reason wins when several apply.
TEST_F(StreamTest, RefusedListsLogTheReasonAndLeaveTheStack)
{
    KorvelObjectVoidHooks zeroA = Void(0, 1), zeroB = Void(0, 2);
    // Id 24 is one past the highest valid id, 23. With two of them around a valid 3, the list is
    // reported as invalid and not as a duplicate, and the valid record does not save it.
    KorvelObjectVoidHooks high = Void(24, 1), highDuplicate = Void(24, 2), low = Void(3, 3);
    KorvelObjectVoidHooks five = Void(5, 1), fiveAgain = Void(5, 2), seven = Void(7, 3);
    KorvelObjectVoidHooks alone = Void(24, 4);
    // next pointers that lead back: to the first record, to itself.
    KorvelObjectVoidHooks loopA = Void(1, 1), loopB = Void(8, 2), self = Void(0, 3);
    Link(loopA, loopB);
    // Set after Link, which would have ended the list at loopB.
    loopB.head.next = &loopA.head;
    // The record has id 0, which is otherwise skipped, so the loop check has to cover skipped
    // records too or the walk would not end.
    self.head.next = &self.head;
    // Skipped records past the bound, none repeated.
    std::vector<KorvelObjectVoidHooks> many(1025, Void(0, 0));
    // The links point into the vector's own storage, so the vector must not grow once they are
    // set.
    for (std::size_t i = 0; i + 1 < many.size(); ++i)
    {
        many[i].head.next = &many[i + 1].head;
    }
    // The fresh record brings a null next and ends the list. As it has a valid id, the refusal can
    // come from the count of 1025 and not from a lack of methods.
    many.back() = Void(1, 1);

    const struct
    {
        const char* name;
        const KorvelObjectMethodRecord* list;
        // The text after the "korvel: " prefix, which the check below adds.
        const char* log;
    } cases[] = {
        {"null list", nullptr, "ERROR: NULL method list\n"},
        {"only method 0", Link(zeroA, zeroB), "ERROR: No method conversions supplied\n"},
        {"id 24", Link(alone), "ERROR: Invalid methods supplied\n"},
        {"id 24 twice and 3", Link(high, low, highDuplicate), "ERROR: Invalid methods supplied\n"},
        {"id 5 twice", Link(five, seven, fiveAgain),
         "ERROR: Method `5` was supplied more than once\n"},
        {"loop back to the first", &loopA.head,
         "ERROR: The method list loops back to a record it already holds\n"},
        {"a record naming itself", &self.head,
         "ERROR: The method list loops back to a record it already holds\n"},
        {"1025 records", &many[0].head, "ERROR: The method list holds more than 1024 records\n"},
    };
    for (const auto& c : cases)
    {
        lua_settop(L, 0);
        // A marker value under the call: the depth alone would not show that the builder had
        // replaced something already on the stack.
        lua_pushinteger(L, 7);
        StreamResult r = Build(c.list);
        EXPECT_EQ(-1, r.ref) << c.name;
        EXPECT_EQ(std::string("korvel: ") + c.log, r.log) << c.name;
        EXPECT_EQ(0, r.stackChange) << c.name;
        EXPECT_EQ(7, lua_tointeger(L, 1)) << c.name;
    }
}

TEST_F(StreamTest, IdsAreSortedAndPayloadsFollowInIdOrder)
{
    KorvelObjectBoolHooks three = Bool(3, 3), two = Bool(2, 2);
    KorvelObjectVoidHooks one = Void(1, 1);
    // Handed over as 3, 1, 2, so neither the given order nor its reverse is the sorted one.
    StreamResult r = Build(Link(three, one, two));
    ASSERT_GE(r.ref, 0);
    EXPECT_EQ("", r.log);
    EXPECT_EQ(0, r.stackChange);
    // One count byte, three id bytes and three slots of 32 bytes: 1 + 3 + 96 = 100.
    ASSERT_EQ(100u, r.bytes.size());
    // The count comes first, then the ids in ascending order, one byte each.
    EXPECT_EQ((std::vector<std::uint8_t>{3, 1, 2, 3}),
              std::vector<std::uint8_t>(r.bytes.begin(), r.bytes.begin() + 4));
    // Payloads in id order, each at the start of its 32-byte slot.
    EXPECT_EQ(0, std::memcmp(r.bytes.data() + 4, reinterpret_cast<const char*>(&one) + 16, 24));
    // The slots start at 4, 36 and 68. The first 16 bytes of each record are its head, with the
    // link and the id, and are not part of the payload.
    EXPECT_EQ(0, std::memcmp(r.bytes.data() + 36, reinterpret_cast<const char*>(&two) + 16, 32));
    EXPECT_EQ(0, std::memcmp(r.bytes.data() + 68, reinterpret_cast<const char*>(&three) + 16, 32));
    // The metatable tags it as a stream and is closed to scripts; nothing
    // else is in it.
    lua_rawgeti(L, LUA_REGISTRYINDEX, r.ref);
    ASSERT_TRUE(lua_getmetatable(L, -1));
    luaL_getmetatable(L, "KorvelObjectsStream");
    // Pointer equality with the registered table, not just similar contents: the stream check can
    // then rest on the metatable's identity.
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    // A nil key starts the walk. The metatable is at -3, under the registered copy and the key.
    lua_pushnil(L);
    ASSERT_EQ(1, lua_next(L, -3));
    EXPECT_STREQ("__metatable", lua_tostring(L, -2));
    // With a __metatable field present, Lua's getmetatable hands scripts this boolean in place of
    // the table, and setmetatable raises an error.
    EXPECT_EQ(LUA_TBOOLEAN, lua_type(L, -1));
    // Drops the value but keeps the key, which lua_next needs to go on; the next call returning 0
    // proves there was one entry.
    lua_pop(L, 1);
    EXPECT_EQ(0, lua_next(L, -3));
}

TEST_F(StreamTest, OneBoolRecordIsCopiedFromItsSixteenthByte)
{
    KorvelObjectBoolHooks hooks;
    // Fills every byte, padding included, with a non-zero pattern, so a payload copied from the
    // wrong offset or cut short differs from the record.
    std::memset(&hooks, 0xA5, sizeof hooks);
    // The link has to be cleared after the fill, or the builder would follow the pattern as a
    // pointer.
    hooks.head.next = nullptr;
    hooks.head.method = kKorvelObjectMethodCanCull;
    hooks.before = Fn(0x1234);
    hooks.stopOnTrue = 9;
    StreamResult r = Build(&hooks.head);
    // One count byte, one id byte and one slot: 1 + 1 + 32 = 34.
    ASSERT_EQ(34u, r.bytes.size());
    EXPECT_EQ(1, r.bytes[0]);
    EXPECT_EQ(kKorvelObjectMethodCanCull, r.bytes[1]);
    EXPECT_EQ(0, std::memcmp(r.bytes.data() + 2, reinterpret_cast<const char*>(&hooks) + 16, 32));
}

TEST_F(StreamTest, SourcesByReference)
{
    // A record with no callbacks set is still a valid entry and yields a stream.
    KorvelObjectCallback create{};
    create.head.method = kKorvelObjectMethodCreate;
    StreamResult built = Build(&create.head);
    ASSERT_GE(built.ref, 0);

    lua_pushnumber(L, 5);
    const int number = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_newtable(L);
    // A table with a metatable of its own that is not the stream's, so the source fails on which
    // metatable it has and not on lacking one.
    lua_newtable(L);
    lua_setmetatable(L, -2);
    const int table = luaL_ref(L, LUA_REGISTRYINDEX);

    KorvelObjectsStreamSource source{};
    // Makes the source go by its registry reference; its list stays null throughout.
    source.useReference = 1;
    std::string log;
    {
        StdoutCapture capture;
        source.reference = built.ref;
        EXPECT_TRUE(Stream::PushFromSource(L, &source));
        EXPECT_EQ(LUA_TUSERDATA, lua_type(L, -1));
        lua_settop(L, 0);
        source.reference = number;
        // A value without the right kind is reported and popped, unlike the table below.
        EXPECT_FALSE(Stream::PushFromSource(L, &source));
        EXPECT_EQ(0, lua_gettop(L));
        source.reference = table;
        EXPECT_FALSE(Stream::PushFromSource(L, &source)); // silently; the value stays
        EXPECT_EQ(1, lua_gettop(L));
        EXPECT_FALSE(Stream::PushFromSource(L, nullptr));
        log = capture.Take();
    }
    // One line in all: of the three failures, only the number is logged.
    EXPECT_EQ("korvel: ERROR: Invalid method stream\n", log);
}

// Ids are unique, sorted and start at 1, so id n can sit no later than position n - 1; a search
// may stop there.
TEST_F(StreamTest, FindLooksNoFurtherThanTheIdAllows)
{
    KorvelObjectBoolHooks two = Bool(2, 2);
    KorvelObjectLookupHooks five = Lookup(5, 5);
    StreamResult r = Build(Link(five, two));
    // Two ids and two slots: 1 + 2 + 64 = 67, with the first payload at offset 3.
    ASSERT_EQ(67u, r.bytes.size());
    EXPECT_EQ(nullptr, Stream::FindMethod(r.bytes.data(), 1));
    EXPECT_EQ(r.bytes.data() + 3, Stream::FindMethod(r.bytes.data(), 2));
    EXPECT_EQ(r.bytes.data() + 3 + 32, Stream::FindMethod(r.bytes.data(), 5));
    // Id 4 falls between the two stored ids, so a search that settled for the nearest one would
    // fail here.
    EXPECT_EQ(nullptr, Stream::FindMethod(r.bytes.data(), 4));
    EXPECT_EQ(nullptr, Stream::FindMethod(nullptr, 2));

    // All 23: id 23 sits at position 22.
    std::vector<KorvelObjectLookupHooks> all(23);
    for (int i = 22; i >= 0; --i)
    {
        all[i] = KorvelObjectLookupHooks{};
        all[i].head.method = std::uint16_t(i + 1);
        // The record at index 22 ends the list; the others point to the record with the next
        // higher id.
        all[i].head.next = i < 22 ? &all[i + 1].head : nullptr;
    }
    StreamResult full = Build(&all[0].head);
    // The largest stream: 1 + 23 + 23 * 32 = 760 bytes.
    ASSERT_EQ(760u, full.bytes.size());
    EXPECT_EQ(full.bytes.data() + 1 + 23 + 32 * 22, Stream::FindMethod(full.bytes.data(), 23));
    EXPECT_EQ(full.bytes.data() + 1 + 23, Stream::FindMethod(full.bytes.data(), 1));

    // Read copies a slot back into an aligned record.
    KorvelObjectLookupHooks back;
    // The slot for id 5 starts at offset 35, which is not aligned for pointers, so the fields are
    // reached through a copy and not by casting the address.
    ASSERT_TRUE(Stream::Read(r.bytes.data(), 5, back));
    EXPECT_EQ(five.before, back.before);
    EXPECT_EQ(five.after, back.after);
    EXPECT_EQ(five.stopWhenEmpty, back.stopWhenEmpty);
    EXPECT_FALSE(Stream::Read(r.bytes.data(), 1, back));
}

// A state no game owns: nothing made, the stack emptied, one line.
TEST_F(StreamTest, PushOnAStateWithoutAGame)
{
    KorvelObjectCallback create{};
    create.head.method = kKorvelObjectMethodCreate;
    KorvelObjectsStreamSource source{};
    source.list = &create.head;
    // Stand for the arguments of a call; they have to be gone afterwards although no object was
    // made.
    lua_pushnumber(L, 1);
    lua_pushnumber(L, 2);
    std::string log;
    int pushed;
    {
        StdoutCapture capture;
        pushed = KorvelObjectsPushRect(L, nullptr, &source);
        log = capture.Take();
    }
    EXPECT_EQ(0, pushed);
    EXPECT_EQ(0, lua_gettop(L));
    EXPECT_EQ("korvel: ERROR: KorvelObjectsPushRect() called on a Lua state that no running game "
              "owns\n",
              log);
    // No source at all: the same without a word.
    lua_pushnumber(L, 1);
    {
        StdoutCapture capture;
        EXPECT_EQ(0, KorvelObjectsPushCircle(L, nullptr, nullptr));
        EXPECT_EQ("", capture.Take());
    }
    EXPECT_EQ(0, lua_gettop(L));
}

// --- a plugin object of a loaded game ---

class NullRenderer : public Qel::Display::MRenderer
{
public:
    void RenderFrame(const Qel::Display&) override {}
};

class NullDelegate : public Qel::MRuntimeDelegate
{
};

// Pushes "answer" for every key it is asked.
void AnswerEveryKey(KorvelObjectHandle, void*, lua_State* L, const char*, int* result)
{
    lua_pushstring(L, "answer");
    *result += 1;
}

// Claims three values having pushed one.
void Overcount(KorvelObjectHandle, void*, lua_State* L, const char*, int* result)
{
    // The count is set to 3 over a single pushed value, which would make a trusting reader take
    // slots below it as results.
    lua_pushstring(L, "only");
    *result = 3;
}

// ReadProbe is a plain C function called by Lua, so its input and its results pass through these
// variables. A test fills sRead before it calls Read.
KorvelObjectLookupHooks sRead;
const char* sKey = nullptr;
std::vector<std::string> sValues;

// Makes a plugin rect from its arguments, then reads sKey through the
// object's property table into sValues. Runs as a Lua C function: property
// tables work inside one.
int ReadProbe(lua_State* L)
{
    KorvelObjectsStreamSource source{};
    source.list = &sRead.head;
    sValues.clear();
    if (!KorvelObjectsPushRect(L, nullptr, &source))
    {
        return 0;
    }
    // The new object is looked up at index 1, so the push has to have taken the four arguments off
    // the stack.
    Qel::DisplayObject* object = Qel::DisplayObjectProxyVTable::GetObject(L, 1);
    if (!object)
    {
        return 0;
    }
    const int n = object->ProxyVTable().ValueForKey(L, *object, sKey);
    // The results are the top n values: with n = 2 and the top at 5, slots 4 and 5 are read.
    for (int i = lua_gettop(L) - n + 1; i <= lua_gettop(L); ++i)
    {
        // lua_isstring also holds for numbers, so a stock x of 10 is recorded as "10"; other
        // values are recorded by their type name.
        sValues.push_back(lua_isstring(L, i) ? lua_tostring(L, i) : luaL_typename(L, i));
    }
    return 0;
}

class PluginObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/korvel-objects-XXXXXX";
        // mkdtemp writes the final name into the array it is given, so the pattern has to be
        // writable.
        ASSERT_NE(nullptr, mkdtemp(pattern));
        game = pattern;
        // The unnamed stream closes at the end of the statement, so the file is complete before
        // the runtime loads it.
        std::ofstream(game + "/config.lua")
            << "application = {content = {width = 320, height = 480}}\n";
        std::ofstream(game + "/main.lua") << "\n";
        platform.reset(new Qel::LinuxPlatform(game.c_str(), game.c_str()));
        runtime.reset(new Qel::Runtime(*platform));
        runtime->SetDelegate(&delegate);
        runtime->SetProperty(Qel::Runtime::kLoadFromFiles, true);
        runtime->GetDisplay().SetRenderer(&renderer);
        Qel::Runtime::LoadParameters load;
        load.flags = 0;
        StdoutCapture quiet;
        ASSERT_EQ(Qel::Runtime::kLoaded, runtime->LoadApplication(load));
    }

    void TearDown() override
    {
        {
            StdoutCapture quiet;
            // The runtime was built on the platform and has to go first.
            runtime.reset();
        }
        platform.reset();
        std::system(("rm -rf '" + game + "'").c_str());
    }

    // The values a new plugin rect's table answers for key, as strings.
    std::vector<std::string> Read(const char* key, std::string* log = nullptr)
    {
        lua_State* L = runtime->VMContext();
        // Clears what an earlier Read left, then lays out the function and its four arguments; the
        // first of them is the x that the tests read back as 10.
        lua_settop(L, 0);
        lua_pushcfunction(L, &ReadProbe);
        lua_pushnumber(L, 10);
        lua_pushnumber(L, 20);
        lua_pushnumber(L, 30);
        lua_pushnumber(L, 40);
        sKey = key;
        {
            StdoutCapture capture;
            lua_call(L, 4, 0);
            if (log)
            {
                *log = capture.Take();
            }
        }
        return sValues;
    }

    NullRenderer renderer;
    NullDelegate delegate;
    std::string game;
    std::unique_ptr<Qel::LinuxPlatform> platform;
    std::unique_ptr<Qel::Runtime> runtime;
};

TEST_F(PluginObjectTest, PropertyReadFlags)
{
    sRead = KorvelObjectLookupHooks{};
    sRead.head.method = kKorvelObjectMethodGetValue;
    sRead.before = reinterpret_cast<KorvelObjectFunction>(&AnswerEveryKey);
    // By default an answer from the callback ends the read, so the stock x does not follow it.
    EXPECT_EQ(std::vector<std::string>{"answer"}, Read("x"));

    // stopWhenEmpty: the stock value follows the callback's.
    sRead.stopWhenEmpty = 1;
    EXPECT_EQ((std::vector<std::string>{"answer", "10"}), Read("x"));

    // neverStopEarly with skipOriginal: the callback's value alone.
    sRead.stopWhenEmpty = 0;
    sRead.neverStopEarly = 1;
    sRead.skipOriginal = 1;
    EXPECT_EQ(std::vector<std::string>{"answer"}, Read("x"));

    // No record fields at all: the stock answer.
    sRead = KorvelObjectLookupHooks{};
    sRead.head.method = kKorvelObjectMethodGetValue;
    // Without callbacks or flags, the record changes nothing.
    EXPECT_EQ(std::vector<std::string>{"10"}, Read("x"));
}

TEST_F(PluginObjectTest, ReadCountsAboveWhatWasPushedAreCut)
{
    sRead = KorvelObjectLookupHooks{};
    sRead.head.method = kKorvelObjectMethodGetValue;
    sRead.before = reinterpret_cast<KorvelObjectFunction>(&Overcount);
    std::string log;
    EXPECT_EQ(std::vector<std::string>{"only"}, Read("x", &log));
    // The message names both counts, and the one value that was really pushed is still delivered.
    EXPECT_EQ("korvel: ERROR: the property read callback for 'x' counted 3 values but pushed 1\n",
              log);
}

} // namespace
