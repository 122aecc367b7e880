#include "media/Qel_LinuxCamera.hpp"
#include "media/Qel_LinuxMediaProvider.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{

// Rows padded past 3 x width (as drivers may hand them) are read at their
// line length, and mirroring turns each row around.
TEST(LinuxCameraTest, ConvertsPaddedRowsToRgba)
{
    const int w = 3, h = 2;
    const std::uint32_t stride = 12; // 9 bytes of pixels, 3 of padding
    const std::uint8_t src[] = {
        1,  2,  3,  4,  5,  6,  7,  8,  9,  99, 99, 99, //
        10, 11, 12, 13, 14, 15, 16, 17, 18, 99, 99, 99,
    };
    struct Case
    {
        bool mirrored;
        std::vector<std::uint8_t> want;
    };
    const Case cases[] = {
        {false, {1,  2,  3,  255, 4,  5,  6,  255, 7,  8,  9,  255, //
                 10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255}},
        {true, {7,  8,  9,  255, 4,  5,  6,  255, 1,  2,  3,  255, //
                16, 17, 18, 255, 13, 14, 15, 255, 10, 11, 12, 255}},
    };
    for (const Case& c : cases)
    {
        std::vector<std::uint8_t> out(std::size_t(w) * h * 4, 0);
        Qel::LinuxCamera::ConvertRGB24(src, w, h, stride, c.mirrored, out.data());
        EXPECT_EQ(out, c.want) << "mirrored " << c.mirrored;
    }
}

// The fake camera: after start one new picture, none again until the
// source changes; the same source changes nothing; "front" is mirrored.
TEST(LinuxCameraTest, FakeCameraDeliversOnlyNewPictures)
{
    Qel::LinuxCamera::SetMode(Qel::LinuxCamera::kFake);
    Qel::LinuxCamera camera(0);
    EXPECT_FALSE(camera.TakeNewFrame());
    ASSERT_TRUE(camera.Start());
    EXPECT_TRUE(camera.TakeNewFrame());
    EXPECT_FALSE(camera.TakeNewFrame());
    EXPECT_EQ(camera.Pixels()[0], 255); // red at the left
    camera.SetSource(0);
    EXPECT_FALSE(camera.TakeNewFrame());
    camera.SetSource(1);
    EXPECT_TRUE(camera.IsMirrored());
    EXPECT_TRUE(camera.TakeNewFrame());
    const std::uint8_t* left = camera.Pixels();
    EXPECT_EQ(left[0] + left[1] + left[2], 3 * 255); // white at the left
    camera.Stop();
    EXPECT_EQ(camera.Width(), Qel::LinuxCamera::kWidth); // the last picture stays
    Qel::LinuxCamera::SetMode(Qel::LinuxCamera::kNone);
    EXPECT_FALSE(Qel::LinuxCamera::IsAvailable());
    Qel::LinuxCamera::SetMode(Qel::LinuxCamera::kDevices);
}

TEST(LinuxMediaProviderTest, FileUrlsAreAbsoluteAndEncoded)
{
    EXPECT_EQ(Qel::LinuxVideoProvider::FileURL("/tmp/a b/clip#1.mkv"),
              "file:///tmp/a%20b/clip%231.mkv");
}

} // namespace
