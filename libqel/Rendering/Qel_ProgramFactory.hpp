#pragma once

#include <cstdint>

namespace Qel
{

class Program;

// Makes programs from a shell and kernel strings; part of the exported
// programming interface (the engine's own effects use the shader factory).
class ProgramFactory
{
public:
    ProgramFactory();
    ~ProgramFactory();
    ProgramFactory(const ProgramFactory&) = delete;
    ProgramFactory& operator=(const ProgramFactory&) = delete;

    bool Initialize(const char* vertexShell, const char* fragmentShell);
    Program* Create(const char* vertexKernel, const char* fragmentKernel) const;
    Program* Create(const char* vertexShellPath, const char* vertexKernel,
                    const char* fragmentShellPath, const char* fragmentKernel);

private:
    char* fVertexShell;
    char* fFragmentShell;
    std::uint32_t fVertexShellLength;
    std::uint32_t fFragmentShellLength;
};

} // namespace Qel
