/*
 * Draws simple geometry through the renderer into a view and hands the pixels back, so a test can
 * check what was really rendered. A Scene works on a view that must outlive it: Begin opens and
 * clears a frame, Draw adds geometry with a program, and End renders the frame and reads it back
 * for At. Quads, projection and At share one convention, pixels with y down, so a quad's corners
 * can be compared directly with the pixels read. Log capture stands apart and gathers the
 * renderer's messages in one shared buffer.
 */
#pragma once

// A GLES2 renderer over a real Mesa context for pixel tests, and the
// programs and quads the tests draw with.
#include "GL/Qel_GLRenderer.hpp"
#include "Qel_Allocator.hpp"
#include "Qel_BlendMode.hpp"
#include "Qel_Geometry.hpp"
#include "Qel_Program.hpp"
#include "Qel_RenderData.hpp"
#include "Qel_RenderLog.hpp"
#include "backends/gl/Qel_LinuxGLView.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace GLTest
{

using Pixel = std::array<int, 4>;

// Depth is dropped by setting z to 0, so overlapping quads lie in one plane. Fragment shaders used
// with it must declare the varyings under these names and types.
const char* const kVertexSource = R"(
attribute vec3 a_Position;
attribute vec3 a_TexCoord;
attribute vec4 a_ColorScale;
uniform mat4 u_ViewProjectionMatrix;
varying vec2 v_TexCoord;
varying vec4 v_Color;
void main()
{
    v_TexCoord = a_TexCoord.xy;
    v_Color = a_ColorScale;
    gl_Position = u_ViewProjectionMatrix * vec4(a_Position.xy, 0.0, 1.0);
}
)";

const char* const kColorFragment = R"(
precision mediump float;
varying vec4 v_Color;
void main() { gl_FragColor = v_Color; }
)";

// The sample is multiplied by the vertex colour, so a quad with 255 in all four channels shows the
// texture unchanged.
const char* const kTextureFragment = R"(
precision mediump float;
uniform sampler2D u_FillSampler0;
varying vec2 v_TexCoord;
varying vec4 v_Color;
void main() { gl_FragColor = texture2D(u_FillSampler0, v_TexCoord) * v_Color; }
)";

// A fragment shader with other varyings needs its own vertex shader as the second argument.
inline std::unique_ptr<Qel::Program> MakeProgram(const char* fragment,
                                                 const char* vertex = kVertexSource)
{
    auto program = std::make_unique<Qel::Program>(Qel_AllocatorSystem());
    program->SetVertexShaderSource(vertex);
    program->SetFragmentShaderSource(fragment);
    return program;
}

// A triangle-strip rectangle in content pixels (y down), uv 0..1.
inline std::unique_ptr<Qel::Geometry> MakeQuad(float x0, float y0, float x1, float y1,
                                               std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                               std::uint8_t a, bool onGPU = false)
{
    auto quad = std::make_unique<Qel::Geometry>(Qel_AllocatorSystem(),
                                                Qel::Geometry::kTriangleStrip, 4, 0, onGPU);
    // Each row is x, y, u, v. The order top left, bottom left, top right, bottom right makes the
    // strip's two triangles cover the rectangle; going round the corners instead would leave part
    // of it uncovered.
    const float corners[4][4] = {{x0, y0, 0, 0}, {x0, y1, 0, 1}, {x1, y0, 1, 0}, {x1, y1, 1, 1}};
    const std::uint8_t rgba[4] = {r, g, b, a};
    for (int i = 0; i < 4; ++i)
    {
        Qel::Geometry::Vertex& v = quad->GetVertexData()[i];
        // Cleared first, so a field that Set does not write holds no leftover memory.
        v.Zero();
        v.Set(corners[i][0], corners[i][1], corners[i][2], corners[i][3], rgba, nullptr);
    }
    // The 4 given to the constructor is room for vertices; the number in use is set separately.
    quad->SetVerticesUsed(4);
    return quad;
}

// Maps content pixels (origin top left) to clip space.
inline void Ortho(float width, float height, float* matrix)
{
    // Column by column, as GL expects, so the last four values are the translation. For a width of
    // 200, x of 0, 100 and 200 gives -1, 0 and 1; the negative y scale puts y = 0 at the top, +1.
    const float m[16] = {2.0f / width, 0, 0, 0, 0, -2.0f / height, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
    std::copy(m, m + 16, matrix);
}

// Collects render log lines while alive.
class LogCapture
{
public:
    // One capture at a time: a second one empties the text of the first, and its end removes the
    // sink for both.
    LogCapture()
    {
        Lines().clear();
        Qel::RenderLog::SetSink([](const char* line) { Lines() += line; });
    }
    ~LogCapture() { Qel::RenderLog::SetSink(nullptr); }
    const std::string& Text() const { return Lines(); }

private:
    // The sink lambda captures nothing, so the text lives in a static that both it and the object
    // can reach.
    static std::string& Lines()
    {
        static std::string lines;
        return lines;
    }
};

// A renderer drawing into a view: Begin, Insert..., End, then read pixels.
class Scene
{
public:
    explicit Scene(Qel::LinuxGLView& view)
        : fView(view), fRenderer(Qel_AllocatorSystem()), fWidth(view.PixelWidth()),
          fHeight(view.PixelHeight())
    {
        // The context has to be current before the renderer initialises, as GL calls act on the
        // current context.
        fView.MakeCurrent();
        fRenderer.Initialize();
    }

    Qel::GLRenderer& Renderer() { return fRenderer; }

    void Begin(float r, float g, float b, float a = 1.0f)
    {
        fView.MakeCurrent();
        fRenderer.BeginFrame(0.0f, 0.0f, nullptr, 1.0f, 1.0f, false);
        // Null stands for the view's own frame buffer. Setting it before the clear undoes a target
        // left by the frame before.
        SetTarget(nullptr, fWidth, fHeight);
        fRenderer.Clear(r, g, b, a);
        fRenderer.BeginDrawing();
    }

    // Can be called between draws to render into a texture and back. The size is that of the
    // target, since viewport and projection are both rebuilt from it to keep one content unit on
    // one pixel.
    void SetTarget(Qel::FrameBufferObject* fbo, int width, int height)
    {
        fRenderer.SetFrameBufferObject(fbo);
        fRenderer.SetViewport(0, 0, width, height);
        float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        float projection[16];
        Ortho(float(width), float(height), projection);
        fRenderer.SetFrustum(view, projection);
    }

    // Geometry, program and texture go in by pointer, so the caller keeps them alive until End has
    // rendered the frame.
    void Draw(Qel::Geometry& geometry, Qel::Program& program, Qel::Texture* texture = nullptr,
              const Qel::BlendMode& blend = Qel::BlendMode(),
              Qel::RenderTypes::BlendEquation equation = Qel::RenderTypes::kAddEquation)
    {
        Qel::RenderData data;
        data.fGeometry = &geometry;
        data.fProgram = &program;
        data.fFillTexture0 = texture;
        data.fBlendMode = blend;
        data.fBlendEquation = equation;
        fRenderer.Insert(&data);
    }

    // The order matters: the frame is closed, swapped to the side Render plays, rendered, and only
    // then read back.
    void End()
    {
        fRenderer.EndFrame();
        fRenderer.Swap();
        fRenderer.Render();
        fView.ReadFrame(fPixels);
    }

    // Top-down pixel of the last frame.
    Pixel At(int x, int y) const
    {
        // Before the first End, or when the frame read has another size, the answer is -1 in every
        // channel, a value no real pixel has.
        if (fPixels.size() != std::size_t(fWidth) * fHeight * 4)
            return Pixel{-1, -1, -1, -1};
        // Four bytes per pixel, row after row: in a view 32 wide, pixel (3, 2) starts at (2 * 32 +
        // 3) * 4 = 268. The coordinates must lie inside the view.
        const std::uint8_t* p = &fPixels[(std::size_t(y) * fWidth + x) * 4];
        return Pixel{p[0], p[1], p[2], p[3]};
    }
    const std::vector<std::uint8_t>& Pixels() const { return fPixels; }

private:
    Qel::LinuxGLView& fView;
    Qel::GLRenderer fRenderer;
    int fWidth;
    int fHeight;
    std::vector<std::uint8_t> fPixels;
};

// Every channel within `tolerance`.
inline bool Near(const Pixel& a, const Pixel& b, int tolerance = 1)
{
    for (int i = 0; i < 4; ++i)
    {
        // Both differences are tested, so the sign does not matter: with a tolerance of 1, 100
        // matches 99 and 101 but not 102.
        if (a[i] - b[i] > tolerance || b[i] - a[i] > tolerance)
            return false;
    }
    return true;
}

inline std::string ToString(const Pixel& p)
{
    return "(" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) +
           "," + std::to_string(p[3]) + ")";
}

} // namespace GLTest
