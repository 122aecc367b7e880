#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct lua_State;

namespace Qel
{

class SpriteObject;

// Advances every sprite of a display once a frame, in the order they joined.
// Each sprite knows its slot, so joining and leaving cost the same with tens
// of thousands of sprites as with a few: a sprite that leaves empties its
// slot, and the list closes up after a run, or once half of it is empty.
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
    int GetNumSprites() const { return int(fSprites.size() - fEmptySlots); }

private:
    // Drops the empty slots, keeping the order.
    void CloseUp();

    std::uint64_t fTime;
    std::vector<SpriteObject*> fSprites; // null: a slot emptied since the last close-up
    std::size_t fEmptySlots;
    bool fIsRunning;
};

} // namespace Qel
