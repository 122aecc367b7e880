/*
 * Shows a picker in the overlay, either a list of files or a camera with a shutter, and passes the
 * choice to the image or video provider that asked. Present opens it, Touch or the Answer calls
 * choose, and Finish closes it and answers the delegate. While the camera shows, PollFrame keeps
 * posting itself, refreshing the picture and feeding a running recording. The providers turn the
 * answer into a result for DidDismiss: a picture as a bitmap or a written file, a clip as a URL
 * with its size and length.
 */
#include "media/Qel_LinuxMediaProvider.hpp"

#include "Qel_Clock.hpp"
#include "Qel_FileUtils.hpp"
#include "Qel_HitEvent.hpp"
#include "Qel_LinuxLog.hpp"
#include "Qel_MemoryBitmap.hpp"
#include "Qel_PlatformBitmap.hpp"
#include "Qel_Text.hpp"
#include "Qel_VideoSelectionResult.hpp"
#include "app/Qel_LinuxPlatform.hpp"
#include "backends/gl/Qel_LinuxGLView.hpp"
#include "graphics/Qel_LinuxImageWriter.hpp"
#include "media/Qel_ClipRecorder.hpp"
#include "media/Qel_ClipSound.hpp"
#include "media/Qel_LinuxCamera.hpp"
#include "media/Qel_MediaInput.hpp"
#include "widgets/Qel_OverlayImage.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Qel
{

namespace
{

// The picker presented last, while it is open. Dismiss and the destructor clear it just when it is
// still their own, so one picker closing leaves another's entry alone.
LinuxMediaProvider* sCurrent = nullptr;

// Paint and Touch both measure by these, so what is drawn and what reacts to a tap stay in the
// same place.
constexpr int kBarHeight = 44;
constexpr int kRowHeight = 44;
constexpr int kShutterBar = 96;
constexpr int kShutterSize = 64;

bool EndsWith(const std::string& text, const char* ending)
{
    const std::size_t n = std::strlen(ending);
    return text.size() >= n && text.compare(text.size() - n, n, ending) == 0;
}

std::string AbsolutePath(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
    {
        return path;
    }
    char cwd[4096];
    if (!getcwd(cwd, sizeof(cwd)))
    {
        return path;
    }
    return std::string(cwd) + "/" + path;
}

// Whole seconds of a clip (truncated), 0 when it cannot be told. The probe
// reads files only: a clip cannot make the reader reach anywhere else.
std::int32_t ClipSeconds(const std::string& path)
{
    MediaProbe probe;
    return MediaInput::Probe(path.c_str(), probe) ? std::int32_t(probe.duration) : 0;
}

} // namespace

// ------------------------------------------------------------ the picker

LinuxMediaProvider::LinuxMediaProvider(const LinuxPlatform& platform) : fPlatform(platform) {}

// The overlay was given a pointer to this item, so a picker destroyed while it shows is taken out
// first. Its delegate gets no answer.
LinuxMediaProvider::~LinuxMediaProvider()
{
    if (fDelegate)
    {
        fPlatform.GetOverlay().RemoveItem(this);
        fDelegate = nullptr;
    }
    if (sCurrent == this)
    {
        sCurrent = nullptr;
    }
}

LinuxMediaProvider* LinuxMediaProvider::Current()
{
    return sCurrent;
}

bool LinuxMediaProvider::IsPictureName(const std::string& name)
{
    const std::string lower = Text::Lower(name);
    return EndsWith(lower, ".png") || EndsWith(lower, ".jpg") || EndsWith(lower, ".jpeg");
}

bool LinuxMediaProvider::IsClipName(const std::string& name)
{
    static const char* const kEndings[] = {".mkv", ".mp4", ".m4v", ".mov", ".webm", ".avi"};
    const std::string lower = Text::Lower(name);
    for (const char* ending : kEndings)
    {
        if (EndsWith(lower, ending))
        {
            return true;
        }
    }
    return false;
}

std::vector<std::string> LinuxMediaProvider::ListFolder(const std::string& folder, bool movies)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
    {
        return names;
    }
    while (dirent* entry = readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.' || !(movies ? IsClipName(name) : IsPictureName(name)) ||
            !Qel_IsRegularFile(folder + "/" + name))
        {
            continue;
        }
        names.push_back(name);
    }
    closedir(dir);
    // Sorted by byte value, so "B.png" comes before "a.png"; readdir promises no order of its own.
    std::sort(names.begin(), names.end());
    return names;
}

void LinuxMediaProvider::Present(int source, bool movies, MResultDelegate& delegate,
                                 int maxDuration, int quality)
{
    // An earlier session still open gets its DidCancel before its delegate is replaced.
    if (fDelegate)
    {
        AnswerCancel();
    }
    fDelegate = &delegate;
    fMovies = movies;
    fMaxDuration = maxDuration;
    fQuality = quality;
    fCameraSource = source == 1;
    fFolder = fPlatform.PicturesDirectory();
    fFiles.clear();
    if (fCameraSource)
    {
        // Two numberings meet here: source 1 of the picker is the camera, while 0 for LinuxCamera
        // is the first device, not mirrored. If the camera does not start, its Width() is 0, and
        // the shutter then takes neither a shot nor a recording.
        fCamera.reset(new LinuxCamera(0));
        fCamera->Start();
    }
    else
    {
        fFiles = ListFolder(fFolder, movies);
    }
    // Without a view the size stays 0, and GetPlacement then reports nothing to place.
    fWidth = fHeight = 0;
    if (LinuxGLView* view = fPlatform.GetGLView())
    {
        view->ScreenPixelSize(fWidth, fHeight);
    }
    sCurrent = this;
    OverlayLayer& overlay = fPlatform.GetOverlay();
    overlay.AddItem(this);
    if (fCamera)
    {
        PollFrame();
    }
}

// While the camera shows, each frame looks for a new picture.
void LinuxMediaProvider::PollFrame()
{
    OverlayLayer& overlay = fPlatform.GetOverlay();
    if (fCamera && fCamera->Poll())
    {
        overlay.Invalidate(this);
    }
    if (fRecorder)
    {
        // Every frame adds the picture shown now, at its time.
        const double seconds = RecordedSeconds();
        RecordSound(seconds);
        // A recorder destroyed before its Finish removes the file, so a recording that fails here
        // leaves none behind, and the picker stays open for another try.
        if (!fRecorder->AddFrame(fCamera->Pixels(), seconds))
        {
            QEL_LINUX_LOG("ERROR: the recording %s could not be written", fClipPath.c_str());
            fRecorder.reset();
            fSound.reset();
            overlay.Invalidate(this);
        }
        else if (fMaxDuration > 0 && seconds >= fMaxDuration)
        {
            StopRecording();
            return;
        }
    }
    overlay.PostLater(this, Clock::Now(), [this]() { PollFrame(); });
}

void LinuxMediaProvider::RecordSound(double seconds)
{
    if (!fSound || !fRecorder)
    {
        return;
    }
    fSound->Take(seconds, fSoundTaken);
    if (!fSoundTaken.empty() && !fRecorder->AddSound(fSoundTaken.data(), int(fSoundTaken.size())))
    {
        fSound.reset(); // the picture goes on; the failure shows at Finish
    }
}

double LinuxMediaProvider::RecordedSeconds() const
{
    return double(Clock::TicksToMicroseconds(Clock::Now() - fRecordStart)) / 1e6;
}

void LinuxMediaProvider::StartRecording()
{
    if (!fCamera || fCamera->Width() == 0)
    {
        return;
    }
    // Counts across all pickers, and the process id keeps two running programs apart: the third
    // recording of process 4242 is korvel-capture-4242-3.mkv.
    static int sCount = 0;
    fClipPath = fPlatform.ResolvePath(
        ("korvel-capture-" + std::to_string(getpid()) + "-" + std::to_string(++sCount) + ".mkv")
            .c_str(),
        2 /* temporary */, 0);
    // Sound from the capture device; the fake camera has a fake tone.
    fSound.reset(new ClipSound());
    // The sound starts before the file is opened, because its success decides whether the file
    // gets a sound stream.
    if (!fSound->Start(LinuxCamera::GetMode() == LinuxCamera::kFake, ClipRecorder::kSoundRate))
    {
        fSound.reset();
        static bool sTold = false;
        if (!sTold)
        {
            sTold = true;
            QEL_LINUX_LOG("WARNING: no sound capture device: camera recordings have no sound");
        }
    }
    std::string error;
    fRecorder.reset(new ClipRecorder());
    if (fClipPath.empty() || !fRecorder->Open(fClipPath, fCamera->Width(), fCamera->Height(),
                                              fQuality, fSound != nullptr, error))
    {
        QEL_LINUX_LOG("ERROR: a recording cannot be started in %s: %s", fClipPath.c_str(),
                      error.c_str());
        fRecorder.reset();
        fSound.reset();
        return;
    }
    // Time 0 is taken after Open, so the time spent opening does not count in the pictures'
    // stamps.
    fRecordStart = Clock::Now();
    fRecorder->AddFrame(fCamera->Pixels(), 0.0);
    fPlatform.GetOverlay().Invalidate(this);
}

void LinuxMediaProvider::StopRecording()
{
    if (!fRecorder)
    {
        return;
    }
    // One time serves for both, so the last sound and the last picture are taken up to the same
    // moment.
    const double seconds = RecordedSeconds();
    RecordSound(seconds);
    fSound.reset();
    // Taken out of the member first, so the picker no longer counts as recording whether or not
    // Finish succeeds; the recorder itself goes when this method returns.
    std::unique_ptr<ClipRecorder> recorder(std::move(fRecorder));
    recorder->AddFrame(fCamera->Pixels(), seconds);
    if (!recorder->Finish())
    {
        QEL_LINUX_LOG("ERROR: the recording %s could not be finished", fClipPath.c_str());
        fPlatform.GetOverlay().Invalidate(this);
        return;
    }
    Finish(fClipPath, nullptr);
}

void LinuxMediaProvider::Dismiss()
{
    fPlatform.GetOverlay().RemoveItem(this);
    if (sCurrent == this)
    {
        sCurrent = nullptr;
    }
}

// The way out of a session for every answer. The delegate is cleared and the picker dismissed
// before the answer goes out, so a delegate that calls Present from within it finds the picker
// closed. An empty path without a shot means cancelled. The shot passes to the delegate, which has
// to delete it or hand it on; without a delegate it is deleted here.
void LinuxMediaProvider::Finish(const std::string& path, PlatformBitmap* shot)
{
    MResultDelegate* delegate = fDelegate;
    fDelegate = nullptr;
    Dismiss();
    fRecorder.reset();
    fSound.reset();
    fCamera.reset();
    if (!delegate)
    {
        delete shot;
        return;
    }
    if (path.empty() && !shot)
    {
        delegate->DidCancel();
    }
    else
    {
        delegate->DidPick(path, shot);
    }
}

// A path that is refused leaves the picker open. The name's ending is not checked, so any regular
// file will do.
bool LinuxMediaProvider::AnswerWithFile(const std::string& path)
{
    if (!fDelegate || !Qel_IsRegularFile(path))
    {
        return false;
    }
    Finish(AbsolutePath(path), nullptr);
    return true;
}

void LinuxMediaProvider::AnswerCancel()
{
    if (fDelegate)
    {
        Finish(std::string(), nullptr);
    }
}

// The pixels are copied, so the shot outlives the camera, which Finish deletes before it answers.
// The caller owns the result; null means there is no picture or the bitmap has no bits to write
// to.
PlatformBitmap* LinuxMediaProvider::TakeShot() const
{
    if (!fCamera || fCamera->Width() == 0)
    {
        return nullptr;
    }
    MemoryBitmap* shot = new MemoryBitmap(fPlatform.GetAllocator(), std::uint32_t(fCamera->Width()),
                                          std::uint32_t(fCamera->Height()), PlatformBitmap::kRGBA);
    if (!shot->GetWritableBits())
    {
        delete shot;
        return nullptr;
    }
    std::memcpy(shot->GetWritableBits(), fCamera->Pixels(),
                std::size_t(fCamera->Width()) * std::size_t(fCamera->Height()) * 4);
    // The camera's conversion writes alpha 255, and with that the plain and the premultiplied
    // colours are the same.
    shot->SetProperty(PlatformBitmap::kIsPremultiplied, true);
    return shot;
}

bool LinuxMediaProvider::GetPlacement(Placement& out) const
{
    if (!fDelegate || fWidth <= 0 || fHeight <= 0)
    {
        return false;
    }
    out.width = float(fWidth);
    out.height = float(fHeight);
    out.centerX = fWidth * 0.5f;
    out.centerY = fHeight * 0.5f;
    return true;
}

void LinuxMediaProvider::Paint(OverlayImage& image)
{
    const int w = image.Width();
    const int h = image.Height();
    const LinuxFont& font = OverlayLayer::SystemFont(16.f, false);
    const LinuxFont& bold = OverlayLayer::SystemFont(17.f, true);
    const OverlayColor accent = MakeOverlayColor(0, 122, 255);
    if (fCameraSource)
    {
        image.Clear(MakeOverlayColor(0, 0, 0));
        const int areaH = std::max(1, h - kShutterBar);
        if (fCamera && fCamera->Width() > 0)
        {
            // The picture fitted into the area above the shutter bar.
            const int cw = fCamera->Width();
            const int ch = fCamera->Height();
            // The smaller ratio makes both sides fit. In a 320 x 480 view the area is 384 high, so
            // 640 x 480 gives min(0.5, 0.8) = 0.5: a picture of 320 x 240, placed 72 down.
            const double scale = std::min(double(w) / cw, double(areaH) / ch);
            const int dw = std::max(1, int(cw * scale));
            const int dh = std::max(1, int(ch * scale));
            const int x0 = (w - dw) / 2;
            const int y0 = (areaH - dh) / 2;
            image.DrawImage(fCamera->Pixels(), cw, ch, std::size_t(cw) * 4u, false, x0, y0, dw, dh);
        }
        const int cx = w / 2;
        const int cy = h - kShutterBar / 2;
        image.FillRoundRect(cx - kShutterSize / 2, cy - kShutterSize / 2, kShutterSize,
                            kShutterSize, kShutterSize / 2, MakeOverlayColor(255, 255, 255));
        if (fMovies && fRecorder)
        {
            // A small square while recording, since the same button then stops; the round mark
            // below means ready to record.
            image.FillRoundRect(cx - 14, cy - 14, 28, 28, 4, MakeOverlayColor(230, 30, 30));
        }
        else if (fMovies)
        {
            image.FillRoundRect(cx - 22, cy - 22, 44, 44, 22, MakeOverlayColor(230, 30, 30));
        }
        image.DrawText(bold, "Cancel", w - 80, 28, MakeOverlayColor(255, 255, 255));
        return;
    }
    image.Clear(MakeOverlayColor(255, 255, 255));
    image.FillRect(0, 0, w, kBarHeight, MakeOverlayColor(246, 246, 246));
    image.FillRect(0, kBarHeight - 1, w, 1, MakeOverlayColor(200, 200, 200));
    image.DrawText(bold, fMovies ? "Videos" : "Photos", 12, 28, MakeOverlayColor(0, 0, 0));
    image.DrawText(bold, "Cancel", w - 80, 28, accent);
    if (fFiles.empty())
    {
        image.DrawText(font, fMovies ? "No videos" : "No photos", 12, kBarHeight + 28,
                       MakeOverlayColor(128, 128, 128));
        return;
    }
    for (std::size_t i = 0; i < fFiles.size(); ++i)
    {
        const int top = kBarHeight + int(i) * kRowHeight;
        if (top >= h)
        {
            break;
        }
        image.DrawText(font, fFiles[i], 12, top + 28, MakeOverlayColor(0, 0, 0));
        image.FillRect(12, top + kRowHeight - 1, w - 12, 1, MakeOverlayColor(220, 220, 220));
    }
}

// Acts when the finger lifts, and only if it is still within 10 pixels of its start in both
// directions, so a drag or a cancelled touch chooses nothing.
void LinuxMediaProvider::Touch(int phase, float x, float y)
{
    if (phase == TouchEvent::kBegan)
    {
        fTouchX = x;
        fTouchY = y;
        return;
    }
    if (phase != TouchEvent::kEnded || std::abs(x - fTouchX) > 10.f || std::abs(y - fTouchY) > 10.f)
    {
        return;
    }
    // Checked ahead of both layouts, as Cancel sits in the same corner in each. The word is drawn
    // from 80 pixels before the right edge, and the area that reacts begins 20 pixels earlier.
    if (y < kBarHeight && x > fWidth - 100)
    {
        AnswerCancel();
        return;
    }
    if (fCameraSource)
    {
        const float dx = x - fWidth * 0.5f;
        const float dy = y - (fHeight - kShutterBar * 0.5f);
        // Compares squares, so no root is needed: 64 x 64 / 4 = 1024 is the radius 32 squared. A
        // tap 20 across and 24 down gives 400 + 576 = 976 and hits; 24 and 24 gives 1152 and
        // misses.
        if (dx * dx + dy * dy > float(kShutterSize * kShutterSize) / 4.f)
        {
            return;
        }
        if (fMovies)
        {
            fRecorder ? StopRecording() : StartRecording();
        }
        else if (PlatformBitmap* shot = TakeShot())
        {
            Finish(std::string(), shot);
        }
        return;
    }
    if (y >= kBarHeight)
    {
        // At y = 140, (140 - 44) / 44 is 2.18, so row 2. The test above keeps the value from being
        // negative, which the unsigned type could not hold, and the one below drops taps under the
        // last row.
        const std::size_t row = std::size_t((y - kBarHeight) / kRowHeight);
        if (row < fFiles.size())
        {
            Finish(fFolder + "/" + fFiles[row], nullptr);
        }
    }
}

// ------------------------------------------------------------ image provider

LinuxImageProvider::LinuxImageProvider(const WeakLuaStateRef& handle, const LinuxPlatform& platform)
    : PlatformImageProvider(handle), fPlatform(platform), fPicker(platform)
{
}

LinuxImageProvider::~LinuxImageProvider() = default;

bool LinuxImageProvider::IsSourceAvailable(int source) const
{
    if (source == 1)
    {
        return LinuxCamera::IsAvailable();
    }
    // Any source but 1 is the pictures folder; it has to exist but may be empty, and the picker
    // then says so.
    struct stat info;
    return stat(fPlatform.PicturesDirectory().c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool LinuxImageProvider::HasAccessToSource(int source) const
{
    return IsSourceAvailable(source);
}

bool LinuxImageProvider::Show(int source, const char* destinationPath, lua_State*)
{
    // An empty path still counts as a destination, one that is reported as not written, so the
    // flag is kept apart from the string. Each Show sets both anew.
    fHasDestination = destinationPath != nullptr;
    fDestination = destinationPath ? destinationPath : "";
    if (!IsSourceAvailable(source))
    {
        EndSession();
        return false;
    }
    fPicker.Present(source, false, *this);
    return true;
}

bool LinuxImageProvider::WritePicture(const PlatformBitmap& bitmap, const std::string& path,
                                      std::string& error)
{
    const std::string lower = Text::Lower(path);
    if (!EndsWith(lower, ".png") && !EndsWith(lower, ".jpg") && !EndsWith(lower, ".jpeg"))
    {
        error = "the name ends neither in .png, .jpg nor .jpeg";
        return false;
    }
    // The temporary file keeps the ending, which picks the format.
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Written next to the target under a hidden name and then renamed over it, so a failed write
    // leaves the old target as it was; within one folder the rename stays on one file system.
    // Process 77 writes /tmp/a.png by way of /tmp/.korvel-77-a.png.
    const std::string temporary = folder + "/.korvel-" + std::to_string(getpid()) + "-" + name;
    if (!LinuxImageWriter::Write(bitmap, temporary, 1.f, error))
    {
        unlink(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        // Read before unlink, which can change errno.
        error = std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Has charge of the bitmap from here, whether it was shot or loaded from the path. Each branch
// ends in one DidDismiss, so the session gets its answer on failure too.
void LinuxImageProvider::DidPick(const std::string& path, PlatformBitmap* shot)
{
    PlatformBitmap* bitmap = shot ? shot : fPlatform.CreateBitmap(path.c_str(), false);
    if (!bitmap || PlatformBitmap::SizeInBytes(*bitmap) == 0)
    {
        const std::size_t slash = path.rfind('/');
        QEL_LINUX_LOG("WARNING: the picked picture '%s' could not be read",
                      slash == std::string::npos ? path.c_str() : path.c_str() + slash + 1);
        delete bitmap;
        ImageProviderResult result(nullptr, false);
        DidDismiss(&ImageProviderResult::AddFields, &result);
        return;
    }
    if (fHasDestination)
    {
        bool written = false;
        if (!fDestination.empty())
        {
            std::string error;
            written = WritePicture(*bitmap, fDestination, error);
            if (!written)
            {
                QEL_LINUX_LOG("ERROR: the picture could not be written to '%s': %s",
                              fDestination.c_str(), error.c_str());
            }
        }
        // The file stands for the picture here: the bitmap is dropped, and the result says just
        // whether the writing succeeded.
        delete bitmap;
        fHasDestination = false;
        fDestination.clear();
        ImageProviderResult result(nullptr, written);
        DidDismiss(&ImageProviderResult::AddFields, &result);
        return;
    }
    // Without a destination the bitmap itself travels in the result and is not deleted here.
    ImageProviderResult result(bitmap, true);
    DidDismiss(&ImageProviderResult::AddFields, &result);
}

void LinuxImageProvider::DidCancel()
{
    fHasDestination = false;
    fDestination.clear();
    ImageProviderResult result(nullptr, false);
    DidDismiss(&ImageProviderResult::AddFields, &result);
}

// ------------------------------------------------------------ video provider

LinuxVideoProvider::LinuxVideoProvider(const WeakLuaStateRef& handle, const LinuxPlatform& platform)
    : PlatformVideoProvider(handle), fPlatform(platform), fPicker(platform)
{
}

LinuxVideoProvider::~LinuxVideoProvider() = default;

bool LinuxVideoProvider::IsSourceAvailable(int source) const
{
    if (source == 1)
    {
        return LinuxCamera::IsAvailable();
    }
    struct stat info;
    return stat(fPlatform.PicturesDirectory().c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool LinuxVideoProvider::Show(int source, lua_State*, int maxDuration, int quality)
{
    if (!IsSourceAvailable(source))
    {
        EndSession();
        return false;
    }
    // The limit and the quality apply to recordings; a clip chosen from the list is passed on
    // whatever its length.
    fPicker.Present(source, true, *this, maxDuration, quality);
    return true;
}

std::string LinuxVideoProvider::FileURL(const std::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    // The unsigned type matters: as a signed char, a byte above 127 would be a negative value for
    // isalnum and a negative index into kHex.
    for (unsigned char c : AbsolutePath(path))
    {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
        {
            url += char(c);
        }
        else
        {
            url += '%';
            // The high half of the byte, then the low half: a space is 0x20, so "my clip" becomes
            // "my%20clip".
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

void LinuxVideoProvider::DidPick(const std::string& path, PlatformBitmap* shot)
{
    delete shot;
    const std::string url = FileURL(path);
    VideoSelectionResult result;
    result.fUrl = url.c_str();
    struct stat info;
    // If the file cannot be looked at, the size keeps the value the result was made with.
    if (stat(path.c_str(), &info) == 0)
    {
        result.fFileSize = std::int64_t(info.st_size);
    }
    // Whole seconds: a clip of 12.9 seconds reports 12, one that cannot be probed 0.
    result.fDuration = ClipSeconds(path);
    DidDismiss(&PushVideoSelectionResult, &result);
}

void LinuxVideoProvider::DidCancel()
{
    VideoSelectionResult result;
    DidDismiss(&PushVideoSelectionResult, &result);
}

} // namespace Qel
