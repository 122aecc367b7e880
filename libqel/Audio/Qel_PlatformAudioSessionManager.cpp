/*
 * Keeps one session object, made on first use by the platform's factory or, failing that, from the
 * base class.
 */
#include "Qel_PlatformAudioSessionManager.hpp"

namespace Qel
{

namespace
{
PlatformAudioSessionManager* sInstance = nullptr;
PlatformAudioSessionManager::Factory sFactory = nullptr;
} // namespace

void PlatformAudioSessionManager::SetFactory(Factory factory)
{
    // Has no effect on an instance that already exists; it counts from the next creation, after
    // ReleaseInstance.
    sFactory = factory;
}

PlatformAudioSessionManager* PlatformAudioSessionManager::SharedInstance()
{
    if (!sInstance)
    {
        sInstance = sFactory ? sFactory() : nullptr;
        if (!sInstance)
        {
            sInstance = new PlatformAudioSessionManager;
        }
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
