#pragma once

#include "Qel_ShaderTypes.hpp"

#include "KorvelRendering.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Qel
{

class FormatExtensionList;
class Program;
class ShaderData;
class TimeTransform;

// The compiled side of one effect, shared by every shader of that effect:
// its programs, its parameter names and the values new shaders start from.
class ShaderResource
{
public:
    enum ProgramMod
    {
        kDefaultMod = 0,
        // Texture coordinates divided by their q (perspective geometry).
        kTexCoordZMod,
        kNumProgramMods
    };

    struct UniformDataEntry
    {
        int fIndex;
        int fDataType; // Uniform::DataType
    };

    struct EffectDetail
    {
        const char* fName;
        const char* fValue;
    };

    // Takes the program for the default mod (may be null).
    ShaderResource(Program* program, ShaderTypes::Category category, const char* name = nullptr);
    ~ShaderResource();

    ShaderResource(const ShaderResource&) = delete;
    ShaderResource& operator=(const ShaderResource&) = delete;

    Program* GetProgramMod(ProgramMod mod) const;
    // Only fills an empty slot: a second program for the same mod is deleted.
    void SetProgramMod(ProgramMod mod, Program* program);

    ShaderTypes::Category GetCategory() const { return fCategory; }
    const std::string& GetName() const { return fName; }

    ShaderData* GetDefaultData() const { return fDefaultData; }
    void SetDefaultData(ShaderData* data);

    void SetExtensionList(FormatExtensionList* list);
    FormatExtensionList* GetExtensionList() const { return fExtensionList; }
    // A registered vertex extension: the resource keeps a share of it.
    void SetExtensionList(const std::shared_ptr<FormatExtensionList>& list);

    // Copies of plugin blocks (Part of the plugin interface), or null.
    void SetDataType(const KorvelEffectDataType* block);
    const KorvelEffectDataType* GetDataType() const { return fDataType.get(); }
    void SetShellTransform(const KorvelShellTransform* block);
    const KorvelShellTransform* GetShellTransform() const { return fShellTransform.get(); }

    // Takes ownership.
    void SetTimeTransform(TimeTransform* transform);
    const TimeTransform* GetTimeTransform() const { return fTimeTransform; }

    void AddEffectDetail(const char* name, const char* value);
    bool GetEffectDetail(int index, EffectDetail& out) const;
    int GetDetailCount() const { return int(fDetailNames.size()); }

    // Parameter slots by name (kernel parameters 0..3, data-type properties
    // from 4 on, -1 for none).
    void SetVertexDataIndex(const char* name, int index);
    void SetUniformDataIndex(const char* name, int index, int dataType);
    int GetDataIndex(const char* name) const;
    // Uniform::DataType of a uniform parameter; -1 when there is none.
    int GetUniformDataType(const char* name) const;

    bool UsesUniforms() const { return fUsesUniforms; }
    void SetUsesUniforms(bool value) { fUsesUniforms = value; }
    bool IsTimeDependent() const { return fIsTimeDependent; }
    void SetTimeDependent(bool value) { fIsTimeDependent = value; }

private:
    void AttachProgram(Program* program);

    Program* fPrograms[kNumProgramMods];
    ShaderTypes::Category fCategory;
    std::string fName;
    std::map<std::string, int> fVertexDataMap;
    std::map<std::string, UniformDataEntry> fUniformDataMap;
    ShaderData* fDefaultData;
    FormatExtensionList* fExtensionList;
    std::shared_ptr<FormatExtensionList> fExtensionShare;
    std::unique_ptr<KorvelEffectDataType> fDataType;
    std::unique_ptr<KorvelShellTransform> fShellTransform;
    std::vector<std::string> fDetailNames;
    std::vector<std::string> fDetailValues;
    TimeTransform* fTimeTransform;
    bool fUsesUniforms;
    bool fIsTimeDependent;
};

} // namespace Qel
