#pragma once

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

// A game folder of its own, removed with the object.
class GameFolder
{
public:
    explicit GameFolder(const std::string& tag)
    {
        std::string pattern = "/tmp/korvel-game-" + tag + "-XXXXXX";
        if (mkdtemp(pattern.data()))
        {
            fPath = pattern;
        }
    }
    ~GameFolder()
    {
        if (!fPath.empty())
        {
            std::system(("rm -rf '" + fPath + "'").c_str());
        }
    }
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;
    bool Made() const { return !fPath.empty(); }
    const std::string& Path() const { return fPath; }
    void Write(const char* name, const std::string& text) const
    {
        std::ofstream(fPath + "/" + name) << text;
    }

private:
    std::string fPath;
};
