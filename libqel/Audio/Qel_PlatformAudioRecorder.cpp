/*
 * Gives platform recorders their common starting state: path copied, not recording, 44100 samples
 * a second until changed.
 */
#include "Qel_PlatformAudioRecorder.hpp"

namespace Qel
{

PlatformAudioRecorder::PlatformAudioRecorder(const WeakLuaStateRef& handle,
                                             Qel_Allocator* allocator, const char* path)
    : PlatformNotifier(handle, false), fPath(allocator, path), fAllocator(allocator),
      fIsRecording(false), fSampleRate(kDefaultSampleRate)
{
}

} // namespace Qel
