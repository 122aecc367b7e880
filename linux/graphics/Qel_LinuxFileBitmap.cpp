/*
 * Serves a PNG or JPEG file as a bitmap that is decoded only when its pixels, size or orientation
 * are first asked for. The constructor reads the file and its stored size and derives a reduction
 * factor; EnsureDecoded later has Load turn that factor into a target size and Decode produce the
 * upright pixels. fDecoded says that a decode was tried, fHasPixels that pixels are held now.
 * FreeBits drops only the pixels, and Bits then loads them again from the file.
 */
#include "graphics/Qel_LinuxFileBitmap.hpp"

#include "graphics/Qel_ImageCodecs.hpp"
#include "graphics/Qel_ImageFileReader.hpp"
#include "graphics/Qel_ImageOrientation.hpp"

#include "Qel_Log.hpp"
#include "Qel_PowerOf2.hpp"

#include <algorithm>
#include <cmath>
#include <new>

namespace Qel
{

bool LinuxFileBitmap::Decode(const std::uint8_t* data, std::size_t size, bool isMask, Decoded& out,
                             std::string* error, std::uint32_t targetWidth,
                             std::uint32_t targetHeight)
{
    out = Decoded();
    ImageRowSink sink(out, isMask);
    // Only the JPEG decoder sets this; a PNG keeps kUp.
    int orientation = kUp;
    bool ok = false;
    try
    {
        if (ImageCodecs::IsPng(data, size))
        {
            ok = ImageCodecs::DecodePng(data, size, sink, targetWidth, targetHeight, error);
        }
        else if (ImageCodecs::IsJpeg(data, size))
        {
            ok = ImageCodecs::DecodeJpeg(data, size, sink, targetWidth, targetHeight, orientation,
                                         error);
        }
        else if (error)
        {
            *error = "not a PNG or JPEG image";
        }
        if (ok)
        {
            // TurnUpright reads the code from out, so it is stored first. The target counts in
            // stored sides: a 4000 x 3000 photo reduced to 2000 x 1500 and then turned a quarter
            // ends up 1500 wide and 2000 high.
            out.fOrientation = orientation;
            ImageOrientation::TurnUpright(out, isMask ? 1 : 4);
        }
    }
    catch (const std::bad_alloc&)
    {
        if (error)
        {
            *error = "not enough memory to decode the image";
        }
        ok = false;
    }
    if (!ok)
    {
        // A decoder may fail halfway with rows already stored; the caller gets an empty image, not
        // part of one.
        out = Decoded();
    }
    return ok;
}

bool LinuxFileBitmap::ReadHeader(const std::uint8_t* data, std::size_t size, std::uint32_t& width,
                                 std::uint32_t& height)
{
    width = height = 0;
    if (ImageCodecs::IsPng(data, size))
    {
        return ImageCodecs::ReadPngSize(data, size, width, height);
    }
    // ReadJpegSize checks the signature itself, so data of neither kind gives false and a size of
    // 0.
    return ImageCodecs::ReadJpegSize(data, size, width, height);
}

float LinuxFileBitmap::DownscaleFactor(std::uint32_t w, std::uint32_t h, const Limits& limits,
                                       bool fullResolution, bool* tooLarge)
{
    if (tooLarge)
    {
        *tooLarge = false;
    }
    if (w == 0 || h == 0)
    {
        return -1.0f;
    }
    // Without a screen size the image's own sides are the limits, which leaves only the texture
    // limit to reduce it.
    std::uint64_t limitA = w;
    std::uint64_t limitB = h;
    if (limits.screenWidth > 0 && limits.screenHeight > 0)
    {
        limitA = NextPowerOf2(limits.screenWidth);
        limitB = NextPowerOf2(limits.screenHeight);
    }
    const std::uint64_t maxTexture = limits.maxTexture ? limits.maxTexture : ImageLimits::kMaxSide;
    if (fullResolution)
    {
        if ((w > maxTexture || h > maxTexture) && tooLarge)
        {
            *tooLarge = true;
        }
        limitA = limitB = maxTexture;
    }
    else
    {
        limitA = std::min(limitA, maxTexture);
        limitB = std::min(limitB, maxTexture);
    }
    // The larger limit goes to the image's larger side.
    std::uint64_t limitW = limitB;
    std::uint64_t limitH = limitA;
    // With limits 1024 and 2048, a 4000 x 3000 image keeps limitW 2048 and limitH 1024, while a
    // 3000 x 4000 one swaps them. Both get the factor 1024 / 3000, about 0.341.
    if ((w > h) != (limitA <= limitB))
    {
        limitW = limitA;
        limitH = limitB;
    }
    double factor = 1.0;
    if (w > limitW || h > limitH)
    {
        factor = std::min(double(limitW) / w, double(limitH) / h);
    }
    // A decoded image holds at most so many pixels, however large the
    // texture may be.
    const double pixels = double(w) * double(h) * factor * factor;
    // A 16000 x 12000 image at full resolution fits a 16384 texture by its sides but has 192
    // million pixels, so the factor drops from 1 to about 0.591.
    if (pixels > double(ImageLimits::kMaxPixels))
    {
        factor = std::sqrt(double(ImageLimits::kMaxPixels) / (double(w) * double(h)));
        if (tooLarge)
        {
            *tooLarge = true;
        }
    }
    // -1 stands for no reduction, which TargetSize and GetScale recognise by its sign.
    return factor < 1.0 ? float(factor) : -1.0f;
}

LinuxFileBitmap::LinuxFileBitmap(const char* path, bool isMask)
    : LinuxFileBitmap(path, isMask, Limits())
{
}

LinuxFileBitmap::LinuxFileBitmap(const char* path, bool isMask, const Limits& limits)
    : fPath(path ? path : ""), fLimits(limits), fHasPixels(false), fDecoded(false), fWidth(0),
      fHeight(0), fStoredWidth(0), fStoredHeight(0), fFactor(-1.0f), fOrientation(kUp),
      fProperties(kIsPremultiplied | kIsBitsAutoRotated), fIsMask(isMask)
{
    // Only the size is read now: the pixels are decoded on first use, at the
    // size the properties set by then ask for.
    // The bytes are kept for the first decode, so the file is read once.
    if (ImageFileReader::Read(fPath, fPendingBytes, fError) &&
        ReadHeader(fPendingBytes.data(), fPendingBytes.size(), fStoredWidth, fStoredHeight))
    {
        std::string reason;
        // This only warns: the object is still built, and its factor is worked out as for other
        // images.
        if (!ImageLimits::StoredSizeIsUsable(fStoredWidth, fStoredHeight, &reason))
        {
            Qel_LogPrintf("WARNING: Image '%s' cannot be decoded: %s.\n", fPath.c_str(),
                          reason.c_str());
        }
        UpdateFactor();
    }
}

void LinuxFileBitmap::UpdateFactor()
{
    bool tooLarge = false;
    fFactor = DownscaleFactor(fStoredWidth, fStoredHeight, fLimits,
                              (fProperties & kIsBitsFullResolution) != 0, &tooLarge);
    // A size that cannot be decoded at all has had its own warning in the constructor; promising a
    // resize would contradict it.
    if (!tooLarge || !ImageLimits::StoredSizeIsUsable(fStoredWidth, fStoredHeight, nullptr))
    {
        return;
    }
    const long maxTexture =
        fLimits.maxTexture ? long(fLimits.maxTexture) : long(ImageLimits::kMaxSide);
    if (fStoredWidth > std::uint32_t(maxTexture) || fStoredHeight > std::uint32_t(maxTexture))
    {
        Qel_LogPrintf("WARNING: Image size (%ld,%ld) exceeds max texture dimension (%ld). Image "
                      "will be resized to fit.\n",
                      long(fStoredWidth), long(fStoredHeight), maxTexture);
    }
    else
    {
        Qel_LogPrintf("WARNING: Image size (%ld,%ld) exceeds %ld pixels. Image will be resized "
                      "to fit.\n",
                      long(fStoredWidth), long(fStoredHeight), long(ImageLimits::kMaxPixels));
    }
}

void LinuxFileBitmap::TargetSize(std::uint32_t& w, std::uint32_t& h) const
{
    w = h = 0; // full size
    if (fFactor > 0.0f)
    {
        // Held to at least 1, because the decoders read 0 as the stored size. A 10000 x 2 image at
        // a factor of 0.2048 would otherwise get a height of 0.
        w = std::max<std::uint32_t>(1, std::uint32_t(float(fStoredWidth) * fFactor));
        h = std::max<std::uint32_t>(1, std::uint32_t(float(fStoredHeight) * fFactor));
    }
}

bool LinuxFileBitmap::Load(Decoded& out) const
{
    std::vector<std::uint8_t> bytes;
    // The first load takes the bytes kept by the constructor and frees them on return; later loads
    // find none and read the file.
    bytes.swap(fPendingBytes);
    if (bytes.empty() && !ImageFileReader::Read(fPath, bytes, fError))
    {
        return false;
    }
    std::uint32_t w = 0, h = 0;
    TargetSize(w, h);
    std::string error;
    if (!Decode(bytes.data(), bytes.size(), fIsMask, out, &error, w, h))
    {
        fError = error;
        return false;
    }
    return true;
}

void LinuxFileBitmap::EnsureDecoded() const
{
    if (fDecoded)
    {
        return;
    }
    // Set before the attempt, so a failed decode is not repeated at each call; only SetProperty
    // clears it again.
    fDecoded = true;
    Decoded decoded;
    if (Load(decoded))
    {
        fWidth = decoded.fWidth;
        fHeight = decoded.fHeight;
        fOrientation = static_cast<signed char>(decoded.fOrientation);
        fPixels.swap(decoded.fPixels);
        fHasPixels = true;
    }
    else
    {
        fWidth = fHeight = 0;
    }
}

std::uint32_t LinuxFileBitmap::Width() const
{
    EnsureDecoded();
    return fWidth;
}

std::uint32_t LinuxFileBitmap::Height() const
{
    EnsureDecoded();
    return fHeight;
}

PlatformBitmap::Orientation LinuxFileBitmap::GetOrientation() const
{
    EnsureDecoded();
    return Orientation(fOrientation);
}

float LinuxFileBitmap::GetScale() const
{
    // Known from the header alone, so asking for the scale does not start a decode.
    return fFactor > 0.0f ? fFactor : 1.0f;
}

const std::string& LinuxFileBitmap::GetError() const
{
    // The reason for a failure may only appear while decoding, so that is done first.
    EnsureDecoded();
    return fError;
}

const void* LinuxFileBitmap::Bits(Qel_Allocator*) const
{
    EnsureDecoded();
    // A width above 0 means an earlier decode succeeded; a file that failed is not tried again
    // here.
    if (!fHasPixels && fWidth > 0)
    {
        // The pixels were handed to the GPU and dropped; read the file again,
        // and use it only when it still has the size textures were made with.
        Decoded decoded;
        if (Load(decoded) && decoded.fWidth == fWidth && decoded.fHeight == fHeight)
        {
            fPixels.swap(decoded.fPixels);
            fHasPixels = true;
        }
    }
    // The pointer holds until FreeBits, or until SetProperty changes the decoded size.
    return fHasPixels ? fPixels.data() : nullptr;
}

void LinuxFileBitmap::FreeBits() const
{
    // Swapping with an empty vector returns the memory, where clear would keep the capacity. The
    // size stays, since Bits compares a reloaded image with it.
    std::vector<std::uint8_t>().swap(fPixels);
    fHasPixels = false;
}

void LinuxFileBitmap::SetProperty(PropertyMask mask, bool value)
{
    // Colours are always premultiplied and pixels always upright.
    const int changed = int(mask) & ~int(kIsPremultiplied | kIsBitsAutoRotated);
    const std::uint8_t before = fProperties;
    if (value)
        fProperties = std::uint8_t(fProperties | changed);
    else
        fProperties = std::uint8_t(fProperties & ~changed);
    if (mask == kIsBitsFullResolution && fProperties != before && fStoredWidth > 0)
    {
        const float oldFactor = fFactor;
        UpdateFactor();
        // A small image has the factor -1 with and without the property and keeps its pixels.
        // Before the first decode the new factor is enough, as Load reads it then.
        if (fDecoded && oldFactor != fFactor)
        {
            // Decoded at the other size: decode again when next asked.
            FreeBits();
            fDecoded = false;
        }
    }
}

} // namespace Qel
