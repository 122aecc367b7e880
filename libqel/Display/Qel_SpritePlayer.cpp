#include "Qel_SpritePlayer.hpp"

#include "Qel_SpriteObject.hpp"

namespace Qel
{

SpritePlayer::SpritePlayer() : fTime(0), fSprites(), fEmptySlots(0), fIsRunning(false) {}

void SpritePlayer::AddSprite(SpriteObject* sprite)
{
    if (sprite && sprite->fPlayerSlot < 0)
    {
        sprite->fPlayerSlot = int(fSprites.size());
        fSprites.push_back(sprite);
    }
}

void SpritePlayer::RemoveSprite(SpriteObject* sprite)
{
    if (!sprite || sprite->fPlayerSlot < 0)
    {
        return;
    }
    const std::size_t slot = std::size_t(sprite->fPlayerSlot);
    if (slot >= fSprites.size() || fSprites[slot] != sprite)
    {
        return;
    }
    if (fIsRunning)
    {
        // The sprite may be deleted before the run ends: its slot is empty,
        // so the run never reads it again.
        sprite->SetSpriteProperty(SpriteObject::kIsRemoved, true);
    }
    fSprites[slot] = nullptr;
    sprite->fPlayerSlot = -1;
    ++fEmptySlots;
    if (!fIsRunning && fEmptySlots > fSprites.size() / 2)
    {
        CloseUp();
    }
}

void SpritePlayer::CloseUp()
{
    std::size_t kept = 0;
    for (SpriteObject* sprite : fSprites)
    {
        if (sprite)
        {
            sprite->fPlayerSlot = int(kept);
            fSprites[kept++] = sprite;
        }
    }
    fSprites.resize(kept);
    fEmptySlots = 0;
}

void SpritePlayer::Run(lua_State* L, std::uint64_t timeMs)
{
    fTime = timeMs;
    fIsRunning = true;
    // Sprites added by listeners during the run wait for the next one.
    const std::size_t count = fSprites.size();
    for (std::size_t i = 0; i < count; ++i)
    {
        SpriteObject* sprite = fSprites[i];
        if (sprite && !sprite->IsSpriteProperty(SpriteObject::kIsRemoved))
        {
            sprite->Update(L, fTime);
        }
    }
    fIsRunning = false;
    if (fEmptySlots > 0)
    {
        CloseUp();
    }
}

} // namespace Qel
