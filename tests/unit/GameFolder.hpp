#pragma once

#include "TempFolder.hpp"

#include <string>

// A game folder of its own, removed with the object: a temporary folder
// that files are written into by name.
class GameFolder : public TempFolder
{
public:
    explicit GameFolder(const std::string& tag) : TempFolder("korvel-game-" + tag) {}
    bool Made() const { return !Path().empty(); }
    void Write(const char* name, const std::string& text) const
    {
        WriteFile(Path() + "/" + name, text);
    }
};
