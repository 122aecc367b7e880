#pragma once

#include "Qel_GPUResource.hpp"
#include "Qel_Program.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace Qel
{

class GLProgram;

// Uniforms a plugin command writes by name, looked up once per version.
class GLProgramUniformsCache
{
public:
    struct Entry
    {
        std::int32_t fLocations[Program::kNumVersions];
        std::int32_t fArraySize;
        std::uint32_t fType;
        std::string fName;
    };

    Entry* Find(const char* name);
    Entry& Add(const char* name);

private:
    std::vector<Entry> fEntries;
};

// Named-uniform look-up for the program bound while a command buffer runs.
struct GLExtraUniforms
{
    GLProgram* fProgram = nullptr;
    std::uint32_t fVersion = 0;

    // Location, or -1 after a log line.
    std::int32_t Find(const char* name, std::int32_t& arraySize, std::uint32_t& type) const;
};

// The GL side of a program: each version (mask count 0-3, wireframe) is
// compiled and linked the first time it is bound.
class GLProgram : public GPUResource
{
public:
    enum
    {
        kNumUniformSlots = 13
    };

    struct VersionData
    {
        void Reset();

        std::uint32_t fProgram;
        std::uint32_t fVertexShader;
        std::uint32_t fFragmentShader;
        std::int32_t fLocations[kNumUniformSlots];
        std::uint32_t fTimestamps[kNumUniformSlots];
        std::int32_t fHeaderNumLines;
        bool fLinked;
    };

    // Names of the built-in uniforms by slot ("" for the unused slot 8).
    static const char* UniformNameForSlot(std::uint32_t slot);

    GLProgram();
    ~GLProgram() override;

    void Create(CPUResource* resource) override;
    void Update(CPUResource* resource) override;
    void Destroy() override;

    void Bind(Program::Version version);
    // Whether the version compiled and linked (after Bind).
    bool IsUsable(Program::Version version) const { return fData[version].fLinked; }

    std::int32_t GetLocation(std::uint32_t version, std::uint32_t slot) const
    {
        return fData[version].fLocations[slot];
    }
    std::uint32_t& Timestamp(std::uint32_t version, std::uint32_t slot)
    {
        return fData[version].fTimestamps[slot];
    }
    const VersionData& GetVersionData(std::uint32_t version) const { return fData[version]; }
    void GetExtraUniformsInfo(std::uint32_t version, GLExtraUniforms& out);
    GLProgramUniformsCache* GetUniformsCache(bool create);

    // The source segments of one stage, as handed to glShaderSource.
    // `names` (optional) receives each segment's name, as shell transforms see it.
    static void AssembleSources(const Program& program, std::uint32_t version, bool fragment,
                                std::vector<std::string>& segments, int* headerLines,
                                std::vector<const char*>* names = nullptr);

private:
    // relink: the version was linked before (its uniforms are sent again).
    void UpdateVersion(Program::Version version, bool relink);

    VersionData fData[Program::kNumVersions];
    Program* fProgram;
    // The effect's shell-transform cleanup, called with this slot's address
    // when the program is destroyed; its address is the transform's key.
    void (*fShellTransformSlot)(void* key);
    GLProgramUniformsCache* fCache;
};

} // namespace Qel
