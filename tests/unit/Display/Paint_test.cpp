// Paint state, what it tells its display object, what it writes into render
// data and vertices, and its Lua keys.
#include "Qel_Allocator.hpp"
#include "Qel_BitmapPaint.hpp"
#include "Qel_CompositePaint.hpp"
#include "Qel_Geometry.hpp"
#include "Qel_GradientPaint.hpp"
#include "Qel_MPaintObserver.hpp"
#include "Qel_Paint.hpp"
#include "Qel_PaintAdapter.hpp"
#include "Qel_ProgramHeader.hpp"
#include "Qel_RenderData.hpp"
#include "Qel_Shader.hpp"
#include "Qel_ShaderData.hpp"
#include "Qel_ShaderFactory.hpp"
#include "Qel_Texture.hpp"
#include "Qel_Transform.hpp"
#include "Qel_Uniform.hpp"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Stands in for the display object that a paint reports to. It keeps the masks in arrival order,
// so a test can compare the whole vector and catch an extra, missing or reordered message, and it
// counts stage invalidations apart from them.
class RecordingObserver : public Qel::MPaintObserver
{
public:
    void Invalidate(std::uint32_t bits) override { fBits.push_back(bits); }
    void InvalidateStage() override { ++fStageInvalidations; }
    // Takes ownership: the raw pointer goes into a unique_ptr, so a released resource is deleted
    // with the observer and a test can count what was handed over.
    void QueueRelease(Qel::CPUResource* resource) override { fReleased.emplace_back(resource); }
    Qel::ShaderFactory* GetShaderFactory() const override { return fFactory; }
    Qel::Geometry* GetPaintGeometry(const Qel::Paint&) const override { return nullptr; }

    std::vector<std::uint32_t> fBits;
    int fStageInvalidations = 0;
    std::vector<std::unique_ptr<Qel::CPUResource>> fReleased;
    // Null plays the part of an object that is on no display. A test points this at its own
    // factory when the paint needs one.
    Qel::ShaderFactory* fFactory = nullptr;
};

// The caller owns the result, which starts with an empty texture handle. Colours are packed with
// alpha in the top byte and red in the lowest, so 0x80402010 is red 0x10, green 0x20, blue 0x40
// and alpha 0x80.
std::unique_ptr<Qel::Paint> NewPaint(std::uint32_t color)
{
    return std::unique_ptr<Qel::Paint>(
        Qel::Paint::NewColorRGBA(Qel_AllocatorSystem(), Qel::Paint::TextureHandle(), color));
}

// Setters compare with the current state before they report, so the first half passes in the
// values a new paint already has and expects silence.
TEST(Paint, UnchangedStateSendsNothing)
{
    RecordingObserver observer;
    auto paint = NewPaint(0x80402010u);
    paint->SetObserver(&observer);
    paint->SetColor(0x80402010u);
    paint->SetBlend(Qel::RenderTypes::kNormal);
    paint->SetBlendMode(Qel::BlendMode());
    paint->SetBlendEquation(Qel::RenderTypes::kAddEquation);
    paint->SetEffect(nullptr);
    EXPECT_TRUE(observer.fBits.empty());

    paint->SetColor(0xFF000000u);
    paint->SetBlend(Qel::RenderTypes::kAdditive);
    EXPECT_EQ(paint->GetBlend(), Qel::RenderTypes::kAdditive);
    paint->SetBlendEquation(Qel::RenderTypes::kSubtractEquation);
    // The colour change sends 0x04; the blend and the blend equation share 0x02. One mask goes out
    // per change, in call order, with no merging of the two equal ones.
    EXPECT_EQ(observer.fBits, (std::vector<std::uint32_t>{0x04, 0x02, 0x02}));
    // The flag is still set because UpdatePaint has not run since the blend changed.
    EXPECT_TRUE(paint->IsDirty(Qel::Paint::kBlendFlag));
    EXPECT_EQ(paint->GetType(), Qel::Paint::kColor);
    EXPECT_EQ(paint->AsPaint(Qel::Paint::kColor), paint.get());
    EXPECT_EQ(paint->AsPaint(Qel::Paint::kBitmap), nullptr);
}

// UpdatePaint fills the render data and UpdateColor fills the vertices. Both run here on one
// geometry, first with the paint's colour alone and then with a colour per vertex.
TEST(Paint, RenderDataAndVertexColours)
{
    auto paint = NewPaint(0xFFFFFF80u); // (128, 255, 255, 255)
    paint->SetBlend(Qel::RenderTypes::kMultiply);
    Qel::Geometry geometry(Qel_AllocatorSystem(), Qel::Geometry::kTriangleStrip, 4, 0, false);
    geometry.SetVerticesUsed(4);
    Qel::RenderData data;
    data.fGeometry = &geometry;

    paint->UpdatePaint(data);
    EXPECT_EQ(data.fBlendMode, Qel::BlendMode(Qel::RenderTypes::kMultiply, true));
    // UpdatePaint clears the flag once it has copied the blend, which is what lets the next call
    // skip the copy. The test then plants a different blend in the render data and expects it to
    // survive.
    EXPECT_FALSE(paint->IsDirty(Qel::Paint::kBlendFlag));
    // Blend is copied only while dirty.
    data.fBlendMode = Qel::BlendMode(Qel::RenderTypes::kAdditive, true);
    paint->UpdatePaint(data);
    EXPECT_EQ(data.fBlendMode, Qel::BlendMode(Qel::RenderTypes::kAdditive, true));

    // Object alpha 128 and premultiplication: (128, 255, 255) * 127 / 256.
    paint->UpdateColor(data, 128);
    // The last of the four vertices is read, so a loop that stopped early would show. Alpha is
    // (255 * 128) >> 8 = 127; red then becomes (128 * 127) >> 8 = 63 and green (255 * 127) >> 8 =
    // 126.
    const Qel::Geometry::Vertex& v = geometry.GetVertexData()[3];
    EXPECT_EQ(int(v.as), 127);
    EXPECT_EQ(int(v.rs), (128 * 127) >> 8);
    EXPECT_EQ(int(v.gs), (255 * 127) >> 8);

    // Per-vertex colours are scaled by the paint colour unless it is white.
    Qel::Geometry::ColorArray colors = {0xFF0000FFu, 0xFFFFFFFFu, 0x80808080u, 0xFF00FF00u};
    // The array holds one colour per used vertex, in the same byte order as the paint's colour.
    geometry.AttachPerVertexColors(&colors, 4);
    paint->UpdateColor(data, 255);
    EXPECT_EQ(int(geometry.GetVertexData()[0].rs), (255 * 128) >> 8); // 127
    // The shift by 8 divides by 256, not 255, so even full times full loses one: 65025 >> 8 is
    // 254.
    EXPECT_EQ(int(geometry.GetVertexData()[1].gs), (255 * 255) >> 8);
    paint->SetColor(0xFFFFFFFFu);
    paint->UpdateColor(data, 255);
    // White skips the multiplication. Had it been applied, this red would be 254 and the alpha of
    // vertex 2 would be 127 where 0x80 is expected.
    EXPECT_EQ(int(geometry.GetVertexData()[0].rs), 255);
    EXPECT_EQ(int(geometry.GetVertexData()[2].as), 0x80);
    // Detaches the array while it still exists: locals are destroyed in reverse order, so colors
    // goes before geometry does.
    geometry.AttachPerVertexColors(nullptr, 0);
}

// Follows one paint through three states: an effect fed by vertex data, one fed by uniforms, and
// none. The observer's masks are cleared between steps so that a comparison covers a single step.
TEST(Paint, EffectReplacementAndParameters)
{
    Qel::ShaderFactory factory(Qel_AllocatorSystem(), Qel::ProgramHeader());
    RecordingObserver observer;
    auto paint = NewPaint(0xFFFFFFFFu);
    paint->SetObserver(&observer);
    // With no effect set, GetShader falls back to the factory's default colour shader.
    EXPECT_EQ(paint->GetShader(factory), factory.GetDefaultColorShader());

    // Per-vertex data: the vertices get the four floats.
    Qel::Shader* brightness = factory.FindOrLoad(Qel::ShaderTypes::kCategoryFilter, "brightness");
    paint->SetEffect(brightness);
    EXPECT_EQ(brightness->GetOwner(), paint.get());
    // Attaching an effect sends two masks. The first tells which data it brings, 0x04 for vertex
    // data here and 0x02 for the uniform effect below; the second, 0x12, is the same in both
    // cases.
    EXPECT_EQ(observer.fBits, (std::vector<std::uint32_t>{0x04, 0x12}));
    observer.fBits.clear();
    // The effect's data knows its paint, so a change made directly on the data still reaches the
    // observer, with the bit that a colour change also uses.
    brightness->GetData()->SetVertexData(0, 0.75f);
    EXPECT_EQ(observer.fBits, (std::vector<std::uint32_t>{0x04}));
    Qel::Geometry geometry(Qel_AllocatorSystem(), Qel::Geometry::kTriangleStrip, 4, 0, false);
    geometry.SetVerticesUsed(4);
    Qel::RenderData data;
    data.fGeometry = &geometry;
    paint->UpdateColor(data, 255);
    // UpdateColor writes the shader's vertex data along with the colours, and parameter 0 lands in
    // ux. Doing so clears the vertex data flag, as UpdatePaint does for the blend.
    EXPECT_FLOAT_EQ(geometry.GetVertexData()[2].ux, 0.75f);
    EXPECT_FALSE(paint->IsDirty(Qel::Paint::kShaderVertexDataFlag));

    // Uniform data: the render data points at the effect's uniforms; the old
    // effect's uniforms go to the object's release queue when it is replaced.
    observer.fBits.clear();
    Qel::Shader* chroma = factory.FindOrLoad(Qel::ShaderTypes::kCategoryFilter, "chromaKey");
    paint->SetEffect(chroma);
    EXPECT_EQ(observer.fBits, (std::vector<std::uint32_t>{0x02, 0x12}));
    paint->UpdatePaint(data);
    // The pointers are compared, not the values: the render data refers to the effect's own
    // uniform. The effect has three parameters, so slots 0 to 2 are in use and slot 3 stays null.
    EXPECT_EQ(data.fUserUniform2, chroma->GetData()->GetUniform(2));
    EXPECT_EQ(data.fUserUniform3, nullptr);

    // A bare Lua state is enough, since it merely carries the number that SetValue reads from the
    // top of the stack.
    lua_State* L = luaL_newstate();
    lua_pushnumber(L, 0.3);
    EXPECT_TRUE(chroma->GetData()->SetValue(L, "sensitivity", -1));
    // A changed uniform is reported through InvalidateStage, unlike the changed vertex value
    // above, which arrived as a mask.
    EXPECT_EQ(observer.fStageInvalidations, 1);
    lua_close(L);

    observer.fBits.clear();
    paint->SetEffect(nullptr);
    EXPECT_EQ(observer.fBits, (std::vector<std::uint32_t>{0x02, 0x12}));
    // The count covers the whole test, so it also shows that replacing the brightness effect
    // released nothing: its parameter lived in the vertices and it had no uniforms to hand over.
    EXPECT_EQ(observer.fReleased.size(), 3u); // sensitivity, smoothing, color
    paint->UpdatePaint(data);
    // UpdatePaint must also clear the slots of an effect that is gone, or the render data would
    // keep pointing at released uniforms.
    EXPECT_EQ(data.fUserUniform0, nullptr);
    EXPECT_EQ(paint->GetShader(factory), factory.GetDefaultColorShader());
    paint.reset();
}

TEST(Paint, ColourPaintTakesTheDisplaysWhiteTexture)
{
    Qel::ShaderFactory factory(Qel_AllocatorSystem(), Qel::ProgramHeader());
    RecordingObserver observer;
    auto paint = NewPaint(0xFF00FF00u);
    Qel::RenderData data;
    paint->UpdatePaint(data);
    EXPECT_EQ(data.fFillTexture0, nullptr); // no observer, no display
    paint->SetObserver(&observer);
    // The factory is supplied after SetObserver on purpose. The paint asks its observer for it
    // during UpdatePaint, so an object that joins a display later still gets the white texture.
    observer.fFactory = &factory;
    paint->UpdatePaint(data);
    EXPECT_EQ(data.fFillTexture0, factory.GetDefaultTexture().Get());
    paint.reset();
}

// AsPaint answers by capability where GetType names the exact kind: a paint may return itself, a
// paint it contains, or null.
TEST(Paint, KindsAnswerForTheirTypes)
{
    auto* color = Qel::Paint::NewColorRGBA(Qel_AllocatorSystem(), Qel::Paint::TextureHandle(), 0);
    auto* bitmap = new Qel::BitmapPaint(Qel_AllocatorSystem(), Qel::Paint::TextureHandle());
    EXPECT_EQ(bitmap->AsPaint(Qel::Paint::kColor), nullptr);
    EXPECT_EQ(bitmap->AsPaint(Qel::Paint::kBitmap), bitmap);
    // True even though the texture handle is empty, so the answer comes from the kind of paint and
    // not from a loaded texture.
    EXPECT_TRUE(bitmap->IsTextured());
    Qel::CompositePaint composite(Qel_AllocatorSystem(), color, bitmap);
    EXPECT_EQ(composite.GetType(), Qel::Paint::kComposite);
    // A composite answers for colour itself but passes the bitmap question on to its second paint.
    // With neither being a gradient, that lookup gives null.
    EXPECT_EQ(composite.AsPaint(Qel::Paint::kColor), &composite);
    EXPECT_EQ(composite.AsPaint(Qel::Paint::kBitmap), bitmap);
    EXPECT_EQ(composite.AsPaint(Qel::Paint::kGradient), nullptr);
    EXPECT_EQ(composite.GetPaint1(), color);
}

// The gradient is a strip of 32 texels, one texel wide across its direction. The end colours are
// stored premultiplied and the texels between them are interpolated.
TEST(Paint, GradientTexels)
{
    std::unique_ptr<Qel::GradientPaint> gradient(Qel::GradientPaint::New(
        Qel_AllocatorSystem(), 0xFFFFFFFFu, 0x00000000u, Qel::GradientPaint::kDown, 0.0f));
    EXPECT_EQ(gradient->GetType(), Qel::Paint::kGradient);
    // A gradient is drawn from a texture, so it also answers as a bitmap paint, though not as a
    // colour paint.
    EXPECT_EQ(gradient->AsPaint(Qel::Paint::kBitmap), gradient.get());
    EXPECT_EQ(gradient->AsPaint(Qel::Paint::kColor), nullptr);
    EXPECT_EQ(gradient->GetColor1(), 0xFFFFFFFFu);
    EXPECT_EQ(gradient->GetColor2(), 0u);
    // Texel 16 of 31 steps: trunc(255 x 16 / 31) in every channel; with the
    // down direction texel 31 is the top row.
    const Qel::Texture* texture = gradient->GetTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetWidth(), 1u);
    EXPECT_EQ(texture->GetHeight(), 32u);
    // Four bytes a texel and a width of one put row n at byte 4 * n. Texel 16 is in row 31 - 16 =
    // 15, and 255 * 16 / 31 = 131.6 is cut to 131. Adding 3 reaches the alpha byte.
    EXPECT_EQ(int(texture->GetData()[4 * (31 - 16)]), 131);
    EXPECT_EQ(int(texture->GetData()[4 * (31 - 16) + 3]), 131);
    EXPECT_EQ(int(texture->GetData()[0]), 255);
    Qel::Transform transform;
    gradient->GetTextureTransform(transform);
    EXPECT_FLOAT_EQ(transform.GetRotation(), 0.0f);

    // Half-transparent red premultiplies; an angle turns the texture.
    std::unique_ptr<Qel::GradientPaint> turned(Qel::GradientPaint::New(
        Qel_AllocatorSystem(), 0x800000FFu, 0xFF00FF00u, Qel::GradientPaint::kRight, 45.0f));
    // Alpha 0x80 is 128, so red 255 becomes 255 * 128 / 255 = 128, or 0x80. The alpha itself stays
    // as it was.
    EXPECT_EQ(turned->GetColor1(), 0x80000080u);
    // A horizontal direction lays the strip along x, so the 32 is now the width.
    EXPECT_EQ(turned->GetTexture()->GetWidth(), 32u);
    turned->GetTextureTransform(transform);
    EXPECT_FLOAT_EQ(transform.GetRotation(), 45.0f);

    // A null name falls back to down, the same answer as the name "down" gives.
    EXPECT_EQ(Qel::GradientPaint::DirectionForString(nullptr), Qel::GradientPaint::kDown);
    EXPECT_EQ(Qel::GradientPaint::DirectionForString("down"), Qel::GradientPaint::kDown);
    EXPECT_EQ(Qel::GradientPaint::DirectionForString("left"), Qel::GradientPaint::kLeft);
}

// Drives the adapter the way Lua does, by key and stack slot. Set and Get leave the Lua stack
// empty, so calls do not disturb one another, and the paint reports to fObserver from the start.
class PaintKeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fL = luaL_newstate();
        luaL_openlibs(fL);
        fPaint = NewPaint(0xFF000000u);
        fPaint->SetObserver(&fObserver);
    }
    void TearDown() override
    {
        // The paint goes while the Lua state and the observer still exist.
        fPaint.reset();
        lua_close(fL);
    }
    // Writes the value as Lua source, so strings need their own quotes: "'add'". The result tells
    // whether the key was recognised, not whether the value was accepted; a blend mode of 42 gives
    // true and changes nothing.
    bool Set(const char* key, const char* luaValue)
    {
        luaL_dostring(fL, (std::string("return ") + luaValue).c_str());
        // The chunk leaves its value on top, and lua_gettop turns that into an absolute index that
        // stays right if the adapter pushes more.
        const bool handled = Adapter().SetValueForKey(fPaint.get(), fL, key, lua_gettop(fL));
        lua_settop(fL, 0);
        return handled;
    }
    // Tells apart a key that pushes nothing, "(none)", from one that pushes nil. It suits values
    // Lua can turn into text, meaning strings and numbers.
    std::string Get(const char* key)
    {
        const int n = Adapter().ValueForKey(fPaint.get(), fL, key);
        // The text is copied into a std::string before the stack is cleared, because Lua may
        // collect its own string after that.
        std::string text = n == 0 ? "(none)" : lua_isnil(fL, -1) ? "nil" : lua_tostring(fL, -1);
        lua_settop(fL, 0);
        return text;
    }
    static const Qel::PaintAdapter& Adapter() { return Qel::PaintAdapter::Constant(); }

    lua_State* fL = nullptr;
    RecordingObserver fObserver;
    std::unique_ptr<Qel::Paint> fPaint;
};

// The cases build on one another: a row starts from the colour the previous row left, so the
// expected values also show that the other channels are untouched.
TEST_F(PaintKeys, ColourChannels)
{
    struct Case
    {
        const char* key;
        const char* value;
        std::uint32_t color;
    } cases[] = {
        {"r", "2", 0xFF0000FFu}, {"r", "-1", 0xFF000000u},   {"r", "0.5", 0xFF00007Fu},
        {"g", "1", 0xFF00FF7Fu}, {"b", "0.25", 0xFF3FFF7Fu}, {"a", "0", 0x003FFF7Fu},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(Set(c.key, c.value));
        // Values are clamped to 0..1, scaled by 255 and cut, not rounded: 0.5 gives 127.5, stored
        // as 0x7F, and 0.25 gives 63.75, stored as 0x3F.
        EXPECT_EQ(fPaint->GetColor(), c.color) << c.key << " = " << c.value;
    }
    EXPECT_EQ(Get("g"), "1");
    // Red is 127, and 127 / 255 passes through a float before Lua prints 14 digits, hence the
    // drift from 0.49803921568627.
    EXPECT_EQ(Get("r"), "0.49803924560547");
    EXPECT_EQ(Get("unknown"), "(none)");
    EXPECT_FALSE(Set("unknown", "1"));
    // A paint that is gone: nothing read, nothing written.
    EXPECT_EQ(Adapter().ValueForKey(nullptr, fL, "r"), 0);
    lua_pushnumber(fL, 1);
    EXPECT_FALSE(Adapter().SetValueForKey(nullptr, fL, "r", 1));
    lua_settop(fL, 0);
}

TEST_F(PaintKeys, BlendModeAndEquation)
{
    EXPECT_EQ(Get("blendMode"), "normal");
    EXPECT_TRUE(Set("blendMode", "'add'"));
    EXPECT_EQ(Get("blendMode"), "add");

    EXPECT_TRUE(Set("blendMode", "{ srcColor = 'one', dstColor = 'zero' }"));
    // The table names just the colour factors, and the alpha factors take the same values.
    EXPECT_EQ(fPaint->GetBlendMode(), Qel::BlendMode(Qel::BlendMode::kOne, Qel::BlendMode::kZero,
                                                     Qel::BlendMode::kOne, Qel::BlendMode::kZero));
    const Qel::BlendMode before = fPaint->GetBlendMode();
    // An unknown factor name leaves the old mode in force, and so does the number below. Both
    // calls still return true because the key is known.
    EXPECT_TRUE(Set("blendMode", "{ srcColor = 'nonsense', dstColor = 'zero' }"));
    EXPECT_EQ(fPaint->GetBlendMode(), before);
    EXPECT_TRUE(Set("blendMode", "42"));
    EXPECT_EQ(fPaint->GetBlendMode(), before);

    EXPECT_TRUE(Set("blendEquation", "'subtract'"));
    EXPECT_EQ(Get("blendEquation"), "subtract");
    // Nil resets the equation to add, so the earlier subtract does not linger.
    EXPECT_TRUE(Set("blendEquation", "nil"));
    EXPECT_EQ(fPaint->GetBlendEquation(), Qel::RenderTypes::kAddEquation);
}

TEST_F(PaintKeys, EffectByName)
{
    Qel::ShaderFactory factory(Qel_AllocatorSystem(), Qel::ProgramHeader());
    fObserver.fFactory = &factory;
    EXPECT_TRUE(Set("effect", "'filter.invert'"));
    ASSERT_NE(fPaint->GetEffect(), nullptr);
    // The Lua name has a category and a name joined by a dot; the resource keeps the second part.
    EXPECT_EQ(fPaint->GetEffect()->GetResource()->GetName(), "invert");
    // A well-formed name of no effect removes it, as does a non-string.
    EXPECT_TRUE(Set("effect", "'filter.noSuchThing'"));
    EXPECT_EQ(fPaint->GetEffect(), nullptr);
    // Puts an effect back so that the non-string value below has something to remove.
    EXPECT_TRUE(Set("effect", "'generator.random'"));
    EXPECT_NE(fPaint->GetEffect(), nullptr);
    EXPECT_TRUE(Set("effect", "false"));
    EXPECT_EQ(fPaint->GetEffect(), nullptr);

    // Off stage (no factory) nothing can be made.
    fObserver.fFactory = nullptr;
    EXPECT_TRUE(Set("effect", "'filter.invert'"));
    EXPECT_EQ(fPaint->GetEffect(), nullptr);
    // The factory is local to the test body while fPaint would live on until TearDown, so the
    // paint is dropped here first.
    fPaint.reset();
}

// The effect as Lua sees it: parameters by name, nodes of multi-pass effects
// by node name; a userdata that outlives its effect reads and writes nothing.
TEST_F(PaintKeys, EffectParametersFromLua)
{
    Qel::ShaderFactory factory(Qel_AllocatorSystem(), Qel::ProgramHeader());
    fObserver.fFactory = &factory;
    const Qel::PaintAdapter& adapter = fPaint->GetAdapter();
    // Runs a chunk with the current effect as its one argument. A chunk must return nil, a string
    // or a number: luaL_checkstring runs outside a protected call here, so another type would end
    // the process.
    auto run = [&](const char* chunk)
    {
        // The chunk gets the paint's "effect" value as `...`.
        EXPECT_EQ(luaL_loadstring(fL, chunk), 0) << lua_tostring(fL, -1);
        // Pushes exactly one value, nil when there is no effect. The lua_pcall below counts on
        // that, as it takes one argument from above the chunk.
        adapter.ValueForKey(fPaint.get(), fL, "effect");
        EXPECT_EQ(lua_pcall(fL, 1, 1, 0), 0) << lua_tostring(fL, -1);
        std::string result = lua_isnil(fL, -1) ? "nil" : luaL_checkstring(fL, -1);
        lua_settop(fL, 0);
        return result;
    };

    EXPECT_EQ(run("return tostring(...)"), "nil");
    EXPECT_TRUE(Set("effect", "'filter.brightness'"));
    EXPECT_EQ(run("local e = ... e.intensity = 0.25 return tostring(e.intensity)"), "0.25");
    // The parameter set by name in Lua is vertex value 0 of the effect. A quarter has an exact
    // float form, so it also reads back without rounding.
    EXPECT_FLOAT_EQ(fPaint->GetEffect()->GetData()->GetVertexData(0), 0.25f);
    // Writing an unknown name raises no error, and reading it gives nil.
    EXPECT_EQ(run("local e = ... e.nothing = 3 return tostring(e.nothing)"), "nil");
    // One userdata while the effect lives.
    adapter.ValueForKey(fPaint.get(), fL, "effect");
    adapter.ValueForKey(fPaint.get(), fL, "effect");
    // A raw comparison tests identity without metamethods, so both reads must have pushed the very
    // same userdata.
    EXPECT_TRUE(lua_rawequal(fL, -1, -2));
    lua_settop(fL, 0);

    EXPECT_TRUE(Set("effect", "'filter.chromaKey'"));
    // Two of the four components are given; the missing ones read back as 0.
    EXPECT_EQ(run("local e = ... e.color = { 1, 0.5 } "
                  "return table.concat(e.color, ',')"),
              "1,0.5,0,0");

    // A multi-pass effect: nodes by name; the output node is the effect itself.
    EXPECT_TRUE(Set("effect", "'filter.blurGaussian'"));
    // The nodes hold separate parameters: the first blur size is set on the horizontal node, and
    // the vertical sigma still has its default of 128. The name paint1 is not a node, so it reads
    // as nil like an unknown one.
    EXPECT_EQ(run("local e = ... e.horizontal.blurSize = 12 "
                  "return tostring(e.horizontal.blurSize) .. ' ' .. tostring(e.vertical.sigma) "
                  ".. ' ' .. tostring(e.paint1) .. ' ' .. tostring(e.nothing)"),
              "12 128 nil nil");
    fObserver.fBits.clear();
    EXPECT_EQ(run("local e = ... e.vertical.blurSize = 6 return 'ok'"), "ok");
    // Node changes reach the paint's object.
    EXPECT_FALSE(fObserver.fBits.empty());

    // Keep the userdata, drop the effect: the userdata goes quiet.
    adapter.ValueForKey(fPaint.get(), fL, "effect");
    // lua_setglobal pops the userdata and keeps it reachable, so it outlives the effect removed on
    // the next line.
    lua_setglobal(fL, "kept");
    EXPECT_TRUE(Set("effect", "nil"));
    ASSERT_EQ(luaL_dostring(fL, "kept.horizontal = 1 return tostring(kept.horizontal)"), 0);
    EXPECT_STREQ(lua_tostring(fL, -1), "nil");
    lua_settop(fL, 0);
    fPaint.reset();
    // Collects with the paint already gone, so finalisers of unreferenced userdata run without it.
    // The global "kept" is still reachable and stays until lua_close.
    lua_gc(fL, LUA_GCCOLLECT, 0);
}

TEST_F(PaintKeys, GradientEndColours)
{
    // Replaces the fixture's colour paint. The observer has to be set again because it was
    // attached to the old one.
    fPaint.reset(Qel::GradientPaint::New(Qel_AllocatorSystem(), 0x800000FFu, 0xFF000000u,
                                         Qel::GradientPaint::kUp, 0.0f));
    fPaint->SetObserver(&fObserver);
    auto* gradient = static_cast<Qel::GradientPaint*>(fPaint.get());
    const Qel::PaintAdapter& adapter = fPaint->GetAdapter();
    adapter.ValueForKey(fPaint.get(), fL, "r1");
    EXPECT_NEAR(lua_tonumber(fL, -1), 0.5, 0.01); // premultiplied
    lua_settop(fL, 0);

    // Values are clamped to 0..1 and written to the colour as given; the
    // stored texel stays premultiplied (1.5 used to wrap to 126).
    lua_pushnumber(fL, 1.5);
    EXPECT_TRUE(adapter.SetValueForKey(fPaint.get(), fL, "r1", 1));
    lua_settop(fL, 0);
    // 1.5 is clamped to 1, so red is 255 in the end colour as given. The premultiplied colour has
    // 0x80, since alpha is still 128.
    EXPECT_EQ(gradient->GetEndColor1(), 0x800000FFu);
    EXPECT_EQ(gradient->GetColor1(), 0x80000080u);
    EXPECT_EQ(fObserver.fStageInvalidations, 1);
    lua_pushnumber(fL, -3);
    EXPECT_TRUE(adapter.SetValueForKey(fPaint.get(), fL, "a1", 1));
    lua_settop(fL, 0);
    // A negative alpha is clamped to 0, and premultiplying by it clears the other channels too.
    EXPECT_EQ(gradient->GetColor1(), 0u);
    lua_pushnumber(fL, 1);
    EXPECT_TRUE(adapter.SetValueForKey(fPaint.get(), fL, "g2", 1));
    lua_settop(fL, 0);
    EXPECT_EQ(gradient->GetColor2(), 0xFF00FF00u);
    // Every texel is made again: the middle one lies between both ends.
    const std::uint8_t* texels =
        static_cast<Qel::TextureBitmap*>(fPaint->GetTexture())->GetWritableData();
    ASSERT_NE(texels, nullptr);
    // Byte 4 * 16 + 1 is the green of texel 16. Green is now 0 at the first end and 255 at the
    // second, so a strip that had not been rebuilt would still show 0 here.
    EXPECT_GT(texels[4 * 16 + 1], 0u);
    EXPECT_LT(texels[4 * 16 + 1], 255u);
    // The chain still reaches the image keys and the paint keys.
    EXPECT_EQ(adapter.ValueForKey(fPaint.get(), fL, "rotation"), 1);
    EXPECT_EQ(adapter.ValueForKey(fPaint.get(), fL, "blendMode"), 1);
    // A key that no adapter in the chain knows pushes nothing.
    EXPECT_EQ(adapter.ValueForKey(fPaint.get(), fL, "r3"), 0);
    lua_settop(fL, 0);
}

TEST_F(PaintKeys, TextureTransformOfImagePaints)
{
    auto* bitmap = new Qel::BitmapPaint(Qel_AllocatorSystem(), Qel::Paint::TextureHandle());
    // The fixture owns the paint from here on; bitmap is a typed view of the same object for
    // reading its transform.
    fPaint.reset(bitmap);
    fPaint->SetObserver(&fObserver);
    const Qel::PaintAdapter& adapter = fPaint->GetAdapter();
    auto set = [&](const char* key, double value)
    {
        lua_pushnumber(fL, value);
        const bool handled = adapter.SetValueForKey(fPaint.get(), fL, key, -1);
        lua_settop(fL, 0);
        return handled;
    };
    auto get = [&](const char* key)
    {
        adapter.ValueForKey(fPaint.get(), fL, key);
        const double v = lua_tonumber(fL, -1);
        lua_settop(fL, 0);
        return v;
    };

    EXPECT_TRUE(set("scaleX", 2));
    // The transform holds the reciprocal, 1 / 2 = 0.5, and the getter inverts it again, so Lua
    // reads back the 2 it wrote.
    EXPECT_FLOAT_EQ(bitmap->GetTransform().GetXScale(), 0.5f);
    EXPECT_DOUBLE_EQ(get("scaleX"), 2.0);
    EXPECT_TRUE(set("rotation", 30));
    EXPECT_TRUE(set("x", 0.25));
    EXPECT_DOUBLE_EQ(get("x"), 0.25);
    EXPECT_DOUBLE_EQ(get("scaleY"), 1.0);
    EXPECT_TRUE(fPaint->IsDirty(Qel::Paint::kTextureTransformFlag));
    // Three setters ran and the getters between them sent nothing.
    EXPECT_EQ(fObserver.fBits, (std::vector<std::uint32_t>{0x01, 0x01, 0x01}));

    // Scales at or near zero (whose reciprocal would overflow) are refused;
    // the paint's own keys still answer.
    for (double tiny : {0.0, 1e-39, -1e-8, std::nan("")})
    {
        // The key counts as handled even when the value is refused. The reciprocal of 1e-39 would
        // be 1e39, beyond the float limit of about 3.4e38, and NaN must be turned away although
        // comparisons with it are false.
        EXPECT_TRUE(set("scaleY", tiny));
        EXPECT_FLOAT_EQ(bitmap->GetTransform().GetYScale(), 1.0f) << tiny;
    }
    EXPECT_TRUE(set("g", 0));
    // Green alone drops to 0, which also shows that an image paint starts out white.
    EXPECT_EQ(fPaint->GetColor(), 0xFFFF00FFu);

    Qel::Transform copy;
    fPaint->GetTextureTransform(copy);
    EXPECT_FLOAT_EQ(copy.GetRotation(), 30.0f);
    EXPECT_FLOAT_EQ(copy.GetXScale(), 0.5f);
    EXPECT_EQ(adapter.ValueForKey(nullptr, fL, "x"), 0);
}

} // namespace
