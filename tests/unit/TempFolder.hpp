#pragma once

// A fresh folder under /tmp for one test, removed with all it holds when the
// object goes (a failed assertion included), and whole-file reads and writes.

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

class TempFolder
{
public:
    explicit TempFolder(const std::string& prefix = "korvel-test")
    {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        if (mkdtemp(&pattern[0]))
        {
            fPath = pattern;
        }
    }
    ~TempFolder()
    {
        if (!fPath.empty())
        {
            (void)std::system(("rm -rf '" + fPath + "'").c_str());
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Empty when no folder could be made.
    const std::string& Path() const { return fPath; }

    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void WriteFile(const std::string& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }

private:
    std::string fPath;
};
