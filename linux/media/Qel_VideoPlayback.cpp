/*
 * Plays a clip by working out a position from the runtime's clock and asking the input for the
 * picture due then. Load opens the clip and leaves an event in fDue; the next Advance hands it
 * out, and from then on Advance moves the picture, tops up the sound and detects the end. Draw
 * uploads the picture when fPictureChanged is set and places it by the fill mode. The position is
 * fPosition plus the time since fStartedAt while playing, and fPosition alone otherwise.
 */
#include "media/Qel_VideoPlayback.hpp"

#include "Qel_Runtime.hpp"
#include "backends/gl/Qel_OverlayCanvas.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Qel
{

namespace
{

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

VideoPlayback::VideoPlayback(OverlayLayer& overlay) : fOverlay(overlay) {}

VideoPlayback::~VideoPlayback()
{
    fOverlay.ReleaseTexture(fTexture);
}

double VideoPlayback::Now() const
{
    const Runtime* runtime = fOverlay.GetRuntime();
    return runtime ? runtime->GetElapsedMS() / 1000.0 : 0.0;
}

bool VideoPlayback::Load(const char* pathOrUrl, bool remote)
{
    Unload();
    const bool opened = fInput.Open(pathOrUrl, remote ? MediaInput::kRemote : MediaInput::kFile);
    if (opened)
    {
        // The sound is set up before anything is read, so none is lost.
        fSound.Open(fInput);
        fSound.SetMuted(fMuted);
        // The first picture shows as soon as the clip is ready.
        fInput.AdvanceTo(0.0);
    }
    fDue = opened ? kReady : kFailed;
    // Set for the new clip even if its size matches the old one, since the texture outlives Unload
    // and still holds the earlier picture.
    fPictureChanged = true;
    fOverlay.Invalidate();
    return opened;
}

void VideoPlayback::Unload()
{
    // The sound reads from the input, so it lets go before the input closes.
    fSound.Close();
    fInput.Close();
    fDue = kNothing;
    fReady = fPlaying = fEnded = false;
    fPosition = fStartedAt = 0.0;
}

void VideoPlayback::Play()
{
    // After the end Play does nothing until Seek or a new Load clears fEnded.
    if (!fInput.IsOpen() || fPlaying || fEnded)
    {
        return;
    }
    fPlaying = true;
    fStartedAt = Now();
    fSound.Start();
}

void VideoPlayback::Pause()
{
    if (fPlaying)
    {
        // Must be read before fPlaying is cleared, because CurrentTime then stops adding the time
        // that has run.
        fPosition = CurrentTime();
        fPlaying = false;
        fSound.Pause();
    }
}

void VideoPlayback::SetMuted(bool muted)
{
    fMuted = muted;
    fSound.SetMuted(muted);
}

void VideoPlayback::Seek(double seconds)
{
    if (!fInput.IsOpen())
    {
        return;
    }
    // Written as a negated comparison so that NaN becomes 0 along with negative values.
    if (!(seconds > 0.0))
    {
        seconds = 0.0;
    }
    const double total = fInput.Duration();
    if (std::isfinite(total) && seconds > total)
    {
        seconds = total;
    }
    // Queued sound belongs to the old position, so it is dropped before the input moves; the Pump
    // afterwards refills from the new one if the clip is playing.
    fSound.Flush();
    fInput.Seek(seconds);
    fSound.Pump();
    fPosition = seconds;
    fStartedAt = Now();
    fEnded = false;
    fPictureChanged = true;
    fOverlay.Invalidate();
}

double VideoPlayback::CurrentTime() const
{
    if (!fInput.IsOpen())
    {
        return kNaN;
    }
    if (!fPlaying)
    {
        return fPosition;
    }
    // With fPosition 2.0, fStartedAt 10.0 and the clock at 10.5 this gives 2.5. The max keeps a
    // clock that reads earlier than the start from moving the position back.
    double t = fPosition + std::max(0.0, Now() - fStartedAt);
    const double total = fInput.Duration();
    if (std::isfinite(total))
    {
        t = std::min(t, total);
    }
    return t;
}

double VideoPlayback::TotalTime() const
{
    return fReady ? fInput.Duration() : kNaN;
}

VideoPlayback::Event VideoPlayback::Advance()
{
    if (fDue != kNothing)
    {
        const Event e = fDue;
        fDue = kNothing;
        // Ticks before this one returned without advancing the picture, even if Play was already
        // called.
        fReady = e == kReady;
        return e;
    }
    if (!fPlaying || !fReady)
    {
        return kNothing;
    }
    const double t = CurrentTime();
    if (fInput.AdvanceTo(t))
    {
        fPictureChanged = true;
        fOverlay.Invalidate();
    }
    fSound.Pump();
    const double total = fInput.Duration();
    const bool atEnd =
        std::isfinite(total) ? t >= total - 1e-9 : (fInput.VideoEnded() && fInput.AudioEnded());
    if (!atEnd)
    {
        return kNothing;
    }
    // Stored before fPlaying is cleared, so CurrentTime goes on answering the end position.
    fPosition = t;
    fPlaying = false;
    fEnded = true;
    // Whatever sound is queued past the end goes with the picture.
    fSound.Pause();
    fSound.Flush();
    return kEnded;
}

void VideoPlayback::Draw(OverlayCanvas& canvas, const MOverlayItem::Placement& placement,
                         FillMode mode, float x, float y, float w, float h)
{
    if (!fInput.IsOpen() || !fInput.HasVideo() || w <= 0.f || h <= 0.f)
    {
        return;
    }
    const int vw = fInput.Width();
    const int vh = fInput.Height();
    if (fPictureChanged || !fTexture)
    {
        if (fTexture && vw == fTextureWidth && vh == fTextureHeight)
        {
            canvas.Update(fTexture, fInput.Pixels(), vw, vh);
        }
        else
        {
            fTexture = canvas.Upload(fTexture, fInput.Pixels(), vw, vh);
            fTextureWidth = vw;
            fTextureHeight = vh;
        }
        fPictureChanged = false;
    }
    float uv[4] = {0.f, 0.f, 1.f, 1.f};
    float left = x, top = y, width = w, height = h;
    if (mode == kLetterbox)
    {
        // The smaller ratio makes the whole picture fit: 1920x1080 in 800x600 scales by 0.4167 to
        // 800x450, with 75 above and below.
        const float scale = std::min(w / float(vw), h / float(vh));
        width = vw * scale;
        height = vh * scale;
        left = x + (w - width) / 2.f;
        top = y + (h - height) / 2.f;
    }
    else if (mode == kZoomEven)
    {
        // The view clips to its bounds: the part of the picture outside is
        // left out of the texture coordinates.
        const float scale = std::max(w / float(vw), h / float(vh));
        // The same clip scaled by 0.5556 is 1066.7 wide, so du is (1 - 0.75) / 2 = 0.125 and the
        // texture is read from 0.125 to 0.875 across, in full height.
        const float du = (1.f - w / (vw * scale)) / 2.f;
        const float dv = (1.f - h / (vh * scale)) / 2.f;
        uv[0] = du;
        uv[1] = dv;
        uv[2] = 1.f - du;
        uv[3] = 1.f - dv;
    }
    // Clockwise from the top left; each corner goes through the placement separately, so the quad
    // follows its transform.
    float corners[8];
    placement.ToScreen(left, top, corners[0], corners[1]);
    placement.ToScreen(left + width, top, corners[2], corners[3]);
    placement.ToScreen(left + width, top + height, corners[4], corners[5]);
    placement.ToScreen(left, top + height, corners[6], corners[7]);
    canvas.DrawQuad(fTexture, corners, uv, 1.f, 1.f, 1.f, placement.alpha);
}

VideoPlayback::FillMode VideoPlayback::ToFillMode(const char* name)
{
    if (name && !std::strcmp(name, "zoomEven"))
    {
        return kZoomEven;
    }
    if (name && !std::strcmp(name, "zoomStretch"))
    {
        return kZoomStretch;
    }
    // Null and unknown names fall back to letterbox.
    return kLetterbox;
}

const char* VideoPlayback::FillModeName(FillMode mode)
{
    switch (mode)
    {
    case kZoomEven:
        return "zoomEven";
    case kZoomStretch:
        return "zoomStretch";
    default:
        return "letterbox";
    }
}

} // namespace Qel
