#include "Qel_SpritePlayer.hpp"

#include "Qel_SpriteObject.hpp"

#include <algorithm>

namespace Qel
{

SpritePlayer::SpritePlayer() : fTime(0), fSprites(), fPendingRemovals(), fIsRunning(false) {}

void SpritePlayer::AddSprite(SpriteObject* sprite)
{
    if (sprite && std::find(fSprites.begin(), fSprites.end(), sprite) == fSprites.end())
    {
        fSprites.push_back(sprite);
    }
}

void SpritePlayer::RemoveSprite(SpriteObject* sprite)
{
    const auto it = sprite ? std::find(fSprites.begin(), fSprites.end(), sprite) : fSprites.end();
    if (it == fSprites.end())
    {
        return;
    }
    if (!fIsRunning)
    {
        fSprites.erase(it);
        return;
    }
    // The sprite may be deleted before the run ends: its slot is emptied so
    // the run never reads it again.
    sprite->SetSpriteProperty(SpriteObject::kIsRemoved, true);
    *it = nullptr;
    const int index = int(it - fSprites.begin());
    const auto at = std::lower_bound(fPendingRemovals.begin(), fPendingRemovals.end(), index);
    if (at == fPendingRemovals.end() || *at != index)
    {
        fPendingRemovals.insert(at, index);
    }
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
    for (auto it = fPendingRemovals.rbegin(); it != fPendingRemovals.rend(); ++it)
    {
        fSprites.erase(fSprites.begin() + *it);
    }
    fPendingRemovals.clear();
}

} // namespace Qel
