#pragma once

#include <cstdint>

namespace Qel
{

// Draws the overlay layer's pictures into the current GL framebuffer, in
// screen pixels (origin top-left), after the scene. Quads are given by
// their four corners (top-left, top-right, bottom-right, bottom-left), so
// they may be rotated and scaled. The GL state the scene renderer relies on
// is saved by Begin and put back by End.
class OverlayCanvas
{
public:
    OverlayCanvas() = default;
    ~OverlayCanvas();
    OverlayCanvas(const OverlayCanvas&) = delete;
    OverlayCanvas& operator=(const OverlayCanvas&) = delete;

    // False when no program could be made (nothing is drawn then).
    bool Begin(int width, int height);
    void End();

    // Creates (texture 0) or replaces a texture with four-byte pixels (RGBA
    // or an OverlayImage's words), rows top first; returns the texture.
    unsigned Upload(unsigned texture, const std::uint8_t* rgba, int width, int height);
    // Replaces the pixels of a texture Upload made at the same size.
    void Update(unsigned texture, const std::uint8_t* rgba, int width, int height);
    // Only with the context current; textures left at exit go with it.
    static void Delete(unsigned texture);

    // The texture (0: a plain colour; else straight-alpha RGBA) over the
    // quad, its colour multiplied by (r, g, b, a).
    void DrawQuad(unsigned texture, const float corners[8], float r, float g, float b, float a);
    // The same with the part of the texture from (uv[0], uv[1]) to (uv[2], uv[3]).
    void DrawQuad(unsigned texture, const float corners[8], const float uv[4], float r, float g,
                  float b, float a);
    void FillRect(float x, float y, float w, float h, float r, float g, float b, float a);
    // A texture uploaded from an OverlayImage (cairo's premultiplied
    // ARGB32 words) over the quad, faded by alpha.
    void DrawPicture(unsigned texture, const float corners[8], float alpha);

private:
    bool MakeProgram();

    unsigned fProgram = 0;
    int fColorLocation = -1;
    int fUseTextureLocation = -1;
    int fPictureLocation = -1;
    bool fDrawingPicture = false;
    int fWidth = 0;
    int fHeight = 0;
    bool fFailed = false;

    // Saved state.
    int fSavedProgram = 0;
    int fSavedTexture = 0;
    int fSavedActiveTexture = 0;
    int fSavedArrayBuffer = 0;
    int fSavedViewport[4] = {0, 0, 0, 0};
    int fSavedBlend[4] = {0, 0, 0, 0};
    bool fSavedBlendEnabled = false;
    bool fSavedScissor = false;
    struct Attribute
    {
        int buffer, size, type, normalized, stride, enabled;
        void* pointer;
    };
    Attribute fSavedAttributes[2] = {};
};

} // namespace Qel
