#pragma once

#include <cstdint>
#include <vector>

struct lua_State;

namespace Qel
{

class SpriteObject;

// Advances every sprite of a display once a frame. Sprites leaving while it
// runs are only marked; they are taken off the list after the run.
class SpritePlayer
{
public:
    SpritePlayer();

    SpritePlayer(const SpritePlayer&) = delete;
    SpritePlayer& operator=(const SpritePlayer&) = delete;

    void AddSprite(SpriteObject* sprite);
    void RemoveSprite(SpriteObject* sprite);
    // timeMs: the runtime's milliseconds for this frame.
    void Run(lua_State* L, std::uint64_t timeMs);

    std::uint64_t GetTime() const { return fTime; }
    int GetNumSprites() const { return int(fSprites.size()); }

private:
    std::uint64_t fTime;
    std::vector<SpriteObject*> fSprites;
    std::vector<int> fPendingRemovals; // ascending
    bool fIsRunning;
};

} // namespace Qel
