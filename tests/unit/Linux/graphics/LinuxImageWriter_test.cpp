// Saving bitmaps: the encoding follows the name, straight alpha in PNG,
// JPEG over its own colours at the asked quality, and a failed write that
// leaves the older file as it was.
#include "Qel_MemoryBitmap.hpp"
#include "graphics/Qel_LinuxFileBitmap.hpp"
#include "graphics/Qel_LinuxImageWriter.hpp"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{

// mkdtemp fills in the X's of the local array and returns a pointer into it, so the path is copied
// into the returned string before the array goes. Two calls give two directories, so a test keeps
// the first result for all its files. When no directory can be made, /tmp itself is used.
std::string TempDir()
{
    char pattern[] = "/tmp/korvel-writer-XXXXXX";
    const char* dir = mkdtemp(pattern);
    return dir ? dir : "/tmp";
}

// A file that cannot be opened reads as an empty vector, so code that indexes the bytes has to
// check the size first.
std::vector<std::uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
}

// 2 x 1 premultiplied RGBA: opaque red, then half-transparent green.
Qel::MemoryBitmap* TwoPixels()
{
    // The caller owns the bitmap. Straight green (0, 255, 0) at alpha 128 is stored as 255 * 128 /
    // 255 = 128, hence the second pixel's bytes.
    Qel::MemoryBitmap* bitmap = new Qel::MemoryBitmap(nullptr, 2, 1, Qel::PlatformBitmap::kRGBA);
    const std::uint8_t pixels[8] = {255, 0, 0, 255, 0, 128, 0, 128};
    std::copy(pixels, pixels + 8, bitmap->GetWritableBits());
    bitmap->SetProperty(Qel::PlatformBitmap::kIsPremultiplied, true);
    return bitmap;
}

TEST(LinuxImageWriter, EncodingFollowsTheName)
{
    const std::string dir = TempDir();
    std::unique_ptr<Qel::MemoryBitmap> bitmap(TwoPixels());
    // Letter case in the suffix does not matter, and a name without a known suffix gets JPEG. The
    // bare name "png" has no dot, so it counts as having no suffix.
    const struct
    {
        const char* name;
        bool png;
    } cases[] = {{"a.png", true},  {"B.PNG", true}, {"c.Png", true},
                 {"d.jpg", false}, {"e", false},    {"png", false}};
    for (const auto& c : cases)
    {
        std::string error;
        const std::string path = dir + "/" + c.name;
        ASSERT_TRUE(Qel::LinuxImageWriter::Write(*bitmap, path, 0.5f, error)) << c.name << error;
        const std::vector<std::uint8_t> bytes = ReadFile(path);
        // Stops here on a short file, since the checks below index up to byte 3.
        ASSERT_GE(bytes.size(), 4u) << c.name;
        // A PNG file carries the letters PNG in bytes 1 to 3; a JPEG file starts with FF D8.
        EXPECT_EQ(c.png, bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G') << c.name;
        EXPECT_EQ(!c.png, bytes[0] == 0xFF && bytes[1] == 0xD8) << c.name;
    }
}

TEST(LinuxImageWriter, PngReadsBackWithTheSamePixels)
{
    const std::string path = TempDir() + "/two.png";
    std::unique_ptr<Qel::MemoryBitmap> bitmap(TwoPixels());
    std::string error;
    ASSERT_TRUE(Qel::LinuxImageWriter::Write(*bitmap, path, 1.f, error)) << error;
    const std::vector<std::uint8_t> bytes = ReadFile(path);
    Qel::LinuxFileBitmap::Decoded decoded;
    ASSERT_TRUE(Qel::LinuxFileBitmap::Decode(bytes.data(), bytes.size(), false, decoded, &error));
    ASSERT_EQ(2u, decoded.fWidth);
    // Decoding premultiplies again: the same bytes as the bitmap written.
    const std::vector<std::uint8_t> expected = {255, 0, 0, 255, 0, 128, 0, 128};
    // Green survives the round trip exactly: 128 becomes 255 as straight colour and 255 * 128 /
    // 255 is 128 again. The eight bytes also fix the height at one row.
    EXPECT_EQ(expected, decoded.fPixels);
}

TEST(LinuxImageWriter, LowerQualityGivesASmallerJpeg)
{
    const std::string dir = TempDir();
    Qel::MemoryBitmap noise(nullptr, 64, 64, Qel::PlatformBitmap::kRGB);
    std::uint8_t* p = noise.GetWritableBits();
    for (int i = 0; i < 64 * 64 * 3; ++i)
    {
        // Neighbouring bytes differ by 138 modulo 251 (0, 138, 25, ...), which gives the encoder
        // fine detail to keep or drop by quality. The largest product, 12287 * 7919, still fits an
        // int.
        p[i] = std::uint8_t((i * 7919) % 251);
    }
    std::string error;
    ASSERT_TRUE(Qel::LinuxImageWriter::Write(noise, dir + "/low.jpg", 0.f, error)) << error;
    ASSERT_TRUE(Qel::LinuxImageWriter::Write(noise, dir + "/high.jpg", 1.f, error)) << error;
    EXPECT_LT(ReadFile(dir + "/low.jpg").size(), ReadFile(dir + "/high.jpg").size() / 2);
    // A one-byte-per-pixel mask must be accepted by both encoders.
    Qel::MemoryBitmap mask(nullptr, 3, 1, Qel::PlatformBitmap::kMask);
    std::fill(mask.GetWritableBits(), mask.GetWritableBits() + 3, 200);
    EXPECT_TRUE(Qel::LinuxImageWriter::Write(mask, dir + "/mask.png", 1.f, error)) << error;
    EXPECT_TRUE(Qel::LinuxImageWriter::Write(mask, dir + "/mask.jpg", 1.f, error)) << error;
}

TEST(LinuxImageWriter, FailureKeepsTheOlderFile)
{
    const std::string dir = TempDir();
    const std::string path = dir + "/keep.png";
    std::unique_ptr<Qel::MemoryBitmap> bitmap(TwoPixels());
    std::string error;
    ASSERT_TRUE(Qel::LinuxImageWriter::Write(*bitmap, path, 1.f, error));
    const std::vector<std::uint8_t> before = ReadFile(path);

    // A bitmap without pixels cannot be encoded. It is aimed at the existing path, so a writer
    // that opened the target before encoding would show up as changed bytes below.
    Qel::MemoryBitmap empty(nullptr, 0, 0, Qel::PlatformBitmap::kRGBA);
    EXPECT_FALSE(Qel::LinuxImageWriter::Write(empty, path, 1.f, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(Qel::LinuxImageWriter::Write(*bitmap, dir + "/missing/x.png", 1.f, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(before, ReadFile(path));
    // Nothing half-written is left beside it.
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str()))
    {
        while (const dirent* entry = readdir(d))
        {
            // Leaves out the "." and ".." entries that readdir also returns.
            if (entry->d_name[0] != '.')
            {
                names.push_back(entry->d_name);
            }
        }
        closedir(d);
    }
    EXPECT_EQ(std::vector<std::string>{"keep.png"}, names);
}

} // namespace
