// The shader factory and effect parameters without a GPU: kernels are
// evaluated in the factory's own Lua state and programs are only text here.
#include "KorvelRendering.h"
#include "Qel_Allocator.hpp"
#include "Qel_BitmapPaint.hpp"
#include "Qel_Geometry.hpp"
#include "Qel_NullCommandBuffer.hpp"
#include "Qel_NullRenderer.hpp"
#include "Qel_Program.hpp"
#include "Qel_ProgramHeader.hpp"
#include "Qel_RenderData.hpp"
#include "Qel_Renderer.hpp"
#include "Qel_Shader.hpp"
#include "Qel_ShaderComposite.hpp"
#include "Qel_ShaderData.hpp"
#include "Qel_ShaderFactory.hpp"
#include "Qel_ShaderProxy.hpp"
#include "Qel_ShaderResource.hpp"
#include "Qel_ShaderTypes.hpp"
#include "Qel_Texture.hpp"
#include "Qel_TimeTransform.hpp"
#include "Qel_Uniform.hpp"
#include "StdoutCapture.hpp"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using Qel::ShaderFactory;
using Qel::ShaderTypes::Category;
namespace ST = Qel::ShaderTypes;

namespace
{

// Splits effect names into category and name, then looks names up in the built-in lists. The split
// is at the first dot, so "filter.custom.wave" gives the filter category and "custom.wave".
// Without a dot there is neither category nor name. The category is case-sensitive: "Filter" is
// unknown and falls back to the default category, but the name behind the dot is kept.
TEST(EffectNames, ParseAndBuiltIn)
{
    struct Case
    {
        const char* text;
        Category category;
        const char* name;
    } cases[] = {
        {"filter.custom.wave", ST::kCategoryFilter, "custom.wave"},
        {"blur", ST::kCategoryDefault, ""},
        {"Filter.blur", ST::kCategoryDefault, "blur"},
        {"filter.", ST::kCategoryFilter, ""},
        {"generator.random", ST::kCategoryGenerator, "random"},
        {"composite.add", ST::kCategoryComposite, "add"},
    };
    for (const Case& c : cases)
    {
        const ST::EffectName parsed = ST::ParseEffectName(c.text);
        EXPECT_EQ(parsed.fCategory, c.category) << c.text;
        EXPECT_EQ(parsed.fName, c.name) << c.text;
    }
    // A null text parses like a text without a category instead of being read.
    EXPECT_EQ(ST::ParseEffectName(nullptr).fCategory, ST::kCategoryDefault);
    // A value outside the known categories has no string, so callers get null and must check
    // before printing it.
    EXPECT_EQ(ST::StringForCategory(Category(4)), nullptr);

    // A list per category.
    const struct
    {
        Category category;
        const char* name;
        // The same name can be built in for one category and unknown in another: "color" is a
        // filter and a composite but no generator, and "bloom" is only found as a filter.
        bool builtIn;
    } builtIns[] = {
        {ST::kCategoryFilter, "bloom", true},      {ST::kCategoryGenerator, "bloom", false},
        {ST::kCategoryComposite, "bloom", false},  {ST::kCategoryComposite, "multiply", true},
        {ST::kCategoryComposite, "add", true},     {ST::kCategoryFilter, "add", false},
        {ST::kCategoryGenerator, "random", true},  {ST::kCategoryDefault, "bloom", false},
        {ST::kCategoryComposite, "yuv420f", true}, {ST::kCategoryFilter, "color", true},
        {ST::kCategoryComposite, "color", true},   {ST::kCategoryGenerator, "color", false},
    };
    for (const auto& c : builtIns)
    {
        EXPECT_EQ(ST::IsBuiltIn(c.category, c.name), c.builtIn) << c.category << " " << c.name;
    }
    EXPECT_FALSE(ST::IsBuiltIn(ST::kCategoryFilter, nullptr));
}

// Keeps two Lua states apart: the factory's private one, where kernels live, and fL, which plays
// the game's state that hands kernels, names and values over. The helpers leave fL's stack as they
// found it, and TearDown checks both stacks, so a test that pushes something itself must pop it
// again.
class ShaderFactoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fFactory = std::make_unique<ShaderFactory>(Qel_AllocatorSystem(), Qel::ProgramHeader());
        fL = luaL_newstate();
    }
    void TearDown() override
    {
        // Nothing the factory did may leave values on its private stack.
        if (fFactory)
        {
            // A test may have reset the factory already, as BloomPassOrder does, hence the null
            // check around this.
            EXPECT_EQ(lua_gettop(fFactory->GetLuaState()), 0);
        }
        EXPECT_EQ(lua_gettop(fL), 0);
        lua_close(fL);
        fFactory.reset();
    }

    // The factory hands out a new shader that the caller owns, or null when the effect cannot be
    // loaded; wrapping it lets tests write ASSERT_TRUE(shader).
    std::unique_ptr<Qel::Shader> Load(const char* name)
    {
        return std::unique_ptr<Qel::Shader>(fFactory->FindOrLoad(ST::ParseEffectName(name)));
    }

    // Runs `return <expression>` in the game state and defines the result.
    bool Define(const char* kernel)
    {
        // The kernel text is a single Lua table expression. Kernels that need statements to build,
        // such as self-referring ones, have to call DefineEffect directly.
        const std::string chunk = std::string("return ") + kernel;
        // On failure Lua leaves its error message on top of the stack, which is what gets printed.
        EXPECT_EQ(luaL_dostring(fL, chunk.c_str()), 0) << lua_tostring(fL, -1);
        // DefineEffect reads the table at the given index and leaves it there, so it is popped
        // here whether or not the definition was accepted.
        const bool ok = fFactory->DefineEffect(fL, -1);
        lua_pop(fL, 1);
        return ok;
    }

    // Takes the full "category.name" form, for example "filter.custom.wave", and passes it on the
    // stack as a game would.
    bool Undefine(const char* name)
    {
        lua_pushstring(fL, name);
        const bool ok = fFactory->UndefineEffect(fL, -1);
        lua_pop(fL, 1);
        return ok;
    }

    // Turns whatever PushValue pushed into text that is easy to compare: a number as Lua prints
    // it, a table as "{1,2,0,0}", another type as its type name, and "(none)" when nothing was
    // pushed for the key.
    std::string Read(Qel::Shader& shader, const char* key)
    {
        // The pushed values sit at top + 1 to top + n. Absolute indices stay valid while table
        // elements are pushed and popped above them.
        const int top = lua_gettop(fL);
        const int n = shader.GetData()->PushValue(fL, key);
        std::string text;
        for (int i = 1; i <= n; ++i)
        {
            if (lua_istable(fL, top + i))
            {
                text += "{";
                for (int k = 1; k <= int(lua_objlen(fL, top + i)); ++k)
                {
                    lua_rawgeti(fL, top + i, k);
                    // lua_tostring converts a number to a string in place, but here it works on
                    // the copy that lua_rawgeti pushed, so the table itself stays as it was.
                    text += (k > 1 ? "," : "") + std::string(lua_tostring(fL, -1));
                    lua_pop(fL, 1);
                }
                text += "}";
            }
            else
            {
                text += luaL_typename(fL, top + i) == std::string("number")
                            ? std::string(lua_tostring(fL, top + i))
                            : luaL_typename(fL, top + i);
            }
        }
        // Drops the pushed values in one step, however many there were; the text is already copied
        // out of Lua's memory.
        lua_settop(fL, top);
        return n == 0 ? "(none)" : text;
    }

    // luaValue is a Lua expression such as "0.25" or "{1, 2}". The result is false when the shader
    // has no parameter called key.
    bool Write(Qel::Shader& shader, const char* key, const char* luaValue)
    {
        luaL_dostring(fL, (std::string("return ") + luaValue).c_str());
        // The value is the topmost entry, so lua_gettop gives its absolute index.
        const bool ok = shader.GetData()->SetValue(fL, key, lua_gettop(fL));
        lua_pop(fL, 1);
        return ok;
    }

    // Owns the private Lua state that GetLuaState returns, so that state may not be used after a
    // reset.
    std::unique_ptr<ShaderFactory> fFactory;
    lua_State* fL = nullptr;
};

// The default shader has no parameters and therefore no data object, so code that sets values has
// to allow for a null GetData().
TEST_F(ShaderFactoryTest, DefaultShadersAndAssembledPrograms)
{
    Qel::Shader* defaultShader = fFactory->GetDefaultShader();
    ASSERT_NE(defaultShader, nullptr);
    EXPECT_EQ(defaultShader->GetData(), nullptr);
    const Qel::ShaderResource& resource = *defaultShader->GetResource();
    // One resource holds a program per mod. Both mods are built from the same kernel and differ in
    // their headers.
    Qel::Program* plain = resource.GetProgramMod(Qel::ShaderResource::kDefaultMod);
    Qel::Program* perspective = resource.GetProgramMod(Qel::ShaderResource::kTexCoordZMod);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(perspective, nullptr);
    EXPECT_EQ(plain->GetShaderResource(), &resource);

    // Shell first, kernel after it; the perspective mod defines TEX_COORD_Z
    // ahead of the precision header.
    const std::string vertex = plain->GetVertexShaderSource();
    // The brace in the searched text makes it match the kernel's body, where a mere declaration
    // ahead of main() would not match.
    EXPECT_LT(vertex.find("void main()"),
              vertex.find("VertexKernel( P_POSITION vec2 position )\n{"));
    EXPECT_NE(std::string(plain->GetFragmentShaderSource()).find("texture2D( u_FillSampler0"),
              std::string::npos);
    EXPECT_EQ(std::string(plain->GetHeaderSource()).find("#define TEX_COORD_Z"), std::string::npos);
    // rfind with position 0 can only match at the very start, so this is a starts-with test.
    EXPECT_EQ(std::string(perspective->GetHeaderSource()).rfind("#define TEX_COORD_Z 1\n", 0), 0u);
    EXPECT_NE(std::string(plain->GetHeaderSource()).find("#define P_COLOR\tlowp"),
              std::string::npos);

    // The colour shader is made once and kept.
    Qel::Shader* color = fFactory->GetDefaultColorShader();
    ASSERT_NE(color, nullptr);
    // Comparing the pointers shows that the second call returned the kept shader and built no new
    // one.
    EXPECT_EQ(color, fFactory->GetDefaultColorShader());
    EXPECT_EQ(color->GetResource()->GetName(), "color");
}

// Two loads of one effect give two shaders around a single resource. Programs and parameter names
// are shared, while parameter values belong to the shader, so setting one paint's effect cannot
// change another's.
TEST_F(ShaderFactoryTest, ClonesShareOneResourceButNotTheirValues)
{
    auto a = Load("filter.brightness");
    auto b = Load("filter.brightness");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->GetResource().Get(), b->GetResource().Get());
    EXPECT_FALSE(a->HasInputs());
    EXPECT_FALSE(a->UsesUniforms());

    EXPECT_TRUE(Write(*a, "intensity", "0.25"));
    EXPECT_EQ(Read(*a, "intensity"), "0.25");
    // The write to the first shader must not show here; the second still has its default.
    EXPECT_EQ(Read(*b, "intensity"), "0");
    EXPECT_EQ(Read(*a, "nothing"), "(none)");
    EXPECT_FALSE(Write(*a, "nothing", "1"));

    // Names that are no effect.
    EXPECT_EQ(Load("filter.noSuchEffect"), nullptr);
    // Without a category in front the name cannot be looked up, even though blur exists as a
    // filter. Spelling out "default" does not help either.
    EXPECT_EQ(Load("blur"), nullptr);
    EXPECT_EQ(Load("default.blur"), nullptr);
}

TEST_F(ShaderFactoryTest, UniformParametersAsNumbersAndTables)
{
    auto chroma = Load("filter.chromaKey");
    ASSERT_TRUE(chroma);
    EXPECT_TRUE(chroma->UsesUniforms());
    // The default 0.4 is stored as a float and printed by Lua as a double with 14 significant
    // digits, so the rounding of the float shows.
    EXPECT_EQ(Read(*chroma, "sensitivity"), "0.40000000596046");
    EXPECT_EQ(Read(*chroma, "color"), "{1,1,1,1}");

    // A single number is spread over all components of a vector parameter.
    EXPECT_TRUE(Write(*chroma, "color", "0.5"));
    EXPECT_EQ(Read(*chroma, "color"), "{0.5,0.5,0.5,0.5}");
    // A table shorter than the vector sets the remaining components to 0. They do not keep their
    // former value, here 0.5.
    EXPECT_TRUE(Write(*chroma, "color", "{1, 2}"));
    EXPECT_EQ(Read(*chroma, "color"), "{1,2,0,0}");

    // Matrices read back in storage order.
    auto matrix = Load("filter.colorMatrix");
    ASSERT_TRUE(matrix);
    EXPECT_EQ(Read(*matrix, "coefficients"), "{1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1}");
    // Uniform slots are counted from 0, so this is the second one; its type shows that the matrix
    // before it takes one slot and not four.
    Qel::Uniform* bias = matrix->GetData()->GetUniform(1);
    ASSERT_NE(bias, nullptr);
    EXPECT_EQ(bias->GetDataType(), Qel::Uniform::kVec4);
}

// One kernel with several kinds of odd entries. Indices are clamped to the slots 0 to 3, so 7
// becomes 3 and -2 becomes 0. An entry that is no table is skipped, and one without a name still
// sets its slot's default. With both kinds of data present, vertexData wins and uniformData is
// dropped with a message.
TEST_F(ShaderFactoryTest, ParameterEntriesOfCustomKernels)
{
    // Capturing starts before the definition, so a message counts whether it is printed on
    // defining or on loading.
    StdoutCapture capture;
    ASSERT_TRUE(Define(R"({ category = "filter", name = "slots",
        vertexData = { { name = "high", index = 7, default = 3 },
                       { name = "low", index = -2, default = 1 },
                       "not a table",
                       { index = 1, default = 9 } },
        uniformData = { { name = "ignored", type = "vec4", index = 0 } } })"));
    auto shader = Load("filter.custom.slots");
    const std::string log = capture.Take();
    ASSERT_TRUE(shader);
    EXPECT_EQ(shader->GetResource()->GetDataIndex("high"), 3);
    EXPECT_EQ(shader->GetResource()->GetDataIndex("low"), 0);
    // -1 stands for a name the resource does not know, here because its whole uniformData table
    // was dropped.
    EXPECT_EQ(shader->GetResource()->GetDataIndex("ignored"), -1);
    EXPECT_EQ(shader->GetData()->GetVertexData(1), 9.0f); // unnamed, default applied
    EXPECT_EQ(shader->GetData()->GetVertexData(3), 3.0f);
    EXPECT_FALSE(shader->UsesUniforms());
    const std::string message = "ERROR: Shader (custom.slots) for category (filter) has BOTH "
                                "vertexData and uniformData, which are mutually exclusive.";
    EXPECT_NE(log.find(message), std::string::npos) << log;
    // The first and the last match are the same one, so the message was printed exactly once.
    EXPECT_EQ(log.find(message), log.rfind(message)) << log;
}

// Follows one custom effect through its life. Until it is loaded a second definition replaces it;
// once loaded the name is taken, and it has to be undefined before it can be defined again.
// Built-in effects cannot be undefined at all.
TEST_F(ShaderFactoryTest, DefineUndefineAndList)
{
    StdoutCapture capture;
    EXPECT_FALSE(Define(R"({ name = "nameless" })"));
    EXPECT_FALSE(Define(R"({ category = "filter" })"));
    // A number would convert to a string in Lua, but it is not accepted as a name.
    EXPECT_FALSE(Define(R"({ category = "filter", name = 5 })"));
    ASSERT_TRUE(Define(R"({ category = "filter", name = "wave",
        fragment = "P_COLOR vec4 FragmentKernel( P_UV vec2 uv ) { return v_ColorScale; }" })"));

    // Defined but never loaded: defining again replaces it.
    EXPECT_TRUE(Define(R"({ category = "filter", name = "wave" })"));
    auto wave = Load("filter.custom.wave");
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->GetResource()->GetName(), "custom.wave");
    // The missing fragment came from the default kernel.
    EXPECT_NE(std::string(wave->GetResource()
                              ->GetProgramMod(Qel::ShaderResource::kDefaultMod)
                              ->GetFragmentShaderSource())
                  .find("texture2D( u_FillSampler0, texCoord )"),
              std::string::npos);

    // The load above has fixed the definition, so this one is refused although it has the same
    // text.
    EXPECT_FALSE(Define(R"({ category = "filter", name = "wave" })"));
    EXPECT_TRUE(Undefine("filter.custom.wave"));
    // The group replaces "custom" as the prefix, so this becomes "mine.wave" and does not clash
    // with the "custom.wave" defined next.
    EXPECT_TRUE(Define(R"({ category = "filter", name = "wave", group = "mine" })"));
    EXPECT_TRUE(Define(R"({ category = "filter", name = "wave" })"));

    EXPECT_FALSE(Undefine("filter.bloom"));
    EXPECT_FALSE(Undefine("composite.add"));
    EXPECT_FALSE(Undefine("filter.custom.never"));
    EXPECT_FALSE(Undefine("nothing.here"));
    // A name of the wrong type is reported and refused; it is not converted to "3".
    lua_pushnumber(fL, 3);
    EXPECT_FALSE(fFactory->UndefineEffect(fL, -1));
    lua_pop(fL, 1);

    const std::string log = capture.Take();
    // Each message is looked for on its own, so the order of this list does not matter.
    for (const char* line :
         {"ERROR: Could not create custom effect. The 'category' property is missing\n",
          "ERROR: Could not create custom effect. The 'name' property is missing\n",
          "ERROR: Could not undefine built-in effect (add)\n",
          "ERROR: Could not create custom effect. An effect (custom.wave) for category (filter) "
          "already exists!\n",
          "ERROR: Could not undefine built-in effect (bloom)\n",
          "ERROR: Could not undefine custom effect (custom.never): not found\n",
          "ERROR: Could not undefine custom effect (nothing.here): bad category\n",
          "ERROR: Could not undefine custom effect: name is not a string\n"})
    {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\nin:\n" << log;
    }

    // Pushes one array of names onto the given state, which the caller pops.
    fFactory->ListEffects(fL, ST::kCategoryFilter);
    const int count = int(lua_objlen(fL, -1));
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i)
    {
        lua_rawgeti(fL, -1, i);
        // Copied into a std::string before the pop, since Lua may free its string once nothing
        // refers to it.
        names.push_back(lua_tostring(fL, -1));
        lua_pop(fL, 1);
    }
    lua_pop(fL, 1);
    // The 51 built-in filters once each, then the custom ones.
    ASSERT_EQ(names.size(), 51u + 2u);
    EXPECT_EQ(names[0], "bloom");
    EXPECT_EQ(names[50], "zoomBlur");
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    // Sorting puts equal names next to each other, so finding no adjacent pair means that no name
    // is listed twice.
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    for (const char* wanted : {"custom.wave", "mine.wave"})
    {
        // The search starts behind the 51 built-in names, so it also checks that custom effects
        // come after them. Their order among themselves is left open.
        EXPECT_NE(std::find(names.begin() + 51, names.end(), wanted), names.end()) << wanted;
    }
    const struct
    {
        Category category;
        std::size_t count;
        const char* first;
        const char* last;
    } lists[] = {{ST::kCategoryComposite, 29, "add", "yuv420f"},
                 {ST::kCategoryGenerator, 9, "checkerboard", "sunbeams"},
                 {ST::kCategoryDefault, 0, nullptr, nullptr}};
    for (const auto& c : lists)
    {
        // A category without effects still pushes a table, an empty one, so the pop at the end of
        // the loop is needed in that case too.
        fFactory->ListEffects(fL, c.category);
        ASSERT_EQ(lua_objlen(fL, -1), c.count) << c.category;
        if (c.count)
        {
            lua_rawgeti(fL, -1, 1);
            // The first name now lies on top of the list, which moves the list from index -1 to
            // -2. Afterwards -2 is the first name and -1 the last.
            lua_rawgeti(fL, -2, int(c.count));
            EXPECT_STREQ(lua_tostring(fL, -2), c.first);
            EXPECT_STREQ(lua_tostring(fL, -1), c.last);
            lua_pop(fL, 2);
        }
        lua_pop(fL, 1);
    }
}

// A kernel that contains itself is copied with its cycle and loads; one
// nesting too deep to copy is refused, not a crash of the factory's state.
TEST_F(ShaderFactoryTest, SelfContainingKernelIsDefined)
{
    StdoutCapture capture;
    // Define() only takes an expression, so the chunk builds the table with statements and leaves
    // it on the stack. The table refers to itself twice, directly and through details.
    ASSERT_EQ(luaL_dostring(fL, "local k = { category = 'filter', name = 'loop' } k.self = k "
                                "k.details = { k } return k"),
              0);
    EXPECT_TRUE(fFactory->DefineEffect(fL, -1));
    lua_pop(fL, 1);
    EXPECT_TRUE(Load("filter.custom.loop"));

    // A chain of 500 nested tables without any cycle: remembering tables already copied does not
    // shorten it, so the depth limit has to stop it.
    ASSERT_EQ(luaL_dostring(fL, "local k = { category = 'filter', name = 'deep' } local n = k "
                                "for i = 1, 500 do n.next = {} n = n.next end return k"),
              0);
    EXPECT_FALSE(fFactory->DefineEffect(fL, -1));
    lua_pop(fL, 1);
    EXPECT_EQ(Load("filter.custom.deep"), nullptr);
    // The refusal must name the effect, so that a script's author can find the kernel.
    EXPECT_NE(capture.Take().find("custom.deep"), std::string::npos);
}

// Malformed custom kernels load or are refused; none brings the factory down.
TEST_F(ShaderFactoryTest, MalformedKernelsAreSurvived)
{
    StdoutCapture capture;
    // Each kernel has a usable category and name and is wrong somewhere else.
    const char* kernels[] = {
        R"({ category = "filter", name = "a", vertexData = "not a table" })",
        R"({ category = "filter", name = "b", vertexData = { { name = 5, index = "x" } } })",
        R"({ category = "filter", name = "c", uniformData = { { name = "u", type = "mat4",
             default = { "x", {}, true } }, { name = "v", type = 7, default = "3", index = 1 } } })",
        R"({ category = "filter", name = "d", details = 5, timeTransform = { func = "bogus" } })",
        R"({ category = "filter", name = "e", graph = { nodes = 5, output = "x" } })",
        R"({ category = "filter", name = "f", graph = { nodes = { x = 5 }, output = "x" } })",
        R"({ category = "filter", name = "g", graph = { nodes = { x = { effect = 3 } },
             output = "x" } })",
        R"({ category = "filter", name = "h", vertex = 42, fragment = false })",
        R"({ category = "filter", name = "i", timeTransform = { func = "sine", period = -1 } })",
        R"({ category = "filter", name = "j", graph = { output = "a", nodes = {
             a = { effect = "filter.invert", input1 = "b" },
             b = { effect = "filter.blur", input1 = "a" } } } })",
        R"({ category = "filter", name = "k", graph = { output = "a", nodes = {
             a = { effect = "composite.add", input1 = "paint1", input2 = "ghost" } } } })",
    };
    for (const char* kernel : kernels)
    {
        // Defining accepts all of them: the bad parts do not matter until the effect is loaded,
        // which is where the two groups below part.
        ASSERT_TRUE(Define(kernel)) << kernel;
    }
    for (const char* name : {"a", "b", "c", "d", "h", "i"})
    {
        // Bad parameters, details, sources or time transforms are ignored or replaced, and a
        // shader still comes out. Only the broken graphs further down give none.
        auto shader = Load((std::string("filter.custom.") + name).c_str());
        EXPECT_TRUE(shader) << name;
    }
    // A graph whose output node has an effect that names nothing falls back
    // to the default shader, which is no composite: no shader.
    // Graphs with a cycle or a missing node make none either, and say so.
    for (const char* name : {"e", "f", "g", "j", "k"})
    {
        EXPECT_EQ(Load((std::string("filter.custom.") + name).c_str()), nullptr) << name;
    }
    const std::string log = capture.Take();
    // In j the nodes a and b feed each other. In k the input "ghost" is neither a node nor one of
    // the paint inputs such as "paint1".
    for (const char* line :
         {"ERROR: Could not load effect (filter.custom.j): its graph has a cycle\n",
          "ERROR: Could not load effect (filter.custom.k): its graph names a missing node\n"})
    {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\nin:\n" << log;
    }
    auto c = Load("filter.custom.c");
    ASSERT_TRUE(c);
    // The default was the string "3" and the type the number 7. The string is converted, and the
    // parameter reads back as a single number, not as a table.
    EXPECT_EQ(Read(*c, "v"), "3");
    capture.Take();
}

// Time dependence belongs to the resource, so it holds for each shader made from that effect.
TEST_F(ShaderFactoryTest, TimeDependenceAndTimeTransforms)
{
    auto random = Load("generator.random");
    auto wobble = Load("filter.wobble");
    auto invert = Load("filter.invert");
    ASSERT_TRUE(random && wobble && invert);
    EXPECT_TRUE(random->GetResource()->IsTimeDependent());
    EXPECT_TRUE(wobble->GetResource()->IsTimeDependent());
    EXPECT_FALSE(invert->GetResource()->IsTimeDependent());
    const Qel::TimeTransform* transform = random->GetResource()->GetTimeTransform();
    ASSERT_NE(transform, nullptr);
    // The transform folds the running time back: 2.25 becomes 0.25, the part left after the whole
    // units.
    EXPECT_FLOAT_EQ(transform->Apply(2.25f), 0.25f);
    // The program refers to the resource's own transform and keeps no copy, so the pointers are
    // equal.
    EXPECT_EQ(
        random->GetResource()->GetProgramMod(Qel::ShaderResource::kDefaultMod)->GetTimeTransform(),
        transform);
}

// Details are kept as pairs of strings. The number key 2 and its value 5 are converted, while the
// boolean value is dropped with a message, which leaves two of the three entries.
TEST_F(ShaderFactoryTest, EffectDetails)
{
    StdoutCapture capture;
    ASSERT_TRUE(Define(R"({ category = "generator", name = "described",
        details = { author = "me", [2] = 5, bad = true } })"));
    auto shader = Load("generator.custom.described");
    ASSERT_TRUE(shader);
    const Qel::ShaderResource& resource = *shader->GetResource();
    EXPECT_EQ(resource.GetDetailCount(), 2);
    Qel::ShaderResource::EffectDetail detail;
    // Indices run from 0 to 1 here, so 2 is the first one past the end.
    EXPECT_FALSE(resource.GetEffectDetail(2, detail));
    EXPECT_FALSE(resource.GetEffectDetail(-1, detail));
    std::string pairs;
    for (int i = 0; i < resource.GetDetailCount(); ++i)
    {
        ASSERT_TRUE(resource.GetEffectDetail(i, detail));
        pairs += std::string(detail.fName) + "=" + detail.fValue + ";";
    }
    // Lua does not fix the order in which a table is traversed, so either order is right.
    EXPECT_TRUE(pairs == "2=5;author=me;" || pairs == "author=me;2=5;") << pairs;

    // What plugins see through the rendering hooks.
    KorvelEffectDetail plugin{nullptr, nullptr};
    // The hook returns 1 when it filled in the detail, and 0 for an index out of range or a null
    // shader.
    EXPECT_EQ(Qel::Shader::GetEffectDetailHook(shader.get(), 1, &plugin), 1);
    EXPECT_NE(pairs.find(std::string(plugin.name) + "=" + plugin.value), std::string::npos);
    EXPECT_EQ(Qel::Shader::GetEffectDetailHook(shader.get(), 2, &plugin), 0);
    EXPECT_EQ(Qel::Shader::GetEffectDetailHook(nullptr, 0, &plugin), 0);
    EXPECT_NE(capture.Take().find("Invalid effect details: expected string, but got 'boolean' "
                                  "value (key = bad)"),
              std::string::npos);
}

// An effect made of a graph is put together anew on each load, so its nodes are not shared between
// shaders. The shader returned is the graph's output node itself, and its inputs lead back to the
// paint.
TEST_F(ShaderFactoryTest, GraphEffectsAreBuiltOnEveryLoad)
{
    auto a = Load("filter.blurGaussian");
    auto b = Load("filter.blurGaussian");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    EXPECT_TRUE(a->HasInputs());
    auto* graph = dynamic_cast<Qel::ShaderComposite*>(a.get());
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->GetResource()->GetName(), "blurVertical");
    // The output node can also be found by its own name, and the search then returns the shader it
    // started from.
    EXPECT_EQ(graph->FindNode("vertical"), graph);
    Qel::Shader* horizontal = graph->FindNode("horizontal");
    ASSERT_NE(horizontal, nullptr);
    EXPECT_EQ(horizontal->GetResource()->GetName(), "blurHorizontal");
    EXPECT_EQ(graph->GetInput(0).Get(), horizontal);
    // "paint1" is no pass of its own but a proxy that stands for the paint's texture, so it is the
    // leaf at which a graph ends.
    EXPECT_NE(dynamic_cast<Qel::ShaderProxy*>(graph->FindNode("paint1")), nullptr);
    EXPECT_EQ(graph->FindNode("nothing"), nullptr);

    // Graphs nest: the blur of these is itself the blur graph, whose
    // "paint1" now reads the outer node that feeds it.
    for (const char* name : {"filter.bloom", "filter.water"})
    {
        auto outer = Load(name);
        ASSERT_TRUE(outer) << name;
        auto* root = dynamic_cast<Qel::ShaderComposite*>(outer.get());
        ASSERT_NE(root, nullptr) << name;
        auto* blur = dynamic_cast<Qel::ShaderComposite*>(root->FindNode("blur"));
        ASSERT_NE(blur, nullptr) << name;
        EXPECT_EQ(blur->GetResource()->GetName(), "blurVertical") << name;
        auto* leaf = dynamic_cast<Qel::ShaderProxy*>(blur->FindNode("paint1"));
        ASSERT_NE(leaf, nullptr) << name;
        // In bloom the levels node comes before the blur. In water the blur reads the paint
        // directly, so its leaf leads to the outer graph's own "paint1" proxy.
        const std::string feeder = std::string(name) == "filter.bloom" ? "levels" : "paint1";
        EXPECT_EQ(leaf->GetShader().Get(), root->FindNode(feeder)) << name;
    }
}

// A pass target is at least one pixel and at most the GPU's largest texture,
// whatever size the source gives.
TEST(ShaderRenderTarget, SizesAreClampedAndLogged)
{
    const std::uint32_t max = std::uint32_t(Qel::Renderer::GetMaxTextureSize());
    const struct
    {
        std::uint32_t width, height, wantWidth, wantHeight;
        bool logged;
    } cases[] = {{0, 50, 1, 50, true}, {max + 1, 3, max, 3, true}, {64, 32, 64, 32, false}};
    // Width and height are clamped separately: 0 x 50 becomes 1 x 50, and a width one above the
    // maximum is cut back while the height of 3 stays.
    for (const auto& c : cases)
    {
        StdoutCapture capture;
        // Neither a resource nor data is needed, since making a target uses just the size and
        // format passed in.
        Qel::Shader shader(Qel_AllocatorSystem(), Qel::SharedPtr<Qel::ShaderResource>(), nullptr);
        shader.CreateRenderTarget(
            {c.width, c.height, Qel::Texture::kRGBA, Qel::Texture::kLinear, 0});
        ASSERT_NE(shader.GetTexture(), nullptr);
        EXPECT_EQ(shader.GetTexture()->GetWidth(), c.wantWidth);
        EXPECT_EQ(shader.GetTexture()->GetHeight(), c.wantHeight);
        // The message has to appear when a size was changed and stay away when it was not.
        EXPECT_EQ(capture.Take().find("clamped") != std::string::npos, c.logged) << c.width;
    }
}

// Bloom on a 100 x 50 image: three passes into 100 x 50 targets (levels
// from the image, the blur's horizontal pass from levels, its vertical pass
// from that), then the final draw reads the vertical result and the image.
TEST_F(ShaderFactoryTest, BloomPassOrder)
{
    // Programs and targets die before the renderer that made their GPU sides.
    Qel::NullRenderer renderer(Qel_AllocatorSystem());
    // Needed before the block below, whose objects get their GPU sides from this renderer and are
    // gone again at its end.
    renderer.Initialize();
    {
        // A one-byte image: the passes still render into RGBA targets.
        auto* image = new Qel::TextureBitmap(Qel_AllocatorSystem(), 100, 50,
                                             Qel::Texture::kLuminance, Qel::Texture::kLinear);
        // The handle takes over the new image. The raw pointer stays usable for the comparisons
        // below because the paint outlives them.
        Qel::BitmapPaint paint(Qel_AllocatorSystem(), Qel::Paint::TextureHandle(image));
        paint.SetEffect(fFactory->FindOrLoad(ST::kCategoryFilter, "bloom"));
        // The effect is the graph's output node, from which the inner passes are reached by name.
        auto* bloom = dynamic_cast<Qel::ShaderComposite*>(paint.GetEffect());
        ASSERT_NE(bloom, nullptr);
        auto* blur = dynamic_cast<Qel::ShaderComposite*>(bloom->FindNode("blur"));
        ASSERT_NE(blur, nullptr);
        Qel::Shader* levels = bloom->FindNode("levels");
        Qel::Shader* horizontal = blur->FindNode("horizontal");
        ASSERT_TRUE(levels && horizontal);

        Qel::Geometry quad(Qel_AllocatorSystem(), Qel::Geometry::kTriangleStrip, 4, 0, false);
        quad.SetVerticesUsed(4);
        Qel::RenderData data;
        data.fGeometry = &quad;
        // Paint and colour are filled into the render data first; Draw then runs the passes and
        // replaces the textures in it.
        paint.UpdatePaint(data);
        paint.UpdateColor(data, 255);
        renderer.BeginFrame(0, 0, nullptr, 1, 1, false);
        renderer.BeginDrawing();
        paint.Draw(renderer, *fFactory, data, 100, 50);
        renderer.EndFrame();

        // The blur node is the vertical pass itself, as the output of its nested graph, so these
        // three nodes are the three passes.
        for (Qel::Shader* node : {levels, horizontal, static_cast<Qel::Shader*>(blur)})
        {
            ASSERT_NE(node->GetTexture(), nullptr);
            EXPECT_EQ(node->GetTexture()->GetWidth(), 100u);
            EXPECT_EQ(node->GetTexture()->GetHeight(), 50u);
            EXPECT_EQ(node->GetTexture()->GetFormat(), Qel::Texture::kRGBA);
        }
        // After the passes the final draw takes the vertical result as its first texture and the
        // unchanged image as its second.
        EXPECT_EQ(data.fFillTexture0, blur->GetTexture());
        EXPECT_EQ(data.fFillTexture1, image);

        // What each draw sampled on unit 0, in recording order.
        std::vector<const void*> sampled;
        // A binding lasts until the next one on the same unit, so the latest is remembered and
        // noted down at each draw.
        const void* unit0 = nullptr;
        for (const auto& command : renderer.GetBack().GetRecorded())
        {
            if (command.fOp == Qel::NullCommandBuffer::kBindTexture && command.fArgs[0] == 0)
                unit0 = command.fObject;
            if (command.fOp == Qel::NullCommandBuffer::kDraw ||
                command.fOp == Qel::NullCommandBuffer::kDrawQuads)
                sampled.push_back(unit0);
        }
        // Three passes and the final draw make four entries. A pass that is skipped, repeated or
        // out of order changes the list.
        const std::vector<const void*> expected = {image, levels->GetTexture(),
                                                   horizontal->GetTexture(), blur->GetTexture()};
        EXPECT_EQ(sampled, expected);
    }
    // The factory's programs also have GPU sides from the renderer, which is destroyed when this
    // body ends. TearDown runs after that and would be too late.
    fFactory.reset();
}

// Graphs may mix custom and built-in effects as nodes, and refer to them by name.
TEST_F(ShaderFactoryTest, CustomGraphs)
{
    StdoutCapture capture;
    ASSERT_TRUE(Define(R"({ category = "filter", name = "tint" })"));
    ASSERT_TRUE(Define(R"({ category = "filter", name = "twice", graph = {
        nodes = { first = { effect = "filter.custom.tint", input1 = "paint1" },
                  second = { effect = "filter.invert", input1 = "first" } },
        output = "second" } })"));
    auto twice = Load("filter.custom.twice");
    ASSERT_TRUE(twice);
    auto* root = dynamic_cast<Qel::ShaderComposite*>(twice.get());
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->FindNode("first"), nullptr);
    EXPECT_EQ(root->FindNode("first")->GetResource()->GetName(), "custom.tint");

    // Undefining a kernel a graph uses keeps the graph working.
    EXPECT_TRUE(Undefine("filter.custom.tint"));
    // The fragment "x" is no valid shader code, but programs are only text here and are not
    // compiled.
    EXPECT_TRUE(Define(R"({ category = "filter", name = "tint", fragment = "x" })"));
    // This load comes after the node's effect was removed and defined again, and the graph still
    // has to find it under the same name.
    auto again = Load("filter.custom.twice");
    ASSERT_TRUE(again);
    auto* second = dynamic_cast<Qel::ShaderComposite*>(again.get());
    ASSERT_NE(second->FindNode("first"), nullptr);
    EXPECT_EQ(second->FindNode("first")->GetResource()->GetName(), "custom.tint");

    // Graphs that cannot be built make no shader.
    ASSERT_TRUE(Define(R"({ category = "filter", name = "cycle", graph = {
        nodes = { a = { effect = "filter.invert", input1 = "b" },
                  b = { effect = "filter.invert", input1 = "a" },
                  out = { effect = "filter.invert", input1 = "a" } },
        output = "out" } })"));
    // The output node is not part of the cycle: it reads a, and a and b read each other, so the
    // check has to follow the inputs beyond the output.
    EXPECT_EQ(Load("filter.custom.cycle"), nullptr);
    ASSERT_TRUE(Define(R"({ category = "filter", name = "dangling", graph = {
        nodes = { out = { effect = "filter.invert", input1 = "missing" } }, output = "out" } })"));
    EXPECT_EQ(Load("filter.custom.dangling"), nullptr);
    // The graph names an output but has no nodes table to find it in.
    ASSERT_TRUE(Define(R"({ category = "filter", name = "empty", graph = { output = "out" } })"));
    EXPECT_EQ(Load("filter.custom.empty"), nullptr);
}

} // namespace
