#pragma once

#include "Qel_PlatformImageProvider.hpp"
#include "Qel_PlatformVideoProvider.hpp"
#include "widgets/Qel_OverlayLayer.hpp"

#include <memory>
#include <string>
#include <vector>

namespace Qel
{

class ClipRecorder;
class ClipSound;
class LinuxCamera;
class LinuxPlatform;
class PlatformBitmap;

// The picker the two providers share: a full-screen overlay item. From the
// library sources it lists the pictures folder's PNG and JPEG files (or its
// clips); from the camera it shows the live picture with a shutter. A touch
// on a file, the shutter or "Cancel" answers it, as do the input player's
// `pick PATH` and `pick cancel` lines.
class LinuxMediaProvider : public MOverlayItem
{
public:
    // Told once per presentation, after the picker left the screen.
    class MResultDelegate
    {
    public:
        virtual ~MResultDelegate() = default;
        // `path` the picked file (empty for a camera shot, which comes as
        // `shot`, RGBA, owned by the callee).
        virtual void DidPick(const std::string& path, PlatformBitmap* shot) = 0;
        virtual void DidCancel() = 0;
    };

    explicit LinuxMediaProvider(const LinuxPlatform& platform);
    ~LinuxMediaProvider() override;

    // Shows the picker (a picker already up is answered as cancelled
    // first). Camera clips stop at `maxDuration` seconds when above 0 and
    // are encoded at `quality` (0 low, 1 medium, 2 high).
    void Present(int source, bool movies, MResultDelegate& delegate, int maxDuration = -1,
                 int quality = 0);
    bool IsShown() const { return fDelegate != nullptr; }

    // The picker on screen, for the input player; null when none is.
    static LinuxMediaProvider* Current();
    // Answers with a file; false (nothing done) when it is not there.
    bool AnswerWithFile(const std::string& path);
    void AnswerCancel();

    // File names (not paths) the library source offers, sorted.
    static std::vector<std::string> ListFolder(const std::string& folder, bool movies);
    static bool IsPictureName(const std::string& name);
    static bool IsClipName(const std::string& name);

    // MOverlayItem
    bool GetPlacement(Placement& out) const override;
    void Paint(OverlayImage& image) override;
    void Touch(int phase, float x, float y) override;

private:
    void Dismiss();
    void Finish(const std::string& path, PlatformBitmap* shot);
    void PollFrame();
    PlatformBitmap* TakeShot() const;
    void StartRecording();
    void StopRecording();
    void RecordSound(double seconds);
    double RecordedSeconds() const;

    const LinuxPlatform& fPlatform;
    MResultDelegate* fDelegate = nullptr;
    bool fMovies = false;
    bool fCameraSource = false;
    std::string fFolder;
    std::vector<std::string> fFiles;
    std::unique_ptr<LinuxCamera> fCamera;
    std::unique_ptr<ClipRecorder> fRecorder;
    std::unique_ptr<ClipSound> fSound; // while recording with sound
    std::vector<std::int16_t> fSoundTaken;
    std::string fClipPath;
    std::uint64_t fRecordStart = 0;
    int fMaxDuration = -1;
    int fQuality = 0;
    float fTouchX = 0.f;
    float fTouchY = 0.f;
    int fWidth = 0;
    int fHeight = 0;
};

// media.show, selectPhoto, capturePhoto and hasSource.
class LinuxImageProvider : public PlatformImageProvider, private LinuxMediaProvider::MResultDelegate
{
public:
    LinuxImageProvider(const WeakLuaStateRef& handle, const LinuxPlatform& platform);
    ~LinuxImageProvider() override;

    bool IsSourceAvailable(int source) const override;
    bool HasAccessToSource(int source) const override;
    bool Show(int source, const char* destinationPath, lua_State* L) override;

    // Writes the bitmap to `path` as PNG or JPEG by its ending (any case),
    // through a temporary file renamed into place; false with `error` set
    // when the ending is neither or the write fails (nothing is left).
    static bool WritePicture(const PlatformBitmap& bitmap, const std::string& path,
                             std::string& error);

private:
    void DidPick(const std::string& path, PlatformBitmap* shot) override;
    void DidCancel() override;

    const LinuxPlatform& fPlatform;
    LinuxMediaProvider fPicker;
    bool fHasDestination = false;
    std::string fDestination;
};

// media.selectVideo and captureVideo.
class LinuxVideoProvider : public PlatformVideoProvider, private LinuxMediaProvider::MResultDelegate
{
public:
    LinuxVideoProvider(const WeakLuaStateRef& handle, const LinuxPlatform& platform);
    ~LinuxVideoProvider() override;

    bool IsSourceAvailable(int source) const override;
    bool Show(int source, lua_State* L, int maxDuration, int quality) override;

    // "file://" and the absolute path, with bytes outside the unreserved
    // set and '/' percent-encoded.
    static std::string FileURL(const std::string& path);

private:
    void DidPick(const std::string& path, PlatformBitmap* shot) override;
    void DidCancel() override;

    const LinuxPlatform& fPlatform;
    LinuxMediaProvider fPicker;
};

} // namespace Qel
