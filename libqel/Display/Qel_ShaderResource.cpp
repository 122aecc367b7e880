/*
 * Owns the programs of one effect and hands each of them the settings they share: extension list,
 * time transform, shell transform and detail strings. A setter that replaces one of the first
 * three runs AttachProgram again for each filled slot, so the programs follow the change.
 * Parameter lookups stand apart from this: they pick one of two name maps by fUsesUniforms and may
 * then ask the plugin's data type.
 */
#include "Qel_ShaderResource.hpp"

#include "Qel_LuaLibGraphics.hpp"
#include "Qel_Program.hpp"
#include "Qel_ShaderData.hpp"
#include "Qel_TimeTransform.hpp"

namespace Qel
{

ShaderResource::ShaderResource(Program* program, ShaderTypes::Category category, const char* name)
    : fPrograms{nullptr, nullptr}, fCategory(category), fName(name ? name : ""),
      fDefaultData(nullptr), fExtensionList(nullptr), fTimeTransform(nullptr), fUsesUniforms(false),
      fIsTimeDependent(false)
{
    // Needs the slots already null, since a filled slot counts as taken. A null program leaves the
    // slot empty.
    SetProgramMod(kDefaultMod, program);
}

ShaderResource::~ShaderResource()
{
    // The shell transform and the details go first: a frame still being
    // drawn may compile one of the programs from them.
    for (const Program* program : fPrograms)
    {
        if (program)
        {
            program->WaitUntilNotDrawn();
        }
    }
    // Ends the Lua hold on the transform and attaches the programs to a null one, so it has to run
    // while they still exist.
    SetShellTransform(nullptr);
    for (Program*& program : fPrograms)
    {
        delete program;
        program = nullptr;
    }
    delete fDefaultData;
    delete fTimeTransform;
}

Program* ShaderResource::GetProgramMod(ProgramMod mod) const
{
    return (mod >= 0 && mod < kNumProgramMods) ? fPrograms[mod] : nullptr;
}

void ShaderResource::SetProgramMod(ProgramMod mod, Program* program)
{
    if (!program || mod < 0 || mod >= kNumProgramMods)
    {
        return;
    }
    if (fPrograms[mod])
    {
        // The first program of a mod stays; the resource owns what it is given.
        if (fPrograms[mod] != program)
            delete program;
        return;
    }
    fPrograms[mod] = program;
    // A program that arrives late gets the settings made before it.
    AttachProgram(program);
}

void ShaderResource::AttachProgram(Program* program)
{
    program->SetShaderResource(this, fExtensionList, fTimeTransform);
    // The detail vectors are passed by address, not by content, and AddEffectDetail does not
    // attach again.
    program->SetShellTransform(fShellTransform.get(), &fDetailNames, &fDetailValues);
}

void ShaderResource::SetDefaultData(ShaderData* data)
{
    if (data != fDefaultData)
    {
        delete fDefaultData;
        fDefaultData = data;
    }
}

void ShaderResource::SetExtensionList(FormatExtensionList* list)
{
    fExtensionList = list;
    for (Program* program : fPrograms)
    {
        if (program)
            AttachProgram(program);
    }
}

void ShaderResource::SetExtensionList(const std::shared_ptr<FormatExtensionList>& list)
{
    // Keeps the list alive behind the raw pointer that the other overload stores.
    fExtensionShare = list;
    SetExtensionList(list.get());
}

void ShaderResource::SetDataType(const KorvelEffectDataType* block)
{
    fDataType.reset(block ? new KorvelEffectDataType(*block) : nullptr);
}

void ShaderResource::SetShellTransform(const KorvelShellTransform* block)
{
    // A transform defined from Lua lives as long as an effect uses it.
    if (fShellTransform)
        LuaLibGraphics::RetainShellTransform(*fShellTransform, false);
    fShellTransform.reset(block ? new KorvelShellTransform(*block) : nullptr);
    // The hold is taken on the stored copy, not on the caller's block, so the later release names
    // the same object.
    if (fShellTransform)
        LuaLibGraphics::RetainShellTransform(*fShellTransform, true);
    for (Program* program : fPrograms)
    {
        if (program)
            AttachProgram(program);
    }
}

void ShaderResource::SetTimeTransform(TimeTransform* transform)
{
    // Without this test, setting the present transform again would delete it and then store the
    // dead pointer.
    if (transform == fTimeTransform)
        return;
    delete fTimeTransform;
    fTimeTransform = transform;
    for (Program* program : fPrograms)
    {
        if (program)
            AttachProgram(program);
    }
}

void ShaderResource::AddEffectDetail(const char* name, const char* value)
{
    fDetailNames.emplace_back(name ? name : "");
    fDetailValues.emplace_back(value ? value : "");
}

bool ShaderResource::GetEffectDetail(int index, EffectDetail& out) const
{
    if (index < 0 || index >= GetDetailCount())
    {
        return false;
    }
    // Both pointers reach into the stored strings. Adding a detail can move those strings, so use
    // the result before the next AddEffectDetail.
    out.fName = fDetailNames[std::size_t(index)].c_str();
    out.fValue = fDetailValues[std::size_t(index)].c_str();
    return true;
}

void ShaderResource::SetVertexDataIndex(const char* name, int index)
{
    if (name)
        fVertexDataMap[name] = index;
}

void ShaderResource::SetUniformDataIndex(const char* name, int index, int dataType)
{
    if (name)
        fUniformDataMap[name] = UniformDataEntry{index, dataType};
}

int ShaderResource::GetDataIndex(const char* name) const
{
    if (!name)
    {
        return -1;
    }
    // Only the map of the current mode is searched; a name present just in the other one goes on
    // to the plugin lookup.
    if (fUsesUniforms)
    {
        auto it = fUniformDataMap.find(name);
        if (it != fUniformDataMap.end())
            return it->second.fIndex;
    }
    else
    {
        auto it = fVertexDataMap.find(name);
        if (it != fVertexDataMap.end())
            return it->second;
    }
    // Past the four kernel slots: the plugin data type's properties.
    if (fDataType && fDataType->getPropertyIndex)
    {
        const int index = fDataType->getPropertyIndex(name);
        // Property 0 becomes 4 and property 2 becomes 6. A negative answer is turned into -1
        // first, as adding 4 to -1 would give 3, a kernel slot.
        return index < 0 ? -1 : index + 4;
    }
    return -1;
}

int ShaderResource::GetUniformDataType(const char* name) const
{
    if (!name || !fUsesUniforms)
    {
        return -1;
    }
    auto it = fUniformDataMap.find(name);
    return it != fUniformDataMap.end() ? it->second.fDataType : -1;
}

} // namespace Qel
