/*
 * Checks the GL surfaces by drawing into a headless view and reading pixels or GL state back, and
 * checks the image comparison tool by its exit status. The GL tests first create a HeadlessGLView
 * and make its context current, because the offscreen surfaces and the raw GL calls work on
 * whatever context is current. SizedSurface stands in as a parent where just a size is needed. One
 * test moves the context to a render thread and must release it on the test thread first. Images
 * pass through temporary PNG files that the tests delete themselves.
 */
#include "GL/Qel_OffscreenGPUSurface.hpp"
#include "Qel_RenderThread.hpp"
#include "backends/egl/Qel_HeadlessGLView.hpp"
#include "backends/sdl/Qel_WindowGLView.hpp"
#include "graphics/Qel_LinuxGLViewSurface.hpp"
#include "graphics/Qel_PngImage.hpp"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{

// The process id keeps test programs running at the same time from overwriting one another's
// files.
std::string TempPath(const char* name)
{
    return std::string(::testing::TempDir()) + "korvel-surfaces-" + std::to_string(getpid()) + "-" +
           name;
}

// A parent of any size for the offscreen surface.
class SizedSurface : public Qel::PlatformSurface
{
public:
    SizedSurface(int w, int h) : fW(w), fH(h) {}
    // Does nothing on purpose: the parent supplies a size and leaves the view's context and
    // framebuffer binding as they are.
    void MakeCurrent() override {}
    void Flush() override {}
    int Width() const override { return fW; }
    int Height() const override { return fH; }

private:
    int fW, fH;
};

} // namespace

TEST(HeadlessGLView, RefusesEmptySizes)
{
    EXPECT_EQ(Qel::HeadlessGLView::Create(0, 10), nullptr);
    EXPECT_EQ(Qel::HeadlessGLView::Create(10, -1), nullptr);
    EXPECT_EQ(Qel::WindowGLView::Create("x", 0, 0), nullptr);
}

// The saved PNG has exactly the surface's size and its first row is the top
// of the frame (GL counts rows from the bottom).
TEST(HeadlessGLView, SavesTheFrameTopDown)
{
    // Unequal sides make a swapped width and height visible.
    auto view = Qel::HeadlessGLView::Create(7, 5);
    ASSERT_NE(view, nullptr);
    Qel::LinuxGLViewSurface surface(*view);
    EXPECT_EQ(surface.Width(), 7);
    EXPECT_EQ(surface.Height(), 5);
    EXPECT_EQ(surface.WidthInPoints(), 7);
    EXPECT_EQ(surface.DeviceHeight(), 5);
    surface.MakeCurrent();

    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    // glClear honours the scissor box, so the second clear reddens one row and leaves the four
    // below it blue. Row 4 of 0 to 4 is the top one in GL's order.
    glScissor(0, 4, 7, 1); // GL's top row
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    const std::string path = TempPath("frame.png");
    ASSERT_TRUE(view->SaveFrame(path.c_str()));
    Qel::PngImage::Pixels png;
    ASSERT_TRUE(Qel::PngImage::Read(path.c_str(), png));
    std::remove(path.c_str());
    ASSERT_EQ(png.fWidth, 7);
    ASSERT_EQ(png.fHeight, 5);
    const std::uint8_t* top = &png.fData[0];
    // The last pixel of the last row: 4 rows of 7 pixels and then 6 more pixels, at 4 bytes each,
    // is byte 136 of 140.
    const std::uint8_t* bottom = &png.fData[4 * 7 * 4 + 6 * 4];
    EXPECT_EQ(top[0], 255);
    EXPECT_EQ(top[2], 0);
    EXPECT_EQ(bottom[0], 0);
    EXPECT_EQ(bottom[2], 255);
    EXPECT_EQ(bottom[3], 255);
}

TEST(HeadlessGLView, TwoViewsKeepTheirOwnFramebuffers)
{
    auto a = Qel::HeadlessGLView::Create(4, 4);
    auto b = Qel::HeadlessGLView::Create(2, 3);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->MakeCurrent());
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(b->MakeCurrent());
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    std::vector<std::uint8_t> pixels;
    // The second view is still current here, so reading the first must go to that view's own
    // framebuffer and not to the one bound last.
    ASSERT_TRUE(a->ReadFrame(pixels));
    ASSERT_EQ(pixels.size(), 4u * 4 * 4);
    EXPECT_EQ(pixels[0], 0);
    EXPECT_EQ(pixels[1], 255);
    ASSERT_TRUE(b->ReadFrame(pixels));
    // The same vector is passed again and must end up at 2 * 3 * 4 = 24 bytes, not keep the 64 of
    // the first frame.
    EXPECT_EQ(pixels.size(), 2u * 3 * 4);
    EXPECT_EQ(pixels[0], 255);
}

// Sides up to 3379 get a framebuffer; larger, empty or incomplete ones make
// the factory return null instead of a surface that draws on the screen.
TEST(OffscreenGPUSurface, FactoryReturnsNullWhenNoFramebufferCanBeMade)
{
    auto view = Qel::HeadlessGLView::Create(8, 8);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->MakeCurrent());

    // The limit holds for either side on its own: 3379 by 100 is made, while 3380 by 100 and 100
    // by 3380 are not.
    struct Case
    {
        int w, h;
        bool made;
    } cases[] = {{3379, 100, true}, {3380, 100, false}, {100, 3380, false},
                 {0, 100, false},   {100, 0, false},    {1, 1, true}};
    for (const Case& c : cases)
    {
        SizedSurface parent(c.w, c.h);
        Qel::OffscreenGPUSurface* surface = Qel::OffscreenGPUSurface::Create(parent);
        EXPECT_EQ(surface != nullptr, c.made) << c.w << "x" << c.h;
        if (!surface)
        {
            continue;
        }
        EXPECT_EQ(surface->Width(), c.w);
        EXPECT_EQ(surface->Height(), c.h);
        // Making it current binds its own framebuffer, and creating it left
        // the view's binding alone.
        GLint bound = -1;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(static_cast<unsigned>(bound), view->GetFramebuffer());
        surface->MakeCurrent();
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(static_cast<unsigned>(bound), surface->GetFramebuffer());
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        delete surface;
        // Deleting a bound framebuffer sets GL's binding back to 0. The view is bound again so
        // that the next turn's check of the untouched binding starts from its framebuffer.
        view->MakeCurrent();
    }
}

// With frames pipelined, the context is current on the render thread only:
// the surface's framebuffer is made and deleted there.
TEST(OffscreenGPUSurface, IsMadeAndReleasedWhereTheContextIsCurrent)
{
    auto view = Qel::HeadlessGLView::Create(8, 8);
    ASSERT_NE(view, nullptr);
    // A context can be current on one thread at a time, so the render thread could not take it
    // while this thread held it.
    view->ReleaseCurrent(); // made current here
    Qel::RenderThread thread;
    // The view travels as the void pointer that both callbacks cast back. It is declared before
    // the thread and so is destroyed after it.
    ASSERT_TRUE(thread.Start(
        [](void* v) { return static_cast<Qel::HeadlessGLView*>(v)->MakeCurrent(); },
        [](void* v) { static_cast<Qel::HeadlessGLView*>(v)->ReleaseCurrent(); }, view.get()));
    Qel::RenderThread::SetActive(&thread);
    SizedSurface parent(16, 16);
    Qel::OffscreenGPUSurface* surface = Qel::OffscreenGPUSurface::Create(parent);
    ASSERT_NE(surface, nullptr);
    const GLuint framebuffer = surface->GetFramebuffer();
    bool exists = false;
    // Has to run where the context is current, as glIsFramebuffer asks that context. The result is
    // written through a reference and read straight after Run, which relies on Run waiting for the
    // call to end.
    auto look = [&] { exists = glIsFramebuffer(framebuffer) == GL_TRUE; };
    Qel::RenderThread::Run(look);
    EXPECT_TRUE(exists);
    // Deleted while the thread is still active, so that the framebuffer can be released over
    // there.
    delete surface;
    Qel::RenderThread::Run(look);
    EXPECT_FALSE(exists);
    // Cleared before the local thread object goes out of scope, so the active pointer does not
    // outlive it.
    Qel::RenderThread::SetActive(nullptr);
}

TEST(PlatformSurface, ConvertLengthTruncates)
{
    // The length is scaled by the third argument over the second: 10 * 2 / 3 = 6.67 gives 6. A
    // zero divisor gives 0 instead of dividing.
    EXPECT_EQ(Qel::PlatformSurface::ConvertLength(10, 3, 2), 6);
    EXPECT_EQ(Qel::PlatformSurface::ConvertLength(320, 320, 640), 640);
    EXPECT_EQ(Qel::PlatformSurface::ConvertLength(5, 0, 2), 0);
}

// korvel-imgcmp, run as the scenarios run it.
TEST(ImageCompare, ExitStatusAndDiffImage)
{
    // The environment variable takes precedence over the directory compiled in.
    const char* binary = std::getenv("KORVEL_BINARY_DIR");
    const std::string tool =
        std::string(binary ? binary : KORVEL_BINARY_DIR) + "/bin/korvel-imgcmp";
    const std::string a = TempPath("a.png"), b = TempPath("b.png"), small = TempPath("s.png"),
                      diff = TempPath("d.png");
    std::uint8_t base[2 * 2 * 4] = {10, 20, 30, 255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9, 255};
    std::uint8_t near[sizeof base], far[sizeof base];
    std::copy(base, base + sizeof base, near);
    std::copy(base, base + sizeof base, far);
    // Red goes from 10 to 12, a difference of exactly 2: accepted at tolerance 2, refused at 1.
    near[0] += 2;
    far[15] = 200; // the alpha of the last pixel
    ASSERT_TRUE(Qel::PngImage::Write(a.c_str(), 2, 2, base));
    ASSERT_TRUE(Qel::PngImage::Write(small.c_str(), 1, 2, base));

    // The old diff is removed first, so a diff image found afterwards comes from the latest run.
    // The tool's status is 0 for a match, 1 for a difference and 2 when it cannot compare, as with
    // a missing file or a tolerance that is no number.
    auto run = [&](const std::string& expected, const std::string& actual, const char* tol)
    {
        std::remove(diff.c_str());
        std::string cmd =
            tool + " " + expected + " " + actual + " " + diff + " " + tol + " 2>/dev/null";
        int status = std::system(cmd.c_str());
        return WEXITSTATUS(status);
    };
    EXPECT_EQ(run(a, a, "0"), 0);
    ASSERT_TRUE(Qel::PngImage::Write(b.c_str(), 2, 2, near));
    EXPECT_EQ(run(a, b, "2"), 0);
    EXPECT_EQ(run(a, b, "1"), 1);
    ASSERT_TRUE(Qel::PngImage::Write(b.c_str(), 2, 2, far));
    EXPECT_EQ(run(a, b, "3"), 1);
    Qel::PngImage::Pixels d;
    // Read before the next run, which deletes the diff. Byte 12 starts the fourth pixel, the one
    // whose alpha was changed from 255 to 200.
    ASSERT_TRUE(Qel::PngImage::Read(diff.c_str(), d));
    ASSERT_EQ(d.fWidth, 2);
    EXPECT_EQ(d.fData[12], 255); // the differing pixel is red
    EXPECT_EQ(d.fData[13], 0);
    EXPECT_NE(d.fData[0], 255); // the others are not
    // Tolerance 255 would let any byte difference pass, so the failure comes from the sizes alone.
    EXPECT_EQ(run(a, small, "255"), 1);
    EXPECT_EQ(run(a, TempPath("missing.png"), "0"), 2);
    EXPECT_EQ(run(a, a, "x"), 2);
    for (const std::string& p : {a, b, small, diff})
    {
        std::remove(p.c_str());
    }
}

#include "app/Qel_LinuxPlatform.hpp"

// The platform's surfaces: a view over the host's GL drawable, and an
// offscreen surface that is null when no framebuffer can be made.
TEST(LinuxPlatformSurfaces, ScreenAndOffscreenSurfaces)
{
    Qel::LinuxPlatform platform;
    // Without a GL view there is nothing to draw on, and the result is null.
    EXPECT_EQ(platform.CreateScreenSurface(), nullptr);
    auto view = Qel::HeadlessGLView::Create(30, 20);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->MakeCurrent());
    platform.SetGLView(view.get());
    std::unique_ptr<Qel::PlatformSurface> screen(platform.CreateScreenSurface());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->Width(), 30);
    EXPECT_EQ(screen->HeightInPoints(), 20);
    std::unique_ptr<Qel::PlatformSurface> offscreen(platform.CreateOffscreenSurface(*screen));
    ASSERT_NE(offscreen, nullptr);
    EXPECT_EQ(offscreen->Width(), 30);
    // 4000 is beyond the 3379 limit on a side, so the platform must pass the factory's null on.
    SizedSurface huge(4000, 10);
    EXPECT_EQ(platform.CreateOffscreenSurface(huge), nullptr);
}
