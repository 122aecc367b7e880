/*
 * Draws textured or plain quads over a finished frame with one small shader program, then hands
 * the GL state back. Begin records the state, builds the program on first use and sets up
 * blending; the draw calls turn pixel corners into clip space using the size given to Begin; End
 * restores what was recorded. Draws belong between a Begin that returned true and its End. A
 * failed program build is remembered, so later Begin calls give up at once.
 */
#include "backends/gl/Qel_OverlayCanvas.hpp"

#include "Qel_LinuxLog.hpp"

#include <GLES2/gl2.h>

namespace Qel
{

namespace
{

// Positions arrive already in clip space, since DrawQuad converts them on the CPU; no matrix is
// needed.
const char kVertexShader[] = "attribute vec2 aPosition;\n"
                             "attribute vec2 aTexCoord;\n"
                             "varying vec2 vTexCoord;\n"
                             "void main() {\n"
                             "  vTexCoord = aTexCoord;\n"
                             "  gl_Position = vec4(aPosition, 0.0, 1.0);\n"
                             "}\n";

// Output is premultiplied. Straight RGBA textures are premultiplied here;
// cairo pictures already are, and their bytes are the native-endian words
// 0xAARRGGBB (B, G, R, A on a little-endian machine).
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#define QEL_PICTURE_SWIZZLE "gbar"
#else
// On a little-endian machine the sampler's r, g, b, a hold B, G, R, A, so .bgra puts them back in
// order. The macro is pasted into the shader text by string literal joining.
#define QEL_PICTURE_SWIZZLE "bgra"
#endif
// A straight texel (1, 0.5, 0, 0.5) becomes (0.5, 0.25, 0, 0.5). With uColor (1, 1, 1, 0.5) the
// output is (0.25, 0.125, 0, 0.25), still premultiplied. The two switches are floats compared with
// 0.5.
const char kFragmentShader[] = "precision mediump float;\n"
                               "uniform sampler2D uTexture;\n"
                               "uniform vec4 uColor;\n"
                               "uniform float uUseTexture;\n"
                               "uniform float uPicture;\n"
                               "varying vec2 vTexCoord;\n"
                               "void main() {\n"
                               "  vec4 t = vec4(1.0);\n"
                               "  if (uUseTexture > 0.5) {\n"
                               "    t = texture2D(uTexture, vTexCoord);\n"
                               "    if (uPicture > 0.5) t = t." QEL_PICTURE_SWIZZLE ";\n"
                               "    else t.rgb *= t.a;\n"
                               "  }\n"
                               "  gl_FragColor = t * vec4(uColor.rgb * uColor.a, uColor.a);\n"
                               "}\n";
#undef QEL_PICTURE_SWIZZLE

// Returns 0 after logging when compilation fails, with the shader object already deleted, so the
// caller has nothing to free for it.
GLuint Compile(GLenum kind, const char* source)
{
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        char log[512] = {};
        glGetShaderInfoLog(shader, sizeof(log) - 1, nullptr, log);
        QEL_LINUX_LOG("ERROR: the overlay shader does not compile: %s", log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

// The context must be current here if a program was built. A canvas that never built one makes no
// GL call.
OverlayCanvas::~OverlayCanvas()
{
    if (fProgram)
    {
        glDeleteProgram(fProgram);
    }
}

bool OverlayCanvas::MakeProgram()
{
    GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader);
    GLuint fs = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
    if (!vs || !fs)
    {
        // The flag stops Begin from compiling again, and logging again, on each frame.
        fFailed = true;
        return false;
    }
    fProgram = glCreateProgram();
    glAttachShader(fProgram, vs);
    glAttachShader(fProgram, fs);
    // Locations must be bound before linking to take effect. Begin, End and DrawQuad all rely on
    // positions being attribute 0 and texture coordinates attribute 1.
    glBindAttribLocation(fProgram, 0, "aPosition");
    glBindAttribLocation(fProgram, 1, "aTexCoord");
    glLinkProgram(fProgram);
    // The shaders are only marked for deletion while attached; they go away with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(fProgram, GL_LINK_STATUS, &ok);
    if (!ok)
    {
        QEL_LINUX_LOG("ERROR: the overlay shader program does not link");
        glDeleteProgram(fProgram);
        fProgram = 0;
        fFailed = true;
        return false;
    }
    fColorLocation = glGetUniformLocation(fProgram, "uColor");
    fUseTextureLocation = glGetUniformLocation(fProgram, "uUseTexture");
    fPictureLocation = glGetUniformLocation(fProgram, "uPicture");
    // glUniform1i acts on the program in use, so it is selected first. The sampler stays on unit
    // 0, the unit Begin activates. Begin has saved the caller's program by now.
    glUseProgram(fProgram);
    glUniform1i(glGetUniformLocation(fProgram, "uTexture"), 0);
    return true;
}

bool OverlayCanvas::Begin(int width, int height)
{
    if (fFailed || width <= 0 || height <= 0)
    {
        return false;
    }
    glGetIntegerv(GL_CURRENT_PROGRAM, &fSavedProgram);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &fSavedActiveTexture);
    // The active unit is saved before switching to unit 0, so the texture binding read next is
    // unit 0's, the one the quads will overwrite.
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &fSavedTexture);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &fSavedArrayBuffer);
    glGetIntegerv(GL_VIEWPORT, fSavedViewport);
    fSavedBlendEnabled = glIsEnabled(GL_BLEND) == GL_TRUE;
    fSavedScissor = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    glGetIntegerv(GL_BLEND_SRC_RGB, &fSavedBlend[0]);
    glGetIntegerv(GL_BLEND_DST_RGB, &fSavedBlend[1]);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &fSavedBlend[2]);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &fSavedBlend[3]);
    // Just the two attributes the quads use are saved. Each remembers its own buffer, which is
    // separate from the current array buffer binding.
    for (GLuint i = 0; i < 2; ++i)
    {
        Attribute& a = fSavedAttributes[i];
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &a.buffer);
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_SIZE, &a.size);
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_TYPE, &a.type);
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &a.normalized);
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &a.stride);
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &a.enabled);
        glGetVertexAttribPointerv(i, GL_VERTEX_ATTRIB_ARRAY_POINTER, &a.pointer);
    }
    if (!fProgram && !MakeProgram())
    {
        // The active texture unit has already changed, so the saved state goes back before failure
        // is reported. The early return at the top saves nothing, so End must not follow it.
        End();
        return false;
    }
    fWidth = width;
    fHeight = height;
    glUseProgram(fProgram);
    // DrawQuad passes pointers to stack arrays. With a buffer bound, GL would take them as offsets
    // into that buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    // The source factor is one because the shader has already multiplied by alpha. White at alpha
    // 0.5 over black gives 0.5 + 0 * 0.5 = 0.5; GL_SRC_ALPHA would give 0.25.
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    return true;
}

void OverlayCanvas::End()
{
    for (GLuint i = 0; i < 2; ++i)
    {
        const Attribute& a = fSavedAttributes[i];
        // glVertexAttribPointer captures the buffer bound at the time of the call, so each
        // attribute's buffer is bound first. The caller's own array buffer binding can return only
        // after the loop.
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(a.buffer));
        glVertexAttribPointer(i, a.size, static_cast<GLenum>(a.type),
                              a.normalized ? GL_TRUE : GL_FALSE, a.stride, a.pointer);
        a.enabled ? glEnableVertexAttribArray(i) : glDisableVertexAttribArray(i);
    }
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(fSavedArrayBuffer));
    // Unit 0 is still active here, so its texture is put back before the caller's active unit is.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(fSavedTexture));
    glActiveTexture(static_cast<GLenum>(fSavedActiveTexture));
    glUseProgram(static_cast<GLuint>(fSavedProgram));
    glViewport(fSavedViewport[0], fSavedViewport[1], fSavedViewport[2], fSavedViewport[3]);
    glBlendFuncSeparate(static_cast<GLenum>(fSavedBlend[0]), static_cast<GLenum>(fSavedBlend[1]),
                        static_cast<GLenum>(fSavedBlend[2]), static_cast<GLenum>(fSavedBlend[3]));
    fSavedBlendEnabled ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
    fSavedScissor ? glEnable(GL_SCISSOR_TEST) : glDisable(GL_SCISSOR_TEST);
}

unsigned OverlayCanvas::Upload(unsigned texture, const std::uint8_t* rgba, int width, int height)
{
    GLuint name = texture;
    const bool fresh = name == 0;
    if (fresh)
    {
        glGenTextures(1, &name);
    }
    glBindTexture(GL_TEXTURE_2D, name);
    // Filters and wrapping are part of the texture object, so a replaced texture keeps them.
    // Without a non-mipmap minifying filter the texture would be incomplete, having one level;
    // GLES2 also needs edge clamping for sizes that are not powers of two.
    if (fresh)
    {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return name;
}

// Storage is reused, not allocated, so the size must fit what Upload made. Like Upload, this
// leaves the texture bound.
void OverlayCanvas::Update(unsigned texture, const std::uint8_t* rgba, int width, int height)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

void OverlayCanvas::Delete(unsigned texture)
{
    if (texture)
    {
        GLuint name = texture;
        glDeleteTextures(1, &name);
    }
}

void OverlayCanvas::DrawQuad(unsigned texture, const float corners[8], float r, float g, float b,
                             float a)
{
    static const float kWhole[4] = {0.f, 0.f, 1.f, 1.f};
    DrawQuad(texture, corners, kWhole, r, g, b, a);
}

void OverlayCanvas::DrawPicture(unsigned texture, const float corners[8], float alpha)
{
    static const float kWhole[4] = {0.f, 0.f, 1.f, 1.f};
    // The flag carries the pixel format into the shared DrawQuad and is cleared at once, so later
    // quads are again read as straight RGBA. White times alpha fades colour and coverage together.
    fDrawingPicture = true;
    DrawQuad(texture, corners, kWhole, 1.f, 1.f, 1.f, alpha);
    fDrawingPicture = false;
}

void OverlayCanvas::DrawQuad(unsigned texture, const float corners[8], const float uv[4], float r,
                             float g, float b, float a)
{
    // Without a program, as after a failed Begin, drawing does nothing.
    if (!fProgram)
    {
        return;
    }
    // Triangle strip: top-left, top-right, bottom-left, bottom-right.
    static const int kOrder[4] = {0, 1, 3, 2};
    // The pairs follow the strip order, not the corner order: the third vertex is corner 3,
    // bottom-left, and gets (uv[0], uv[3]). Rows are uploaded top first, so v = 0 is the top.
    const float kUV[8] = {uv[0], uv[1], uv[2], uv[1], uv[0], uv[3], uv[2], uv[3]};
    float positions[8];
    for (int i = 0; i < 4; ++i)
    {
        const int c = kOrder[i];
        // Pixels become -1..1 and y is flipped, since GL's y points up. On an 800x600 canvas,
        // (200, 150) becomes (-0.5, 0.5). Begin has ensured that neither size is zero.
        positions[2 * i] = corners[2 * c] / float(fWidth) * 2.f - 1.f;
        positions[2 * i + 1] = 1.f - corners[2 * c + 1] / float(fHeight) * 2.f;
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform4f(fColorLocation, r, g, b, a);
    glUniform1f(fUseTextureLocation, texture ? 1.f : 0.f);
    glUniform1f(fPictureLocation, fDrawingPicture ? 1.f : 0.f);
    // The arrays live on the stack, which is enough because glDrawArrays reads them before it
    // returns.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, positions);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, kUV);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void OverlayCanvas::FillRect(float x, float y, float w, float h, float r, float g, float b, float a)
{
    // Corners run clockwise from the top-left, as DrawQuad expects. Texture 0 turns sampling off,
    // leaving the plain colour.
    const float corners[8] = {x, y, x + w, y, x + w, y + h, x, y + h};
    DrawQuad(0, corners, r, g, b, a);
}

} // namespace Qel
