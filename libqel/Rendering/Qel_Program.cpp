/*
 * Holds a program's shader texts as its own heap copies, together with borrowed pointers to the
 * effect data that the backend reads while compiling. Setters replace a text, and destruction
 * waits for the render thread before it frees them.
 */
#include "Qel_Program.hpp"

#include "Qel_RenderThread.hpp"

#include <cstdlib>
#include <cstring>

namespace Qel
{

namespace
{
void Replace(char*& slot, const char* text)
{
    // Null leaves the old text in place rather than clearing it.
    if (!text)
    {
        return;
    }
    std::size_t length = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    std::memcpy(copy, text, length + 1);
    // Freed only after the copy, so `text` may point into the old string.
    std::free(slot);
    slot = copy;
}
} // namespace

bool Program::KernelsFitCompactVertex(const char* vertexKernel, const char* fragmentKernel)
{
    // What the compact vertex lacks: user data (KorvelVertexUserData and the
    // attribute and varying behind it) and q (read through the raw
    // attribute or TEX_COORD_Z).
    static const char* const kNeedsFullVertex[] = {"UserData", "a_TexCoord", "TexCoordZ",
                                                   "TEX_COORD_Z"};
    for (const char* kernel : {vertexKernel, fragmentKernel})
    {
        for (const char* word : kNeedsFullVertex)
        {
            // A plain substring search: a match in a comment or a longer name also counts, which
            // errs towards the full vertex. A null kernel is skipped.
            if (kernel && std::strstr(kernel, word))
            {
                return false;
            }
        }
    }
    return true;
}

// Counts newlines, so "a\nb" gives 1; null gives 0.
int Program::CountLines(const char* text)
{
    int lines = 0;
    for (const char* p = text; p && *p; ++p)
    {
        lines += (*p == '\n');
    }
    return lines;
}

Program::Program(Qel_Allocator* allocator)
    : CPUResource(allocator), fVertexSource(nullptr), fFragmentSource(nullptr),
      fHeaderSource(nullptr), fVertexKernelStartLine(0), fFragmentKernelStartLine(0),
      fShaderResource(nullptr), fExtensionList(nullptr), fTimeTransform(nullptr),
      fCompilerVerbose(false)
{
}

Program::~Program()
{
    // The wait must come first: the render thread may be compiling from these texts.
    WaitUntilNotDrawn();
    Deallocate();
}

void Program::WaitUntilNotDrawn() const
{
    RenderThread* thread = RenderThread::Active();
    // The render thread itself does not wait, as it would be waiting for its own frame.
    if (GetGPUResource() && thread && !thread->IsCurrent())
    {
        thread->Finish();
    }
}

void Program::Deallocate()
{
    std::free(fVertexSource);
    std::free(fFragmentSource);
    std::free(fHeaderSource);
    // Cleared so that a later call, such as the destructor's, frees nothing twice.
    fVertexSource = fFragmentSource = fHeaderSource = nullptr;
}

void Program::SetVertexShaderSource(const char* text)
{
    Replace(fVertexSource, text);
}

void Program::SetFragmentShaderSource(const char* text)
{
    Replace(fFragmentSource, text);
}

void Program::SetHeaderSource(const char* text)
{
    Replace(fHeaderSource, text);
}

void Program::SetShaderResource(ShaderResource* resource, FormatExtensionList* extensionList,
                                const TimeTransform* timeTransform)
{
    fShaderResource = resource;
    fExtensionList = extensionList;
    fTimeTransform = timeTransform;
}

} // namespace Qel
