#pragma once

#include "Qel_ImageSheet.hpp"
#include "Qel_ObjectFactory.hpp"
#include "Qel_RectObject.hpp"

#include <cstdint>
#include <string>
#include <vector>

struct lua_State;
struct Qel_Allocator;

namespace Qel
{

class ImageFrame;
class ImageSheetPaint;
class SpritePlayer;

// One named run of sheet frames with its timing and looping rules. Frame
// indices are 0-based here (1-based in Lua). Loops and bounces are played as
// a run of "effective" frames in which they are unrolled.
class SpriteObjectSequence
{
public:
    enum Direction
    {
        kForward = 0,
        kBounce = 1,
    };

    // Largest frame number, start and count a sequence takes.
    static const int kMaxFrameValue = 32767;

    // Reads the sequence table at index; null when it names no frames (or
    // names them out of range, with a warning naming the sequence).
    static SpriteObjectSequence* Create(Qel_Allocator* allocator, lua_State* L, int index);

    SpriteObjectSequence(const char* name, int numFrames);
    ~SpriteObjectSequence();

    SpriteObjectSequence(const SpriteObjectSequence&) = delete;
    SpriteObjectSequence& operator=(const SpriteObjectSequence&) = delete;

    // Nothing when the sequence already has its own paint or the sheet is empty.
    void SetSheet(Qel_Allocator* allocator, const ImageSheetHandle& sheet);
    ImageSheetPaint* GetPaint() const { return fPaint; }
    const ImageSheetHandle& GetSheet() const { return fSheet; }

    const std::string& GetName() const { return fName; }
    int GetNumFrames() const { return fNumFrames; }
    int GetLoopCount() const { return fLoopCount; }
    int GetLoopDirection() const { return fLoopDirection; }
    float GetTime() const { return fTime; }
    float GetTimePerFrame() const { return fTimePerFrame; }
    bool HasTimeArray() const { return !fTimeArray.empty(); }
    // Advances one frame per display frame (no duration given).
    bool IsFramePerUpdate() const { return fTime <= 0.f && !HasTimeArray(); }

    // The run length with loops and bounces unrolled.
    int GetEffectiveFrameCount() const;
    // The sheet frame of effective frame k; *phase (when not null) becomes
    // the sprite phase the position reports (loop or bounce), else -1.
    int GetFrame(int k, int* phase) const;
    // The position within the sequence (0..n-1) effective frame k shows,
    // without clamping to the run.
    int GetPosition(std::int64_t k) const;
    int GetStartFrame() const { return GetFrameAt(0); }
    int GetFrameAt(int i) const;
    // Time of the first k effective frames, truncated.
    std::int64_t GetTimeForFrames(std::int64_t k) const;
    // Duration of effective frame k (per-frame durations only).
    float GetDurationAt(std::int64_t k) const;

private:
    ImageSheetPaint* fPaint;
    ImageSheetHandle fSheet;
    std::string fName;
    float fTime;
    std::vector<float> fTimeArray;
    float fTimePerFrame;
    int fNumFrames;
    int fStart;
    std::vector<int> fFrames;
    int fLoopCount;
    int fLoopDirection;

    friend class SpriteObject;
};

// A rectangle whose fill shows one frame of an image sheet at a time. It
// plays one of its sequences, advanced by the display's sprite player, and
// reports progress as "sprite" events.
class SpriteObject : public RectObject
{
public:
    enum SpriteProperty : std::uint16_t
    {
        kIsPlaying = 0x01,
        kHasBegun = 0x02,
        kHasEnded = 0x04,
        kIsRemoved = 0x08,
        kHasOwnSheets = 0x10,
        kIsTrimmed = 0x20,
    };

    // Null for a sheet without frames. A factory builds the sprite instead
    // of the constructor.
    static SpriteObject* Create(Qel_Allocator* allocator, const ImageSheetHandle& sheet,
                                SpritePlayer& player, ObjectFactory::Sprite factory = nullptr);

    SpriteObject(RectPath* path, Qel_Allocator* allocator, const ImageSheetHandle& sheet,
                 SpritePlayer& player);
    ~SpriteObject() override;

    // After the push: makes the sheet paint the fill and joins the player.
    void Initialize(Qel_Allocator* allocator);
    // Takes ownership; null is ignored.
    void AddSequence(SpriteObjectSequence* sequence);

    void Play();
    void Pause();
    void Reset();
    void SetSequence(const char* name);
    void SetFrame(int index);
    void SetTimeScale(double scale);
    double GetTimeScale() const { return fTimeScale; }
    bool IsPlaying() const;
    int GetNumFrames() const;
    const char* GetSequenceName() const;
    int GetNumSequences() const { return int(fSequences.size()); }
    // The 0-based frame of the current sequence being shown.
    int GetFrame() const;
    void SetAnchorFrame(int index);

    // Run by the sprite player once a frame; timeMs is the player's time.
    void Update(lua_State* L, std::uint64_t timeMs);

    bool IsSpriteProperty(SpriteProperty p) const { return (fSpriteProperties & p) != 0; }
    void SetSpriteProperty(SpriteProperty p, bool value);

    // DisplayObject
    void GetSelfBoundsForAnchor(Rect& rect) const override;
    bool GetTrimmedFrameOffset(float& dx, float& dy, bool force = false) const override;
    bool GetTrimmedFrameOffsetForAnchor(float& dx, float& dy) const override;
    const LuaProxyVTable& ProxyVTable() const override;
    bool IsOwnFill(const Paint* paint) const override;

private:
    SpriteObjectSequence* CurrentSequence() const;
    std::uint64_t PlayerTime() const;
    void RestartScan();
    void ScanDurations(float t);
    void SetBitmapFrame(int sheetFrame);
    void ShowFirstFrame();

    ImageSheetPaint* fPaint;
    ImageSheetHandle fSheet;
    std::vector<SpriteObjectSequence*> fSequences;
    SpritePlayer& fPlayer;
    double fTimeScale;
    int fSequenceIndex;
    int fFrame;
    const ImageFrame* fAnchorFrame;
    std::uint64_t fStartTime;
    std::uint64_t fPausedTime;
    std::int64_t fTimeOffset;
    std::int64_t fTimeIndex;
    float fNextFrameTime;
    std::uint16_t fSpriteProperties;
    // The sprite's index in its player's list, -1 when not on it.
    int fPlayerSlot = -1;

    friend class SpritePlayer;
};

} // namespace Qel
