#pragma once

#include "Qel_CPUResource.hpp"

#include <cstdint>

namespace Qel
{

// CPU side of a GPU texture: what the backend asks when it creates or
// refreshes the texture, and what the renderer asks when it binds it.
class Texture : public CPUResource
{
public:
    enum Format
    {
        kAlpha = 0,
        kLuminance = 1,
        kRGB = 2,
        kRGBA = 3,
        kARGB = 4,
        kBGRA = 5,
        kABGR = 6,
    };

    // Note the order: the render-types filter codes are the other way round.
    enum Filter
    {
        kNearest = 0,
        kLinear = 1,
    };

    enum Wrap
    {
        kClampToEdge = 0,
        kRepeat = 1,
        kMirroredRepeat = 2,
    };

    static std::uint32_t BytesPerPixel(int format);

    explicit Texture(Qel_Allocator* allocator);

    ResourceType GetType() const override { return kTexture; }

    virtual std::uint32_t GetWidth() const = 0;
    virtual std::uint32_t GetHeight() const = 0;
    virtual Format GetFormat() const = 0;
    virtual Filter GetFilter() const = 0;
    virtual Wrap GetWrapX() const { return kClampToEdge; }
    virtual Wrap GetWrapY() const { return kClampToEdge; }
    virtual std::uint64_t GetSizeInBytes() const; // 64 bits: width x height x 4 may pass 4 GiB
    virtual std::uint32_t GetByteAlignment() const { return 4; }
    virtual const std::uint8_t* GetData() const { return nullptr; }
    virtual void ReleaseData() {}
    virtual void SetFilter(Filter) {}
    virtual void SetWrapX(Wrap) {}
    virtual void SetWrapY(Wrap) {}

    bool IsRetina() const { return fIsRetina; }
    void SetRetina(bool retina) { fIsRetina = retina; }
    bool IsTarget() const { return fIsTarget; }
    void SetTarget(bool target) { fIsTarget = target; }

private:
    bool fIsRetina;
    bool fIsTarget;
};

// A texture whose pixels stay in memory (re-uploadable at any time).
class TextureBitmap : public Texture
{
public:
    TextureBitmap(Qel_Allocator* allocator, std::uint32_t width, std::uint32_t height,
                  Format format, Filter filter);
    ~TextureBitmap() override;

    void Allocate() override;
    void Deallocate() override;
    std::uint32_t GetWidth() const override { return fWidth; }
    std::uint32_t GetHeight() const override { return fHeight; }
    Format GetFormat() const override { return fFormat; }
    Filter GetFilter() const override { return fFilter; }
    const std::uint8_t* GetData() const override { return fData; }
    std::uint8_t* GetWritableData() { return fData; }

private:
    std::uint32_t fWidth;
    std::uint32_t fHeight;
    Format fFormat;
    Filter fFilter;
    std::uint8_t* fData;
};

// A texture whose contents are produced on the GPU (render targets).
class TextureVolatile : public Texture
{
public:
    TextureVolatile(Qel_Allocator* allocator, std::uint32_t width, std::uint32_t height,
                    Format format, Filter filter, Wrap wrapX, Wrap wrapY);

    std::uint32_t GetWidth() const override { return fWidth; }
    std::uint32_t GetHeight() const override { return fHeight; }
    Format GetFormat() const override { return fFormat; }
    Filter GetFilter() const override { return fFilter; }
    Wrap GetWrapX() const override { return fWrapX; }
    Wrap GetWrapY() const override { return fWrapY; }
    void SetFilter(Filter filter) override;
    void SetWrapX(Wrap wrap) override;
    void SetWrapY(Wrap wrap) override;

private:
    std::uint32_t fWidth;
    std::uint32_t fHeight;
    Format fFormat;
    Filter fFilter;
    Wrap fWrapX;
    Wrap fWrapY;
};

// A camera image. There is no camera on this host: the backend shows it as
// a black placeholder.
class VideoTexture : public Texture
{
public:
    explicit VideoTexture(Qel_Allocator* allocator);

    ResourceType GetType() const override { return kVideoTexture; }
    std::uint32_t GetWidth() const override { return 100; }
    std::uint32_t GetHeight() const override { return 100; }
    Format GetFormat() const override { return kLuminance; }
    Filter GetFilter() const override { return kLinear; }

    int GetSource() const { return fSource; }
    void SetSource(int source);

private:
    int fSource;
};

} // namespace Qel
