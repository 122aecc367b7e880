/*
 * Holds the audio session as plain process-wide data and answers property reads and writes by
 * numeric code. The methods reach one lazily built state through State(), so separate facade
 * objects see the same session. Codes for the active flag and the category lead to dedicated
 * fields, the current rate comes from the mixer, and other writable codes land in a map. Recording
 * borrows the category: the implicit recording call saves and replaces it, and the restore call
 * puts it back unless a script took over meanwhile.
 */
#include "audio/Qel_LinuxAudioSessionManager.hpp"

#include "Qel_AudioMixer.hpp"
#include "Qel_Log.hpp"
#include "Qel_PlatformOpenALPlayer.hpp"

#include <map>
#include <memory>

namespace Qel
{

namespace
{

constexpr std::uint32_t kActive = FourCharCode("wxyz");
constexpr std::uint32_t kCategory = FourCharCode("acat");
constexpr std::uint32_t kOtherAudio = FourCharCode("othr");
constexpr std::uint32_t kCurrentRate = FourCharCode("chsr");
constexpr std::uint32_t kPreferredRate = FourCharCode("hwsr");
constexpr std::uint32_t kSoloAmbient = FourCharCode("solo");
constexpr std::uint32_t kMediaPlayback = FourCharCode("medi");
constexpr std::uint32_t kRecordAudio = FourCharCode("reca");
constexpr std::uint32_t kPlayAndRecord = FourCharCode("plar");

// The session's state, for the life of the process.
struct SessionState
{
    bool active = false;
    bool manual = false; // a script set the category
    bool inInterruption = false;
    bool backgroundAudio = false;
    std::uint32_t category = kSoloAmbient;
    std::uint32_t savedCategory = kSoloAmbient;
    // What scripts set under other codes, as the bytes of the value.
    std::map<std::uint32_t, double> values;
};

std::function<bool()>& BackgroundQuery()
{
    static std::function<bool()> query;
    return query;
}

// The slot is separate from State() so that ResetForTesting can empty it without building a new
// state first.
std::unique_ptr<SessionState>& StateSlot()
{
    static std::unique_ptr<SessionState> state;
    return state;
}

SessionState& State()
{
    std::unique_ptr<SessionState>& state = StateSlot();
    if (!state)
    {
        // The slot is filled before the query runs, so a query that itself reads the session finds
        // this state instead of building another.
        state.reset(new SessionState);
        state->backgroundAudio = BackgroundQuery() && BackgroundQuery()();
        if (state->backgroundAudio)
        {
            state->category = kMediaPlayback;
            // Both fields change together; otherwise a restore with no recording before it would
            // fall back to solo.
            state->savedCategory = kMediaPlayback;
        }
    }
    return *state;
}

// A code never set reads as 0, the same as one set to 0.
double Stored(std::uint32_t code)
{
    const auto it = State().values.find(code);
    return it == State().values.end() ? 0.0 : it->second;
}

} // namespace

PlatformAudioSessionManager* LinuxAudioSessionManager::Create()
{
    return new LinuxAudioSessionManager;
}

void LinuxAudioSessionManager::SetBackgroundAudioQuery(std::function<bool()> query)
{
    // Must come before the first use of the session: the answer is copied into the state once, and
    // a later query is not asked until a reset.
    BackgroundQuery() = std::move(query);
}

void LinuxAudioSessionManager::ResetForTesting()
{
    // References obtained from State() dangle after this; the next call builds defaults and asks
    // the background query again.
    StateSlot().reset();
}

void LinuxAudioSessionManager::InterruptionListener(std::uint32_t state)
{
    PlatformOpenALPlayer* player = PlatformOpenALPlayer::SharedInstance();
    if (!player)
    {
        return;
    }
    SessionState& s = State();
    if (state == 1)
    {
        // The flag goes up before playback is suspended and comes down only after resuming and
        // activating, so code run by either player call still sees the interruption.
        s.inInterruption = true;
        player->SuspendPlayback();
    }
    else if (state == 0)
    {
        player->ResumePlayback();
        // A temporary facade is enough because the flag it sets lives in the shared state, not in
        // the object.
        LinuxAudioSessionManager().SetAudioSessionActive(true);
        s.inInterruption = false;
    }
}

bool LinuxAudioSessionManager::SetAudioSessionActive(bool active)
{
    // Nothing to ask of the system: the flag is what the session believes.
    State().active = active;
    return true;
}

bool LinuxAudioSessionManager::AudioSessionActive() const
{
    return State().active;
}

std::uint32_t LinuxAudioSessionManager::Category() const
{
    return State().category;
}

void LinuxAudioSessionManager::SetImplicitRecordingModeIfNecessary()
{
    SessionState& s = State();
    SetAudioSessionActive(true);
    // Leaving early keeps savedCategory intact. Saving here during a second recording would store
    // plar as the category to return to, and the restore could never leave it.
    if (s.category == kPlayAndRecord || s.category == kRecordAudio)
    {
        return;
    }
    if (s.manual)
    {
        Qel_LogPrintf("AudioSession categories are being managed manually, but while trying to "
                      "record, the audio session is set incorrectly.\n");
        // Clearing the flag lets the later restore act. For example, a script sets medi, recording
        // saves medi and switches to plar, and stopping brings medi back.
        s.manual = false;
    }
    s.savedCategory = s.category;
    SetAudioSessionActive(true);
    s.category = kPlayAndRecord;
}

void LinuxAudioSessionManager::RestoreAudioSessionCategoryIfNecessary()
{
    SessionState& s = State();
    // A category a script set during the recording, or a recording category it had chosen
    // beforehand, stays as it is.
    if (!s.manual)
    {
        s.category = s.savedCategory;
    }
}

void LinuxAudioSessionManager::PrepareAudioSystemForMoviePlayback()
{
    // The sound server mixes the movie with everything else: a session that
    // does not mix with others still pauses the game's channels, as it would
    // elsewhere. Only the channels: the movie's own sound plays through a
    // voice of the same kit, which suspending the whole kit would silence.
    PlatformOpenALPlayer* player = PlatformOpenALPlayer::SharedInstance();
    // An unset property reads as 0, so the channels are held by default; a script must store a
    // nonzero value to keep them playing.
    if (player && GetPropertyUInt32(FourCharCode("cmix")) == 0)
    {
        AudioMixer::HoldChannels(true);
    }
}

void LinuxAudioSessionManager::RestoreAudioSystemFromMoviePlayback()
{
    // Asks the mixer rather than the property, so channels are released even if a script changed
    // the property during the movie.
    if (AudioMixer::ChannelsHeld())
    {
        AudioMixer::HoldChannels(false);
    }
}

bool LinuxAudioSessionManager::SupportsBackgroundAudio() const
{
    return State().backgroundAudio;
}

bool LinuxAudioSessionManager::AllowsAudioDuringScreenLock() const
{
    const std::uint32_t category = State().category;
    return category == kMediaPlayback || category == kRecordAudio || category == kPlayAndRecord;
}

bool LinuxAudioSessionManager::InInterruption() const
{
    return State().inInterruption;
}

char LinuxAudioSessionManager::GetPropertyType(std::uint32_t code) const
{
    switch (code)
    {
    case FourCharCode("chbd"):
    case FourCharCode("chov"):
    case FourCharCode("cilt"):
    case FourCharCode("colt"):
    case FourCharCode("iobd"):
        return 'f';
    case kCurrentRate:
    case kPreferredRate:
        return 'd';
    case kActive:
        return 'B';
    default:
        return 'I';
    }
}

std::uint32_t LinuxAudioSessionManager::GetPropertyUInt32(std::uint32_t code) const
{
    switch (code)
    {
    case kCategory:
        return State().category;
    case kOtherAudio:
        return 0; // the sound server mixes: other audio never stops ours
    case kActive:
        return State().active ? 1 : 0;
    default:
        return static_cast<std::uint32_t>(Stored(code));
    }
}

float LinuxAudioSessionManager::GetPropertyFloat32(std::uint32_t code) const
{
    return static_cast<float>(GetPropertyFloat64(code));
}

double LinuxAudioSessionManager::GetPropertyFloat64(std::uint32_t code) const
{
    switch (code)
    {
    case kCurrentRate:
        return AudioMixer::DeviceFrequency();
    case kCategory:
    case kOtherAudio:
    case kActive:
        // The integer getter answers these three codes itself, without calling back here, so the
        // two getters cannot recurse.
        return GetPropertyUInt32(code);
    default:
        return Stored(code);
    }
}

bool LinuxAudioSessionManager::GetPropertyBool(std::uint32_t code) const
{
    if (code == kActive)
    {
        return State().active;
    }
    // Compares the double, not its integer part: a stored 0.5 is true here but reads as 0 through
    // the integer getter.
    return GetPropertyFloat64(code) != 0.0;
}

void LinuxAudioSessionManager::SetPropertyUInt32(std::uint32_t code, std::uint32_t value)
{
    if (code == kCategory)
    {
        // A script manages the category from now on.
        State().manual = true;
        State().category = value;
        return;
    }
    if (code == kActive)
    {
        SetAudioSessionActive(value != 0);
        return;
    }
    if (code == kCurrentRate || code == kOtherAudio)
    {
        return; // read-only
    }
    // A double holds every 32-bit unsigned value exactly, so integers survive the shared map and
    // can be read back through the other getters.
    State().values[code] = value;
}

void LinuxAudioSessionManager::SetPropertyFloat32(std::uint32_t code, float value)
{
    SetPropertyFloat64(code, value);
}

void LinuxAudioSessionManager::SetPropertyFloat64(std::uint32_t code, double value)
{
    if (code == kCategory || code == kActive)
    {
        // The range test comes first because converting an out-of-range double is undefined.
        // Negative values, NaN and 4294967296 or more become 0; 0.5 passes the test but truncates
        // to 0, which deactivates the session.
        SetPropertyUInt32(
            code, value > 0.0 && value < 4294967296.0 ? static_cast<std::uint32_t>(value) : 0u);
        return;
    }
    if (code == kCurrentRate || code == kOtherAudio)
    {
        return;
    }
    State().values[code] = value;
}

void LinuxAudioSessionManager::SetPropertyBool(std::uint32_t code, bool value)
{
    if (code == kActive)
    {
        SetAudioSessionActive(value);
        return;
    }
    SetPropertyUInt32(code, value ? 1 : 0);
}

} // namespace Qel
