// The extension-data userdata of a shape's geometry: attribute details and
// writes (every component of the attribute, 0 for those not given), the
// warnings of its bad inputs, and a userdata that outlives its geometry.
#include "KorvelRendering.h"
#include "Qel_Allocator.hpp"
#include "Qel_DisplayObject.hpp"
#include "Qel_FormatExtensionList.hpp"
#include "Qel_Geometry.hpp"
#include "Qel_GeometryExtensionAdapter.hpp"
#include "StdoutCapture.hpp"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Draws nothing and has fixed 10 x 10 bounds: just enough of a display object to hand to the
// adapter's Push.
class Leaf : public Qel::DisplayObject
{
public:
    void Draw(Qel::Renderer&) const override {}
    void GetSelfBounds(Qel::Rect& r) const override { r = Qel::Rect(-5, -5, 5, 5); }
};

// A four-vertex strip with two extension attributes, published to a Lua state as the global
// "data". Tests drive it through Run and look at the raw bytes through VertexData.
struct Fixture
{
    explicit Fixture(bool instanced = false)
        : geometry(Qel_AllocatorSystem(), Qel::Geometry::kTriangleStrip, 4, 0, false),
          list(std::make_shared<Qel::FormatExtensionList>()), L(luaL_newstate())
    {
        KorvelVertexExtensionAttribute attributes[2];
        // Zeroing first leaves every field not named below at 0, so "tint" stays a per-vertex
        // attribute in both kinds of fixture.
        std::memset(attributes, 0, sizeof attributes);
        attributes[0].name = "tint";
        attributes[0].type = 1;
        attributes[0].components = 4;
        attributes[1].name = "flag";
        attributes[1].type = 0;
        attributes[1].components = 2;
        // Instanced: "flag" becomes one value per instance.
        attributes[1].instanceRate = instanced ? 1 : 0;
        KorvelVertexExtension extension;
        std::memset(&extension, 0, sizeof extension);
        extension.size = sizeof extension;
        extension.count = 2;
        extension.attributes = attributes;
        list->Build(Qel_AllocatorSystem(), extension);
        geometry.SetVerticesUsed(4);
        geometry.EnsureExtension()->SetExtensionList(list);
        // The resize comes after the list is set, because the bytes needed for each vertex follow
        // from the attributes: 16 for tint and 2 for flag, held in one extra 44-byte vertex.
        Qel::GeometryExtensionAdapter::Resize(geometry, 4);
        luaL_openlibs(L);
        // Push leaves the userdata on top of the stack, where lua_setglobal takes it off and names
        // it.
        Qel::GeometryExtensionAdapter::Push(L, leaf, geometry, true);
        lua_setglobal(L, "data");
    }
    // The destructor body runs before the members are destroyed, so the Lua state and its userdata
    // go while the geometry still exists.
    ~Fixture() { lua_close(L); }

    // Gives back what the chunk printed, or "error: " and the message if it failed, so a test can
    // search a single string for warnings and errors alike.
    std::string Run(const char* chunk)
    {
        StdoutCapture capture;
        if (luaL_dostring(L, chunk) != 0)
        {
            // The message is copied before the pop, since Lua's pointer is only good while the
            // value is on the stack.
            std::string error = lua_tostring(L, -1);
            lua_pop(L, 1);
            return "error: " + error;
        }
        return capture.Take();
    }
    // The bytes of vertex `index`'s extension data.
    const unsigned char* VertexData(int index)
    {
        // The stride is a whole number of vertices, not the 18 bytes in use: index 2 starts at
        // byte 2 * 1 * 44 = 88.
        return reinterpret_cast<const unsigned char*>(
                   geometry.GetExtensionBlock()->fExtendedVertices.data()) +
               std::size_t(index) * list->ExtraVertexCount() * sizeof(Qel::Geometry::Vertex);
    }

    Leaf leaf;
    Qel::Geometry geometry;
    std::shared_ptr<Qel::FormatExtensionList> list;
    lua_State* L;
};

TEST(GeometryExtension, DetailsAndWritesOfEveryComponent)
{
    Fixture f;
    // The offset of flag is 16 because the four floats of tint, 4 bytes each, come before it.
    EXPECT_EQ("float\t4\t0\tnil\nbyte\t2\t16\tnil\n",
              f.Run("for _, n in ipairs({'tint', 'flag'}) do\n"
                    "  local d = data:getAttributeDetails(n)\n"
                    "  print(d.type, d.components, d.offset, d.normalized)\n"
                    "end"));
    // Reading the method twice must give the same function value.
    EXPECT_EQ("true\n", f.Run("print(data.getAttributeDetails == data.getAttributeDetails)"));

    // Stale values everywhere, then writes giving fewer values than the
    // attribute has: the rest become 0.
    std::memset(const_cast<unsigned char*>(f.VertexData(0)), 0x7F, 4 * 44);
    EXPECT_EQ("", f.Run("data:setAttributeValue(2, 'tint', 0.25, 0.5, 0.75)\n"
                        "data:setAttributeValue(3, 'flag', 300.9)"));
    float tint[4];
    // Lua counts vertices from 1, so its vertex 2 is VertexData(1).
    std::memcpy(tint, f.VertexData(1), sizeof tint);
    EXPECT_EQ(0.25f, tint[0]);
    EXPECT_EQ(0.5f, tint[1]);
    EXPECT_EQ(0.75f, tint[2]);
    EXPECT_EQ(0.f, tint[3]);
    // 300.9 loses its fraction and then keeps the low eight bits: 300 - 256 = 44.
    EXPECT_EQ(300 & 0xFF, f.VertexData(2)[16]);
    EXPECT_EQ(0, f.VertexData(2)[17]);
    EXPECT_EQ(0x7F, f.VertexData(2)[0]) << "other attributes untouched";
}

TEST(GeometryExtension, BadInputWarnsAndChangesNothing)
{
    Fixture f;
    // All 176 bytes start at 0, so the loop at the end can show that none of the refused writes
    // left a trace.
    std::memset(const_cast<unsigned char*>(f.VertexData(0)), 0, 4 * 44);
    const struct
    {
        const char* chunk;
        const char* output;
    } kCases[] = {
        {"data:setAttributeValue(0, 'tint', 1)", "Index is non-positive"},
        {"data:setAttributeValue(1, 'nope', 1)", "No attribute named nope."},
        {"data:setAttributeValue(5, 'tint', 1)", "Index 5 is out of bounds."},
        {"print(data:getAttributeDetails('nope'))", "No attribute named nope."},
        {"data.instances = 2 print(data.instances)", "Extension has no instance-rate members."},
    };
    for (const auto& k : kCases)
    {
        // Names the failing chunk, as the expectation in the loop is the same for each case.
        SCOPED_TRACE(k.chunk);
        EXPECT_NE(std::string::npos, f.Run(k.chunk).find(k.output));
    }
    EXPECT_NE(std::string::npos,
              f.Run("data:setAttributeValue(1, 'tint', 'much')").find("number expected"));
    EXPECT_NE(std::string::npos, f.Run("data:setAttributeValue('x', 'tint')").find("bad argument"));
    for (int i = 0; i < 4 * 44; ++i)
    {
        ASSERT_EQ(0, f.VertexData(0)[i]) << "byte " << i;
    }

    // Cut loose (the shape went first): nothing to read or write, no harm.
    f.Run("set = data.setAttributeValue");
    Qel::GeometryExtensionAdapter::ReleaseProxy(f.geometry);
    EXPECT_EQ("nil\tnil\n", f.Run("print(data.instances, data.setAttributeValue)"));
    EXPECT_NE(std::string::npos, f.Run("set(data, 1, 'tint', 1)").find("No extension bound."));
}

TEST(GeometryExtension, InstanceDataGrowsWithTheCount)
{
    Fixture f(true);
    EXPECT_EQ("0\n", f.Run("print(data.instances)"));
    EXPECT_EQ("3\n", f.Run("data.instances = 3 print(data.instances)"));
    // Index 0 is the one instanced attribute. The reference is held across the later writes, so
    // the checks below see the buffer as it then is.
    const std::vector<std::uint8_t>& buffer = f.geometry.GetExtensionBlock()->fInstanceData[0];
    ASSERT_EQ(44u, buffer.size()); // three 2-byte values fit one vertex
    EXPECT_EQ("", f.Run("data:setAttributeValue(3, 'flag', 7, 9)"));
    // Instance 3 starts at byte (3 - 1) * 2 = 4.
    EXPECT_EQ(7, buffer[4]);
    EXPECT_EQ(9, buffer[5]);
    // The limit is the instance count, not the storage: 44 bytes would hold 22 values, yet the
    // fourth is refused.
    EXPECT_NE(std::string::npos,
              f.Run("data:setAttributeValue(4, 'flag', 1)").find("Index is out of bounds"));
    EXPECT_NE(std::string::npos, f.Run("data.instances = -1").find("Negative instance count"));
    EXPECT_NE(std::string::npos, f.Run("data.instances = 1e12").find("too many"));
    // Neither refused count replaced the 3 set before.
    EXPECT_EQ("3\n", f.Run("print(data.instances)"));
}

} // namespace
