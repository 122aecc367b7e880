#pragma once

#include "media/Qel_MediaInput.hpp"
#include "media/Qel_VideoSound.hpp"
#include "widgets/Qel_OverlayLayer.hpp"

#include <string>

namespace Qel
{

class OverlayCanvas;

// One clip playing on the runtime's clock: the picture is the frame due at
// the play position (exact under --fixed-step, where the clock is virtual),
// uploaded into a texture only when it changes and drawn into a rectangle
// by a fill mode; the sound plays in step through the mixing kit. Used by native video objects and
// the full-screen player.
class VideoPlayback
{
public:
    enum FillMode
    {
        kLetterbox = 0, // the whole picture, aspect kept, bars around
        kZoomEven,      // the rectangle filled, aspect kept, the picture cropped
        kZoomStretch,   // the rectangle filled, the picture stretched
    };
    // What Advance reports.
    enum Event
    {
        kNothing = 0,
        kReady,
        kFailed,
        kEnded,
    };

    explicit VideoPlayback(OverlayLayer& overlay);
    ~VideoPlayback();
    VideoPlayback(const VideoPlayback&) = delete;
    VideoPlayback& operator=(const VideoPlayback&) = delete;

    // Opens the clip now; "ready" or "failed" is reported by the next
    // Advance. False when it cannot be opened.
    bool Load(const char* pathOrUrl, bool remote);
    void Unload();
    bool IsLoaded() const { return fInput.IsOpen(); }
    bool IsReady() const { return fReady; }

    void Play();
    void Pause();
    bool IsPlaying() const { return fPlaying; }
    void Seek(double seconds);
    void SetMuted(bool muted);

    // Seconds; NaN when nothing is loaded (and, for the total, while the
    // length is unknown or the clip is not ready).
    double CurrentTime() const;
    double TotalTime() const;

    // Once a frame: moves the play position with the runtime's clock and
    // answers the event due (at most one a call).
    Event Advance();

    // Draws the picture into the item-local rectangle (0, 0, w, h) of the
    // placement.
    void Draw(OverlayCanvas& canvas, const MOverlayItem::Placement& placement, FillMode mode,
              float x, float y, float w, float h);

    static FillMode ToFillMode(const char* name);
    static const char* FillModeName(FillMode mode);

    MediaInput& Input() { return fInput; }

private:
    double Now() const;

    OverlayLayer& fOverlay;
    MediaInput fInput;
    VideoSound fSound; // reads fInput: goes first
    Event fDue = kNothing;
    bool fReady = false;
    bool fPlaying = false;
    bool fEnded = false;
    bool fMuted = false;
    double fPosition = 0.0;  // play position when the clock last started
    double fStartedAt = 0.0; // runtime seconds when it started
    unsigned fTexture = 0;
    bool fPictureChanged = true;
    int fTextureWidth = 0;
    int fTextureHeight = 0;
};

} // namespace Qel
