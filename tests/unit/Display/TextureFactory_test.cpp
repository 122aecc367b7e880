// The display's texture factory: sharing by resolved path, the weak cache,
// retained textures and the shared default texture.
#include "Display/Qel_BitmapPaint.hpp"
#include "Display/Qel_Display.hpp"
#include "Display/Qel_DisplayDefaults.hpp"
#include "Display/Qel_TextureFactory.hpp"
#include "Display/Qel_TextureResource.hpp"
#include "Qel_BitmapTexture.hpp"
#include "Qel_MemoryBitmap.hpp"
#include "Qel_NullRenderer.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_Texture.hpp"
#include "app/Qel_LinuxPlatform.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace
{

using Qel::TextureFactory;
using Qel::TextureResource;

// Directory 0 resolves file names against this folder, so it is also the prefix of the keys those
// textures are cached under.
const std::string kFixtures = std::string(KORVEL_SOURCE_DIR) + "/tests/fixtures/images";

// Every test builds its own runtime and with it its own factory, so no texture cached or retained
// by one test can be found by the next.
class TextureFactoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The runtime is built on a reference to the platform, so the platform has to exist first.
        platform.reset(new Qel::LinuxPlatform(kFixtures.c_str(), "/tmp"));
        runtime.reset(new Qel::Runtime(*platform));
    }
    TextureFactory& Factory() { return runtime->GetDisplay().GetTextureFactory(); }

    // Declared before the runtime because members are destroyed in reverse order: the runtime goes
    // while the platform it refers to is still there.
    std::unique_ptr<Qel::LinuxPlatform> platform;
    std::unique_ptr<Qel::Runtime> runtime;
};

TEST_F(TextureFactoryTest, SameFileSharesOneResourceWhileItLives)
{
    TextureFactory::Handle a = Factory().FindOrCreate("pixels4x4.png", 0, 0, false);
    ASSERT_TRUE(a.NotNull());
    EXPECT_EQ(kFixtures + "/pixels4x4.png", a->GetKey());
    EXPECT_EQ(4u, a->GetWidth());
    EXPECT_EQ(TextureResource::kImage, a->GetKind());

    TextureFactory::Handle b = Factory().FindOrCreate("pixels4x4.png", 0, 0, false);
    // Comparing the raw pointers shows that both handles hold the same resource; equal sizes or
    // keys would not rule out a second load.
    EXPECT_EQ(a.Get(), b.Get());
    // A path given as is (directory -1) names the same key.
    TextureFactory::Handle c = Factory().FindOrCreate(a->GetKey().c_str(), -1, 0, false);
    EXPECT_EQ(a.Get(), c.Get());
    // The virtual-textures directory only finds what is cached.
    EXPECT_EQ(a.Get(), Factory().FindOrCreate(a->GetKey().c_str(), 10, 0, false).Get());
    // The bare name fails although the texture is alive, because this directory looks the name up
    // as a key and the key is the full path.
    EXPECT_TRUE(Factory().FindOrCreate("pixels4x4.png", 10, 0, false).IsNull());

    // Copied while a handle is still held, since the key belongs to the resource that the resets
    // below let go.
    const std::string key = a->GetKey();
    // All three handles share the resource, so one left standing would keep it alive and the Find
    // below would succeed.
    a.Reset();
    b.Reset();
    c.Reset();
    EXPECT_TRUE(Factory().Find(key).IsNull()) << "the cache must not keep textures alive";
    // The expired entry does not block the name: the same request loads the file again.
    EXPECT_TRUE(Factory().FindOrCreate("pixels4x4.png", 0, 0, false).NotNull());

    // A file that is not there and a null name both come back as a null handle, which callers must
    // test before using it.
    EXPECT_TRUE(Factory().FindOrCreate("missing.png", 0, 0, false).IsNull());
    EXPECT_TRUE(Factory().FindOrCreate(nullptr, 0, 0, false).IsNull());
}

TEST_F(TextureFactoryTest, LoadFlagsBecomeBitmapProperties)
{
    // The third argument carries the load flags; 0x2 is the one that shows up as the
    // full-resolution property on the bitmap.
    TextureFactory::Handle r = Factory().FindOrCreate("pixels4x4.png", 0, 0x2, false);
    ASSERT_TRUE(r.NotNull() && r->GetBitmap());
    EXPECT_TRUE(r->GetBitmap()->IsProperty(Qel::PlatformBitmap::kIsBitsFullResolution));
    EXPECT_TRUE(r->GetBitmap()->IsProperty(Qel::PlatformBitmap::kIsPremultiplied));
}

TEST_F(TextureFactoryTest, RetainedTexturesAndKeylessResources)
{
    TextureFactory::Handle image = Factory().FindOrCreate("pixels4x4.png", 0, 0, false);
    // Retaining gives the factory a hold of its own, so the resource survives the reset of the
    // last outside handle.
    Factory().Retain(image);
    const std::string key = image->GetKey();
    image.Reset();
    // The handle Find returns is a temporary that ends with the statement, so the check itself
    // does not prolong the texture's life.
    EXPECT_TRUE(Factory().Find(key).NotNull()) << "retained textures stay";
    Factory().ReleaseByType(TextureResource::kCanvas);
    EXPECT_TRUE(Factory().Find(key).NotNull()) << "another kind's release leaves it";
    // The factory's hold was the last one, so releasing images frees the texture and its key stops
    // resolving.
    Factory().ReleaseByType(TextureResource::kImage);
    EXPECT_TRUE(Factory().Find(key).IsNull());

    // A bitmap wrapped without caching has no key and is never retained.
    auto* bitmap = new Qel::MemoryBitmap(nullptr, 2, 2, Qel::PlatformBitmap::kRGBA);
    TextureFactory::Handle loose = Factory().FindOrCreate(bitmap, false);
    ASSERT_TRUE(loose.NotNull());
    EXPECT_TRUE(loose->GetKey().empty());
    Factory().Retain(loose);
    EXPECT_FALSE(Factory().Release(""));

    auto* cached = new Qel::MemoryBitmap(nullptr, 2, 2, Qel::PlatformBitmap::kRGBA);
    TextureFactory::Handle first = Factory().FindOrCreate(cached, true);
    // With caching on, the same bitmap pointer leads back to the living resource in place of a
    // second wrapper around it.
    EXPECT_EQ(first.Get(), Factory().FindOrCreate(cached, true).Get());
}

TEST_F(TextureFactoryTest, DefaultTextureIsSharedWhileUsed)
{
    TextureFactory::Handle white = Factory().GetDefault();
    ASSERT_TRUE(white.NotNull());
    EXPECT_EQ(white.Get(), Factory().GetDefault().Get());
    EXPECT_STREQ("image", TextureResource::StringForKind(white->GetKind()));
    EXPECT_TRUE(white->GetKey().empty());
    EXPECT_EQ(1u, white->GetWidth());
    const std::uint8_t* texel = white->GetTexture()->GetData();
    ASSERT_NE(nullptr, texel);
    // The AND of the four bytes is 0xFF only when each of them is 0xFF, so one comparison proves
    // an opaque white texel.
    EXPECT_EQ(0xFF, texel[0] & texel[1] & texel[2] & texel[3]);
    // With the last handle gone the shared texture may go too; the next request must still get
    // one.
    white.Reset();
    EXPECT_TRUE(Factory().GetDefault().NotNull());
}

TEST_F(TextureFactoryTest, PaintKeepsItsTextureReadableAfterTheResourceGoes)
{
    std::unique_ptr<Qel::BitmapPaint> paint(
        Qel::BitmapPaint::NewBitmap(*runtime, "pixels4x4.png", 0, 0));
    ASSERT_TRUE(paint);
    ASSERT_NE(nullptr, paint->GetBitmap());
    EXPECT_EQ(4u, paint->GetTexture()->GetWidth());
    // A file that cannot be loaded gives no paint at all, so callers check the paint and not its
    // texture.
    EXPECT_EQ(nullptr, Qel::BitmapPaint::NewBitmap(*runtime, "missing.png", 0, 0));

    // A texture handle kept past its resource forgets the bitmap but keeps its size.
    Qel::SharedPtr<Qel::Texture> texture = paint->GetTextureHandle();
    // Nothing else in this test holds the resource, so it goes with the paint; the texture object
    // stays because of the handle taken above.
    paint.reset();
    EXPECT_EQ(4u, texture->GetWidth());
    EXPECT_EQ(nullptr, texture->GetData());
}

TEST_F(TextureFactoryTest, PreloadCreatesGpuCopiesOfQueuedLivingTextures)
{
    Qel::NullRenderer renderer(nullptr);
    // The setting counts at the moment a texture is created: this one is made while it is off and
    // is not queued, and turning it on afterwards does not queue it.
    runtime->GetDisplay().GetDefaults().fPreloadTextures = false;
    TextureFactory::Handle lazy = Factory().FindOrCreate("pixels4x4.png", 0, 0, false);
    runtime->GetDisplay().GetDefaults().fPreloadTextures = true;
    TextureFactory::Handle eager = Factory().FindOrCreate("quarters8x4.png", 0, 0, false);
    TextureFactory::Handle gone = Factory().FindOrCreate(
        new Qel::MemoryBitmap(nullptr, 1, 1, Qel::PlatformBitmap::kMask), false);
    // Dropped while still queued, so Preload meets an entry whose texture has gone and has to pass
    // over it.
    gone.Reset();
    Factory().Preload(renderer);
    renderer.Swap();
    EXPECT_NE(nullptr, eager->GetTexture()->GetGPUResource());
    // Still without a GPU copy after the same Preload and Swap, which shows that Preload works
    // from the queue and not from the whole cache.
    EXPECT_EQ(nullptr, lazy->GetTexture()->GetGPUResource());

    // The texture method preload queues by key; an unknown key queues nothing alive.
    Factory().QueuePreload(lazy->GetKey());
    Factory().QueuePreload("korvel://none");
    Factory().Preload(renderer);
    renderer.Swap();
    EXPECT_NE(nullptr, lazy->GetTexture()->GetGPUResource());
}

TEST_F(TextureFactoryTest, VideoTextureFollowsTheCameraSource)
{
    // Set before a camera texture exists: the factory remembers the source and the texture created
    // next starts with it.
    Factory().SetVideoSource(1);
    TextureFactory::Handle video = Factory().GetVideo();
    ASSERT_TRUE(video.NotNull());
    // The handle gives the base texture type; the cast relies on GetVideo handing out a video
    // texture.
    auto* texture = static_cast<Qel::VideoTexture*>(video->GetTexture());
    EXPECT_EQ(1, texture->GetSource());
    Factory().SetVideoSource(0);
    EXPECT_EQ(0, texture->GetSource()) << "a living camera texture switches too";
    // Switching the source changes the texture in place, so handles taken earlier stay valid and
    // shared.
    EXPECT_EQ(video.Get(), Factory().GetVideo().Get());
}

TEST_F(TextureFactoryTest, CanvasUnderATakenKeyIsTheLivingOne)
{
    // The floats are the content size and the integers the pixel size; the width checked below is
    // the 30 of the pixel size, not the 10. The last argument asks for a mask.
    TextureFactory::Handle canvas =
        Factory().CreateCanvas("korvel://FBOgo_7", 10.f, 20.f, 30, 40, true);
    ASSERT_TRUE(canvas.NotNull());
    EXPECT_EQ(TextureResource::kCanvas, canvas->GetKind()) << "a mask canvas is a canvas";
    EXPECT_EQ(30u, canvas->GetWidth());
    EXPECT_EQ(Qel::Texture::kRGBA, canvas->GetTexture()->GetFormat())
        << "one-byte targets cannot be rendered into";
    // The other sizes and the other mask flag are ignored while the key is taken, so a caller
    // cannot resize a canvas by asking for it again.
    EXPECT_EQ(canvas.Get(),
              Factory().CreateCanvas("korvel://FBOgo_7", 1.f, 1.f, 1, 1, false).Get());
    // Without this the reset would end the canvas and Release would have nothing to let go.
    Factory().Retain(canvas);
    canvas.Reset();
    // Released while the scene lives: its target goes through the queue.
    EXPECT_TRUE(Factory().Release("korvel://FBOgo_7"));
    EXPECT_TRUE(Factory().Find("korvel://FBOgo_7").IsNull());
}

TEST_F(TextureFactoryTest, TexturesThatGoLeaveNoNameBehind)
{
    // Counts are compared with this starting value, so the test does not depend on what the
    // runtime caches for itself.
    const std::size_t before = Factory().CachedCount();
    for (int i = 0; i < 50; ++i)
    {
        const std::string key = "korvel://canvas_" + std::to_string(i);
        // The handle is a temporary, so each canvas is gone before the next is made and the fifty
        // never live together.
        ASSERT_TRUE(Factory().CreateCanvas(key, 4.f, 4.f, 4, 4, false).NotNull());
    }
    EXPECT_EQ(before, Factory().CachedCount()) << "each canvas took its name with it";
    // An image stands under its own name and its reduced variant's.
    TextureFactory::Handle image = Factory().FindOrCreate("pixels4x4.png", 0, 0, false);
    ASSERT_TRUE(image.NotNull());
    // Checked as more than before and not as an exact number, because one image adds more than one
    // name.
    EXPECT_LT(before, Factory().CachedCount());
    image.Reset();
    EXPECT_EQ(before, Factory().CachedCount());
    EXPECT_TRUE(Factory().FindOrCreate("pixels4x4.png", 0, 0, false).NotNull());
}

TEST(TextureFactoryClamp, TargetSizesAreClampedBeforeTheyBecomeIntegers)
{
    // Comparisons with NaN are false, so a clamp has to be written so that NaN ends up at 1 and
    // does not slip through.
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    // Sizes stay doubles until they are within 1 to the limit, because converting NaN or a number
    // such as 1e12 to int is undefined. With limit 2048, 0.4 becomes 1, 2049 becomes 2048, and
    // minus infinity becomes 1.
    const struct
    {
        double w, h;
        int pw, ph;
        bool changed;
    } cases[] = {
        {100, 50, 100, 50, false},   {0.4, 10, 1, 10, true},          {0, -5, 1, 1, true},
        {1e12, 3, 2048, 3, true},    {2048, 2048, 2048, 2048, false}, {nan, inf, 1, 2048, true},
        {-inf, 2049, 1, 2048, true},
    };
    for (const auto& c : cases)
    {
        int pw = 0;
        int ph = 0;
        // The result tells whether either side was altered: 1e12 by 3 gives true although the
        // height stays 3, and exactly 2048 by 2048 gives false.
        EXPECT_EQ(c.changed, TextureFactory::ClampTargetSize(c.w, c.h, 2048, pw, ph)) << c.w;
        EXPECT_EQ(c.pw, pw) << c.w;
        EXPECT_EQ(c.ph, ph) << c.h;
    }
    int pw = 0;
    int ph = 0;
    // With a limit of 0 the lower bound wins over the upper one, so the size never reaches zero.
    TextureFactory::ClampTargetSize(5, 5, 0, pw, ph);
    EXPECT_EQ(1, pw) << "no GPU answer: one pixel";
}

} // namespace
