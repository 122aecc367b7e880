// Both ways into the photo library (a file copied, a bitmap written as PNG)
// go through one writer: the folder is made with its parents, the file is
// written whole and takes the first free <game>-<n><ending>, never replacing
// one that is there, and no temporary file stays behind.

#include "Qel_MemoryBitmap.hpp"
#include "StdoutCapture.hpp"
#include "TempFolder.hpp"
#include "media/Qel_LinuxPhotoLibrary.hpp"

#include <gtest/gtest.h>

#include <dirent.h>

#include <set>
#include <string>

namespace
{

std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(dir))
        {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
            {
                names.insert(name);
            }
        }
        closedir(dir);
    }
    return names;
}

TEST(LinuxPhotoLibrary, PicturesTakeTheFirstFreeNameAndReplaceNothing)
{
    TempFolder root("korvel-photos");
    ASSERT_FALSE(root.Path().empty());
    const std::string folder = root.Path() + "/home/Pictures";
    const std::string shot = root.Path() + "/Shot.JPEG";
    TempFolder::WriteFile(shot, "jpeg bytes");

    StdoutCapture capture;
    // The first copy makes the folder and its parent.
    EXPECT_TRUE(Qel::CopyToPhotoLibrary(folder, "game", shot.c_str()));
    TempFolder::WriteFile(folder + "/game-1.png", "kept");

    Qel::MemoryBitmap bitmap(nullptr, 2, 2, Qel::PlatformBitmap::kRGBA);
    std::string error;
    EXPECT_TRUE(Qel::WriteToPhotoLibrary(folder, "game", &bitmap, error)) << error;
    EXPECT_TRUE(Qel::WriteToPhotoLibrary(folder, "", &bitmap, error)) << error;
    EXPECT_FALSE(Qel::WriteToPhotoLibrary(folder, "game", nullptr, error));
    EXPECT_EQ("nothing to write", error);
    const std::string log = capture.Take();

    EXPECT_EQ((std::set<std::string>{"game-1.jpeg", "game-1.png", "game-2.png", "korvel-1.png"}),
              Names(folder));
    EXPECT_EQ("jpeg bytes", TempFolder::ReadFile(folder + "/game-1.jpeg"));
    EXPECT_EQ("kept", TempFolder::ReadFile(folder + "/game-1.png"));
    EXPECT_EQ("\x89PNG", TempFolder::ReadFile(folder + "/game-2.png").substr(0, 4));
    EXPECT_NE(std::string::npos, log.find("Saved game-1.jpeg in the pictures folder")) << log;
    EXPECT_NE(std::string::npos, log.find("Saved game-2.png in the pictures folder")) << log;
}

TEST(LinuxPhotoLibrary, AFileThatCannotBeReadAddsNothing)
{
    TempFolder root("korvel-photos");
    ASSERT_FALSE(root.Path().empty());
    StdoutCapture capture;
    EXPECT_FALSE(Qel::CopyToPhotoLibrary(root.Path(), "game", "/no/such/picture.png"));
    const std::string log = capture.Take();
    EXPECT_TRUE(Names(root.Path()).empty());
    EXPECT_NE(std::string::npos, log.find("ERROR: media.save(): /no/such/picture.png could not be "
                                          "copied"))
        << log;
}

} // namespace
