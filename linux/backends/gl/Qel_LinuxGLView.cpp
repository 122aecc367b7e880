/*
 * Reads back, saves and describes what a GL view has drawn, on whichever thread holds the context.
 * When a render thread exists and the caller is not on it, the work is handed over through
 * RenderThread and the same code runs there. SaveFrame builds on ReadFrame, which leaves the
 * framebuffer binding and pack alignment as it found them.
 */
#include "backends/gl/Qel_LinuxGLView.hpp"

#include "Qel_LinuxLog.hpp"
#include "Qel_RenderThread.hpp"
#include "graphics/Qel_PngImage.hpp"

#include <GLES2/gl2.h>

#include <cstring>
#include <string>

namespace Qel
{

LinuxGLView::~LinuxGLView() = default;

bool LinuxGLView::ContextElsewhere()
{
    RenderThread* thread = RenderThread::Active();
    return thread && !thread->IsCurrent();
}

void LinuxGLView::PostPresent()
{
    // Needs an active render thread, so check ContextElsewhere first. Only the raw pointer is
    // queued: the view must outlive the call.
    RenderThread::Active()->Post([](void* view) { static_cast<LinuxGLView*>(view)->Present(); },
                                 this);
}

bool LinuxGLView::ReadFrame(std::vector<std::uint8_t>& rgba)
{
    if (ContextElsewhere())
    {
        // After the frame's replay, on the thread that drew it.
        bool ok = false;
        // The lambda writes to this stack frame by reference, so Run must not return before it has
        // finished. On the render thread ContextElsewhere is false, which ends the recursion.
        auto read = [&] { ok = ReadFrame(rgba); };
        RenderThread::Run(read);
        return ok;
    }
    const int width = PixelWidth();
    const int height = PixelHeight();
    rgba.clear();
    if (width <= 0 || height <= 0)
    {
        QEL_LINUX_LOG("ERROR: cannot read back a frame of %dx%d pixels", width, height);
        return false;
    }
    if (!MakeCurrent())
    {
        return false;
    }
    // Errors left by earlier drawing are not the read back's.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, GetFramebuffer());
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    // Rows are packed tightly to match the buffer. With an alignment of 8, a width of 3 would turn
    // 12-byte rows into 16-byte ones and write past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);

    const std::size_t row = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> bottomUp(row * height);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    const GLenum error = glGetError();

    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    if (error != GL_NO_ERROR)
    {
        QEL_LINUX_LOG("ERROR: reading back the frame failed (GL error 0x%04x)", error);
        return false;
    }
    // GL's rows start at the bottom; images start at the top.
    rgba.resize(bottomUp.size());
    for (int y = 0; y < height; ++y)
    {
        // With a height of 3, output rows 0, 1, 2 come from GL rows 2, 1, 0.
        std::memcpy(&rgba[row * y], &bottomUp[row * (height - 1 - y)], row);
    }
    return true;
}

bool LinuxGLView::SaveFrame(const char* path)
{
    std::vector<std::uint8_t> rgba;
    if (!ReadFrame(rgba))
    {
        return false;
    }
    std::string error;
    if (!PngImage::Write(path, PixelWidth(), PixelHeight(), rgba.data(), &error))
    {
        QEL_LINUX_LOG("ERROR: %s", error.c_str());
        return false;
    }
    return true;
}

const char* LinuxGLView::GetGLString(const char* name)
{
    static const struct
    {
        const char* name;
        GLenum value;
    } kStrings[] = {{"GL_VENDOR", GL_VENDOR},
                    {"GL_RENDERER", GL_RENDERER},
                    {"GL_VERSION", GL_VERSION},
                    {"GL_SHADING_LANGUAGE_VERSION", GL_SHADING_LANGUAGE_VERSION},
                    {"GL_EXTENSIONS", GL_EXTENSIONS}};
    for (const auto& s : kStrings)
    {
        if (name && std::strcmp(name, s.name) == 0)
        {
            const char* value = nullptr;
            // The text belongs to GL, so callers must not free it. An unknown name never gets here
            // and touches no context.
            auto query = [&] {
                value =
                    MakeCurrent() ? reinterpret_cast<const char*>(glGetString(s.value)) : nullptr;
            };
            RenderThread::Run(query);
            return value;
        }
    }
    return nullptr;
}

} // namespace Qel
