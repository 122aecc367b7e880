/*
 * Turns Lua sequence tables into runs of frames and plays them on a rectangle whose fill shows one
 * image sheet frame. SpriteObjectSequence::Create parses a table, and AddSequence hands the result
 * to the sprite, which shows the opening frame of the first one. Update turns elapsed player time,
 * adjusted by offset and scale, into an effective frame number, which the sequence maps to a sheet
 * frame and a phase for the listener. Play, Pause, SetFrame and SetTimeScale steer playback by
 * rewriting the start time, paused time and offset that Update reads. Initialize has to run before
 * the first sequence is added.
 */
#include "Qel_SpriteObject.hpp"

#include "KorvelLua.h"
#include "Qel_Event.hpp"
#include "Qel_ImageFrame.hpp"
#include "Qel_ImageSheetPaint.hpp"
#include "Qel_LuaNumber.hpp"
#include "Qel_MathConstants.hpp"
#include "Qel_RectPath.hpp"
#include "Qel_ShapePath.hpp"
#include "Qel_SpriteObjectProxyVTable.hpp"
#include "Qel_SpritePlayer.hpp"

#include <lua.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <strings.h>

namespace Qel
{

namespace
{

// The integer field `key` of the table at t; false when it is missing or
// not a number.
bool IntegerField(lua_State* L, int t, const char* key, lua_Integer& out)
{
    lua_getfield(L, t, key);
    const bool found = lua_isnumber(L, -1) != 0;
    // lua_isnumber also accepts numeric strings such as "12". A missing field writes 0 to out, so
    // a value the caller put there beforehand does not survive.
    out = found ? Qel::LuaNumber::ToInt64(lua_tonumber(L, -1)) : 0;
    lua_pop(L, 1);
    return found;
}

// Applied to 1-based values as Lua gives them: 32767 passes, 0 and 32768 do not.
bool InFrameRange(lua_Integer value)
{
    return value >= 1 && value <= SpriteObjectSequence::kMaxFrameValue;
}

void WarnOutOfRange(lua_State* L, const std::string& name, const char* what, lua_Integer value)
{
    KorvelLuaWarning(L,
                     "display.newSprite() sequence '%s' has %s %lld outside 1..%d. The sequence "
                     "is not added",
                     name.c_str(), what, static_cast<long long>(value),
                     SpriteObjectSequence::kMaxFrameValue);
}

std::int64_t ClampedCount(std::int64_t value)
{
    // Staying below INT_MAX lets the unrolled count fit an int and leaves room for the fFrame + 1
    // in Update.
    return std::min<std::int64_t>(value, INT_MAX - 1);
}

} // namespace

// --- SpriteObjectSequence ---

SpriteObjectSequence* SpriteObjectSequence::Create(Qel_Allocator* allocator, lua_State* L,
                                                   int index)
{
    // The pushes below would shift a relative index, so it is made absolute first: with five
    // values on the stack, -1 becomes 5. Pseudo-indices are left as they are.
    if (index < 0 && index > LUA_REGISTRYINDEX)
    {
        index = lua_gettop(L) + index + 1;
    }
    std::string name;
    lua_getfield(L, index, "name");
    // Strict type test: a numeric name is not converted, and the sequence gets an empty name
    // instead.
    if (lua_type(L, -1) == LUA_TSTRING)
    {
        name = lua_tostring(L, -1);
    }
    lua_pop(L, 1);

    lua_Integer start = 0;
    IntegerField(L, index, "start", start);
    lua_Integer loopCount = 0;
    IntegerField(L, index, "loopCount", loopCount);
    lua_getfield(L, index, "loopDirection");
    // The string belongs to Lua, so the comparison has to happen before the value is popped.
    // Anything but "bounce", in any letter case, plays forward.
    const char* direction = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
    const int loopDirection =
        direction && strcasecmp(direction, "bounce") == 0 ? kBounce : kForward;
    lua_pop(L, 1);

    // 16-bit frame numbers in sequence data: anything past them is refused
    // rather than wrapped.
    int numFrames = 0;
    std::vector<int> frames;
    // A positive start means a consecutive run and takes precedence over "frames". A missing, zero
    // or negative start falls through to the list.
    if (start >= 1)
    {
        if (!InFrameRange(start))
        {
            WarnOutOfRange(L, name, "start", start);
            return nullptr;
        }
        lua_Integer count = 1;
        IntegerField(L, index, "count", count);
        // A missing count was read as 0 above, so this floor is what makes it, like a zero or
        // negative one, a single frame.
        count = std::max<lua_Integer>(count, 1);
        if (!InFrameRange(count))
        {
            WarnOutOfRange(L, name, "count", count);
            return nullptr;
        }
        numFrames = int(count);
    }
    else
    {
        lua_getfield(L, index, "frames");
        if (!lua_istable(L, -1))
        {
            // With neither a start nor a list there is nothing to play, and the sequence is
            // refused without a warning.
            lua_pop(L, 1);
            return nullptr;
        }
        const int t = lua_gettop(L);
        const std::size_t length = lua_objlen(L, t);
        if (length < 1 || length > std::size_t(kMaxFrameValue))
        {
            WarnOutOfRange(L, name, "a frame count", lua_Integer(length));
            lua_pop(L, 1);
            return nullptr;
        }
        frames.reserve(length);
        for (std::size_t i = 1; i <= length; ++i)
        {
            lua_rawgeti(L, t, int(i));
            // An entry that is not a number reads as 0, fails the range check and so refuses the
            // whole sequence.
            const lua_Integer value = Qel::LuaNumber::ToInt64(lua_tonumber(L, -1));
            lua_pop(L, 1);
            if (!InFrameRange(value))
            {
                WarnOutOfRange(L, name, "frame", value);
                lua_pop(L, 1);
                return nullptr;
            }
            // From here on frames are 0-based, so Lua's frame 1 is stored as 0.
            frames.push_back(int(value - 1));
        }
        lua_pop(L, 1);
        numFrames = int(length);
    }

    SpriteObjectSequence* sequence = new SpriteObjectSequence(name.c_str(), numFrames);
    // -1 marks a listed sequence; GetFrameAt tests the sign to choose between counting up from
    // fStart and looking in fFrames.
    sequence->fStart = start >= 1 ? int(start - 1) : -1;
    sequence->fFrames.swap(frames);
    // A negative loop count counts by its size, so -3 plays like 3. LLONG_MIN has no positive
    // counterpart and is replaced before the cap to int.
    sequence->fLoopCount = int(std::min<lua_Integer>(
        loopCount < 0 ? (loopCount == LLONG_MIN ? LLONG_MAX : -loopCount) : loopCount, INT_MAX));
    sequence->fLoopDirection = loopDirection;

    lua_getfield(L, index, "time");
    if (lua_type(L, -1) == LUA_TNUMBER)
    {
        const float time = float(lua_tonumber(L, -1));
        // Below a millisecond a frame would last no time at all: such a
        // sequence advances a frame per display frame, as one without time.
        if (time >= 1.f && std::isfinite(time))
        {
            // Whole milliseconds, at most about 31 years: a longer sequence
            // could not play out anyway, and its frame times, scaled by the
            // slowest time scale, stay within the 64-bit clock.
            const float kLongest = 1.0e12f;
            sequence->fTime = std::min(time, kLongest);
            // The total is cut to whole milliseconds, but the share of a frame may have a
            // fraction: 1000 over 8 frames gives 125, over 3 frames about 333.33.
            sequence->fTimePerFrame = std::trunc(sequence->fTime) / float(numFrames);
        }
    }
    else if (lua_istable(L, -1))
    {
        // Frames past the list take its last duration; an empty list counts
        // as no durations at all.
        const int t = lua_gettop(L);
        const int length = int(std::min<std::size_t>(lua_objlen(L, t), std::size_t(numFrames)));
        if (length > 0)
        {
            // Sized to the sequence, not to the list, so that each position has a duration: four
            // frames with {100, 50} become 100, 50, 50, 50. An entry that is not a number reads as
            // 0 and is raised to 1.
            sequence->fTimeArray.resize(std::size_t(numFrames));
            float last = 1.f;
            for (int i = 0; i < numFrames; ++i)
            {
                if (i < length)
                {
                    lua_rawgeti(L, t, i + 1);
                    // Whole milliseconds, 1 to about 31 years (as "time").
                    last = float(LuaNumber::Clamp<std::int64_t>(std::trunc(lua_tonumber(L, -1)), 1,
                                                                std::int64_t(1e12), 1));
                    lua_pop(L, 1);
                }
                sequence->fTimeArray[std::size_t(i)] = last;
            }
        }
    }
    lua_pop(L, 1);

    lua_getfield(L, index, "sheet");
    if (lua_isuserdata(L, -1))
    {
        const ImageSheetHandle sheet = ImageSheet::CheckUserdata(L, lua_gettop(L));
        if (!sheet.IsNull() && sheet->GetNumFrames() < 1)
        {
            lua_pop(L, 1);
            KorvelLuaWarning(L,
                             "display.newSprite() sequence '%s' uses an image sheet without "
                             "frames. The sequence is not added",
                             name.c_str());
            // The sequence has no owner yet, so refusing it at this point means deleting it.
            delete sequence;
            return nullptr;
        }
        // A null handle changes nothing here, and the sequence then draws from the sprite's own
        // sheet.
        sequence->SetSheet(allocator, sheet);
    }
    lua_pop(L, 1);
    return sequence;
}

// Sets up an untimed forward run starting at sheet frame 0; Create fills in the rest as a
// friendless step through its own private fields.
SpriteObjectSequence::SpriteObjectSequence(const char* name, int numFrames)
    : fPaint(nullptr), fSheet(), fName(name ? name : ""), fTime(0.f), fTimeArray(),
      fTimePerFrame(0.f), fNumFrames(numFrames), fStart(0), fFrames(), fLoopCount(0),
      fLoopDirection(kForward)
{
}

SpriteObjectSequence::~SpriteObjectSequence()
{
    // The path may be using this paint as its fill, which is why the sprite's destructor clears
    // the fill before it deletes its sequences.
    delete fPaint;
}

void SpriteObjectSequence::SetSheet(Qel_Allocator* allocator, const ImageSheetHandle& sheet)
{
    if (fPaint || sheet.IsNull())
    {
        return;
    }
    fPaint = ImageSheetPaint::NewBitmapWithFrame(allocator, sheet, 0);
    if (fPaint)
    {
        // Stored only along with a paint, so a sequence with a sheet also has a paint to show it.
        fSheet = sheet;
    }
}

int SpriteObjectSequence::GetEffectiveFrameCount() const
{
    const std::int64_t n = fNumFrames;
    const std::int64_t c = fLoopCount;
    // A bounce shares its turning frames between passes. Four frames bounced twice give 2 * 2 * 3
    // + 1 = 13 effective frames, ending back on position 0; bounced endlessly, one period is 2 * 4
    // - 2 = 6 frames, 0 1 2 3 2 1.
    if (fLoopDirection == kBounce)
    {
        if (c >= 1)
        {
            return int(ClampedCount(n < 2 ? c : 2 * c * (n - 1) + 1));
        }
        return int(n <= 1 ? 1 : 2 * n - 2);
    }
    // An endless forward sequence (loop count 0) counts as one pass. Four frames looped three
    // times give 12.
    return int(ClampedCount(std::max<std::int64_t>(c, 1) * n));
}

int SpriteObjectSequence::GetPosition(std::int64_t k) const
{
    const std::int64_t n = fNumFrames;
    // Also keeps a one-frame bounce away from the modulus below, whose period would be 0.
    if (n <= 1 || k < 0)
    {
        return 0;
    }
    if (fLoopDirection == kBounce)
    {
        // The second half of the period runs backwards: with four frames the period is 6, so k = 4
        // gives 6 - 4 = 2, k = 5 gives 1 and k = 6 starts again at 0.
        const std::int64_t p = k % (2 * n - 2);
        return int(p < n ? p : 2 * n - 2 - p);
    }
    return int(k % n);
}

int SpriteObjectSequence::GetFrame(int k, int* phase) const
{
    const std::int64_t n = fNumFrames;
    const std::int64_t c = fLoopCount;
    int ph = -1;
    int position = 0;
    if (fLoopDirection == kBounce)
    {
        // A single frame neither bounces nor loops (its period would be 0).
        if (n >= 2)
        {
            // The last effective frame, one less than the uncapped count: four frames bounced once
            // end at 6, and an endless bounce ends its period at 5.
            const std::int64_t last = c >= 1 ? 2 * c * (n - 1) : 2 * n - 3;
            const std::int64_t kk = std::clamp<std::int64_t>(k, 0, last);
            const std::int64_t p = kk % (2 * n - 2);
            if (p < n)
            {
                position = int(p);
                // The far end reports a bounce and the return to the start a loop; positions in
                // between report nothing.
                ph = p == n - 1 ? SpriteEvent::kBounce : (p == 0 ? SpriteEvent::kLoop : -1);
            }
            else
            {
                position = int(2 * n - 2 - p);
            }
        }
    }
    else
    {
        // Frames past the run stay on its last one: with four frames looped twice, k = 9 is held
        // at 7, which is position 3.
        std::int64_t kk =
            std::clamp<std::int64_t>(k, 0, ClampedCount(std::max<std::int64_t>(c, 1) * n) - 1);
        if (kk >= n)
        {
            kk %= n;
        }
        position = int(kk);
        if (position == 0)
        {
            // Effective frame 0 reports a loop as well. Update lets this replace a plain "next"
            // but not "began", so the opening frame is not announced as a loop.
            ph = SpriteEvent::kLoop;
        }
    }
    if (phase)
    {
        *phase = ph;
    }
    return GetFrameAt(position);
}

int SpriteObjectSequence::GetFrameAt(int i) const
{
    if (fStart >= 0)
    {
        // A consecutive run is not bounds-checked here; callers pass positions inside the
        // sequence, and SetBitmapFrame clamps the result to the sheet.
        return fStart + i;
    }
    if (fFrames.empty())
    {
        return 0;
    }
    return fFrames[std::size_t(std::clamp(i, 0, int(fFrames.size()) - 1))];
}

float SpriteObjectSequence::GetDurationAt(std::int64_t k) const
{
    if (fTimeArray.empty())
    {
        return fTimePerFrame;
    }
    // Going through GetPosition gives unrolled frames the duration of the position they show: in a
    // four-frame bounce, effective frame 4 lasts as long as position 2.
    return fTimeArray[std::size_t(GetPosition(k))];
}

// The time at which effective frame k begins at scale 1. With forward durations 100, 50 and 80, k
// = 7 is two whole periods of 230 plus 100, so 560.
std::int64_t SpriteObjectSequence::GetTimeForFrames(std::int64_t k) const
{
    if (k <= 0)
    {
        return 0;
    }
    if (fTimeArray.empty())
    {
        return std::int64_t(double(fTimePerFrame) * double(k));
    }
    // Whole periods at once, then the rest frame by frame.
    const std::int64_t n = fNumFrames;
    // One period is enough to sum, since durations repeat with it; this bounds the loops by the
    // sequence length and not by k.
    const std::int64_t period = fLoopDirection == kBounce && n >= 2 ? 2 * n - 2 : n;
    double periodSum = 0.0;
    for (std::int64_t j = 0; j < period; ++j)
    {
        periodSum += GetDurationAt(j);
    }
    double sum = periodSum * double(k / period);
    for (std::int64_t j = 0, rest = k % period; j < rest; ++j)
    {
        sum += GetDurationAt(j);
    }
    return std::int64_t(sum);
}

// --- SpriteObject ---

SpriteObject* SpriteObject::Create(Qel_Allocator* allocator, const ImageSheetHandle& sheet,
                                   SpritePlayer& player, ObjectFactory::Sprite factory)
{
    if (sheet.IsNull() || sheet->GetNumFrames() < 1)
    {
        return nullptr;
    }
    // The sheet has at least one frame by now, so frame 0 can give the rectangle its initial size.
    const ImageFrame* first = sheet->GetFrame(0);
    RectPath* path =
        RectPath::NewRect(allocator, float(first->GetWidth()), float(first->GetHeight()));
    return factory ? factory(allocator, path, sheet, player)
                   : new SpriteObject(path, allocator, sheet, player);
}

// Leaves the sprite without a sheet paint and outside the player's list; both come with
// Initialize.
SpriteObject::SpriteObject(RectPath* path, Qel_Allocator* allocator, const ImageSheetHandle& sheet,
                           SpritePlayer& player)
    : RectObject(allocator, path), fPaint(nullptr), fSheet(sheet), fSequences(), fPlayer(player),
      fTimeScale(1.0), fSequenceIndex(0), fFrame(0), fAnchorFrame(nullptr), fStartTime(0),
      fPausedTime(0), fTimeOffset(0), fTimeIndex(0), fNextFrameTime(0.f), fSpriteProperties(0)
{
    SetClassName("SpriteObject");
}

SpriteObject::~SpriteObject()
{
    // Leaves the player before anything is torn down, as the player was handed a plain pointer to
    // this sprite.
    fPlayer.RemoveSprite(this);
    // The path lets go of the fill first: one of the paints deleted below,
    // or (given from Lua) its own, which it deletes now.
    GetPath().SetProperty(ClosedPath::kIsFillBorrowed, IsOwnFill(GetPath().GetFill()));
    GetPath().ClosedPath::SetFill(nullptr);
    for (SpriteObjectSequence* sequence : fSequences)
    {
        delete sequence;
    }
    delete fPaint;
}

// Tells the paints this sprite deletes itself, its sheet paint and those of its sequences, from a
// fill that came from elsewhere. Null is not its own.
bool SpriteObject::IsOwnFill(const Paint* paint) const
{
    if (!paint)
    {
        return false;
    }
    if (paint == fPaint)
    {
        return true;
    }
    for (const SpriteObjectSequence* sequence : fSequences)
    {
        if (sequence->GetPaint() && static_cast<const Paint*>(sequence->GetPaint()) == paint)
        {
            return true;
        }
    }
    return false;
}

void SpriteObject::Initialize(Qel_Allocator* allocator)
{
    // fPaint is kept besides being the fill, so that SetSequence can return to it for a sequence
    // without its own paint.
    fPaint = ImageSheetPaint::NewBitmapWithFrame(allocator, fSheet, 0);
    SetFill(fPaint);
    fPlayer.AddSprite(this);
}

void SpriteObject::SetSpriteProperty(SpriteProperty p, bool value)
{
    fSpriteProperties = value ? std::uint16_t(fSpriteProperties | p)
                              : std::uint16_t(fSpriteProperties & ~std::uint16_t(p));
}

// Null while there are no sequences, because the index starts at 0 on an empty list; callers have
// to check.
SpriteObjectSequence* SpriteObject::CurrentSequence() const
{
    if (fSequenceIndex < 0 || fSequenceIndex >= int(fSequences.size()))
    {
        return nullptr;
    }
    return fSequences[std::size_t(fSequenceIndex)];
}

std::uint64_t SpriteObject::PlayerTime() const
{
    return fPlayer.GetTime();
}

void SpriteObject::AddSequence(SpriteObjectSequence* sequence)
{
    if (!sequence)
    {
        return;
    }
    // Raised once a sequence brings a sheet other than the sprite's. From then on a change of
    // sequence also has to change the fill.
    if (!IsSpriteProperty(kHasOwnSheets) && !sequence->GetSheet().IsNull() &&
        sequence->GetSheet().Get() != fSheet.Get())
    {
        SetSpriteProperty(kHasOwnSheets, true);
    }
    fSequences.push_back(sequence);
    // The first sequence is current at once and shows its opening frame. Later ones wait for
    // SetSequence.
    if (fSequences.size() == 1)
    {
        // The fill has to be switched before ShowFirstFrame, which sets the frame on whatever the
        // fill is.
        if (sequence->GetPaint() && IsSpriteProperty(kHasOwnSheets))
        {
            SetFill(sequence->GetPaint());
        }
        RestartScan();
        ShowFirstFrame();
    }
}

// Puts the duration scan back at frame 0. fNextFrameTime is the moment frame fTimeIndex ends, so
// it starts as the first duration.
void SpriteObject::RestartScan()
{
    fTimeIndex = 0;
    const SpriteObjectSequence* sequence = CurrentSequence();
    fNextFrameTime = sequence && sequence->HasTimeArray() ? sequence->GetDurationAt(0) : 0.f;
}

// Moves forward from where the last call stopped, so a call normally costs few steps. With
// durations 100, 50 and 80 and t = 120, frame 0 ends at 100, so the index becomes 1 and its end
// 150, where the scan stops. Going back in time needs RestartScan first.
void SpriteObject::ScanDurations(float t)
{
    const SpriteObjectSequence* sequence = CurrentSequence();
    if (!sequence || t < fNextFrameTime)
    {
        return;
    }
    const std::int64_t effective = sequence->GetEffectiveFrameCount();
    // A finite sequence stops scanning once its run is used up, however large t is.
    const bool finite = sequence->GetLoopCount() >= 1;
    for (;;)
    {
        ++fTimeIndex;
        fNextFrameTime += sequence->GetDurationAt(fTimeIndex);
        if (t < fNextFrameTime || (finite && fTimeIndex >= effective))
        {
            break;
        }
        if (!finite && t == fNextFrameTime && fTimeIndex >= effective)
        {
            break;
        }
    }
}

void SpriteObject::ShowFirstFrame()
{
    if (const SpriteObjectSequence* sequence = CurrentSequence())
    {
        SetBitmapFrame(sequence->GetStartFrame());
    }
}

// Works on the current fill rather than fPaint, since a sequence's own paint may be in place. A
// fill that is no image sheet paint is left alone.
void SpriteObject::SetBitmapFrame(int sheetFrame)
{
    Paint* fill = GetFill();
    ImageSheetPaint* paint =
        fill ? static_cast<ImageSheetPaint*>(fill->AsPaint(Paint::kImageSheet)) : nullptr;
    if (!paint)
    {
        return;
    }
    const ImageSheetHandle& sheet = paint->GetSheet();
    // A sequence can name frames its sheet lacks: frame 10 of an 8-frame sheet shows frame 7.
    paint->SetFrame(std::clamp(sheetFrame, 0, sheet->GetNumFrames() - 1));
    const ImageFrame* frame = paint->GetImageFrame();
    if (!frame)
    {
        return;
    }
    SetSelfBounds(float(frame->GetWidth()), float(frame->GetHeight()));
    // While frames advance, the flag still describes the previous frame, so leaving a trimmed
    // frame refreshes the transform as well. It must be updated after this test.
    if (frame->IsTrimmed() || IsSpriteProperty(kIsTrimmed))
    {
        DisplayObject::Invalidate(kTransformFlag);
        if (sheet->IsFrameTrimCorrected())
        {
            GetTransform().Invalidate();
        }
    }
    SetSpriteProperty(kIsTrimmed, frame->IsTrimmed());
    DisplayObject::Invalidate(kGeometryFlag);
    GetPath().ClosedPath::Invalidate(ClosedPath::kFillTextureSource);
}

void SpriteObject::Play()
{
    const SpriteObjectSequence* sequence = CurrentSequence();
    // Playing after the end starts over. Only the own-sheets flag is kept, as it describes the
    // sequences and not the playback.
    if (IsSpriteProperty(kHasEnded))
    {
        fSpriteProperties &= kHasOwnSheets;
        fFrame = 0;
        fStartTime = 0;
        fTimeOffset = 0;
        fPausedTime = 0;
        RestartScan();
        ShowFirstFrame();
    }
    const int effective = sequence ? sequence->GetEffectiveFrameCount() : 0;
    // A call during playback changes nothing, so the start time is not moved.
    if (IsSpriteProperty(kIsPlaying) && fFrame < effective)
    {
        return;
    }
    const std::uint64_t now = PlayerTime();
    if (fPausedTime != 0)
    {
        // Shifts the start so that the pause does not count: paused after 300 ms and resumed at
        // 5000, the start becomes 4700 and elapsed time goes on from 300.
        fStartTime = now - fPausedTime;
        fPausedTime = 0;
    }
    if (!IsSpriteProperty(kIsPlaying))
    {
        SetSpriteProperty(kIsPlaying, true);
        // Zero means no start time is set; after a pause the value worked out above is kept.
        if (fStartTime == 0)
        {
            fStartTime = now;
        }
    }
}

void SpriteObject::Pause()
{
    const SpriteObjectSequence* sequence = CurrentSequence();
    if (IsSpriteProperty(kIsPlaying) && sequence && fFrame < sequence->GetEffectiveFrameCount())
    {
        // Holds the time already played, not a clock reading, which lets Play rebuild the start
        // time from any later moment.
        fPausedTime = PlayerTime() - fStartTime;
        fStartTime = 0;
        SetSpriteProperty(kIsPlaying, false);
    }
}

// Rewinds to the first frame and stops. The current sequence, the time scale and the anchor frame
// stay as they are.
void SpriteObject::Reset()
{
    fSpriteProperties &= kHasOwnSheets;
    fFrame = 0;
    fStartTime = 0;
    fTimeOffset = 0;
    fPausedTime = 0;
    RestartScan();
    ShowFirstFrame();
}

// A null, unknown or already current name selects nothing new, but the sprite is still rewound and
// stopped by the Reset at the end.
void SpriteObject::SetSequence(const char* name)
{
    const SpriteObjectSequence* current = CurrentSequence();
    if (name && (!current || current->GetName() != name))
    {
        for (int i = 0, n = int(fSequences.size()); i < n; ++i)
        {
            SpriteObjectSequence* candidate = fSequences[std::size_t(i)];
            // If names repeat, the first match other than the current sequence is taken.
            if (i == fSequenceIndex || candidate->GetName() != name)
            {
                continue;
            }
            // Without own sheets, sequences all draw from the sprite's sheet, so the fill can
            // stay.
            if (IsSpriteProperty(kHasOwnSheets))
            {
                SetFill(candidate->GetPaint() ? static_cast<Paint*>(candidate->GetPaint())
                                              : static_cast<Paint*>(fPaint));
                DisplayObject::Invalidate(kGeometryFlag | kPaintFlag);
            }
            // The anchor frame was picked through the old sequence and may lie in another sheet,
            // so it is dropped and the transform recomputed.
            if (fAnchorFrame)
            {
                fAnchorFrame = nullptr;
                DisplayObject::Invalidate(kTransformFlag);
                GetTransform().Invalidate();
            }
            fSequenceIndex = i;
            break;
        }
    }
    // Must follow the change of index, since it shows the first frame of whichever sequence is
    // current.
    Reset();
}

// Moves the clock along with the frame; otherwise the next Update would work out the frame from
// the old elapsed time. Untimed sequences need just the frame number.
void SpriteObject::SetFrame(int index)
{
    const SpriteObjectSequence* sequence = CurrentSequence();
    if (!sequence)
    {
        return;
    }
    const int n = sequence->GetNumFrames();
    const int i = std::clamp(index, 0, n);
    bool hasTime = false;
    double t = 0.0;
    if (sequence->HasTimeArray())
    {
        t = double(sequence->GetTimeForFrames(i));
        hasTime = true;
    }
    else if (sequence->GetTime() > 0.f)
    {
        t = double(std::int64_t(double(sequence->GetTimePerFrame()) * i));
        hasTime = true;
    }
    if (hasTime)
    {
        if (std::fabs(fTimeScale - 1.0) > kEpsilon)
        {
            // Clock time shrinks as the scale grows: frame 4 at 125 ms a frame starts at 500,
            // which at scale 2 is reached after 250 ms.
            t /= fTimeScale;
        }
        const std::int64_t ms = std::int64_t(t);
        if (IsSpriteProperty(kIsPlaying) && fFrame < sequence->GetEffectiveFrameCount())
        {
            // While playing, the start is dated back by that time; otherwise it is stored as
            // paused time for the next Play to use.
            fStartTime = PlayerTime() - std::uint64_t(ms);
        }
        else
        {
            fPausedTime = std::uint64_t(ms);
        }
    }
    fFrame = i;
    // The scan only runs forward, so it starts from frame 0 again and catches up in the next
    // Update.
    RestartScan();
    SetBitmapFrame(sequence->GetFrame(i, nullptr));
}

namespace
{
// A time offset in milliseconds, kept within +-2^52 (about 140,000 years):
// scales far apart (1e300 after 0.05) give offsets no integer holds, and
// the frame's time adds its own milliseconds to the offset.
std::int64_t SpriteTimeOffset(double ms)
{
    constexpr double kLimit = 4503599627370496.0;
    // fmin and fmax return the other operand when one is NaN, so a NaN ends up as the upper limit.
    return LuaNumber::ToInt64(std::fmax(-kLimit, std::fmin(kLimit, ms)));
}
} // namespace

// Chooses an offset that keeps the sprite at the same point of its sequence under the new scale.
// When it is not playing, the point is the start of fFrame: at 500 ms, paused at 500 and with
// scale 2, the offset is 500 / 2 - 500 = -250.
void SpriteObject::SetTimeScale(double scale)
{
    const SpriteObjectSequence* sequence = CurrentSequence();
    if (sequence)
    {
        if (IsSpriteProperty(kIsPlaying) && fFrame < sequence->GetEffectiveFrameCount())
        {
            const double elapsed = double(std::int64_t(PlayerTime() - fStartTime));
            // Solves (elapsed + new offset) * new scale = (elapsed + old offset) * old scale.
            // After 1000 ms, going from scale 1 to 2 gives 1000 / 2 - 1000 = -500, and Update
            // still gets (1000 - 500) * 2 = 1000.
            fTimeOffset =
                SpriteTimeOffset((elapsed + double(fTimeOffset)) * fTimeScale / scale - elapsed);
        }
        else
        {
            // Signed: while paused the offset is usually negative.
            fTimeOffset = SpriteTimeOffset(double(sequence->GetTimeForFrames(fFrame)) / scale -
                                           double(fPausedTime));
        }
    }
    // Stored last, because the offset above is worked out with the old scale.
    fTimeScale = scale;
}

bool SpriteObject::IsPlaying() const
{
    const SpriteObjectSequence* sequence = CurrentSequence();
    return IsSpriteProperty(kIsPlaying) && sequence && fFrame < sequence->GetEffectiveFrameCount();
}

int SpriteObject::GetNumFrames() const
{
    const SpriteObjectSequence* sequence = CurrentSequence();
    return sequence ? sequence->GetNumFrames() : 0;
}

// The text belongs to the sequence, so the pointer is good only as long as that sequence is. Null
// without a current sequence.
const char* SpriteObject::GetSequenceName() const
{
    const SpriteObjectSequence* sequence = CurrentSequence();
    return sequence ? sequence->GetName().c_str() : nullptr;
}

int SpriteObject::GetFrame() const
{
    const SpriteObjectSequence* sequence = CurrentSequence();
    if (!sequence)
    {
        return 0;
    }
    const int n = sequence->GetNumFrames();
    const bool bounce = sequence->GetLoopDirection() == SpriteObjectSequence::kBounce;
    // A finished bounce rests on its first position and a finished forward run on its last.
    if (IsSpriteProperty(kHasEnded))
    {
        return bounce ? 0 : n - 1;
    }
    // fFrame counts unrolled frames: with four frames playing forward, 9 is position 1.
    return sequence->GetPosition(fFrame);
}

// Fixes the box used for anchoring to one frame, so that frames of other sizes do not shift the
// anchor. The pointer refers into the sheet of the current fill.
void SpriteObject::SetAnchorFrame(int index)
{
    const SpriteObjectSequence* sequence = CurrentSequence();
    if (!sequence)
    {
        return;
    }
    const int i = std::clamp(index, 0, sequence->GetNumFrames() - 1);
    Paint* fill = GetFill();
    const ImageSheetPaint* paint =
        fill ? static_cast<const ImageSheetPaint*>(fill->AsPaint(Paint::kImageSheet)) : nullptr;
    if (!paint)
    {
        return;
    }
    const ImageSheetHandle& sheet = paint->GetSheet();
    fAnchorFrame =
        sheet->GetFrame(std::clamp(sequence->GetFrame(i, nullptr), 0, sheet->GetNumFrames() - 1));
    DisplayObject::Invalidate(kTransformFlag);
    GetTransform().Invalidate();
}

void SpriteObject::Update(lua_State* L, std::uint64_t timeMs)
{
    SpriteObjectSequence* sequence = CurrentSequence();
    if (!sequence)
    {
        return;
    }
    const int n = sequence->GetNumFrames();
    const int c = sequence->GetLoopCount();
    const int effective = sequence->GetEffectiveFrameCount();
    // The last test keeps the unsigned subtraction further down from wrapping.
    if (!IsSpriteProperty(kIsPlaying) || fFrame >= effective || timeMs < fStartTime)
    {
        return;
    }
    const bool listens = HasListener(kSpriteListener);
    int phase = -1;
    int target = -1;
    // The first update after a start shows the current frame and reports "began" without
    // advancing; the clock is looked at from the next update on.
    if (!IsSpriteProperty(kHasBegun))
    {
        SetSpriteProperty(kHasBegun, true);
        target = fFrame;
        phase = listens ? SpriteEvent::kBegan : -1;
    }
    else if (sequence->IsFramePerUpdate())
    {
        // An untimed sequence moves one frame a call, whatever the clock or the time scale say.
        const int next = fFrame + 1;
        fFrame = next;
        phase = listens ? SpriteEvent::kNext : -1;
        if (c == 0)
        {
            if (next < effective)
            {
                target = next;
            }
            else
            {
                fFrame = target = 0;
                phase = listens ? SpriteEvent::kLoop : -1;
            }
        }
        else if (next < effective - 1)
        {
            target = next;
        }
        else
        {
            // Arriving at the last frame ends a finite run at once. The ended flag is what makes
            // the next Play start over.
            fFrame = target = effective - 1;
            if (!IsSpriteProperty(kHasEnded))
            {
                SetSpriteProperty(kIsPlaying, false);
                SetSpriteProperty(kHasEnded, true);
                phase = listens ? SpriteEvent::kEnded : -1;
            }
        }
    }
    else
    {
        const std::int64_t elapsed = std::int64_t(std::int32_t(timeMs - fStartTime)) + fTimeOffset;
        const double scale = std::fabs(fTimeScale - 1.0) <= kEpsilon ? 1.0 : fTimeScale;
        const float t = float(double(elapsed) * scale);
        std::int64_t k;
        if (sequence->HasTimeArray())
        {
            ScanDurations(t);
            k = fTimeIndex;
        }
        else
        {
            const double frames = double(t) / double(sequence->GetTimePerFrame());
            // Whole frames passed: 300 ms at 125 ms a frame is 2.4, so frame 2. Limits are applied
            // before the cast, as converting a double out of the integer's range is undefined.
            k = frames >= double(INT_MAX) ? INT_MAX : (frames < 0.0 ? 0 : std::int64_t(frames));
        }
        if (c == 0)
        {
            // Folds an endless run back into one period. With 8 effective frames, k = 8 while
            // frame 7 is shown gives r = 0, which is below 7 and so means a new round.
            const std::int64_t r = k % effective;
            if (k >= effective && r < fFrame)
            {
                phase = listens ? SpriteEvent::kLoop : -1;
                if (sequence->HasTimeArray())
                {
                    fTimeIndex = 0;
                }
                fFrame = target = 0;
            }
            k = r;
        }
        // Time may have passed several frames, which are then skipped. If the frame is unchanged,
        // target stays -1 and nothing is redrawn.
        if (k > fFrame)
        {
            phase = listens ? SpriteEvent::kNext : -1;
            // The run ends when its last frame appears, not when that frame's duration is over.
            if (c >= 1 && k >= effective - 1)
            {
                fFrame = target = effective - 1;
                if (!IsSpriteProperty(kHasEnded))
                {
                    SetSpriteProperty(kIsPlaying, false);
                    SetSpriteProperty(kHasEnded, true);
                    phase = listens ? SpriteEvent::kEnded : -1;
                }
            }
            else
            {
                fFrame = target = int(k);
            }
        }
    }
    (void)n;
    if (target >= 0 && target < effective)
    {
        int reported = -1;
        SetBitmapFrame(sequence->GetFrame(target, &reported));
        // A loop or bounce reported by the position replaces a plain "next", while "began" and
        // "ended" stand.
        if ((reported == SpriteEvent::kBounce || reported == SpriteEvent::kLoop) && listens &&
            phase == SpriteEvent::kNext)
        {
            phase = reported;
        }
    }
    // Sent last, once the sprite's state is settled, because the listener may call back into the
    // sprite.
    if (listens && phase >= 0 && L)
    {
        DispatchEventWithResult(L, SpriteEvent(phase));
    }
}

void SpriteObject::GetSelfBoundsForAnchor(Rect& rect) const
{
    if (!fAnchorFrame)
    {
        RectObject::GetSelfBoundsForAnchor(rect);
        return;
    }
    // Built from the anchor frame instead of the shown one, so the box keeps its size as frames
    // change.
    const float halfW = float(fAnchorFrame->GetWidth() / 2);
    const float halfH = float(fAnchorFrame->GetHeight() / 2);
    rect.xMin = -halfW;
    rect.yMin = -halfH;
    rect.xMax = halfW;
    rect.yMax = halfH;
}

bool SpriteObject::GetTrimmedFrameOffset(float& dx, float& dy, bool force) const
{
    const Paint* fill = GetFill();
    const ImageSheetPaint* paint = fill ? static_cast<const ImageSheetPaint*>(
                                              const_cast<Paint*>(fill)->AsPaint(Paint::kImageSheet))
                                        : nullptr;
    // force asks for the offset even when the sheet does not correct trimmed frames. On false, dx
    // and dy are left unwritten.
    if (!paint || paint->GetSheet().IsNull() ||
        (!force && !paint->GetSheet()->IsFrameTrimCorrected()))
    {
        return false;
    }
    const ImageFrame* frame = paint->GetImageFrame();
    if (!frame || !frame->IsTrimmed())
    {
        return false;
    }
    dx = frame->GetOffsetX();
    dy = frame->GetOffsetY();
    return true;
}

bool SpriteObject::GetTrimmedFrameOffsetForAnchor(float& dx, float& dy) const
{
    if (!fAnchorFrame)
    {
        return GetTrimmedFrameOffset(dx, dy, false);
    }
    if (fAnchorFrame->IsTrimmed())
    {
        dx = fAnchorFrame->GetOffsetX();
        dy = fAnchorFrame->GetOffsetY();
    }
    else
    {
        // An untrimmed anchor frame gives a zero offset and still returns true, so the shown
        // frame's own offset is not used in its place.
        dx = 0.f;
        dy = 0.f;
    }
    return true;
}

const LuaProxyVTable& SpriteObject::ProxyVTable() const
{
    return SpriteObjectProxyVTable::Constant();
}

} // namespace Qel
