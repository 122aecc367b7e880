// The same scene drawn in an SDL window and headless gives the same pixels,
// drawn on the calling thread and replayed on a render thread alike.
// Without a display the test runs itself again under xvfb-run.
#include "GLTestScene.hpp"
#include "XvfbServer.hpp"

#include "Qel_RenderThread.hpp"
#include "Qel_Texture.hpp"
#include "backends/egl/Qel_HeadlessGLView.hpp"
#include "backends/sdl/Qel_WindowGLView.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{

// Draws four quads into whichever view is current and returns the frame read back after End. The
// scene is built from fixed values, so two runs can be compared byte for byte.
std::vector<std::uint8_t> DrawSampleScene(Qel::LinuxGLView& view)
{
    std::vector<std::uint8_t> pixels;
    GLTest::Scene scene(view);
    auto color = GLTest::MakeProgram(GLTest::kColorFragment);
    auto textured = GLTest::MakeProgram(GLTest::kTextureFragment);
    Qel::TextureBitmap texture(Qel_AllocatorSystem(), 2, 2, Qel::Texture::kRGBA,
                               Qel::Texture::kNearest);
    // Four RGBA texels of 4 bytes each: red, green, blue and near-black. Nearest filtering keeps
    // them unmixed when the quad stretches them.
    const std::uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 255};
    std::copy(texels, texels + 16, texture.GetWritableData());
    auto red = GLTest::MakeQuad(2, 2, 30, 20, 255, 0, 0, 255);
    auto onGPU = GLTest::MakeQuad(34, 2, 62, 20, 0, 200, 100, 255, true);
    auto picture = GLTest::MakeQuad(2, 24, 26, 46, 255, 255, 255, 255);
    // Half transparent (128 of 255) and overlapping all three other quads, so it must be drawn
    // last: its blended pixels depend on what is already there.
    auto veil = GLTest::MakeQuad(20, 10, 50, 40, 255, 255, 0, 128);
    scene.Begin(0.1f, 0.2f, 0.3f);
    scene.Draw(*red, *color);
    scene.Draw(*onGPU, *color);
    scene.Draw(*picture, *textured, &texture);
    scene.Draw(*veil, *color, nullptr, Qel::BlendMode(Qel::RenderTypes::kNormal, false));
    scene.End();
    pixels = scene.Pixels();
    return pixels;
}

// The same with the context on a render thread, frames pipelined.
std::vector<std::uint8_t> DrawPipelined(Qel::LinuxGLView& view)
{
    std::vector<std::uint8_t> pixels;
    // A GL context can be current on only one thread, so the caller gives it up before the render
    // thread takes it.
    view.ReleaseCurrent();
    {
        Qel::RenderThread thread;
        if (!thread.Start([](void* v) { return static_cast<Qel::LinuxGLView*>(v)->MakeCurrent(); },
                          [](void* v) { static_cast<Qel::LinuxGLView*>(v)->ReleaseCurrent(); },
                          &view))
        {
            ADD_FAILURE() << "the render thread could not take the context";
            // Takes the context back so the caller can go on drawing; the empty result then fails
            // the caller's comparison as well.
            view.MakeCurrent();
            return pixels;
        }
        Qel::RenderThread::SetActive(&thread);
        pixels = DrawSampleScene(view);
        view.Present();
        // Cleared before the block ends, so the active pointer never outlives the thread object.
        Qel::RenderThread::SetActive(nullptr);
    }
    view.MakeCurrent();
    return pixels;
}

} // namespace

TEST(WindowGLView, SceneMatchesHeadless)
{
    RUN_UNDER_XVFB("WindowGLView.SceneMatchesHeadless");
    std::vector<std::uint8_t> headless;
    std::vector<std::uint8_t> headlessPipelined;
    {
        auto view = Qel::HeadlessGLView::Create(64, 48);
        ASSERT_NE(view, nullptr);
        headless = DrawSampleScene(*view);
        headlessPipelined = DrawPipelined(*view);
    }
    EXPECT_EQ(headlessPipelined, headless);
    auto window = Qel::WindowGLView::Create("korvel test", 64, 48);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->PixelWidth(), 64);
    ASSERT_EQ(window->PixelHeight(), 48);
    const std::vector<std::uint8_t> windowed = DrawSampleScene(*window);
    window->Present();
    // Must stop the test on a mismatch, since the loop indexes both vectors by one length.
    ASSERT_EQ(windowed.size(), headless.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < windowed.size(); ++i)
    {
        // Counts bytes, not pixels: a pixel wrong in three channels adds 3.
        differing += windowed[i] != headless[i];
    }
    EXPECT_EQ(differing, 0u);
    // No quad touches the corner, so its red byte is the clear colour: 0.1 * 255 = 25.5, stored as
    // 26. Two equally blank pictures would pass the comparison above but fail here.
    EXPECT_EQ(windowed[0], 26); // the clear colour reached the window
    EXPECT_EQ(DrawPipelined(*window), headless);
}
