#pragma once

#include "GL/Qel_GLTexture.hpp"

#include <memory>

namespace Qel
{

class LinuxCamera;

// The GL side of the camera texture: a capture of the video texture's
// source, started when the renderer creates the texture, switched when the
// source changes, stopped (device closed) when the GL texture goes and when
// this object is deleted. A bind uploads a picture only when a new one
// came; until the first one the texture is black.
class LinuxGLVideoTexture : public GLTexture
{
public:
    LinuxGLVideoTexture();
    ~LinuxGLVideoTexture() override;

    // The maker the GL renderer calls for camera textures.
    static GLTexture* Make();

    void Create(CPUResource* resource) override;
    void Update(CPUResource* resource) override;
    void Destroy() override;
    void Bind(std::uint32_t unit) override;

    LinuxCamera* GetCamera() const { return fCamera.get(); }

private:
    std::unique_ptr<LinuxCamera> fCamera;
    int fUploadedWidth = 0;
    int fUploadedHeight = 0;
};

} // namespace Qel
