#include "Qel_PlatformAudioSessionManager.hpp"

namespace Qel
{

namespace
{
PlatformAudioSessionManager* sInstance = nullptr;
} // namespace

PlatformAudioSessionManager* PlatformAudioSessionManager::SharedInstance()
{
    if (!sInstance)
    {
        sInstance = new PlatformAudioSessionManager;
    }
    return sInstance;
}

void PlatformAudioSessionManager::ReleaseInstance()
{
    delete sInstance;
    sInstance = nullptr;
}

bool PlatformAudioSessionManager::SetAudioSessionActive(bool)
{
    return true;
}

bool PlatformAudioSessionManager::AudioSessionActive() const
{
    return true;
}

} // namespace Qel
