// Paints drawing through the shader factory's programs on real Mesa GLES2:
// the default shell and kernels compile, colours, textures, blend modes and
// effect parameters reach the pixels.
#include "GLTestScene.hpp"

#include "GL/Qel_GLFunctions.hpp"
#include "Qel_BitmapPaint.hpp"
#include "Qel_CPUResourceRegistry.hpp"
#include "Qel_CommandBuffer.hpp"
#include "Qel_CompositePaint.hpp"
#include "Qel_GradientPaint.hpp"
#include "Qel_Paint.hpp"
#include "Qel_Program.hpp"
#include "Qel_Shader.hpp"
#include "Qel_ShaderData.hpp"
#include "Qel_ShaderFactory.hpp"
#include "Qel_ShaderTypes.hpp"
#include "Qel_Texture.hpp"
#include "Qel_Uniform.hpp"
#include "backends/egl/Qel_HeadlessGLView.hpp"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

using GLTest::Near;
using GLTest::Pixel;
using GLTest::ToString;

namespace
{

// Takes the pixel's four channel values as the trailing arguments, which is why it is variadic. It
// is a macro so that a failure is reported at the line of the test that used it, and the do/while
// makes it a single statement. The pixel is read once, and a mismatch doesn't stop the test.
#define EXPECT_PIXEL(scene, x, y, tolerance, ...)                                                  \
    do                                                                                             \
    {                                                                                              \
        const Pixel got = (scene).At(x, y);                                                        \
        const Pixel want{__VA_ARGS__};                                                             \
        EXPECT_TRUE(Near(got, want, tolerance))                                                    \
            << "at (" << x << "," << y << "): " << ToString(got) << ", expected "                  \
            << ToString(want);                                                                     \
    } while (0)

// A 2x2 texture: red, green / blue, white (opaque).
Qel::Paint::TextureHandle MakeTexture()
{
    // The texels are written row by row from the top left, four bytes each. Nearest filtering
    // keeps them sharp: on the 32 x 24 quad each texel becomes a 16 x 12 block, so (4, 4) is pure
    // red and (28, 20) pure white, with no mixing to allow for. The raw pointer goes to the
    // returned handle and is not deleted here.
    auto* texture = new Qel::TextureBitmap(Qel_AllocatorSystem(), 2, 2, Qel::Texture::kRGBA,
                                           Qel::Texture::kNearest);
    const std::uint8_t texels[16] = {255, 0, 0,   255, 0,   255, 0,   255,
                                     0,   0, 255, 255, 255, 255, 255, 255};
    std::copy(texels, texels + 16, texture->GetWritableData());
    return Qel::Paint::TextureHandle(texture);
}

Qel::Paint::TextureHandle OneTexel(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    // With a single texel every texture coordinate reads the same colour, so the pixel a test sees
    // depends on the effect's formula and not on where it samples. Alpha is fixed at 255.
    auto* texture = new Qel::TextureBitmap(Qel_AllocatorSystem(), 1, 1, Qel::Texture::kRGBA,
                                           Qel::Texture::kNearest);
    const std::uint8_t texel[4] = {r, g, b, 255};
    std::copy(texel, texel + 4, texture->GetWritableData());
    return Qel::Paint::TextureHandle(texture);
}

// Each test gets its own view, scene, factory and quad, so programs and effects defined in one
// test are not seen through the fixture of another. The quad covers only the upper left quarter of
// the 64 x 48 view, which leaves background to check outside it.
class PaintPixelsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fView = Qel::HeadlessGLView::Create(64, 48);
        // A failed assertion here leaves SetUp at once. The test body is then skipped but TearDown
        // still runs, where resetting the empty pointers does nothing.
        ASSERT_NE(fView, nullptr);
        fScene = std::make_unique<GLTest::Scene>(*fView);
        fFactory =
            std::make_unique<Qel::ShaderFactory>(Qel_AllocatorSystem(), Qel::ProgramHeader());
        fQuad = GLTest::MakeQuad(0, 0, 32, 24, 255, 255, 255, 255);
    }
    void TearDown() override
    {
        // Everything drawn from dies before the renderer and the context.
        fQuad.reset();
        // The paints are locals of the test bodies, so they are already gone when the factory that
        // supplied their effects goes.
        fFactory.reset();
        fScene.reset();
        fView.reset();
    }

    // One frame: the paint fills the quad over a grey background.
    void DrawFrame(Qel::Paint& paint, std::uint8_t alpha = 255)
    {
        // The render data is built anew for each frame, so no texture or colour from an earlier
        // paint can carry over. It only borrows the quad. UpdatePaint and UpdateColor fill it from
        // the paint, so both must run before Draw.
        Qel::RenderData data;
        data.fGeometry = fQuad.get();
        paint.UpdatePaint(data);
        paint.UpdateColor(data, alpha);
        // This background is (51, 102, 153) in bytes, for example 0.2 x 255 = 51. The tests expect
        // it wherever the quad doesn't reach and use it as the destination in their blending sums.
        // Clearing each time also keeps frames from adding up.
        fScene->Begin(0.2f, 0.4f, 0.6f);
        paint.Draw(fScene->Renderer(), *fFactory, data, 32, 24);
        fScene->End();
    }

    // Members are destroyed in reverse order of declaration, which gives quad, factory, scene,
    // view, the same order as in TearDown. Keep the two in step when adding a member.
    std::unique_ptr<Qel::HeadlessGLView> fView;
    std::unique_ptr<GLTest::Scene> fScene;
    std::unique_ptr<Qel::ShaderFactory> fFactory;
    std::unique_ptr<Qel::Geometry> fQuad;
};

TEST_F(PaintPixelsTest, ColourPaintFillsItsGeometry)
{
    // Opened before the first draw so that messages from compiling the programs are caught too.
    // The check for an empty text at the end covers both frames.
    GLTest::LogCapture log;
    std::unique_ptr<Qel::Paint> paint(
        Qel::Paint::NewColor(Qel_AllocatorSystem(), MakeTexture(), 255, 128, 0, 255));
    DrawFrame(*paint);
    EXPECT_PIXEL(*fScene, 5, 5, 1, 255, 128, 0, 255);
    // The last pixel inside the quad, which ends at x = 32 and y = 24. The next check lies outside
    // it and must still show the background.
    EXPECT_PIXEL(*fScene, 31, 23, 1, 255, 128, 0, 255);
    EXPECT_PIXEL(*fScene, 40, 30, 1, 51, 102, 153, 255);
    // The colour effect never reads the texture it was given.
    EXPECT_EQ(paint->GetShader(*fFactory), fFactory->GetDefaultColorShader());

    // Object alpha and a colour change on the next frame: (255, 128, 0) at
    // alpha 128, premultiplied, over the background.
    paint->SetColor(0xFF0000FFu);
    // The packed colour holds red in its lowest byte, so 0xFF0000FF is opaque red. At alpha 128
    // the source is (128, 0, 0) and the background keeps 127/255 of itself, (25, 51, 76), which
    // adds up to about (153, 51, 76).
    DrawFrame(*paint, 128);
    EXPECT_PIXEL(*fScene, 5, 5, 2, 152, 51, 76, 255);
    EXPECT_EQ(log.Text(), "");
}

// An effect on a colour paint reads the factory's white texture, never the
// texture an earlier draw left bound.
TEST_F(PaintPixelsTest, EffectsOnColourPaintsReadWhite)
{
    // This paint is drawn first so that its red, green, blue and white texture is the one left
    // bound when the colour paint draws.
    std::unique_ptr<Qel::Paint> image(new Qel::BitmapPaint(Qel_AllocatorSystem(), MakeTexture()));
    std::unique_ptr<Qel::Paint> color(
        Qel::Paint::NewColor(Qel_AllocatorSystem(), fFactory->GetDefaultTexture(), 0, 255, 0, 255));
    // Two calls must give the same texture object, so the factory keeps one white texture and
    // doesn't make a new one for each request.
    EXPECT_EQ(fFactory->GetDefaultTexture().Get(), fFactory->GetDefaultTexture().Get());
    color->SetEffect(fFactory->FindOrLoad(Qel::ShaderTypes::kCategoryFilter, "grayscale"));
    auto right = GLTest::MakeQuad(32, 0, 64, 24, 255, 255, 255, 255);

    // Each paint needs its own render data because both are filled before the frame begins and
    // then drawn one after the other.
    Qel::RenderData imageData;
    imageData.fGeometry = fQuad.get();
    image->UpdatePaint(imageData);
    image->UpdateColor(imageData, 255);
    Qel::RenderData colorData;
    colorData.fGeometry = right.get();
    color->UpdatePaint(colorData);
    color->UpdateColor(colorData, 255);
    fScene->Begin(0, 0, 0);
    image->Draw(fScene->Renderer(), *fFactory, imageData, 32, 24);
    color->Draw(fScene->Renderer(), *fFactory, colorData, 32, 24);
    fScene->End();
    EXPECT_PIXEL(*fScene, 4, 4, 1, 255, 0, 0, 255);
    // This is the pixel that tells the two textures apart. White stays white in grayscale and is
    // tinted to (0, 255, 0). The image's red texel, which lies at this corner, would turn into
    // grey 54 and give (0, 54, 0).
    EXPECT_PIXEL(*fScene, 36, 4, 1, 0, 255, 0, 255);
    EXPECT_PIXEL(*fScene, 60, 20, 1, 0, 255, 0, 255);
}

TEST_F(PaintPixelsTest, TexturedPaintsSampleWithTheDefaultShader)
{
    std::unique_ptr<Qel::Paint> paint(
        Qel::Paint::NewColor(Qel_AllocatorSystem(), MakeTexture(), 255, 255, 255, 255));
    // NewColor makes a paint that ignores its texture. Changing the type makes GetShader pick the
    // factory's sampling shader instead of the colour shader.
    paint->SetType(Qel::Paint::kBitmap);
    EXPECT_EQ(paint->GetShader(*fFactory), fFactory->GetDefaultShader());
    DrawFrame(*paint);
    EXPECT_PIXEL(*fScene, 4, 4, 1, 255, 0, 0, 255);
    EXPECT_PIXEL(*fScene, 28, 4, 1, 0, 255, 0, 255);
    EXPECT_PIXEL(*fScene, 4, 20, 1, 0, 0, 255, 255);
    EXPECT_PIXEL(*fScene, 28, 20, 1, 255, 255, 255, 255);

    // The paint colour tints every texel.
    paint->SetColor(0xFF00FFFFu);
    // 0xFF00FFFF is yellow, since red is the lowest byte. Multiplying by it leaves the red texel
    // as it was and takes only the blue from the white one.
    DrawFrame(*paint);
    EXPECT_PIXEL(*fScene, 4, 4, 1, 255, 0, 0, 255);
    EXPECT_PIXEL(*fScene, 28, 20, 1, 255, 255, 0, 255);
}

// Half-transparent red over (51, 102, 153): the paint premultiplies.
TEST_F(PaintPixelsTest, BlendModesThroughThePaint)
{
    // The premultiplied source is (128, 0, 0, 128). Additive gives red 128 + 51 = 179. Multiply
    // gives 51 x 128/255 + 51 x 127/255 = 51 for red and only the second part, 51, for green.
    // Screen gives 128 + 51 x 127/255 = 153 for red and leaves green and blue alone.
    struct Case
    {
        Qel::RenderTypes::BlendType type;
        // Reverse subtract takes the source away from the weighted background. Red is 25 - 128 and
        // clamps to 0, while green and blue keep 51 and 76. Alpha goes through the same sum, 127 -
        // 128, which is why that case expects an alpha near 0 and not 255.
        Qel::RenderTypes::BlendEquation equation;
        Pixel expected;
    } cases[] = {
        {Qel::RenderTypes::kNormal, Qel::RenderTypes::kAddEquation, {152, 51, 76, 255}},
        {Qel::RenderTypes::kAdditive, Qel::RenderTypes::kAddEquation, {178, 102, 153, 255}},
        {Qel::RenderTypes::kMultiply, Qel::RenderTypes::kAddEquation, {51, 51, 77, 255}},
        {Qel::RenderTypes::kScreen, Qel::RenderTypes::kAddEquation, {152, 102, 153, 255}},
        {Qel::RenderTypes::kNormal, Qel::RenderTypes::kReverseSubtractEquation, {0, 51, 77, 1}},
    };
    // An empty handle will do here because a colour paint without an effect reads no texture. The
    // half transparency comes from the paint's own alpha, since DrawFrame passes an object alpha
    // of 255.
    std::unique_ptr<Qel::Paint> paint(
        Qel::Paint::NewColor(Qel_AllocatorSystem(), Qel::Paint::TextureHandle(), 255, 0, 0, 128));
    for (const Case& c : cases)
    {
        // The same paint is used for all cases, so each one sets both the type and the equation.
        // Otherwise a case would inherit the setting of the one before it.
        paint->SetBlend(c.type);
        paint->SetBlendEquation(c.equation);
        DrawFrame(*paint);
        const Pixel got = fScene->At(10, 10);
        EXPECT_TRUE(Near(got, c.expected, 2))
            << Qel::RenderTypes::StringForBlendType(c.type) << ": " << ToString(got)
            << ", expected " << ToString(c.expected);
    }
}

TEST_F(PaintPixelsTest, EffectParametersReachThePixels)
{
    // No script runs against the engine here. The Lua state only carries parameter values, which
    // SetValue reads from its stack.
    lua_State* L = luaL_newstate();
    std::unique_ptr<Qel::Paint> paint(
        Qel::Paint::NewColor(Qel_AllocatorSystem(), MakeTexture(), 255, 255, 255, 255));
    paint->SetType(Qel::Paint::kBitmap);

    // Per-vertex parameter: brightness adds to every channel.
    paint->SetEffect(fFactory->FindOrLoad(Qel::ShaderTypes::kCategoryFilter, "brightness"));
    ASSERT_NE(paint->GetEffect(), nullptr);
    lua_pushnumber(L, 0.5);
    // The -1 is the stack index of the number just pushed. The value stays on the stack
    // afterwards, so the test pops it.
    ASSERT_TRUE(paint->GetEffect()->GetData()->SetValue(L, "intensity", -1));
    lua_pop(L, 1);
    DrawFrame(*paint);
    // Adding 0.5 puts about 128 on the two channels that were 0, while the channel already at 255
    // is clamped and stays there.
    EXPECT_PIXEL(*fScene, 4, 4, 2, 255, 128, 128, 255);
    EXPECT_PIXEL(*fScene, 4, 20, 2, 128, 128, 255, 255);

    // Uniform parameter: a colour matrix that swaps red and blue, plus bias.
    paint->SetEffect(fFactory->FindOrLoad(Qel::ShaderTypes::kCategoryFilter, "colorMatrix"));
    ASSERT_NE(paint->GetEffect(), nullptr);
    // luaL_dostring leaves the returned table on top of the stack, where index -1 finds it. The
    // matrix is symmetric, so the result is the same whether the 16 numbers are read by rows or by
    // columns.
    luaL_dostring(L, "return { 0,0,1,0, 0,1,0,0, 1,0,0,0, 0,0,0,1 }");
    ASSERT_TRUE(paint->GetEffect()->GetData()->SetValue(L, "coefficients", -1));
    luaL_dostring(L, "return { 0, 0.5, 0, 0 }");
    ASSERT_TRUE(paint->GetEffect()->GetData()->SetValue(L, "bias", -1));
    // Removes both tables at once, as neither was popped after its SetValue call.
    lua_settop(L, 0);
    DrawFrame(*paint);
    // The red texel (255, 0, 0) becomes (0, 0, 255) by the swap, and the bias lifts green by 0.5
    // to 128. The blue texel in the next check goes the other way, to (255, 128, 0).
    EXPECT_PIXEL(*fScene, 4, 4, 2, 0, 128, 255, 255);
    EXPECT_PIXEL(*fScene, 4, 20, 2, 255, 128, 0, 255);

    // A generator ignores the texture: 3x3 red and blue cells over the quad.
    paint->SetEffect(fFactory->FindOrLoad(Qel::ShaderTypes::kCategoryGenerator, "checkerboard"));
    DrawFrame(*paint);
    // A cell is 32 / 3 = 10.7 pixels wide and 24 / 3 = 8 high. (2, 2) is in the first cell, (14,
    // 2) one to the right with the other colour, and (14, 10) one to the right and one down, back
    // to red.
    EXPECT_PIXEL(*fScene, 2, 2, 1, 255, 0, 0, 255);
    EXPECT_PIXEL(*fScene, 14, 2, 1, 0, 0, 255, 255);
    EXPECT_PIXEL(*fScene, 14, 10, 1, 255, 0, 0, 255);

    // Removing the effect goes back to the plain textured draw.
    paint->SetEffect(nullptr);
    // The paint type is still kBitmap from the start of the test, so without an effect the texture
    // is sampled again and not the flat colour.
    DrawFrame(*paint);
    EXPECT_PIXEL(*fScene, 4, 4, 1, 255, 0, 0, 255);
    lua_close(L);
}

// Multi-pass: the inner nodes render into textures the size of the paint's
// texture before the paint's own draw reads them.
TEST_F(PaintPixelsTest, GraphEffectsRenderTheirNodesFirst)
{
    GLTest::LogCapture log;
    lua_State* L = luaL_newstate();
    // The name paint1 stands for the paint's own texture, and the other inputs name nodes. The
    // data runs from paint1 through first and second into sum, which also reads paint1 directly,
    // so the paint's texture is needed by two different passes.
    luaL_dostring(L, "return { category = 'filter', name = 'twice', graph = { nodes = {"
                     " first = { effect = 'filter.invert', input1 = 'paint1' },"
                     " second = { effect = 'filter.invert', input1 = 'first' },"
                     " sum = { effect = 'composite.add', input1 = 'second', input2 = 'paint1' } },"
                     " output = 'sum' } }");
    // The Lua state is closed right after this, before the effect is looked up or drawn. The
    // factory must therefore have taken everything it needs out of the table by then.
    ASSERT_TRUE(fFactory->DefineEffect(L, -1));
    lua_close(L);

    // Inverting twice gives the image back; adding the image to it doubles it.
    auto* texture = new Qel::TextureBitmap(Qel_AllocatorSystem(), 2, 2, Qel::Texture::kRGBA,
                                           Qel::Texture::kNearest);
    // No channel is above 100, so doubling reaches at most 200 and isn't clamped. With 255 the sum
    // would look the same as the image on its own, and a missing add would go unnoticed.
    const std::uint8_t texels[16] = {100, 0, 0,   255, 0,  100, 0,  255,
                                     0,   0, 100, 255, 50, 50,  50, 255};
    std::copy(texels, texels + 16, texture->GetWritableData());
    std::unique_ptr<Qel::Paint> paint(Qel::Paint::NewColor(
        Qel_AllocatorSystem(), Qel::Paint::TextureHandle(texture), 255, 255, 255, 255));
    paint->SetType(Qel::Paint::kBitmap);
    // The effect was defined with the name twice and is looked up with custom in front of it, as
    // are the other effects that these tests define.
    paint->SetEffect(fFactory->FindOrLoad(Qel::ShaderTypes::kCategoryFilter, "custom.twice"));
    ASSERT_NE(paint->GetEffect(), nullptr);
    DrawFrame(*paint);
    EXPECT_PIXEL(*fScene, 4, 4, 2, 200, 0, 0, 255);
    EXPECT_PIXEL(*fScene, 28, 4, 2, 0, 200, 0, 255);
    EXPECT_PIXEL(*fScene, 4, 20, 2, 0, 0, 200, 255);
    EXPECT_PIXEL(*fScene, 28, 20, 2, 100, 100, 100, 255);
    // A pixel outside the quad. The background cleared at the start of the frame has to be there
    // still after the node passes have switched to their textures and back.
    EXPECT_PIXEL(*fScene, 40, 30, 1, 51, 102, 153, 255);
    // And again: the targets are reused.
    DrawFrame(*paint);
    EXPECT_PIXEL(*fScene, 28, 20, 2, 100, 100, 100, 255);
    EXPECT_EQ(log.Text(), "");
}

// Draws before and after a multi-pass effect stay on the screen: the node
// passes switch the target in the middle of the frame.
TEST_F(PaintPixelsTest, DrawsAroundAMultiPassEffectKeepTheirTarget)
{
    std::unique_ptr<Qel::Paint> before(
        Qel::Paint::NewColor(Qel_AllocatorSystem(), fFactory->GetDefaultTexture(), 255, 0, 0, 255));
    std::unique_ptr<Qel::Paint> after(
        Qel::Paint::NewColor(Qel_AllocatorSystem(), fFactory->GetDefaultTexture(), 0, 0, 255, 255));
    std::unique_ptr<Qel::Paint> blurred(
        new Qel::BitmapPaint(Qel_AllocatorSystem(), OneTexel(0, 255, 0)));
    // Blurring a single green texel gives green again, so the middle quad has a known colour
    // although it goes through several passes.
    blurred->SetEffect(fFactory->FindOrLoad(Qel::ShaderTypes::kCategoryFilter, "blurGaussian"));
    // Three quads side by side in the lower half, 20 pixels wide with gaps of 2 between them. Each
    // has a checked pixel at its centre, so a draw that landed in the wrong target or viewport
    // leaves its place black.
    auto left = GLTest::MakeQuad(0, 24, 20, 48, 255, 255, 255, 255);
    auto middle = GLTest::MakeQuad(22, 24, 42, 48, 255, 255, 255, 255);
    auto right = GLTest::MakeQuad(44, 24, 64, 48, 255, 255, 255, 255);
    Qel::RenderData a, b, c;
    a.fGeometry = left.get();
    b.fGeometry = middle.get();
    c.fGeometry = right.get();
    // The second frame repeats the draws with the effect's targets already made, so both the
    // creation and the reuse of the targets are covered.
    for (int frame = 0; frame < 2; ++frame)
    {
        before->UpdatePaint(a);
        before->UpdateColor(a, 255);
        blurred->UpdatePaint(b);
        blurred->UpdateColor(b, 255);
        after->UpdatePaint(c);
        after->UpdateColor(c, 255);
        GLTest::LogCapture log;
        fScene->Begin(0, 0, 0);
        // The order matters. The first draw shows that the node passes don't wipe what is already
        // on the screen, and the last one shows that the screen is the target again after them.
        before->Draw(fScene->Renderer(), *fFactory, a, 20, 24);
        blurred->Draw(fScene->Renderer(), *fFactory, b, 20, 24);
        after->Draw(fScene->Renderer(), *fFactory, c, 20, 24);
        fScene->End();
        EXPECT_PIXEL(*fScene, 10, 36, 1, 255, 0, 0, 255);
        EXPECT_PIXEL(*fScene, 32, 36, 2, 0, 255, 0, 255);
        EXPECT_PIXEL(*fScene, 54, 36, 1, 0, 0, 255, 255);
        // Nothing is drawn in the upper half, so it must stay black. Output of a node pass that
        // went to the screen instead of its texture could show up here.
        EXPECT_PIXEL(*fScene, 32, 10, 1, 0, 0, 0, 255);
        EXPECT_EQ(log.Text(), "");
    }
}

TEST_F(PaintPixelsTest, GaussianBlurSpreadsAnEdge)
{
    // 16 x 2: left half red, right half blue.
    auto* texture = new Qel::TextureBitmap(Qel_AllocatorSystem(), 16, 2, Qel::Texture::kRGBA,
                                           Qel::Texture::kNearest);
    std::uint8_t* p = texture->GetWritableData();
    // The pointer moves on by one texel of four bytes per step through both rows. The rows are
    // identical, so blurring vertically changes nothing and only the horizontal spread is
    // measured.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 16; ++x, p += 4)
        {
            p[0] = x < 8 ? 255 : 0;
            p[1] = 0;
            p[2] = x < 8 ? 0 : 255;
            p[3] = 255;
        }
    std::unique_ptr<Qel::Paint> paint(Qel::Paint::NewColor(
        Qel_AllocatorSystem(), Qel::Paint::TextureHandle(texture), 255, 255, 255, 255));
    paint->SetType(Qel::Paint::kBitmap);
    paint->SetEffect(fFactory->FindOrLoad(Qel::ShaderTypes::kCategoryFilter, "blurGaussian"));
    ASSERT_NE(paint->GetEffect(), nullptr);
    GLTest::LogCapture log;
    DrawFrame(*paint);
    // The quad is 32 wide: two pixels per texel. Next to the edge both colours mix.
    const Pixel edge = fScene->At(15, 10);
    // Pixel 15 falls in texel 7, the last red one, so its blue can only come from the blur. The
    // red limit makes sure that it hasn't simply turned blue. The limits are loose because only
    // mixing matters here, not the exact weights.
    EXPECT_GT(edge[0], 40) << ToString(edge);
    EXPECT_GT(edge[2], 40) << ToString(edge);
    // Pixels 1 and 30 fall in the outermost texels, 0 and 15. They are far enough from the edge
    // that the blur with its default parameters must leave them pure.
    EXPECT_PIXEL(*fScene, 1, 10, 2, 255, 0, 0, 255);
    EXPECT_PIXEL(*fScene, 30, 10, 2, 0, 0, 255, 255);
    EXPECT_EQ(log.Text(), "");
}

TEST_F(PaintPixelsTest, GradientRunsInItsDirection)
{
    // Each direction has one pixel at either end of the quad, and opposite directions swap the
    // two. A gradient that ran backwards or along the wrong axis would fail at one of them.
    struct Case
    {
        Qel::GradientPaint::Direction direction;
        int x1, y1; // where colour 1 shows
        int x2, y2; // where colour 2 shows
    } cases[] = {
        {Qel::GradientPaint::kDown, 16, 0, 16, 23},
        {Qel::GradientPaint::kUp, 16, 23, 16, 0},
        {Qel::GradientPaint::kRight, 0, 12, 31, 12},
        {Qel::GradientPaint::kLeft, 31, 12, 0, 12},
    };
    for (const Case& c : cases)
    {
        // Colour 1 is red and colour 2 is blue, again with red in the lowest byte. That is why the
        // checks below look only at channels 0 and 2.
        std::unique_ptr<Qel::GradientPaint> paint(Qel::GradientPaint::New(
            Qel_AllocatorSystem(), 0xFF0000FFu, 0xFFFF0000u, c.direction, 0.0f));
        DrawFrame(*paint);
        const Pixel one = fScene->At(c.x1, c.y1);
        const Pixel two = fScene->At(c.x2, c.y2);
        // The centre of an end pixel lies half a pixel inside the quad. On an even ramp over 24
        // rows that is 0.5 / 24, about 2 percent of the way, which gives roughly 250 and 5 instead
        // of 255 and 0.
        EXPECT_TRUE(one[0] > 240 && one[2] < 15) << c.direction << ": " << ToString(one);
        EXPECT_TRUE(two[2] > 240 && two[0] < 15) << c.direction << ": " << ToString(two);
        const Pixel middle = fScene->At(16, 12);
        // Halfway an even ramp has about 128 of each colour. Asking for more than 90 of both rules
        // out a hard step from one colour to the other.
        EXPECT_TRUE(middle[0] > 90 && middle[2] > 90) << c.direction << ": " << ToString(middle);
    }
}

// A composite paint hands both textures to a composite effect.
TEST_F(PaintPixelsTest, CompositePaintFeedsBothInputs)
{
    auto* grey = new Qel::TextureBitmap(Qel_AllocatorSystem(), 1, 1, Qel::Texture::kRGBA,
                                        Qel::Texture::kNearest);
    const std::uint8_t half[4] = {128, 128, 128, 255};
    std::copy(half, half + 4, grey->GetWritableData());
    // The two inner paints are handed over as raw pointers and are not deleted here. The first
    // supplies the base image and the second the blend image.
    Qel::CompositePaint paint(
        Qel_AllocatorSystem(), new Qel::BitmapPaint(Qel_AllocatorSystem(), MakeTexture()),
        new Qel::BitmapPaint(Qel_AllocatorSystem(), Qel::Paint::TextureHandle(grey)));
    paint.SetEffect(fFactory->FindOrLoad(Qel::ShaderTypes::kCategoryComposite, "multiply"));
    ASSERT_NE(paint.GetEffect(), nullptr);
    GLTest::LogCapture log;
    DrawFrame(paint);
    // Red x 128/255 gives (128, 0, 0), and white in the next check gives (128, 128, 128). If
    // either texture were used for both inputs, one of these pixels would come out different.
    EXPECT_PIXEL(*fScene, 4, 4, 2, 128, 0, 0, 255);
    EXPECT_PIXEL(*fScene, 28, 20, 2, 128, 128, 128, 255);
    EXPECT_EQ(log.Text(), "");
}

// The shell's mask stages: each mask multiplies by its red channel at the
// position its matrix gives. Mask 1 keeps the left half, mask 2 the top half.
TEST_F(PaintPixelsTest, MasksMultiplyEveryEffect)
{
    // Only the red channel carries the mask value. Green and blue are 0, so reading either of them
    // would turn the whole picture black. With nearest filtering the first texel covers u below
    // 0.5 and the second the rest.
    auto makeMask = [](std::uint8_t first, std::uint8_t second)
    {
        auto mask = std::make_unique<Qel::TextureBitmap>(
            Qel_AllocatorSystem(), 2, 1, Qel::Texture::kRGBA, Qel::Texture::kNearest);
        const std::uint8_t texels[8] = {first, 0, 0, 255, second, 0, 0, 255};
        std::copy(texels, texels + 8, mask->GetWritableData());
        return mask;
    };
    auto left = makeMask(255, 0);
    auto top = makeMask(255, 0);
    // Column-major 3x3: u = x / 64 (or y / 48), v = 0.5.
    Qel::Uniform byX(Qel_AllocatorSystem(), Qel::Uniform::kMat3);
    // The columns are (1/64, 0, 0), (0, 0, 0) and (0, 0.5, 1), so y has no influence. At x = 10 u
    // is 0.16 and the mask gives 255, and at x = 50 u is 0.78 and it gives 0.
    const float mx[9] = {1.0f / 64, 0, 0, 0, 0, 0, 0, 0.5f, 1};
    std::copy(mx, mx + 9, byX.GetData());
    Qel::Uniform byY(Qel_AllocatorSystem(), Qel::Uniform::kMat3);
    // The scale sits in the second column, so here u follows y. At y = 10 it is 0.21 and the mask
    // lets the pixel through, and at y = 40 it is 0.83 and blocks it.
    const float my[9] = {0, 0, 0, 1.0f / 48, 0, 0, 0, 0.5f, 1};
    std::copy(my, my + 9, byY.GetData());

    auto whole = GLTest::MakeQuad(0, 0, 64, 48, 255, 255, 255, 255);
    // One round with the plain colour program and one with an effect, because the masks must work
    // in both kinds of program.
    for (const char* effect : {"", "filter.invert"})
    {
        std::unique_ptr<Qel::Paint> paint(Qel::Paint::NewColor(
            Qel_AllocatorSystem(), Qel::Paint::TextureHandle(), 255, 255, 0, 255));
        if (*effect)
        {
            paint->SetType(Qel::Paint::kBitmap); // invert of the white texel
            paint->SetEffect(fFactory->FindOrLoad(Qel::ShaderTypes::ParseEffectName(effect)));
        }
        auto white = std::make_unique<Qel::TextureBitmap>(
            Qel_AllocatorSystem(), 1, 1, Qel::Texture::kRGBA, Qel::Texture::kNearest);
        // Fills all four bytes with 128 and then sets alpha back to 255, which gives an opaque mid
        // grey. Inverted it becomes 255 - 128 = 127, well away from both black and the 255 of the
        // round without an effect.
        std::fill(white->GetWritableData(), white->GetWritableData() + 4, std::uint8_t(128));
        white->GetWritableData()[3] = 255;

        Qel::RenderData data;
        data.fGeometry = whole.get();
        paint->UpdatePaint(data);
        paint->UpdateColor(data, 255);
        // The paint has no texture of its own, so the effect's input is put in here. This must
        // come after UpdatePaint, which fills the render data from the paint.
        if (*effect)
            data.fFillTexture0 = white.get();
        GLTest::LogCapture log;
        fScene->Begin(0, 0, 0);
        Qel::Renderer& renderer = fScene->Renderer();
        // The masks and matrices are passed by address and belong to the test, so they must
        // outlive the draw. Each push has its pop before the frame ends, which leaves no mask
        // behind for the next round.
        renderer.PushMask(left.get(), &byX);
        renderer.PushMask(top.get(), &byY);
        paint->Draw(renderer, *fFactory, data, 64, 48);
        renderer.PopMask();
        renderer.PopMask();
        fScene->End();
        const int level = *effect ? 127 : 255; // 255 - 128 inverted, tinted yellow
        EXPECT_PIXEL(*fScene, 10, 10, 2, level, level, 0, 255);
        // The three other quarters fail the mask by x, the mask by y, and both. Together they show
        // that the masks are multiplied and that neither replaces the other.
        EXPECT_PIXEL(*fScene, 50, 10, 1, 0, 0, 0, 255);
        EXPECT_PIXEL(*fScene, 10, 40, 1, 0, 0, 0, 255);
        EXPECT_PIXEL(*fScene, 50, 40, 1, 0, 0, 0, 255);
        EXPECT_EQ(log.Text(), "") << effect;
    }
}

// Geometry with a perspective q draws through the second program mod: the
// texture coordinate is divided by q before sampling.
TEST_F(PaintPixelsTest, PerspectiveModDividesByQ)
{
    std::unique_ptr<Qel::Paint> paint(
        Qel::Paint::NewColor(Qel_AllocatorSystem(), MakeTexture(), 255, 255, 255, 255));
    paint->SetType(Qel::Paint::kBitmap);
    // Every coordinate doubled and q = 2: the same picture as plain uv.
    for (int i = 0; i < 4; ++i)
    {
        // The reference changes the fixture's quad in place. That does no harm to other tests, as
        // SetUp builds a new quad for each.
        Qel::Geometry::Vertex& v = fQuad->GetVertexData()[i];
        v.u *= 2.0f;
        v.v *= 2.0f;
        v.q = 2.0f;
    }
    // The frame is written out instead of calling DrawFrame, because DrawFrame has no way to pass
    // a program mod to Draw.
    Qel::RenderData data;
    data.fGeometry = fQuad.get();
    paint->UpdatePaint(data);
    paint->UpdateColor(data, 255);
    GLTest::LogCapture log;
    fScene->Begin(0.2f, 0.4f, 0.6f);
    paint->Draw(fScene->Renderer(), *fFactory, data, 32, 24, Qel::ShaderResource::kTexCoordZMod);
    fScene->End();
    EXPECT_PIXEL(*fScene, 4, 4, 1, 255, 0, 0, 255);
    EXPECT_PIXEL(*fScene, 28, 4, 1, 0, 255, 0, 255);
    EXPECT_PIXEL(*fScene, 4, 20, 1, 0, 0, 255, 255);
    EXPECT_PIXEL(*fScene, 28, 20, 1, 255, 255, 255, 255);
    EXPECT_EQ(log.Text(), "");
}

// Built-in kernels with their default parameters on one colour, checked
// against their formulas: image (0.4, 0.6, 0.2, 1), second image
// (0.502, 0.251, 0.749, 1), background (0.2, 0.4, 0.6).
TEST_F(PaintPixelsTest, KernelsFollowTheirFormulas)
{
    // Some rows worked out: invert gives 255 - 102 = 153. Grayscale gives 0.2126 x 102 + 0.7152 x
    // 153 + 0.0722 x 51 = 135, and desaturate goes half way there, (102 + 135) / 2 = 118.
    // Composite multiply gives 102 x 128 / 255 = 51. Phoenix gives 255 + smaller - larger, so 255
    // + 102 - 128 = 229 for red. Subtract gives the sum less 255, which clamps to 0 in all three
    // channels.
    struct Case
    {
        const char* effect;
        Pixel expected;
    } cases[] = {
        {"filter.invert", {153, 102, 204, 255}},
        {"filter.grayscale", {135, 135, 135, 255}},
        {"filter.desaturate", {118, 144, 93, 255}},
        {"filter.posterize", {64, 128, 0, 255}},
        {"filter.sepia", {158, 127, 67, 255}},
        {"filter.levels", {0, 36, 0, 255}},
        {"filter.monotone", {15, 15, 15, 255}},
        {"filter.duotone", {135, 0, 60, 255}},
        {"filter.step", {26, 128, 255, 255}},
        {"filter.colorPolynomial", {255, 153, 10, 255}},
        {"filter.chromaKey", {51, 102, 153, 255}},    // keyed out: the background
        {"filter.vignetteMask", {51, 102, 153, 255}}, // transparent centre
        {"filter.emboss", {128, 128, 128, 255}},
        {"filter.sobel", {0, 0, 0, 255}},
        // Defaults that leave a plain colour as it is.
        {"filter.brightness", {102, 153, 51, 255}},
        {"filter.blur", {102, 153, 51, 255}},
        {"filter.median", {102, 153, 51, 255}},
        {"filter.zoomBlur", {102, 153, 51, 255}},
        {"filter.colorMatrix", {102, 153, 51, 255}},
        {"filter.hue", {102, 153, 51, 255}},
        {"filter.vignette", {102, 153, 51, 255}},
        {"filter.straighten", {102, 153, 51, 255}},
        {"filter.blurGaussian", {102, 153, 51, 255}},
        {"filter.bloom", {102, 189, 51, 255}}, // levels (0, 36, 0) blurred, plus the image
        {"composite.add", {230, 217, 242, 255}},
        {"composite.average", {115, 108, 121, 255}},
        {"composite.multiply", {51, 38, 38, 255}},
        {"composite.screen", {179, 179, 204, 255}},
        {"composite.darken", {102, 64, 51, 255}},
        {"composite.lighten", {128, 153, 191, 255}},
        {"composite.subtract", {0, 0, 0, 255}},
        {"composite.phoenix", {229, 166, 115, 255}},
        {"generator.linearGradient", {123, 0, 132, 255}}, // t = 0.518 at this pixel
        {"generator.radialGradient", {255, 0, 0, 255}},
    };
    for (const Case& c : cases)
    {
        const Qel::ShaderTypes::EffectName name = Qel::ShaderTypes::ParseEffectName(c.effect);
        std::unique_ptr<Qel::Paint> paint;
        // Composite effects need a second image, so they get a paint made of two bitmaps. Filters
        // and generators get the single bitmap.
        if (name.fCategory == Qel::ShaderTypes::kCategoryComposite)
        {
            paint.reset(new Qel::CompositePaint(
                Qel_AllocatorSystem(),
                new Qel::BitmapPaint(Qel_AllocatorSystem(), OneTexel(102, 153, 51)),
                new Qel::BitmapPaint(Qel_AllocatorSystem(), OneTexel(128, 64, 191))));
        }
        else
        {
            paint.reset(new Qel::BitmapPaint(Qel_AllocatorSystem(), OneTexel(102, 153, 51)));
        }
        paint->SetEffect(fFactory->FindOrLoad(name));
        ASSERT_NE(paint->GetEffect(), nullptr) << c.effect;
        GLTest::LogCapture log;
        DrawFrame(*paint);
        // The centre of the quad. Kernels that depend on position, such as the vignettes and
        // gradients, have their listed values only here, so moving the sample means working out
        // those rows again.
        const Pixel got = fScene->At(16, 12);
        EXPECT_TRUE(Near(got, c.expected, 3))
            << c.effect << ": " << ToString(got) << ", expected " << ToString(c.expected);
        EXPECT_EQ(log.Text(), "") << c.effect;
    }
}

// An opaque red image through effects: the colours each formula gives.
TEST_F(PaintPixelsTest, RedImageThroughEffects)
{
    // This kernel never reads the image and returns a fixed colour, so a pixel of (0, 128, 255)
    // proves that the supplied source ran. KorvelColorScale leaves it unchanged, as the paint
    // isn't tinted.
    lua_State* L = luaL_newstate();
    ASSERT_EQ(luaL_dostring(L, "return { category = 'filter', name = 'constant', fragment = "
                               "'P_COLOR vec4 FragmentKernel( P_UV vec2 uv ) "
                               "{ return KorvelColorScale( vec4( 0.0, 0.5, 1.0, 1.0 ) ); }' }"),
              0);
    ASSERT_TRUE(fFactory->DefineEffect(L, -1));
    lua_close(L);

    struct Case
    {
        const char* effect; // null: no effect
        float parameter;    // slot 0; negative: the default
        // For multiply the full result is (128, 0, 0), and halfway from red that is (255 + 128) /
        // 2 = 191. Screen gives (255, 64, 191) and so (255, 32, 96). Add agrees with screen
        // because the base has no green or blue and its red is clamped.
        Pixel expected;
    } cases[] = {
        {nullptr, -1, {255, 0, 0, 255}},
        {"filter.grayscale", -1, {54, 54, 54, 255}},
        {"filter.desaturate", 1, {54, 54, 54, 255}},
        {"filter.invert", -1, {0, 255, 255, 255}},
        {"filter.custom.constant", -1, {0, 128, 255, 255}},
        // Over a blend image of (128, 64, 191) at alpha 0.5: mix(base, result, 0.5).
        {"composite.multiply", 0.5f, {191, 0, 0, 255}},
        {"composite.screen", 0.5f, {255, 32, 96, 255}},
        {"composite.add", 0.5f, {255, 32, 96, 255}},
    };
    for (const Case& c : cases)
    {
        // This runs for the row without an effect too, so that row relies on a null name being
        // accepted and not taken for a composite.
        const Qel::ShaderTypes::EffectName name = Qel::ShaderTypes::ParseEffectName(c.effect);
        std::unique_ptr<Qel::Paint> paint;
        if (name.fCategory == Qel::ShaderTypes::kCategoryComposite)
        {
            paint.reset(new Qel::CompositePaint(
                Qel_AllocatorSystem(),
                new Qel::BitmapPaint(Qel_AllocatorSystem(), OneTexel(255, 0, 0)),
                new Qel::BitmapPaint(Qel_AllocatorSystem(), OneTexel(128, 64, 191))));
        }
        else
        {
            paint.reset(new Qel::BitmapPaint(Qel_AllocatorSystem(), OneTexel(255, 0, 0)));
        }
        if (c.effect)
        {
            paint->SetEffect(fFactory->FindOrLoad(name));
            ASSERT_NE(paint->GetEffect(), nullptr) << c.effect;
            // Zero is a proper parameter value, so a negative number marks the rows that keep the
            // effect's default.
            if (c.parameter >= 0)
                paint->GetEffect()->GetData()->SetVertexData(0, c.parameter);
        }
        GLTest::LogCapture log;
        DrawFrame(*paint);
        const Pixel got = fScene->At(16, 12);
        EXPECT_TRUE(Near(got, c.expected, 2))
            << (c.effect ? c.effect : "none") << ": " << ToString(got) << ", expected "
            << ToString(c.expected);
        EXPECT_EQ(log.Text(), "");
    }
}

// Without high fragment precision the kernels that need it fall back: the
// dissolve shows the image unchanged, the random generator is black.
TEST_F(PaintPixelsTest, HighPrecisionKernelsFallBack)
{
    // Only the third query is supplied, and it answers no. The lambda captures nothing, so it can
    // serve as a plain function pointer. The struct is static because its address is handed over
    // and stays installed between the calls.
    static const Qel::GpuCapabilityQueries kNoHighp = {nullptr, nullptr, [] { return false; }};
    struct Case
    {
        const char* effect;
        bool highp;
        Pixel expected;
    } cases[] = {
        {"filter.dissolve", true, {51, 102, 153, 255}}, // threshold 0: every pixel dissolves
        {"filter.dissolve", false, {255, 0, 0, 255}},
        {"generator.random", false, {0, 0, 0, 255}},
    };
    for (const Case& c : cases)
    {
        // A new factory per case: programs compile once, with the answer of the time.
        fFactory =
            std::make_unique<Qel::ShaderFactory>(Qel_AllocatorSystem(), Qel::ProgramHeader());
        if (c.highp)
            Qel::GLFunctions::InstallCapabilityQueries();
        else
            Qel::CommandBuffer::SetCapabilityQueries(&kNoHighp);
        // Answers already given are remembered, so without this the new queries might not be asked
        // and a case would run with the answer of the one before it.
        Qel::CommandBuffer::ResetCapabilityCaches();
        std::unique_ptr<Qel::Paint> paint(
            new Qel::BitmapPaint(Qel_AllocatorSystem(), OneTexel(255, 0, 0)));
        paint->SetEffect(fFactory->FindOrLoad(Qel::ShaderTypes::ParseEffectName(c.effect)));
        ASSERT_NE(paint->GetEffect(), nullptr) << c.effect;
        // With a threshold of 0 the real kernel removes the whole image and shows the background,
        // while the fallback shows the image. The same setting therefore tells the two apart. The
        // random generator keeps its default in this slot.
        if (std::string(c.effect) == "filter.dissolve")
            paint->GetEffect()->GetData()->SetVertexData(0, 0.0f);
        DrawFrame(*paint);
        // The paint uses an effect from the current factory, and the next round replaces that
        // factory, so the paint goes first.
        paint.reset();
        const Pixel got = fScene->At(16, 12);
        EXPECT_TRUE(Near(got, c.expected, 1))
            << c.effect << (c.highp ? " highp" : " no highp") << ": " << ToString(got);
    }
    // The queries are set through static calls and outlast this test's fixture. Without putting
    // them back, later tests in the same process would compile without high precision.
    Qel::GLFunctions::InstallCapabilityQueries();
    Qel::CommandBuffer::ResetCapabilityCaches();
}

// Switching a multi-pass effect on and off makes and frees its targets: the
// number of live resources stays flat.
TEST_F(PaintPixelsTest, ToggledBloomKeepsLiveResourcesFlat)
{
    Qel::CPUResourceRegistry registry;
    fScene->Renderer().SetCPUResourceObserver(&registry);
    std::unique_ptr<Qel::Paint> paint(
        new Qel::BitmapPaint(Qel_AllocatorSystem(), OneTexel(255, 0, 0)));
    // Taken after ten rounds, when things made once on first use, such as programs, are already
    // counted. From there 990 rounds follow, so even a single resource left behind per round would
    // show clearly.
    std::size_t settled = 0;
    for (int i = 0; i < 1000; ++i)
    {
        paint->SetEffect(fFactory->FindOrLoad(Qel::ShaderTypes::kCategoryFilter, "bloom"));
        // Both states are drawn in each round, because merely setting the effect would not
        // exercise the targets that its passes render into.
        DrawFrame(*paint);
        paint->SetEffect(nullptr);
        DrawFrame(*paint);
        if (i == 9)
            settled = registry.Count();
    }
    EXPECT_EQ(registry.Count(), settled);
    paint.reset();
    // The registry is a local and dies when the test body ends, while the renderer lives until
    // TearDown. The pointer has to be cleared before then.
    fScene->Renderer().SetCPUResourceObserver(nullptr);
}

// A vertex kernel: wobble moves vertices by sin(3 t + u) x amplitude x v, so
// at time 0 the top edge (v = 0) and the left corner (u = 0) stay while the
// bottom right corner drops by sin(1) x 10 = 8.4 pixels.
TEST_F(PaintPixelsTest, WobbleMovesOnlyTheLowerVertices)
{
    std::unique_ptr<Qel::Paint> paint(
        new Qel::BitmapPaint(Qel_AllocatorSystem(), OneTexel(255, 255, 255)));
    paint->SetEffect(fFactory->FindOrLoad(Qel::ShaderTypes::kCategoryFilter, "wobble"));
    ASSERT_NE(paint->GetEffect(), nullptr);
    DrawFrame(*paint);
    EXPECT_PIXEL(*fScene, 1, 0, 1, 255, 255, 255, 255);   // top left stays
    EXPECT_PIXEL(*fScene, 30, 0, 1, 255, 255, 255, 255);  // top right stays
    // At x = 1 the lower edge has moved by only about 0.4 pixels, from 24 to 24.4, so row 26 is
    // still background.
    EXPECT_PIXEL(*fScene, 1, 26, 1, 51, 102, 153, 255);   // bottom left did not drop
    // The lower edge now runs from y = 24 at the left to 32.4 at the right, which is about 32 at x
    // = 30. Row 29 is inside only because the corner moved, and row 34 shows that it didn't go too
    // far.
    EXPECT_PIXEL(*fScene, 30, 29, 1, 255, 255, 255, 255); // bottom right dropped
    EXPECT_PIXEL(*fScene, 30, 34, 1, 51, 102, 153, 255);
}

// Every listed built-in effect loads, compiles, links with the shell and draws.
TEST_F(PaintPixelsTest, EveryBuiltInKernelCompiles)
{
    lua_State* L = luaL_newstate();
    const char* words[] = {"filter", "composite", "generator"};
    // One bitmap paint serves all categories. Composite effects get no second image from it, which
    // is enough here because only the log is checked and not the colours.
    std::unique_ptr<Qel::Paint> paint(
        Qel::Paint::NewColor(Qel_AllocatorSystem(), MakeTexture(), 255, 255, 255, 255));
    paint->SetType(Qel::Paint::kBitmap);
    int drawn = 0;
    for (const char* word : words)
    {
        const Qel::ShaderTypes::Category category = Qel::ShaderTypes::CategoryForString(word);
        // Leaves a table of names on the stack. It stays at the top throughout the inner loop and
        // is popped after it.
        fFactory->ListEffects(L, category);
        for (int i = 1; i <= int(lua_objlen(L, -1)); ++i)
        {
            lua_rawgeti(L, -1, i);
            // The name is copied before the pop, since Lua may free the string once it is off the
            // stack.
            const std::string name = lua_tostring(L, -1);
            lua_pop(L, 1);
            Qel::Shader* shader = fFactory->FindOrLoad(category, name.c_str());
            ASSERT_NE(shader, nullptr) << word << "." << name;
            // A new capture for each effect, so that a message is blamed on the effect that caused
            // it.
            GLTest::LogCapture log;
            paint->SetEffect(shader);
            DrawFrame(*paint);
            EXPECT_EQ(log.Text(), "") << word << "." << name;
            ++drawn;
        }
        lua_pop(L, 1);
    }
    // The filters, composites and generators in the order of the words above, 89 in all. The count
    // keeps the test from passing on an empty or shortened list, and it must be changed when a
    // built-in effect is added or removed.
    EXPECT_EQ(drawn, 51 + 29 + 9);
    lua_close(L);
}

// A kernel that does not compile is reported; the draws after it still happen.
TEST_F(PaintPixelsTest, BrokenKernelIsReportedAndOthersStillDraw)
{
    lua_State* L = luaL_newstate();
    luaL_dostring(L, "return { category = 'filter', name = 'broken', fragment = "
                     "'P_COLOR vec4 FragmentKernel( P_UV vec2 t ) { return undefinedThing; }' }");
    // Defining the effect succeeds although its source uses an unknown name, because the source
    // isn't compiled until it is first drawn. That is why the log capture further down can start
    // after the lookup.
    ASSERT_TRUE(fFactory->DefineEffect(L, -1));
    lua_close(L);

    std::unique_ptr<Qel::Paint> broken(
        Qel::Paint::NewColor(Qel_AllocatorSystem(), Qel::Paint::TextureHandle(), 255, 0, 0, 255));
    broken->SetEffect(fFactory->FindOrLoad(Qel::ShaderTypes::kCategoryFilter, "custom.broken"));
    ASSERT_NE(broken->GetEffect(), nullptr);
    std::unique_ptr<Qel::Paint> good(
        Qel::Paint::NewColor(Qel_AllocatorSystem(), fFactory->GetDefaultTexture(), 0, 255, 0, 255));
    auto other = GLTest::MakeQuad(32, 24, 64, 48, 255, 255, 255, 255);

    GLTest::LogCapture log;
    Qel::RenderData brokenData;
    brokenData.fGeometry = fQuad.get();
    broken->UpdatePaint(brokenData);
    broken->UpdateColor(brokenData, 255);
    Qel::RenderData goodData;
    goodData.fGeometry = other.get();
    good->UpdatePaint(goodData);
    good->UpdateColor(goodData, 255);
    fScene->Begin(0.2f, 0.4f, 0.6f);
    // The broken paint is drawn first so that the good one has to cope with whatever state the
    // failed program leaves behind. Nothing is asserted about the pixels of the broken quad
    // itself.
    broken->Draw(fScene->Renderer(), *fFactory, brokenData, 32, 24);
    good->Draw(fScene->Renderer(), *fFactory, goodData, 32, 24);
    fScene->End();
    EXPECT_NE(log.Text().find("ERROR: A shader failed to compile."), std::string::npos)
        << log.Text();
    EXPECT_PIXEL(*fScene, 40, 30, 1, 0, 255, 0, 255);

    // With the verbose default the compiler's own message comes with where
    // the kernel starts; the factory follows the flag where it lives, for
    // the programs it makes from then on.
    bool verbose = true;
    // The factory keeps the address and not the value, so this local has to stay alive for as long
    // as the factory follows it.
    fFactory->FollowCompilerVerbose(&verbose);
    L = luaL_newstate();
    luaL_dostring(L, "return { category = 'filter', name = 'broken2', fragment = "
                     "'P_COLOR vec4 FragmentKernel( P_UV vec2 t ) { return undefinedThing; }' }");
    ASSERT_TRUE(fFactory->DefineEffect(L, -1));
    lua_close(L);
    // A second effect under a new name is needed, because the program of the first was made before
    // the flag was followed.
    broken->SetEffect(fFactory->FindOrLoad(Qel::ShaderTypes::kCategoryFilter, "custom.broken2"));
    const Qel::Program* program =
        broken->GetEffect()->GetResource()->GetProgramMod(Qel::ShaderResource::kDefaultMod);
    EXPECT_TRUE(program->IsCompilerVerbose());
    // Only a lower limit is checked, so the shell's source can change in length without breaking
    // the test.
    EXPECT_GT(program->GetFragmentShellNumLines(), 50);
    GLTest::LogCapture verboseLog;
    fScene->Begin(0.2f, 0.4f, 0.6f);
    // The render data from the first frame is used again. Only the effect has changed since, and
    // Draw takes that from the paint.
    broken->Draw(fScene->Renderer(), *fFactory, brokenData, 32, 24);
    fScene->End();
    EXPECT_NE(verboseLog.Text().find("ERROR: An error occurred in the fragment kernel."),
              std::string::npos)
        << verboseLog.Text();
    // Only the beginning of the note is compared, as the line number after it moves with the
    // length of the shell.
    EXPECT_NE(verboseLog.Text().find("NOTE: Kernel starts at line number"), std::string::npos);
    // The flag goes out of scope at the end of this test while the factory lives on until
    // TearDown, so the factory must let go of its address here.
    fFactory->FollowCompilerVerbose(nullptr);
}

} // namespace
