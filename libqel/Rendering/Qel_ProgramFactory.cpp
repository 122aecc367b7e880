/*
 * Builds programs by joining a stored shell to a kernel, once for the vertex source and once for
 * the fragment source. The shells come from strings through Initialize or from files through the
 * four-argument Create, and once both are present neither call replaces them. The joined texts are
 * temporary, since each Program takes copies of its own.
 */
#include "Qel_ProgramFactory.hpp"

#include "Qel_Program.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Qel
{

namespace
{
// The length leaves out the terminator: "abc" gives 3 in a block of 4 bytes.
char* CopyText(const char* text, std::uint32_t& length)
{
    length = static_cast<std::uint32_t>(std::strlen(text));
    char* copy = static_cast<char*>(std::malloc(length + 1));
    std::memcpy(copy, text, length + 1);
    return copy;
}

char* ReadFile(const char* path, std::uint32_t& length)
{
    length = 0;
    std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file)
    {
        return nullptr;
    }
    std::fseek(file, 0, SEEK_END);
    long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    if (size < 0)
    {
        std::fclose(file);
        return nullptr;
    }
    char* text = static_cast<char*>(std::malloc(static_cast<std::size_t>(size) + 1));
    std::size_t read = std::fread(text, 1, static_cast<std::size_t>(size), file);
    std::fclose(file);
    // Ends the text at what was really read, which may be less than the measured size.
    text[read] = '\0';
    length = static_cast<std::uint32_t>(read);
    return text;
}

// Either part may be missing, and with both missing the result is an empty string, not null. `a`
// is taken by its length, `b` up to its terminator.
char* Concatenate(const char* a, std::uint32_t aLength, const char* b)
{
    std::size_t bLength = b ? std::strlen(b) : 0;
    char* text = static_cast<char*>(std::malloc(aLength + bLength + 1));
    if (aLength)
    {
        std::memcpy(text, a, aLength);
    }
    if (bLength)
    {
        std::memcpy(text + aLength, b, bLength);
    }
    text[aLength + bLength] = '\0';
    return text;
}
} // namespace

ProgramFactory::ProgramFactory()
    : fVertexShell(nullptr), fFragmentShell(nullptr), fVertexShellLength(0), fFragmentShellLength(0)
{
}

ProgramFactory::~ProgramFactory()
{
    std::free(fVertexShell);
    std::free(fFragmentShell);
}

bool ProgramFactory::Initialize(const char* vertexShell, const char* fragmentShell)
{
    // One shell alone, as left by a failed file read, does not block this: both are then replaced.
    if ((fVertexShell && fFragmentShell) || !vertexShell || !fragmentShell)
    {
        return false;
    }
    std::free(fVertexShell);
    std::free(fFragmentShell);
    fVertexShell = CopyText(vertexShell, fVertexShellLength);
    fFragmentShell = CopyText(fragmentShell, fFragmentShellLength);
    return true;
}

Program* ProgramFactory::Create(const char* vertexKernel, const char* fragmentKernel) const
{
    Program* program = new Program(nullptr);
    char* vertex = Concatenate(fVertexShell, fVertexShell ? fVertexShellLength : 0, vertexKernel);
    char* fragment =
        Concatenate(fFragmentShell, fFragmentShell ? fFragmentShellLength : 0, fragmentKernel);
    program->SetVertexShaderSource(vertex);
    program->SetFragmentShaderSource(fragment);
    std::free(vertex);
    std::free(fragment);
    return program;
}

Program* ProgramFactory::Create(const char* vertexShellPath, const char* vertexKernel,
                                const char* fragmentShellPath, const char* fragmentKernel)
{
    // The paths are read only while a shell is missing; later calls ignore them. After a failed
    // read the kernel is used without that shell, and the next call tries both files again.
    if (!fVertexShell || !fFragmentShell)
    {
        std::free(fVertexShell);
        std::free(fFragmentShell);
        fVertexShell = ReadFile(vertexShellPath, fVertexShellLength);
        fFragmentShell = ReadFile(fragmentShellPath, fFragmentShellLength);
    }
    return Create(vertexKernel, fragmentKernel);
}

} // namespace Qel
