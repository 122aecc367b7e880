// The scene's draw walk on real GLES2 pixels: world matrices reach the
// drawing kinds, groups draw their children in order, hidden and culled
// objects are skipped, and the content projection maps content units.

#include "Display/Qel_CPUResourceRegistry.hpp"
#include "Display/Qel_Display.hpp"
#include "Display/Qel_DisplayDefaults.hpp"
#include "Display/Qel_DisplayObject.hpp"
#include "Display/Qel_GPUStream.hpp"
#include "Display/Qel_GroupObject.hpp"
#include "Display/Qel_StageObject.hpp"
#include "GLTestScene.hpp"
#include "Qel_NullRenderer.hpp"
#include "Qel_Runtime.hpp"
#include "app/Qel_LinuxPlatform.hpp"
#include "backends/egl/Qel_HeadlessGLView.hpp"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{

using GLTest::Near;
using GLTest::Pixel;
using GLTest::ToString;

// A w x h rectangle of one colour, centred on its origin; its geometry is
// rebuilt in content coordinates when prepared.
class Quad : public Qel::DisplayObject
{
public:
    // The program is held by reference and must outlive the quad, which is why the tests destroy
    // the stage's children before the program.
    Quad(Qel::Program& program, float w, float h, std::uint8_t r, std::uint8_t g, std::uint8_t b)
        : fProgram(program), fW(w), fH(h), fColor{r, g, b}
    {
    }
    // Bakes the world matrix and the cumulative alpha into the vertices, so both must be up to
    // date beforehand. UpdateTransform therefore comes before Prepare in a frame.
    void Prepare(const Qel::Display& display) override
    {
        DisplayObject::Prepare(display);
        Qel::Rect box;
        GetSelfBounds(box);
        fGeometry = GLTest::MakeQuad(box.xMin, box.yMin, box.xMax, box.yMax, fColor[0], fColor[1],
                                     fColor[2], AlphaCumulative());
        // Changes the vertices in place. Starting from a fresh quad keeps a second Prepare from
        // applying the matrix on top of the previous one.
        GetSrcToDstMatrix().ApplyToGeometry(*fGeometry);
        ++fPrepared;
    }
    void Draw(Qel::Renderer& renderer) const override
    {
        // Groups offer every child that is not culled; hidden ones decline.
        if (!ShouldDraw() || !fGeometry)
        {
            // Also covers a quad that has not been prepared yet and so has no geometry.
            return;
        }
        Qel::RenderData data;
        // The quad keeps ownership; the render data just points at the geometry, as it does at the
        // program below.
        data.fGeometry = fGeometry.get();
        data.fProgram = &fProgram;
        renderer.Insert(&data);
    }
    void GetSelfBounds(Qel::Rect& r) const override
    {
        // Local bounds, symmetric around the origin. A quad 8 wide spans -4..4, and Translate then
        // places its centre.
        r = Qel::Rect(-fW / 2, -fH / 2, fW / 2, fH / 2);
    }

    Qel::Program& fProgram;
    float fW;
    float fH;
    std::uint8_t fColor[3];
    std::unique_ptr<Qel::Geometry> fGeometry;
    // Counts the calls to Prepare, so a test can tell an object that was skipped from one that was
    // prepared but not visible.
    int fPrepared = 0;
};

// Walks the stage by hand through a test scene and does not use the display's own render pass. The
// surface is 64 x 48 and one content unit is one pixel, so expected positions can be read straight
// from the coordinates.
class DisplayDraw : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform = std::make_unique<Qel::LinuxPlatform>("/tmp", "/tmp");
        runtime = std::make_unique<Qel::Runtime>(*platform);
        view = Qel::HeadlessGLView::Create(64, 48);
        ASSERT_NE(view, nullptr);
        scene = std::make_unique<GLTest::Scene>(*view);
        color = GLTest::MakeProgram(GLTest::kColorFragment);
    }
    void TearDown() override
    {
        // Geometry and programs go before the renderer, the renderer before the context.
        runtime.reset();
        color.reset();
        scene.reset();
        view.reset();
    }

    Qel::StageObject& Stage() { return runtime->GetDisplay().GetStage(); }

    // The parent takes the quad, so the returned pointer is for looking and changing, not for
    // deleting. Index -1 appends, which puts the quad on top of its earlier siblings.
    Quad* Add(Qel::GroupObject& parent, float x, float y, float w, float h, std::uint8_t r,
              std::uint8_t g, std::uint8_t b)
    {
        Quad* quad = new Quad(*color, w, h, r, g, b);
        parent.Insert(-1, quad, false);
        quad->Translate(x, y);
        return quad;
    }

    // One frame of the stage, as the render pass walks it.
    void Frame()
    {
        // Clears to opaque black, the colour the tests expect wherever nothing was drawn.
        scene->Begin(0, 0, 0);
        Qel::StageObject& stage = Stage();
        // The order matters: transforms and cumulative alpha first, then geometry built from them,
        // then drawing of that geometry.
        stage.UpdateTransform(Qel::Matrix::Identity());
        stage.Prepare(runtime->GetDisplay());
        stage.WillDraw(scene->Renderer());
        stage.Draw(scene->Renderer());
        stage.DidDraw(scene->Renderer());
        scene->End();
    }

    std::unique_ptr<Qel::LinuxPlatform> platform;
    std::unique_ptr<Qel::Runtime> runtime;
    std::unique_ptr<Qel::HeadlessGLView> view;
    std::unique_ptr<GLTest::Scene> scene;
    std::unique_ptr<Qel::Program> color;
};

// Takes the colour as variable arguments because the preprocessor splits a braced list such as
// {255, 0, 0, 255} at its commas; __VA_ARGS__ joins it again.
#define EXPECT_PIXEL(x, y, ...)                                                                    \
    do                                                                                             \
    {                                                                                              \
        const Pixel got = scene->At(x, y);                                                         \
        const Pixel want = __VA_ARGS__;                                                            \
        EXPECT_TRUE(Near(got, want)) << "at " << x << "," << y << ": " << ToString(got);           \
    } while (0)

TEST_F(DisplayDraw, GroupsPassTheirTransformAndOrderToChildren)
{
    Qel::GroupObject* group = new Qel::GroupObject(nullptr, nullptr);
    Stage().Insert(-1, group, false);
    group->Translate(20, 10);
    // Scaling applies to the children's offsets as well as their sizes. The second child sits at
    // 4, so its centre is 20 + 4 * 2 = 28 and its half width 4 * 2 = 8, giving 20..36.
    group->Scale(2, 2, false);
    Add(*group, 0, 0, 8, 8, 255, 0, 0);             // content 12..28 x 2..18
    Quad* top = Add(*group, 4, 0, 8, 8, 0, 255, 0); // content 20..36 x 2..18, drawn last
    Add(Stage(), 50, 40, 6, 6, 0, 0, 255);          // content 47..53 x 37..43
    Frame();
    EXPECT_PIXEL(14, 10, {255, 0, 0, 255});
    // Both quads cover x = 24, and the later child wins. The check at x = 14 lies where just the
    // red one reaches.
    EXPECT_PIXEL(24, 10, {0, 255, 0, 255});
    EXPECT_PIXEL(50, 40, {0, 0, 255, 255});
    EXPECT_PIXEL(40, 30, {0, 0, 0, 255});

    // Moving the group moves what the children draw in the next frame.
    group->Translate(0, 20);
    // Translate adds to the position, so the group is now at y = 30 and its children cover 22..38.
    // Hiding the top quad in the same step lets the red one show where they overlapped.
    top->SetVisible(false);
    Frame();
    EXPECT_PIXEL(14, 10, {0, 0, 0, 255});
    EXPECT_PIXEL(14, 30, {255, 0, 0, 255});
    // The hidden top quad is not drawn over the red one.
    EXPECT_PIXEL(24, 30, {255, 0, 0, 255});
    // The old place is black again, so nothing is left of the previous frame.
    EXPECT_PIXEL(24, 10, {0, 0, 0, 255});
}

TEST_F(DisplayDraw, HiddenGroupsAndCulledChildrenAreSkipped)
{
    Qel::GroupObject* group = new Qel::GroupObject(nullptr, nullptr);
    Stage().Insert(-1, group, false);
    Quad* inside = Add(*group, 10, 10, 8, 8, 255, 255, 0);
    // Centred at x = 200 and 4 units wide to either side, it lies wholly beyond the right edge at
    // 64.
    Quad* outside = Add(Stage(), 200, 10, 8, 8, 255, 0, 255);
    const Qel::Rect screen(0, 0, 64, 48);
    Stage().SetCullingBounds(&screen);
    Frame();
    EXPECT_PIXEL(10, 10, {255, 255, 0, 255});
    EXPECT_TRUE(outside->IsOffScreen());
    EXPECT_EQ(0, outside->fPrepared) << "culled objects are not prepared";

    // Remembers the count from the visible frame, because the hidden frame has to leave it
    // unchanged, not at zero.
    const int prepared = inside->fPrepared;
    group->SetVisible(false);
    Frame();
    EXPECT_PIXEL(10, 10, {0, 0, 0, 255});
    EXPECT_EQ(prepared, inside->fPrepared) << "an invisible group does not prepare its children";
    // Takes the bounds away before screen, a local, goes out of scope; the stage itself lives
    // until TearDown.
    Stage().SetCullingBounds(nullptr);
}

TEST_F(DisplayDraw, GroupAlphaReachesChildren)
{
    Qel::GroupObject* group = new Qel::GroupObject(nullptr, nullptr);
    Stage().Insert(-1, group, false);
    Quad* quad = Add(*group, 10, 10, 8, 8, 255, 255, 255);
    group->SetAlpha(128);
    Frame();
    EXPECT_EQ(127, quad->AlphaCumulative()); // (255 * 128) >> 8
    quad->SetAlpha(128);
    Frame();
    // The group has to pass down its own 128 unreduced by the opaque stage above it. Had it been
    // multiplied down to 127 first, the result would be (127 * 128) >> 8 = 63.
    EXPECT_EQ(64, quad->AlphaCumulative()); // (128 * 128) >> 8
}

TEST_F(DisplayDraw, ResourcesLetGoOfTheGPUAndComeBack)
{
    Qel::CPUResourceRegistry registry;
    // The renderer outlives this local registry, so the test takes the observer off again at the
    // end.
    scene->Renderer().SetCPUResourceObserver(&registry);
    Quad* quad = Add(Stage(), 10, 10, 8, 8, 0, 255, 255);
    Frame();
    EXPECT_PIXEL(10, 10, {0, 255, 255, 255});
    ASSERT_GT(registry.Count(), 0u);
    // The CPU side of the program stays and loses its GPU half. The next frame that uses the
    // program has to make that half again.
    scene->Renderer().ReleaseGPUResources();
    EXPECT_EQ(nullptr, color->GetGPUResource());
    quad->Translate(1, 0); // a fresh geometry, drawn with the program made again
    Frame();
    EXPECT_PIXEL(11, 10, {0, 255, 255, 255});
    EXPECT_NE(nullptr, color->GetGPUResource());
    // The registry forgets resources that die.
    const std::size_t before = registry.Count();
    // The quad refers to the program, so the runtime with its stage goes first. TearDown resets
    // the same pointers again, which does nothing on empty ones.
    runtime.reset();
    color.reset();
    // Quad geometry and program have both died, yet the count drops by one.
    EXPECT_EQ(before - 1, registry.Count());
    scene->Renderer().SetCPUResourceObserver(nullptr);
}

// The display's own render pass on a 64 x 64 surface showing 32 x 24 content
// letterboxed: half a pixel per content unit, 4 units of bar above and below.
class DisplayRender : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view = Qel::HeadlessGLView::Create(64, 64);
        ASSERT_NE(view, nullptr);
        platform = std::make_unique<Qel::LinuxPlatform>("/tmp", "/tmp");
        // The platform gets a plain pointer while the fixture keeps the view, so the view is the
        // last thing TearDown destroys.
        platform->SetGLView(view.get());
        runtime = std::make_unique<Qel::Runtime>(*platform);
        // This state exists to carry the configuration table. It is closed right after Initialize,
        // so the display cannot go back to the table later.
        lua_State* L = luaL_newstate();
        lua_newtable(L);
        lua_pushinteger(L, 32);
        lua_setfield(L, -2, "width");
        lua_pushinteger(L, 24);
        lua_setfield(L, -2, "height");
        lua_pushstring(L, "letterbox");
        lua_setfield(L, -2, "scale");
        ASSERT_TRUE(Display().Initialize(L, lua_gettop(L), 1));
        // A second call with the same valid table is refused, so the first configuration stands.
        EXPECT_FALSE(Display().Initialize(L, lua_gettop(L), 1)) << "once only";
        lua_close(L);
        color = GLTest::MakeProgram(GLTest::kColorFragment);
    }
    void TearDown() override
    {
        quad = nullptr;
        Qel::StageObject& stage = Display().GetStage();
        while (stage.NumChildren() > 0)
        {
            // Removes the first child until none is left, which needs no index bookkeeping as the
            // rest move down. The quads must be gone before the program they refer to.
            stage.Release(0);
        }
        color.reset();
        runtime.reset();
        platform.reset();
        view.reset();
    }
    Qel::Display& Display() { return runtime->GetDisplay(); }
    // Reads the whole frame back for a single pixel, with row 0 at the top. When reading fails it
    // returns -1 in each channel, which no expected colour comes near, so the check fails and does
    // not crash.
    Pixel At(int x, int y)
    {
        std::vector<std::uint8_t> rgba;
        if (!view->ReadFrame(rgba))
        {
            return Pixel{-1, -1, -1, -1};
        }
        const std::uint8_t* p = &rgba[(std::size_t(y) * 64 + x) * 4];
        return Pixel{p[0], p[1], p[2], p[3]};
    }

    std::unique_ptr<Qel::HeadlessGLView> view;
    std::unique_ptr<Qel::LinuxPlatform> platform;
    std::unique_ptr<Qel::Runtime> runtime;
    std::unique_ptr<Qel::Program> color;
    Quad* quad = nullptr;
};

// Works like EXPECT_PIXEL, but reads the display's surface through At and not the test scene.
#define EXPECT_AT(x, y, ...)                                                                       \
    do                                                                                             \
    {                                                                                              \
        const Pixel got = At(x, y);                                                                \
        const Pixel want = __VA_ARGS__;                                                            \
        EXPECT_TRUE(Near(got, want)) << "at " << x << "," << y << ": " << ToString(got);           \
    } while (0)

TEST_F(DisplayRender, ContentIsLetterboxedOnTheSurface)
{
    // Letterbox takes the larger of 32 / 64 and 24 / 64 units per pixel, so the content fits
    // whole.
    EXPECT_FLOAT_EQ(0.5f, Display().GetSx());
    // At half a unit a pixel the surface shows 32 units of height. The content uses 24, and the
    // other 8 are split into 4 above and 4 below.
    EXPECT_EQ(-4.f, Display().GetScreenContentBounds().yMin);
    quad = new Quad(*color, 4, 4, 255, 0, 0);
    Display().GetStage().Insert(-1, quad, false);
    // The bar shifts the content down: y = 12 lands on pixel (12 + 4) / 0.5 = 32.
    quad->Translate(16, 12); // content 14..18 x 10..14: pixels 28..36 x 28..36
    Quad* bar = new Quad(*color, 32, 2, 0, 0, 255);
    Display().GetStage().Insert(-1, bar, false);
    bar->Translate(16, -3); // in the bar above the content: pixels 0..64 x 0..4
    Display().GetDefaults().SetClearColor(0xFF00FF00u); // opaque green
    Display().Render();
    EXPECT_AT(32, 32, {255, 0, 0, 255});
    // One pixel left of the quad's edge at 28, so a scale or offset that is slightly wrong shows
    // up here.
    EXPECT_AT(27, 32, {0, 255, 0, 255});
    // The bars are not clipped: an object placed outside the content is drawn in them, and where
    // there is none, as at row 60, the clear colour shows.
    EXPECT_AT(32, 2, {0, 0, 255, 255});
    EXPECT_AT(32, 60, {0, 255, 0, 255});
}

TEST_F(DisplayRender, UnchangedFramesAreSkippedOnlyWhenTheHostAllows)
{
    quad = new Quad(*color, 4, 4, 255, 255, 255);
    Display().GetStage().Insert(-1, quad, false);
    quad->Translate(16, 12);
    // Paints the surface magenta behind the display's back. If magenta is still there after
    // Render, the display skipped the frame; if white is back, it drew.
    auto scribble = [this]()
    {
        // GL calls act on the current context, so the view's context has to be made current before
        // the framebuffer is bound.
        view->MakeCurrent();
        glBindFramebuffer(GL_FRAMEBUFFER, view->GetFramebuffer());
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    };

    Display().Render();
    scribble();
    Display().Render();
    // Drawn again by default.
    EXPECT_AT(32, 32, {255, 255, 255, 255});

    Display().SetSkipsUnchangedFrames(true);
    // One more frame is rendered after the switch and before the scribble, so the frame under test
    // follows another with nothing changed in between.
    Display().Render();
    scribble();
    Display().Render();
    // Nothing changed: not drawn.
    EXPECT_AT(32, 32, {255, 0, 255, 255});
    // The quad moves to content 15..19, pixels 30..38, so pixel 32 is still inside it and turns
    // white once the frame is drawn.
    quad->Translate(1, 0);
    Display().Render();
    // A change draws the frame.
    EXPECT_AT(32, 32, {255, 255, 255, 255});
}

TEST(ContentProjection, LetterboxMapsContentOntoTheScreen)
{
    // 320 x 480 content on a 640 x 1136 screen: bars of 44 units above and below.
    Qel::GPUStream stream;
    stream.SetContentSize(320, 480);
    stream.SetScaleMode(Qel::Display::kLetterbox, 640, 1136);
    stream.SetAlignment(0, 0);
    stream.Initialize(nullptr, 1);
    // Without a surface the content size stands in for the screen.
    EXPECT_EQ(320, stream.ScreenWidth());

    Qel::GPUStream real;
    real.SetContentSize(320, 480);
    real.SetScaleMode(Qel::Display::kLetterbox, 640, 1136);
    // Units per pixel are 320 / 640 = 0.5 across and 480 / 1136 = 0.42 down. Letterbox takes the
    // larger so that everything fits; zoomEven takes the smaller so that the screen is filled.
    EXPECT_FLOAT_EQ(0.5f, real.GetSx());
    real.SetScaleMode(Qel::Display::kZoomEven, 640, 1136);
    EXPECT_FLOAT_EQ(480.f / 1136.f, real.GetSx());
    EXPECT_FLOAT_EQ(real.GetSx(), real.GetSy());

    float sx = 0, sy = 0;
    // Stretching keeps the two ratios apart, so the axes scale differently.
    Qel::Display::ComputeContentScale(320, 480, Qel::Display::kZoomStretch, 640, 1136, sx, sy);
    EXPECT_FLOAT_EQ(0.5f, sx);
    EXPECT_FLOAT_EQ(480.f / 1136.f, sy);
    // Upper and lower case count the same, but the name has to match to its end: one with extra
    // letters gives no scale, as null does.
    EXPECT_EQ(Qel::Display::kAdaptive, Qel::Display::ScaleModeFromString("ADAPTIVE"));
    EXPECT_EQ(Qel::Display::kNoScale, Qel::Display::ScaleModeFromString("letterboxed"));
    EXPECT_EQ(Qel::Display::kNoScale, Qel::Display::ScaleModeFromString(nullptr));
}

} // namespace

namespace
{

// A window whose size the test chooses, drawing through a headless context.
class ResizableView : public Qel::LinuxGLView
{
public:
    // The inner view supplies the context and framebuffer and must outlive this one.
    explicit ResizableView(Qel::HeadlessGLView& inner) : fInner(inner) {}
    bool MakeCurrent() override { return fInner.MakeCurrent(); }
    void Present() override {}
    int PixelWidth() const override { return fWidth; }
    int PixelHeight() const override { return fHeight; }
    unsigned GetFramebuffer() const override { return fInner.GetFramebuffer(); }
    bool IsHeadless() const override { return true; }
    Qel::HeadlessGLView& fInner;
    // What the display is told, not the size of the real surface. Changing these fields acts like
    // a window resize while the inner surface keeps its pixels.
    int fWidth = 64;
    int fHeight = 64;
};

// Builds a configuration table for the display. A width of 0 leaves out both width and height, and
// a null scale leaves out the mode, so tests can reach the defaults for missing keys.
void InitializeDisplay(Qel::Display& display, const char* scale, int width = 32, int height = 24)
{
    lua_State* L = luaL_newstate();
    lua_newtable(L);
    if (width > 0)
    {
        lua_pushinteger(L, width);
        lua_setfield(L, -2, "width");
        lua_pushinteger(L, height);
        lua_setfield(L, -2, "height");
    }
    if (scale)
    {
        lua_pushstring(L, scale);
        lua_setfield(L, -2, "scale");
    }
    // The nested table is built on top of the outer one; the last lua_setfield pops it and stores
    // it under its key, leaving the outer table on top for Initialize.
    lua_newtable(L);
    lua_pushnumber(L, 2);
    lua_setfield(L, -2, "_2x");
    lua_pushnumber(L, 4);
    lua_setfield(L, -2, "_4x");
    lua_setfield(L, -2, "imageSuffix");
    display.Initialize(L, lua_gettop(L), 1);
    lua_close(L);
}

TEST(DisplayResize, ScaleFollowsTheWindow)
{
    auto inner = Qel::HeadlessGLView::Create(64, 64);
    ASSERT_NE(inner, nullptr);
    // The cast gives both entries one type; a bare nullptr would keep the type of the list from
    // being deduced.
    for (const char* scale : {"letterbox", static_cast<const char*>(nullptr)})
    {
        SCOPED_TRACE(scale ? scale : "no content size");
        ResizableView view(*inner);
        Qel::LinuxPlatform platform("/tmp", "/tmp");
        platform.SetGLView(&view);
        Qel::Runtime runtime(platform);
        Qel::Display& display = runtime.GetDisplay();
        InitializeDisplay(display, scale, scale ? 32 : 0);
        EXPECT_FALSE(display.HasWindowSizeChanged());
        view.fWidth = 128;
        view.fHeight = 96;
        // The change is found by comparing sizes and stays pending until WindowSizeChanged takes
        // it in.
        ASSERT_TRUE(display.HasWindowSizeChanged());
        display.WindowSizeChanged();
        EXPECT_FALSE(display.HasWindowSizeChanged());
        if (scale)
        {
            // 32 x 24 content on 128 x 96: a quarter unit per pixel, no bars.
            EXPECT_FLOAT_EQ(0.25f, display.GetSx());
            // The content size from the table survives the resize; it is the scale that changes,
            // 32 / 128 and 24 / 96 both being 0.25.
            EXPECT_EQ(32, display.ContentWidth());
            EXPECT_EQ(32, display.ScreenContentWidth());
            EXPECT_EQ(24, display.ScreenContentHeight());
        }
        else
        {
            // Without a content size the content is the window itself.
            EXPECT_FLOAT_EQ(1.f, display.GetSx());
            EXPECT_EQ(128, display.ContentWidth());
            EXPECT_EQ(96, display.ContentHeight());
        }
    }
}

// The surface has the same shape as the content, 128 x 96 against 32 x 24, so letterbox and
// stretch agree on 0.25 and the rows differ in how the mode and the size are chosen.
TEST(DisplayConfiguration, ScaleModesAndContentSize)
{
    auto inner = Qel::HeadlessGLView::Create(64, 64);
    ASSERT_NE(inner, nullptr);
    const struct
    {
        const char* scale;
        int width;
        float sx;
        int contentWidth;
    } kCases[] = {
        {"letterbox", 32, 0.25f, 32}, {"zoomStretch", 32, 0.25f, 32},
        {nullptr, 32, 0.25f, 32},    // a content size alone stretches
        {"letterbox", 0, 1.f, 128},  // a scale without a size: the surface itself
        {"ADAPTIVE", 32, 1.f, 128},  // the surface's size in points, whatever the table says
        {"sideways", 32, 0.25f, 32}, // an unknown name is no mode, then stretch
    };
    for (const auto& k : kCases)
    {
        SCOPED_TRACE(std::string(k.scale ? k.scale : "no scale") + " " + std::to_string(k.width));
        ResizableView view(*inner);
        view.fWidth = 128;
        view.fHeight = 96;
        Qel::LinuxPlatform platform("/tmp", "/tmp");
        platform.SetGLView(&view);
        Qel::Runtime runtime(platform);
        InitializeDisplay(runtime.GetDisplay(), k.scale, k.width);
        // A scale of 1 with a content width of 128 means the content is the surface itself, one
        // unit a pixel.
        EXPECT_FLOAT_EQ(k.sx, runtime.GetDisplay().GetSx());
        EXPECT_EQ(k.contentWidth, runtime.GetDisplay().ContentWidth());
    }
}

TEST(DisplayConfiguration, ImageSuffixesPickTheLargestFileThatExists)
{
    // mkdtemp writes the chosen name over the trailing X characters, so this has to be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/korvel-suffix-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string dir = pattern;
    // Creates an empty file: the lookup asks whether the name exists and does not read an image.
    std::fclose(std::fopen((dir + "/ship_2x.png").c_str(), "w"));
    auto inner = Qel::HeadlessGLView::Create(64, 64);
    ASSERT_NE(inner, nullptr);
    ResizableView view(*inner);
    view.fWidth = 128;
    view.fHeight = 96;
    Qel::LinuxPlatform platform(dir.c_str(), dir.c_str());
    platform.SetGLView(&view);
    Qel::Runtime runtime(platform);
    Qel::Display& display = runtime.GetDisplay();
    InitializeDisplay(display, "letterbox", 32, 24); // four pixels a unit
    // 128 / 32 = 4 pixels a unit matches the suffix registered for 4.
    EXPECT_EQ("_4x", display.GetImageSuffix());
    std::string name;
    // There is no file for _4x, so the search steps down to _2x and finds one. The suffix goes
    // between the name and its extension.
    EXPECT_TRUE(display.GetImageFilename("ship.png", Qel::MPlatform::kResourceDir, name));
    EXPECT_EQ("ship_2x.png", name);
    // A marker value, to show that a failed lookup leaves the output alone. One name fails for
    // want of an extension, the other because no such file exists.
    name = "untouched";
    EXPECT_FALSE(display.GetImageFilename("ship", Qel::MPlatform::kResourceDir, name));
    EXPECT_FALSE(display.GetImageFilename("boat.png", Qel::MPlatform::kResourceDir, name));
    EXPECT_EQ("untouched", name);
    // The file goes first because rmdir removes nothing but empty directories.
    std::remove((dir + "/ship_2x.png").c_str());
    rmdir(dir.c_str());
}

TEST(DisplayConfiguration, AlignmentPlacesTheBars)
{
    auto inner = Qel::HeadlessGLView::Create(64, 64);
    ASSERT_NE(inner, nullptr);
    // 32 x 24 letterboxed on 64 x 64: 8 units of bars in all.
    const struct
    {
        const char* yAlign;
        float yMin;
    } kCases[] = {{"top", 0.f}, {"center", -4.f}, {"bottom", -8.f}, {"sideways", -4.f}};
    for (const auto& k : kCases)
    {
        SCOPED_TRACE(k.yAlign);
        ResizableView view(*inner);
        Qel::LinuxPlatform platform("/tmp", "/tmp");
        platform.SetGLView(&view);
        Qel::Runtime runtime(platform);
        // Builds its own table because InitializeDisplay has no way to pass an alignment.
        lua_State* L = luaL_newstate();
        lua_newtable(L);
        lua_pushinteger(L, 32);
        lua_setfield(L, -2, "width");
        lua_pushinteger(L, 24);
        lua_setfield(L, -2, "height");
        lua_pushstring(L, "letterbox");
        lua_setfield(L, -2, "scale");
        lua_pushstring(L, k.yAlign);
        lua_setfield(L, -2, "yAlign");
        runtime.GetDisplay().Initialize(L, lua_gettop(L), 1);
        lua_close(L);
        const Qel::Rect& screen = runtime.GetDisplay().GetScreenContentBounds();
        // The 8 spare units go below the content for top, above it for bottom and half to either
        // side for center. An unknown name acts like center.
        EXPECT_EQ(k.yMin, screen.yMin);
        EXPECT_EQ(k.yMin + 32.f, screen.yMax);
        // The content fills the width, so there are no bars at the sides.
        EXPECT_EQ(0.f, screen.xMin);
    }
}

TEST(ContentScaling, FiveModesOnThreeScreens)
{
    // 320 x 480 content on three screens in every mode: the scale, where the
    // screen's top-left corner lies in content units, the content the screen
    // shows, and on real pixels where content (2, 2) lands (-1: off screen)
    // and what the top-left pixel shows (the bar, the content or the marker
    // over content 0..4).
    enum Shows
    {
        // The order of these values matches kColors, which they index to give the expected corner
        // colour.
        kBar,
        kContent,
        kMarker
    };
    const struct
    {
        int sw, sh;
        const char* scale;
        // Take the second row, 640 x 1136 letterboxed: the scale is 0.5, the screen shows 1136 *
        // 0.5 = 568 units, and (568 - 480) / 2 = 44 of them lie above the content. Content y = 2
        // then lands on pixel (2 + 44) / 0.5 = 92.
        float sx, sy, originX, originY, actualW, actualH;
        int px, py;
        Shows topLeft;
    } kCases[] = {
        {640, 1136, "none", 0.5f, 480.f / 1136, 0, 0, 320, 480, 4, 4, kMarker},
        {640, 1136, "letterbox", 0.5f, 0.5f, 0, -44, 320, 568, 4, 92, kBar},
        {640, 1136, "zoomEven", 480.f / 1136, 480.f / 1136, 25, 0, 270, 480, -1, 4, kContent},
        {640, 1136, "zoomStretch", 0.5f, 480.f / 1136, 0, 0, 320, 480, 4, 4, kMarker},
        {640, 1136, "adaptive", 1, 1, 0, 0, 640, 1136, 2, 2, kMarker},
        {768, 1024, "none", 320.f / 768, 480.f / 1024, 0, 0, 320, 480, 4, 4, kMarker},
        {768, 1024, "letterbox", 480.f / 1024, 480.f / 1024, -20, 0, 360, 480, 46, 4, kBar},
        {768, 1024, "zoomEven", 320.f / 768, 320.f / 768, 0, 27, 320, 426, 4, -1, kContent},
        {768, 1024, "zoomStretch", 320.f / 768, 480.f / 1024, 0, 0, 320, 480, 4, 4, kMarker},
        {768, 1024, "adaptive", 1, 1, 0, 0, 768, 1024, 2, 2, kMarker},
        {320, 480, "none", 1, 1, 0, 0, 320, 480, 2, 2, kMarker},
        {320, 480, "letterbox", 1, 1, 0, 0, 320, 480, 2, 2, kMarker},
        {320, 480, "zoomEven", 1, 1, 0, 0, 320, 480, 2, 2, kMarker},
        {320, 480, "zoomStretch", 1, 1, 0, 0, 320, 480, 2, 2, kMarker},
        {320, 480, "adaptive", 1, 1, 0, 0, 320, 480, 2, 2, kMarker},
    };
    const Pixel kColors[] = {{0, 255, 0, 255}, {255, 0, 0, 255}, {0, 0, 255, 255}};
    std::unique_ptr<Qel::HeadlessGLView> view;
    for (const auto& k : kCases)
    {
        SCOPED_TRACE(std::to_string(k.sw) + "x" + std::to_string(k.sh) + " " + k.scale);
        if (!view || view->PixelWidth() != k.sw || view->PixelHeight() != k.sh)
        {
            // The old view goes before the new one is created. Rows of one screen size stand
            // together, so a view is made once per size.
            view.reset();
            view = Qel::HeadlessGLView::Create(k.sw, k.sh);
            ASSERT_NE(view, nullptr);
        }
        Qel::LinuxPlatform platform("/tmp", "/tmp");
        platform.SetGLView(view.get());
        auto runtime = std::make_unique<Qel::Runtime>(platform);
        Qel::Display& display = runtime->GetDisplay();
        // "none" is passed as no scale at all. A content size without a mode stretches, which is
        // why those rows expect the same numbers as zoomStretch.
        InitializeDisplay(display, std::strcmp(k.scale, "none") ? k.scale : nullptr, 320, 480);
        EXPECT_NEAR(k.sx, display.GetSx(), 1e-6);
        EXPECT_NEAR(k.sy, display.GetSy(), 1e-6);
        // The display gives the offset of the content from the screen's corner, and the table
        // gives the corner in content units, hence the sign. Half a unit of slack lets the table
        // hold whole numbers: zoomEven on 640 x 1136 works out near 24.8 for the 25 listed.
        EXPECT_NEAR(k.originX, -display.GetXOriginOffset(), 0.5);
        EXPECT_NEAR(k.originY, -display.GetYOriginOffset(), 0.5);
        EXPECT_NEAR(k.actualW, display.ActualContentWidth(), 0.5);
        EXPECT_NEAR(k.actualH, display.ActualContentHeight(), 0.5);

        auto program = GLTest::MakeProgram(GLTest::kColorFragment);
        Quad* content = new Quad(*program, 320, 480, 255, 0, 0);
        // Inserted after the content quad, so the marker is drawn over its top-left corner.
        Quad* marker = new Quad(*program, 4, 4, 0, 0, 255);
        display.GetStage().Insert(-1, content, false);
        display.GetStage().Insert(-1, marker, false);
        // Quads are centred on their position, so half the content size makes this one cover the
        // content exactly and leaves the clear colour to the bars.
        content->Translate(160, 240);
        marker->Translate(2, 2);
        display.GetDefaults().SetClearColor(0xFF00FF00u);
        display.Render();
        std::vector<std::uint8_t> rgba;
        ASSERT_TRUE(view->ReadFrame(rgba));
        auto at = [&](int x, int y)
        {
            // The row length follows the case's own screen width, four bytes a pixel.
            const std::uint8_t* p = &rgba[(std::size_t(y) * k.sw + x) * 4];
            return Pixel{p[0], p[1], p[2], p[3]};
        };
        EXPECT_TRUE(Near(at(0, 0), kColors[k.topLeft])) << ToString(at(0, 0));
        // A coordinate of -1 marks a point that zoomEven has cut off, so there is no pixel to look
        // at.
        if (k.px >= 0 && k.py >= 0)
        {
            EXPECT_TRUE(Near(at(k.px, k.py), kColors[kMarker])) << ToString(at(k.px, k.py));
        }
        Qel::StageObject& stage = display.GetStage();
        while (stage.NumChildren() > 0)
        {
            // The quads refer to the program, so they leave the stage before it is destroyed, and
            // the runtime goes while the platform and view still exist.
            stage.Release(0);
        }
        program.reset();
        runtime.reset();
    }
}

} // namespace

// The host hands the display its renderer: with no GL context at all the
// display runs its whole frame over the null renderer.
TEST(DisplayOverNullRenderer, RunsFramesWithoutAGLContext)
{
    Qel::LinuxPlatform platform("/tmp", "/tmp");
    // The size is given here because there is no view to ask for it.
    platform.UseNullRenderer(64, 64);
    Qel::Runtime runtime(platform);
    Qel::Display& display = runtime.GetDisplay();
    InitializeDisplay(display, "letterbox");
    // Makes sure the frames below run on the null renderer and that no GL renderer was picked
    // instead.
    ASSERT_NE(nullptr, dynamic_cast<Qel::NullRenderer*>(display.GetRenderer()));
    EXPECT_FLOAT_EQ(0.5f, display.GetSx());

    auto program = GLTest::MakeProgram(GLTest::kColorFragment);
    Quad* red = new Quad(*program, 4, 4, 255, 0, 0);
    Quad* blue = new Quad(*program, 4, 4, 0, 0, 255);
    display.GetStage().Insert(-1, red, false);
    display.GetStage().Insert(-1, blue, false);
    red->Translate(8, 8);
    blue->Translate(20, 12);
    // Switched on before the first frame so that the frames below are counted.
    display.GetRenderer()->SetStatisticsEnabled(true);
    for (int frame = 0; frame < 3; ++frame)
    {
        display.Render();
        // The move makes red need new geometry for the next frame, so it is prepared in all three.
        red->Translate(1, 0);
    }
    EXPECT_EQ(3, red->fPrepared);
    // The figure is for one frame, not the sum of three. Two quads with the same program end up in
    // a single draw call.
    EXPECT_EQ(1u, display.GetRenderer()->GetFrameStatistics().fDrawCallCount);
    Qel::StageObject& stage = display.GetStage();
    while (stage.NumChildren() > 0)
    {
        // The program is declared after the runtime and is therefore destroyed first. Emptying the
        // stage here keeps the quads from outliving the program they refer to.
        stage.Release(0);
    }
}
