#pragma once

#include "Qel_CPUResource.hpp"

#include <string>
#include <vector>

struct KorvelShellTransform;

namespace Qel
{

class FormatExtensionList;
class ShaderResource;
class TimeTransform;

// CPU side of a shader program: complete vertex and fragment sources (shell
// plus kernel), a header put before both, and what the backend needs to
// compile several versions and map error lines to the kernel.
class Program : public CPUResource
{
public:
    enum Version
    {
        kMaskCount0 = 0,
        kMaskCount1,
        kMaskCount2,
        kMaskCount3,
        kWireframe,
        kNumVersions
    };

    enum Language
    {
        kOpenGLES = 0,
        kGLSL110,
        kGLSL450,
    };

    static int CountLines(const char* text);

    explicit Program(Qel_Allocator* allocator);
    ~Program() override;

    // The thread that draws compiles a version of the program when a frame
    // first binds it, reading the program and what it points to (shell
    // transform, details, extension list). Before any of that goes, a frame
    // still being drawn on a render thread must end: this waits for it when
    // the program has a GPU side. Nothing to wait for without a render thread.
    void WaitUntilNotDrawn() const;

    ResourceType GetType() const override { return kProgram; }
    void Deallocate() override;

    void SetVertexShaderSource(const char* text);
    void SetFragmentShaderSource(const char* text);
    void SetHeaderSource(const char* text);
    const char* GetVertexShaderSource() const { return fVertexSource; }
    const char* GetFragmentShaderSource() const { return fFragmentSource; }
    const char* GetHeaderSource() const { return fHeaderSource; }

    int GetVertexShellNumLines() const { return fVertexKernelStartLine; }
    void SetVertexShellNumLines(int lines) { fVertexKernelStartLine = lines; }
    int GetFragmentShellNumLines() const { return fFragmentKernelStartLine; }
    void SetFragmentShellNumLines(int lines) { fFragmentKernelStartLine = lines; }

    // Whether the plain quads this program draws may be batched with the
    // compact vertex (position, texture coordinates, colour): true only
    // when nothing reads a vertex's user data or q, nor transforms the shell.
    // False (the full vertex) unless the maker of the program says so.
    bool AllowsCompactVertex() const
    {
        return fAllowsCompactVertex && !fExtensionList && !fShellTransform;
    }
    void SetAllowsCompactVertex(bool allows) { fAllowsCompactVertex = allows; }
    // Whether kernel sources read nothing beyond the compact vertex: they
    // name neither the user data nor the raw texture-coordinate attribute.
    static bool KernelsFitCompactVertex(const char* vertexKernel, const char* fragmentKernel);

    bool IsCompilerVerbose() const { return fCompilerVerbose; }
    void SetCompilerVerbose(bool verbose) { fCompilerVerbose = verbose; }

    // The effect that owns this program. The effect also hands over the two
    // things the renderer and the backends read of it: its vertex-extension
    // list (shader list) and its time transform; both may be null.
    ShaderResource* GetShaderResource() const { return fShaderResource; }
    void SetShaderResource(ShaderResource* resource, FormatExtensionList* extensionList,
                           const TimeTransform* timeTransform);
    FormatExtensionList* GetExtensionList() const { return fExtensionList; }
    const TimeTransform* GetTimeTransform() const { return fTimeTransform; }

    // The effect's shell transform (a plugin hook the backend calls as it
    // compiles) and the effect's details it is shown; borrowed from the effect.
    void SetShellTransform(const KorvelShellTransform* transform,
                           const std::vector<std::string>* detailNames,
                           const std::vector<std::string>* detailValues)
    {
        fShellTransform = transform;
        fDetailNames = detailNames;
        fDetailValues = detailValues;
    }
    const KorvelShellTransform* GetShellTransform() const { return fShellTransform; }
    const std::vector<std::string>* GetDetailNames() const { return fDetailNames; }
    const std::vector<std::string>* GetDetailValues() const { return fDetailValues; }

private:
    char* fVertexSource;
    char* fFragmentSource;
    char* fHeaderSource;
    int fVertexKernelStartLine;
    int fFragmentKernelStartLine;
    ShaderResource* fShaderResource;
    FormatExtensionList* fExtensionList;
    const TimeTransform* fTimeTransform;
    const KorvelShellTransform* fShellTransform = nullptr;
    const std::vector<std::string>* fDetailNames = nullptr;
    const std::vector<std::string>* fDetailValues = nullptr;
    bool fCompilerVerbose;
    bool fAllowsCompactVertex = false;
};

} // namespace Qel
