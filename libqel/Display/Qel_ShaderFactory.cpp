/*
 * Builds shaders from kernel tables, which hold either shader source with parameter lists or a
 * graph of other effects. Openers, prototypes and plug-in registrations live in a private Lua
 * state, fL, apart from the game state that callers pass in. FindOrLoad clones a stored prototype
 * or else runs the effect's opener: a source kernel becomes a resource plus a prototype, while a
 * graph kernel is assembled again by NewComposite on each load. Initialize has to have read the
 * shell first, because programs join shell and kernel text. DefineEffect and UndefineEffect change
 * what later loads find.
 */
#include "Qel_ShaderFactory.hpp"

#include "KorvelLua.h"
#include "KorvelRendering.h"
#include "Qel_CommandBuffer.hpp"
#include "Qel_EmbeddedKernels.hpp"
#include "Qel_FormatExtensionList.hpp"
#include "Qel_Lua.hpp"
#include "Qel_LuaNumber.hpp"
#include "Qel_Program.hpp"
#include "Qel_ShaderComposite.hpp"
#include "Qel_ShaderData.hpp"
#include "Qel_ShaderInput.hpp"
#include "Qel_ShaderProxy.hpp"
#include "Qel_Texture.hpp"
#include "Qel_TimeTransform.hpp"
#include "Qel_Uniform.hpp"

#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace Qel
{

namespace
{

// Names the metatable of the boxes that hold a Shader pointer. DeleteShader and FindPrototype both
// pass it when they open a box, so that another userdata is not taken for a shader.
const char kGCMetatableName[] = "Qel_ShaderFactory";
// Registry table laid out as stubs[category word][effect name]. A stub starts as an empty table;
// UndefineEffect later puts the effect's opener into its "kernel" field.
const char kStubsKey[] = "shaderFactory.stubs";
// Hand-over slot between CopyKernelTable and DefineEffect: lua_cpcall discards the results of the
// function it runs, so the copied table waits in the registry.
const char kPendingKernelKey[] = "shaderFactory.pending";
const char kTimeTransformLabel[] = "graphics.defineEffect()";

// Gives the registry key of a category's openers. Prototypes are kept in a separate table under
// the plain category word. Null means that nothing can be loaded for the category, and callers use
// it as that test.
const char* OpenerTableKey(ShaderTypes::Category category)
{
    switch (category)
    {
    case ShaderTypes::kCategoryFilter:
        return "korvel.kernel.filter";
    case ShaderTypes::kCategoryComposite:
        return "korvel.kernel.composite";
    case ShaderTypes::kCategoryGenerator:
        return "korvel.kernel.generator";
    default:
        return nullptr;
    }
}

// Pushes registry[key], made empty on first use.
void PushRegistryTable(lua_State* L, const char* key)
{
    lua_getfield(L, LUA_REGISTRYINDEX, key);
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        // The new table is pushed twice because lua_setfield consumes one copy; the other stays
        // for the caller. Either way exactly one value is added to the stack.
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, key);
    }
}

// Finalizer of the prototype boxes. It clears the pointer after the delete, so a second call on
// the same box deletes null, which does nothing.
int DeleteShader(lua_State* L)
{
    if (void** box = static_cast<void**>(Lua::TestUserdata(L, 1, kGCMetatableName)))
    {
        delete static_cast<Shader*>(*box);
        *box = nullptr;
    }
    return 0;
}

// An embedded kernel module: loads its chunk under the module name and runs
// it; the result is the kernel table.
int OpenEmbeddedKernel(lua_State* L)
{
    const EmbeddedModule* module =
        static_cast<const EmbeddedModule*>(lua_touserdata(L, lua_upvalueindex(1)));
    // On failure luaL_loadbuffer leaves its message on the top of the stack, and that message is
    // what lua_error raises.
    if (luaL_loadbuffer(L, reinterpret_cast<const char*>(module->data), module->size,
                        module->name) != 0)
    {
        return lua_error(L);
    }
    // One result is requested, so a chunk that returns nothing yields nil. RunEmbedded and
    // LoadKernelNow both test for a table afterwards.
    lua_call(L, 0, 1);
    return 1;
}

// A custom effect's opener: its kernel table and graph stubs.
int OpenCustomKernel(lua_State* L)
{
    // Upvalue 1 is the kernel table and upvalue 2 the stubs, nil for an effect without a graph, as
    // DefineEffect bound them. The same tables are handed out on each call, so code that loads an
    // effect must not modify them.
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, lua_upvalueindex(2));
    return 2;
}

// The closure keeps a bare pointer to the module entry, so the entry must outlive the Lua state.
// Both callers pass entries of kEmbeddedKernels.
void PushEmbeddedOpener(lua_State* L, const EmbeddedModule* module)
{
    lua_pushlightuserdata(L, const_cast<EmbeddedModule*>(module));
    lua_pushcclosure(L, &OpenEmbeddedKernel, 1);
}

// Runs an embedded module; on success its table is on the top and true is
// returned, else nothing is left.
bool RunEmbedded(lua_State* L, const char* name)
{
    const EmbeddedModule* module = FindEmbeddedModule(kEmbeddedKernels, name);
    if (!module)
    {
        return false;
    }
    PushEmbeddedOpener(L, module);
    if (KorvelLuaDoCall(L, 0, 1) != 0)
    {
        return false;
    }
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        return false;
    }
    return true;
}

// The string at t[key] copied, or empty when it is no string.
std::string StringField(lua_State* L, int index, const char* key)
{
    // The field is read before anything else is pushed, so a negative index works here. The type
    // test is strict: a number gives an empty result instead of being converted.
    lua_getfield(L, index, key);
    std::string result;
    if (lua_type(L, -1) == LUA_TSTRING)
    {
        // Copied into the std::string before the pop, because Lua guarantees the character pointer
        // only while the value is still on the stack.
        result = lua_tostring(L, -1);
    }
    lua_pop(L, 1);
    return result;
}

// A plain substring search, so a name inside a shader comment or a longer identifier such as
// u_TotalTimeScale also counts. A null source reads no time.
bool ReadsTime(const char* source)
{
    if (!source)
        return false;
    static const char* const kNames[] = {"u_TotalTime", "u_DeltaTime", "KorvelTotalTime",
                                         "KorvelDeltaTime"};
    for (const char* name : kNames)
    {
        if (std::strstr(source, name))
            return true;
    }
    return false;
}

// Forces a declared index into the four parameter slots: -2 becomes 0, 2 stays 2 and 7 becomes 3.
// The comparison is done on the wide integer, before the narrowing to int.
int ClampSlot(lua_Integer index)
{
    return index < 0 ? 0 : (index > 3 ? 3 : int(index));
}

// Carries the source state and table index through the single pointer argument of lua_cpcall. It
// lives on DefineEffect's stack, which is enough because the call finishes before that function
// goes on.
struct CopyRequest
{
    lua_State* fSource;
    int fIndex;
};

// Run protected in the factory's state: the copy refuses cyclic tables by
// raising an error there.
int CopyKernelTable(lua_State* L)
{
    // lua_cpcall passes the request as a light userdata at index 1. L is the private state here,
    // while fSource is the state that owns the table being copied.
    const CopyRequest* request = static_cast<const CopyRequest*>(lua_touserdata(L, 1));
    Lua::CopyTable(L, request->fSource, request->fIndex);
    lua_setfield(L, LUA_REGISTRYINDEX, kPendingKernelKey);
    return 0;
}

} // namespace

// The backend name is kept as the caller's pointer and compared again for each program, so that
// string has to outlive the factory. A null name becomes an empty one.
ShaderFactory::ShaderFactory(Qel_Allocator* allocator, const ProgramHeader& header,
                             const char* backendName)
    : fAllocator(allocator), fDefaultShader(nullptr), fDefaultColorShader(nullptr),
      fL(KorvelLuaNew(1)), fShellProgram(nullptr), fDefaultKernelProgram(nullptr),
      fProgramHeader(header), fBackendName(backendName ? backendName : ""), fCompilerVerbose(false),
      fCompilerVerboseFlag(nullptr)
{
    KorvelLuaInitializeGCMetatable(fL, kGCMetatableName, &DeleteShader);
    // The result is not looked at. When the shell cannot be read, the default shader and both
    // source holders stay null, and NewShaderResource then answers with an empty handle.
    Initialize();
}

ShaderFactory::~ShaderFactory()
{
    delete fDefaultKernelProgram;
    delete fShellProgram;
    // Closing the state collects the prototypes.
    KorvelLuaDelete(fL);
    fL = nullptr;
    // These two shaders are owned directly by the factory and were never boxed in Lua, so closing
    // the state does not free them. Either may be null, which delete accepts.
    delete fDefaultColorShader;
    delete fDefaultShader;
}

// Reads the shell and the default kernel, builds the default shader from them, and then registers
// openers for the embedded effects. Returns whether the first half worked; the openers are
// registered regardless.
bool ShaderFactory::Initialize()
{
    lua_State* L = fL;
    const int top = lua_gettop(L);
    lua_checkstack(L, 6);
    bool result = false;

    if (RunEmbedded(L, "shell_default_gl"))
    {
        const std::string shellVertex = StringField(L, -1, "vertex");
        const std::string shellFragment = StringField(L, -1, "fragment");
        if (RunEmbedded(L, "kernel_default_gl"))
        {
            const std::string kernelVertex = StringField(L, -1, "vertex");
            const std::string kernelFragment = StringField(L, -1, "fragment");

            // A resource carries two programs made from the same sources, one plain and one for
            // kTexCoordZMod. NewProgram makes the difference between them through the header text
            // and the compact vertex setting.
            Program* program0 =
                NewProgram(shellVertex.c_str(), shellFragment.c_str(), kernelVertex.c_str(),
                           kernelFragment.c_str(), ShaderResource::kDefaultMod);
            SharedPtr<ShaderResource> resource(
                new ShaderResource(program0, ShaderTypes::kCategoryDefault));
            resource->SetProgramMod(ShaderResource::kTexCoordZMod,
                                    NewProgram(shellVertex.c_str(), shellFragment.c_str(),
                                               kernelVertex.c_str(), kernelFragment.c_str(),
                                               ShaderResource::kTexCoordZMod));
            resource->SetTimeDependent(ReadsTime(kernelVertex.c_str()) ||
                                       ReadsTime(kernelFragment.c_str()));
            fDefaultShader = new Shader(fAllocator, resource, nullptr);

            // These two programs serve as holders of source text. NewShaderResource reads the
            // shell back from the first and takes a missing vertex or fragment kernel from the
            // second.
            fShellProgram = new Program(fAllocator);
            fShellProgram->SetVertexShaderSource(shellVertex.c_str());
            fShellProgram->SetFragmentShaderSource(shellFragment.c_str());
            fDefaultKernelProgram = new Program(fAllocator);
            fDefaultKernelProgram->SetVertexShaderSource(kernelVertex.c_str());
            fDefaultKernelProgram->SetFragmentShaderSource(kernelFragment.c_str());
            result = true;
        }
    }
    // Drops the shell and kernel tables in one step, whichever of the two runs succeeded. The
    // strings were copied out before, so nothing still points into the tables.
    lua_settop(L, top);

    // Built-in openers, registered even when the shell failed so that the
    // effect names stay known.
    static const char kPrefix[] = "kernel_";
    static const char kSuffix[] = "_gl";
    // The array ends with an entry whose name is null. Modules that do not have the form
    // kernel_<category>_<name>_gl are passed over.
    for (const EmbeddedModule* m = kEmbeddedKernels; m->name; ++m)
    {
        const std::string module = m->name;
        // sizeof counts the terminating zero, hence the -1 wherever a length is meant. The size
        // test uses the full sizeof values, 8 + 4 = 12, so at least two characters remain between
        // prefix and suffix and the substr length below cannot wrap around.
        if (module.compare(0, sizeof kPrefix - 1, kPrefix) != 0 ||
            module.size() < sizeof kPrefix + sizeof kSuffix ||
            module.compare(module.size() - (sizeof kSuffix - 1), sizeof kSuffix - 1, kSuffix) != 0)
        {
            continue;
        }
        // For a module named kernel_filter_blur_gl, 21 characters long, this takes 21 - 7 - 3 = 11
        // characters from position 7, "filter_blur". The split at 6 then gives the category
        // "filter" and the effect "blur".
        const std::string inner = module.substr(
            sizeof kPrefix - 1, module.size() - (sizeof kPrefix - 1) - (sizeof kSuffix - 1));
        // The first underscore separates the category from the name, so later underscores stay
        // part of the name. "default", from kernel_default_gl, has no underscore and gets no
        // opener.
        const std::size_t split = inner.find('_');
        if (split == std::string::npos)
            continue;
        const ShaderTypes::Category category =
            ShaderTypes::CategoryForString(inner.substr(0, split).c_str());
        const char* key = OpenerTableKey(category);
        if (!key)
            continue;
        PushRegistryTable(L, key);
        // Registers just the opener; the kernel's Lua chunk runs when the effect is first loaded.
        PushEmbeddedOpener(L, m);
        lua_setfield(L, -2, inner.substr(split + 1).c_str());
        lua_pop(L, 1);
    }
    return result;
}

// Joins shell and kernel into one source per stage and picks the header for the backend. The
// caller owns the new program. Null pieces count as empty text, because constructing a std::string
// from null is undefined.
Program* ShaderFactory::NewProgram(const char* shellVertex, const char* shellFragment,
                                   const char* kernelVertex, const char* kernelFragment,
                                   ShaderResource::ProgramMod mod) const
{
    Program* program = new Program(fAllocator);
    const bool verbose = IsCompilerVerbose();
    program->SetCompilerVerbose(verbose);
    // The compact vertex format is allowed when both kernels fit it and the program is not the
    // kTexCoordZMod one.
    program->SetAllowsCompactVertex(mod != ShaderResource::kTexCoordZMod &&
                                    Program::KernelsFitCompactVertex(kernelVertex, kernelFragment));
    if (verbose)
    {
        // In the joined source the kernel text follows the shell text, so these counts tell how
        // many lines precede the kernel in each stage.
        program->SetVertexShellNumLines(Program::CountLines(shellVertex));
        program->SetFragmentShellNumLines(Program::CountLines(shellFragment));
    }
    const std::string vertex =
        std::string(shellVertex ? shellVertex : "") + (kernelVertex ? kernelVertex : "");
    const std::string fragment =
        std::string(shellFragment ? shellFragment : "") + (kernelFragment ? kernelFragment : "");
    program->SetVertexShaderSource(vertex.c_str());
    program->SetFragmentShaderSource(fragment.c_str());

    const int language =
        std::strcmp(fBackendName, "vulkanBackend") == 0 ? Program::kGLSL450 : Program::kOpenGLES;
    std::string header = fProgramHeader.HeaderForLanguage(language);
    if (mod == ShaderResource::kTexCoordZMod)
    {
        // The define goes in front of the header text, so that whatever follows it in the program
        // can test TEX_COORD_Z.
        header = "#define TEX_COORD_Z 1\n" + header;
    }
    if (!header.empty())
    {
        program->SetHeaderSource(header.c_str());
    }
    return program;
}

// Builds the resource for a kernel given as source text. An empty handle comes back for the
// default category or when Initialize could not read the shell, so the caller has to test it
// before use.
SharedPtr<ShaderResource> ShaderFactory::NewShaderResource(ShaderTypes::Category category,
                                                           const char* name,
                                                           const char* kernelVertex,
                                                           const char* kernelFragment)
{
    if (category == ShaderTypes::kCategoryDefault || !fShellProgram || !fDefaultKernelProgram)
    {
        return SharedPtr<ShaderResource>();
    }
    // A kernel may supply just one stage. The other is taken from the default kernel, and since
    // this happens before the ReadsTime calls below, the substituted text takes part in the time
    // test too.
    if (!kernelVertex)
        kernelVertex = fDefaultKernelProgram->GetVertexShaderSource();
    if (!kernelFragment)
        kernelFragment = fDefaultKernelProgram->GetFragmentShaderSource();
    const char* shellVertex = fShellProgram->GetVertexShaderSource();
    const char* shellFragment = fShellProgram->GetFragmentShaderSource();

    SharedPtr<ShaderResource> resource(
        new ShaderResource(NewProgram(shellVertex, shellFragment, kernelVertex, kernelFragment,
                                      ShaderResource::kDefaultMod),
                           category, name));
    resource->SetProgramMod(ShaderResource::kTexCoordZMod,
                            NewProgram(shellVertex, shellFragment, kernelVertex, kernelFragment,
                                       ShaderResource::kTexCoordZMod));
    // Time dependence decides whether the next frame must be drawn for the
    // passage of time alone; a kernel that names the time uniforms reads them.
    resource->SetTimeDependent(ReadsTime(kernelVertex) || ReadsTime(kernelFragment));
    return resource;
}

// Turns the kernel table's declarations into resource settings and default parameter values, then
// stores a prototype in the registry. The returned pointer belongs to its Lua box, so callers
// clone it and must not delete it.
Shader* ShaderFactory::NewShaderPrototype(lua_State* L, int kernelIndex,
                                          const SharedPtr<ShaderResource>& resource)
{
    // Made absolute because the calls below push values, which would shift the meaning of a
    // negative index.
    kernelIndex = Lua::Normalize(L, kernelIndex);
    // The data type first: it decides the extra bytes of every shader data.
    ReadRegistrations(L, kernelIndex, *resource);
    // ShaderData refers to its resource through a WeakPtr, so handing it to that same resource
    // makes no ownership cycle. It is filled in place by the vertexData and uniformData loops
    // below.
    ShaderData* defaultData = new ShaderData(resource);
    resource->SetDefaultData(defaultData);

    // details: descriptive pairs, in traversal order.
    lua_getfield(L, kernelIndex, "details");
    if (lua_istable(L, -1))
    {
        const int details = lua_gettop(L);
        lua_pushnil(L);
        while (lua_next(L, details))
        {
            const int keyType = lua_type(L, -2);
            const int valueType = lua_type(L, -1);
            const bool keyOK = keyType == LUA_TSTRING || keyType == LUA_TNUMBER;
            const bool valueOK = valueType == LUA_TSTRING || valueType == LUA_TNUMBER;
            if (keyOK && valueOK)
            {
                // Copies, so that converting a number key leaves the traversal key alone.
                lua_pushvalue(L, -2);
                // After the key copy was pushed, the value has moved to -2, so the same index now
                // copies the value. The stack is then key, value, key copy, value copy.
                lua_pushvalue(L, -2);
                resource->AddEffectDetail(lua_tostring(L, -2), lua_tostring(L, -1));
                lua_pop(L, 2);
            }
            else if (keyOK)
            {
                // A number key is converted in a copy here as well: lua_tostring changes a number
                // on the stack into a string in place, and lua_next would then be given a key that
                // it does not know.
                lua_pushvalue(L, -2);
                KorvelLuaWarning(
                    L, "Invalid effect details: expected string, but got '%s' value (key = %s)",
                    lua_typename(L, valueType), lua_tostring(L, -1));
                lua_pop(L, 1);
            }
            else if (valueOK)
            {
                lua_pushvalue(L, -1);
                KorvelLuaWarning(
                    L, "Invalid effect details: expected string, but got '%s' key (value = %s)",
                    lua_typename(L, keyType), lua_tostring(L, -1));
                lua_pop(L, 1);
            }
            else
            {
                KorvelLuaWarning(L,
                                 "Invalid effect details: expected strings, got '%s' key and "
                                 "'%s' value",
                                 lua_typename(L, keyType), lua_typename(L, valueType));
            }
            // Removes the value and leaves the key, which lua_next needs to find the following
            // pair.
            lua_pop(L, 1);
        }
    }
    else if (!lua_isnil(L, -1))
    {
        KorvelLuaWarning(L, "Expected details table, got %s", luaL_typename(L, -1));
    }
    lua_pop(L, 1);

    lua_getfield(L, kernelIndex, "timeTransform");
    if (lua_istable(L, -1))
    {
        // A null function name means that the table describes no usable transform; the resource is
        // then left without one from this kernel.
        if (const char* func = TimeTransform::FuncNameFromLua(L, -1, kTimeTransformLabel))
        {
            TimeTransform* transform = new TimeTransform();
            transform->SetFromLua(L, -1, kTimeTransformLabel, func);
            resource->SetTimeTransform(transform);
        }
    }
    lua_pop(L, 1);

    lua_getfield(L, kernelIndex, "vertexData");
    const bool hasVertexData = lua_istable(L, -1);
    // A vertexData table, even an empty one, decides the parameter kind for the whole effect:
    // uniformData is then not read and SetUsesUniforms receives false.
    if (hasVertexData)
    {
        const int list = lua_gettop(L);
        const int count = int(lua_objlen(L, list));
        for (int i = 1; i <= count; ++i)
        {
            lua_rawgeti(L, list, i);
            if (lua_istable(L, -1))
            {
                lua_getfield(L, -1, "index");
                // A missing index reads as 0 through lua_tonumber and so lands in slot 0. An index
                // of 9 is clamped to slot 3. When two entries share a slot, the later default
                // overwrites the earlier one.
                const int slot = ClampSlot(Qel::LuaNumber::ToInt64(lua_tonumber(L, -1)));
                lua_pop(L, 1);
                lua_getfield(L, -1, "name");
                if (lua_type(L, -1) == LUA_TSTRING)
                    resource->SetVertexDataIndex(lua_tostring(L, -1), slot);
                lua_pop(L, 1);
                lua_getfield(L, -1, "default");
                // lua_isnumber also accepts a numeric string, so a default of "0.5" works like
                // 0.5. Other values leave the slot as the ShaderData constructor set it.
                if (lua_isnumber(L, -1))
                    defaultData->SetVertexData(slot, float(lua_tonumber(L, -1)));
                lua_pop(L, 1);
            }
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);

    lua_getfield(L, kernelIndex, "uniformData");
    if (!hasVertexData && lua_istable(L, -1))
    {
        const int list = lua_gettop(L);
        const int count = int(lua_objlen(L, list));
        for (int i = 1; i <= count; ++i)
        {
            lua_rawgeti(L, list, i);
            if (lua_istable(L, -1))
            {
                lua_getfield(L, -1, "index");
                const int slot = ClampSlot(Qel::LuaNumber::ToInt64(lua_tonumber(L, -1)));
                lua_pop(L, 1);
                lua_getfield(L, -1, "type");
                // A type that is missing or not a string is passed as null, which leaves the
                // choice of data type to DataTypeForString.
                const int type = Uniform::DataTypeForString(
                    lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr);
                lua_pop(L, 1);
                lua_getfield(L, -1, "name");
                if (lua_type(L, -1) == LUA_TSTRING)
                    resource->SetUniformDataIndex(lua_tostring(L, -1), slot, type);
                lua_pop(L, 1);
                // The uniform has to exist before its default can be stored. InitializeUniform
                // acts just on a slot without a uniform, so a second entry for the same slot keeps
                // the uniform made by the first.
                defaultData->InitializeUniform(fAllocator, slot, type);
                lua_getfield(L, -1, "default");
                if (!lua_isnil(L, -1))
                    defaultData->SetUniformFromLua(L, lua_gettop(L), slot);
                lua_pop(L, 1);
            }
            lua_pop(L, 1);
        }
    }
    else if (hasVertexData && lua_istable(L, -1))
    {
        const char* word = ShaderTypes::StringForCategory(resource->GetCategory());
        KorvelLog("ERROR: Shader (%s) for category (%s) has BOTH vertexData and uniformData, "
                  "which are mutually exclusive.\n",
                  resource->GetName().c_str(), word ? word : "");
    }
    lua_pop(L, 1);
    // True as well for a kernel that declares neither list, since the test is for the absence of
    // vertexData.
    resource->SetUsesUniforms(!hasVertexData);

    // The prototype works on a clone of the default data, so the values kept by the resource stay
    // separate from the prototype's own.
    Shader* prototype = new ShaderComposite(fAllocator, resource, defaultData->Clone(fAllocator));

    // The prototype table holds it; its collection deletes it.
    const char* word = ShaderTypes::StringForCategory(resource->GetCategory());
    PushRegistryTable(L, word);
    Lua::PushUserdata(L, prototype, kGCMetatableName);
    lua_setfield(L, -2, resource->GetName().c_str());
    lua_pop(L, 1);
    return prototype;
}

// Looks for a stored prototype without loading anything. The result is still owned by the factory
// or by its Lua box, so callers clone it. stubIndex is an absolute index in fL of a graph's stub
// table, or 0 for none.
Shader* ShaderFactory::FindPrototype(ShaderTypes::Category category, const char* name,
                                     int stubIndex) const
{
    if (category == ShaderTypes::kCategoryDefault)
    {
        return fDefaultShader;
    }
    const char* word = ShaderTypes::StringForCategory(category);
    if (!word || !name)
    {
        return nullptr;
    }
    lua_State* L = fL;
    const int top = lua_gettop(L);
    Shader* result = nullptr;
    bool stubbed = false;
    if (stubIndex != 0)
    {
        lua_getfield(L, stubIndex, word);
        if (lua_istable(L, -1))
        {
            lua_getfield(L, -1, name);
            if (lua_istable(L, -1))
            {
                lua_getfield(L, -1, "kernel");
                // A function in the stub means that the effect was undefined after the graph had
                // been defined. The registry is then skipped, since its entry under this name may
                // be a different effect, and the null result sends NewNodeShader to LoadKernel
                // with the same stubs.
                stubbed = lua_iscfunction(L, -1) != 0;
            }
        }
        lua_settop(L, top);
    }
    if (!stubbed)
    {
        lua_getfield(L, LUA_REGISTRYINDEX, word);
        if (lua_istable(L, -1))
        {
            lua_getfield(L, -1, name);
            result = static_cast<Shader*>(Lua::ToUserdataOf(L, -1, kGCMetatableName));
        }
    }
    lua_settop(L, top);
    return result;
}

namespace
{
// Graph effects whose nodes are graph effects nest their loads; this many
// levels is far beyond any real effect and well within the C stack.
const std::size_t kMaxEffectNesting = 16;
// Nodes on one path from a graph's output to its inputs.
const std::size_t kMaxGraphDepth = 32;
} // namespace

// Guards the real load against endless recursion. A graph kernel loads the effects of its nodes
// through this method again, and fLoading holds the full names of the loads in progress.
Shader* ShaderFactory::LoadKernel(ShaderTypes::Category category, const char* name, int stubIndex)
{
    const char* word = ShaderTypes::StringForCategory(category);
    if (!OpenerTableKey(category) || !name)
    {
        return nullptr;
    }
    const std::string fullName = std::string(word) + "." + name;
    // The message travels through fNodeProblem: NewNodeShader sees it after this call and gives up
    // on the node, which in turn fails the graph that contains it.
    if (fLoading.count(fullName) != 0)
    {
        fNodeProblem = "its graph uses the effect itself";
        return nullptr;
    }
    // With 16 loads in progress a seventeenth is refused. An effect that loads no others is in the
    // set just for its own call.
    if (fLoading.size() >= kMaxEffectNesting)
    {
        fNodeProblem = "its graph nests effects more than 16 deep";
        return nullptr;
    }
    // The name has to be in the set exactly while LoadKernelNow runs. If it were left behind,
    // later loads of this effect would be taken for self-use.
    fLoading.insert(fullName);
    Shader* result = LoadKernelNow(category, name, stubIndex);
    fLoading.erase(fullName);
    return result;
}

// Finds the opener, runs it and builds a shader from the kernel it returns. The caller owns the
// result. The opener is kept at top + 1, so that after the call the kernel is at top + 1 and the
// stubs are at top + 2.
Shader* ShaderFactory::LoadKernelNow(ShaderTypes::Category category, const char* name,
                                     int stubIndex)
{
    const char* key = OpenerTableKey(category);
    lua_State* L = fL;
    const int top = lua_gettop(L);
    lua_checkstack(L, 8);
    const char* word = ShaderTypes::StringForCategory(category);

    bool haveOpener = false;
    if (stubIndex != 0)
    {
        lua_getfield(L, stubIndex, word);
        if (lua_istable(L, -1))
        {
            lua_getfield(L, -1, name);
            if (lua_istable(L, -1))
            {
                lua_getfield(L, -1, "kernel");
                if (lua_iscfunction(L, -1))
                {
                    // At this point top + 1 holds the category table, top + 2 the stub and top + 3
                    // the function. The replace moves the function down over the category table,
                    // and the settop below cuts off the rest.
                    lua_replace(L, top + 1);
                    haveOpener = true;
                }
            }
        }
        lua_settop(L, top + (haveOpener ? 1 : 0));
    }
    if (!haveOpener)
    {
        PushRegistryTable(L, key);
        lua_getfield(L, -1, name);
        lua_remove(L, -2);
        haveOpener = lua_iscfunction(L, -1) != 0;
        if (!haveOpener)
        {
            // An unknown name leaves fLoadRefused untouched. FindOrLoad cleared it beforehand, so
            // the caller can tell "no such effect" from "effect could not be built".
            lua_settop(L, top);
            return nullptr;
        }
    }

    Shader* result = nullptr;
    // Two results are requested because a custom opener returns kernel and stubs. An embedded
    // opener returns one value, and Lua fills the second with nil, which is turned into stub index
    // 0 further down.
    if (KorvelLuaDoCall(L, 0, 2) == 0 && lua_istable(L, top + 1))
    {
        const int kernel = top + 1;
        const int stubs = top + 2;
        lua_getfield(L, kernel, "graph");
        const bool isGraph = lua_istable(L, -1);
        lua_pop(L, 1);
        if (!isGraph)
        {
            lua_getfield(L, kernel, "vertex");
            lua_getfield(L, kernel, "fragment");
            const char* vertex = lua_type(L, -2) == LUA_TSTRING ? lua_tostring(L, -2) : nullptr;
            const char* fragment = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
            // The source pointers belong to the two strings on the stack, so the resource is built
            // before they are popped.
            SharedPtr<ShaderResource> resource =
                NewShaderResource(category, name, vertex, fragment);
            lua_pop(L, 2);
            if (resource.NotNull())
            {
                // The prototype stays in the registry for the next request and the caller receives
                // a clone. The graph branch below stores no prototype, so a graph effect runs
                // through its opener each time.
                Shader* prototype = NewShaderPrototype(L, kernel, resource);
                result = prototype->Clone(fAllocator);
            }
        }
        else
        {
            lua_getfield(L, kernel, "graph");
            const char* problem = nullptr;
            result = NewComposite(L, lua_gettop(L), lua_isnil(L, stubs) ? 0 : stubs, &problem);
            if (!result && problem)
            {
                KorvelLog("ERROR: Could not load effect (%s.%s): %s\n", word, name, problem);
            }
        }
    }
    // The effect exists (its opener ran); without a shader it was refused.
    fLoadRefused = result == nullptr;
    // Loads of node effects also write fLoadRefused. The enclosing load assigns it after they have
    // finished, so the outcome of the outermost effect is the one that remains.
    lua_settop(L, top);
    return result;
}

// The caller owns the returned shader. A prototype is preferred; when none is stored, the opener
// runs with no stubs, because the request does not come from a graph.
Shader* ShaderFactory::FindOrLoad(ShaderTypes::Category category, const char* name)
{
    if (Shader* prototype = FindPrototype(category, name, 0))
    {
        return prototype->Clone(fAllocator);
    }
    return name ? LoadKernel(category, name, 0) : nullptr;
}

Shader* ShaderFactory::FindOrLoad(const ShaderTypes::EffectName& name)
{
    bool refused = false;
    return FindOrLoad(name, refused);
}

// refused separates the two reasons for a null result: it is true when the effect's opener was
// found but gave no shader, and false when the name is unknown.
Shader* ShaderFactory::FindOrLoad(const ShaderTypes::EffectName& name, bool& refused)
{
    refused = false;
    if (name.fCategory == ShaderTypes::kCategoryDefault)
    {
        // A parsed name without a category names nothing.
        return nullptr;
    }
    fLoadRefused = false;
    Shader* shader = FindOrLoad(name.fCategory, name.fName.c_str());
    refused = !shader && fLoadRefused;
    return shader;
}

// Made on first use, a single texel with all four channels at 255. Sampling it gives opaque white,
// so multiplying by it leaves a colour unchanged.
const SharedPtr<Texture>& ShaderFactory::GetDefaultTexture()
{
    if (fDefaultTexture.IsNull())
    {
        TextureBitmap* white =
            new TextureBitmap(fAllocator, 1, 1, Texture::kRGBA, Texture::kNearest);
        if (std::uint8_t* texel = white->GetWritableData())
        {
            texel[0] = texel[1] = texel[2] = texel[3] = 255;
        }
        fDefaultTexture = SharedPtr<Texture>(white);
    }
    return fDefaultTexture;
}

// Loaded on first use and kept until the destructor, so callers must not delete it. A failed load
// leaves the pointer null and is tried again on the next call.
Shader* ShaderFactory::GetDefaultColorShader()
{
    if (!fDefaultColorShader)
    {
        fDefaultColorShader = FindOrLoad(ShaderTypes::kCategoryFilter, "color");
    }
    return fDefaultColorShader;
}

// Makes the shader of one graph node from its "effect" name; the caller owns it. fNodeProblem is
// cleared first, so that what it holds afterwards comes from this node or from a load nested below
// it.
Shader* ShaderFactory::NewNodeShader(lua_State* L, int nodeIndex, int stubIndex)
{
    lua_getfield(L, nodeIndex, "effect");
    const ShaderTypes::EffectName name = ShaderTypes::ParseEffectName(
        lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr);
    lua_pop(L, 1);
    Shader* shader = nullptr;
    fNodeProblem = nullptr;
    if (name.fCategory != ShaderTypes::kCategoryDefault)
    {
        if (Shader* prototype = FindPrototype(name.fCategory, name.fName.c_str(), stubIndex))
            shader = prototype->Clone(fAllocator);
        else
            shader = LoadKernel(name.fCategory, name.fName.c_str(), stubIndex);
    }
    if (fNodeProblem)
    {
        // A node that leads back into the effect being loaded, or too deep:
        // the graph makes no shader.
        return nullptr;
    }
    // An effect that is unknown or failed for another reason does not stop the graph: the node
    // gets a clone of the default shader instead.
    if (!shader && fDefaultShader)
    {
        shader = fDefaultShader->Clone(fAllocator);
    }
    return shader;
}

// State shared by the recursive BuildNode calls of one graph. fNodes and fStubIndex are absolute
// stack positions in L, so they stay right while the recursion pushes node tables.
struct ShaderFactory::GraphBuild
{
    lua_State* L;
    int fNodes;
    int fStubIndex;
    // Shaders of the nodes used as inputs, by node name, including paint1 and paint2. The output
    // node is not among them; NewComposite makes it separately as the root.
    std::map<std::string, SharedPtr<Shader>> fMap;
    // Names from the output down to the node being visited. It holds ancestors and not finished
    // nodes, so a node that feeds two others is not mistaken for a cycle.
    std::vector<std::string> fPath;
    bool fFailed = false;
    const char* fProblem = nullptr;
};

namespace
{

// Pushes nodes[name] (nil when absent).
bool PushNode(lua_State* L, int nodes, const std::string& name)
{
    lua_getfield(L, nodes, name.c_str());
    if (lua_istable(L, -1))
        return true;
    // When there is no such table nothing stays on the stack, so callers pop just after a true
    // result.
    lua_pop(L, 1);
    return false;
}

} // namespace

// Visits a node's inputs depth first and then makes the node's own shader. A node reached over two
// paths is made twice, and the later shader replaces the earlier one in fMap; this is harmless
// because NewComposite wires inputs after the whole visit is over.
void ShaderFactory::BuildNode(GraphBuild& build, const std::string& name, bool asInput)
{
    lua_State* L = build.L;
    if (build.fFailed)
        return;
    // These two names stand for the paint's own textures and end the recursion. They are tested
    // before the node table is consulted, so a node entry with such a name is not visited as an
    // input.
    if (name == "paint1" || name == "paint2")
    {
        SharedPtr<Shader> input(new ShaderInput(fAllocator, 0, name));
        build.fMap[name] = SharedPtr<Shader>(new ShaderProxy(fAllocator, input));
        return;
    }
    // Nodes that feed each other would recurse without end; such a graph
    // makes no shader.
    if (std::find(build.fPath.begin(), build.fPath.end(), name) != build.fPath.end())
    {
        build.fFailed = true;
        build.fProblem = "its graph has a cycle";
        return;
    }
    // The path may hold 32 names; a node below the 32nd is refused.
    if (build.fPath.size() >= kMaxGraphDepth)
    {
        build.fFailed = true;
        build.fProblem = "its graph is more than 32 nodes deep";
        return;
    }
    if (!PushNode(L, build.fNodes, name))
    {
        build.fFailed = true;
        build.fProblem = "its graph names a missing node";
        return;
    }
    const int node = lua_gettop(L);
    build.fPath.push_back(name);
    for (const char* key : {"input1", "input2"})
    {
        lua_getfield(L, node, key);
        if (lua_type(L, -1) == LUA_TSTRING)
        {
            // Copied before the pop, since the recursive call needs the name after the Lua value
            // has left the stack.
            const std::string input = lua_tostring(L, -1);
            lua_pop(L, 1);
            BuildNode(build, input, true);
        }
        else
        {
            lua_pop(L, 1);
        }
    }
    build.fPath.pop_back();
    // The output is visited with asInput false: its inputs are built here, but its own shader is
    // left to NewComposite, which needs it as a ShaderComposite.
    if (asInput && !build.fFailed)
    {
        Shader* shader = NewNodeShader(L, node, build.fStubIndex);
        if (shader)
            build.fMap[name] = SharedPtr<Shader>(shader);
        else
        {
            build.fFailed = true;
            build.fProblem = fNodeProblem;
        }
    }
    // Reached after a failure as well, so each level takes its node table off the stack again.
    lua_pop(L, 1);
}

// Builds a graph effect in three steps: make the input shaders, make the root from the output
// node, then connect them by name. On failure it returns null and restores the stack; *problem may
// stay null when there is no specific message.
Shader* ShaderFactory::NewComposite(lua_State* L, int graphIndex, int stubIndex,
                                    const char** problem)
{
    graphIndex = Lua::Normalize(L, graphIndex);
    const int top = lua_gettop(L);
    lua_checkstack(L, 16);
    lua_getfield(L, graphIndex, "nodes");
    lua_getfield(L, graphIndex, "output");
    if (!lua_istable(L, top + 1) || lua_type(L, top + 2) != LUA_TSTRING)
    {
        *problem = "its graph has no 'nodes' table or no 'output' name";
        lua_settop(L, top);
        return nullptr;
    }
    const std::string output = lua_tostring(L, top + 2);
    GraphBuild build{L, top + 1, stubIndex, {}, {}};

    BuildNode(build, output, false);
    *problem = build.fProblem;
    ShaderComposite* root = nullptr;
    if (!build.fFailed && PushNode(L, build.fNodes, output))
    {
        Shader* shader = NewNodeShader(L, lua_gettop(L), stubIndex);
        lua_pop(L, 1);
        if (!shader)
        {
            *problem = fNodeProblem;
        }
        // The root must be a ShaderComposite, as it holds the nodes and the output name. A shader
        // of another kind is deleted here and the graph yields nothing.
        root = dynamic_cast<ShaderComposite*>(shader);
        if (!root)
            delete shader;
    }
    if (!root)
    {
        lua_settop(L, top);
        return nullptr;
    }

    // Wiring, in the order of the node names.
    std::vector<std::string> names;
    // lua_next gives no defined order, so the names are collected and sorted first; the same graph
    // is then wired in the same order on each load. Skipping keys that are not strings also keeps
    // lua_tostring from converting a key during the traversal.
    lua_pushnil(L);
    while (lua_next(L, build.fNodes))
    {
        if (lua_type(L, -2) == LUA_TSTRING)
            names.push_back(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
    {
        Shader* nodeShader = nullptr;
        if (name == output)
        {
            nodeShader = root;
        }
        else
        {
            // A node that the output does not lead to was never built, so it is missing from the
            // map and is skipped below.
            auto it = build.fMap.find(name);
            nodeShader = it != build.fMap.end() ? it->second.Get() : nullptr;
        }
        ShaderComposite* composite = dynamic_cast<ShaderComposite*>(nodeShader);
        if (!nodeShader || !PushNode(L, build.fNodes, name))
            continue;
        for (int slot = 0; slot < 2; ++slot)
        {
            lua_getfield(L, -1, slot == 0 ? "input1" : "input2");
            if (lua_type(L, -1) == LUA_TSTRING)
            {
                const std::string input = lua_tostring(L, -1);
                auto it = build.fMap.find(input);
                if (it != build.fMap.end())
                {
                    // A node shader that is not a composite takes no inputs itself, but the root
                    // still records the input under its name.
                    if (composite)
                        composite->SetInput(slot, it->second);
                    root->SetNode(input, it->second);
                }
            }
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    root->SetOutputName(output);
    // Inner nodes hand their targets to the paint's scene through the root.
    for (const auto& entry : root->GetNodes())
    {
        // A parent set earlier is kept. The comparison with root prevents the root from becoming
        // its own parent.
        if (entry.second.Get() != root && !entry.second->GetParent())
            entry.second->SetParent(root);
    }
    root->MarkAsRoot();
    lua_settop(L, top);
    return root;
}

// Registers a custom effect from a table in the game state L. The kernel is copied into the
// private state and bound into an opener; no shader is built yet, so errors in the kernel show up
// at the first load. Both stacks are restored when it returns.
bool ShaderFactory::DefineEffect(lua_State* L, int index)
{
    index = Lua::Normalize(L, index);
    const int gameTop = lua_gettop(L);
    if (!lua_istable(L, index))
    {
        KorvelLog("ERROR: Could not create custom effect. The 'category' property is missing\n");
        return false;
    }
    lua_getfield(L, index, "category");
    const ShaderTypes::Category category = ShaderTypes::CategoryForString(
        lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr);
    lua_pop(L, 1);
    if (category == ShaderTypes::kCategoryDefault)
    {
        KorvelLog("ERROR: Could not create custom effect. The 'category' property is missing\n");
        return false;
    }
    std::string group = StringField(L, index, "group");
    // StringField gives an empty string both for a missing group and for an empty one, so the type
    // is looked up again. A missing group turns the name "wobble" into "custom.wobble", while an
    // empty string is kept as given.
    if (group.empty())
    {
        lua_getfield(L, index, "group");
        const bool absent = lua_type(L, -1) != LUA_TSTRING;
        lua_pop(L, 1);
        if (absent)
            group = "custom";
    }
    lua_getfield(L, index, "name");
    const bool hasName = lua_type(L, -1) == LUA_TSTRING;
    lua_pop(L, 1);
    if (!hasName)
    {
        KorvelLog("ERROR: Could not create custom effect. The 'name' property is missing\n");
        return false;
    }
    const std::string fullName = group + "." + StringField(L, index, "name");
    const char* word = ShaderTypes::StringForCategory(category);

    if (FindPrototype(category, fullName.c_str(), 0) ||
        ShaderTypes::IsBuiltIn(category, fullName.c_str()))
    {
        KorvelLog("ERROR: Could not create custom effect. An effect (%s) for category (%s) "
                  "already exists!\n",
                  fullName.c_str(), word);
        return false;
    }

    lua_State* P = fL;
    const int top = lua_gettop(P);
    CopyRequest request{L, index};
    // Run protected because an error while copying would otherwise be raised in the private state
    // with no handler around it. On failure the message is on top of P, and both stacks are cut
    // back.
    if (lua_cpcall(P, &CopyKernelTable, &request) != 0)
    {
        KorvelLog("ERROR: Could not create custom effect (%s): %s\n", fullName.c_str(),
                  lua_isstring(P, -1) ? lua_tostring(P, -1) : "the kernel table cannot be copied");
        lua_settop(P, top);
        lua_settop(L, gameTop);
        return false;
    }
    lua_getfield(P, LUA_REGISTRYINDEX, kPendingKernelKey);
    // The slot is cleared at once, so that the registry does not keep the kernel table alive
    // beyond its opener.
    lua_pushnil(P);
    lua_setfield(P, LUA_REGISTRYINDEX, kPendingKernelKey);
    const int kernel = lua_gettop(P);
    // Writes the full name into the copy, so the game's own table keeps the name it was given.
    lua_pushstring(P, fullName.c_str());
    lua_setfield(P, kernel, "name");

    lua_getfield(P, kernel, "graph");
    if (lua_istable(P, -1))
    {
        PushGraphStubs(P, lua_gettop(P));
        // Puts the stubs into the slot of the graph table. In both branches kernel + 1 then holds
        // the second upvalue: the stubs, or nil for a kernel without a graph.
        lua_replace(P, -2);
    }
    else
    {
        lua_pop(P, 1);
        lua_pushnil(P);
    }

    PushRegistryTable(P, OpenerTableKey(category));
    lua_pushvalue(P, kernel);
    lua_pushvalue(P, kernel + 1);
    lua_pushcclosure(P, &OpenCustomKernel, 2);
    lua_setfield(P, -2, fullName.c_str());
    lua_settop(P, top);
    lua_settop(L, gameTop);
    return true;
}

// Pushes exactly one value: a table laid out as [category word][effect name] = stub for the custom
// effects among the nodes, or nil when there are none.
void ShaderFactory::PushGraphStubs(lua_State* L, int graphIndex)
{
    // Custom effects a graph uses are looked up through shared stubs, so
    // that undefining one later does not break the graphs defined with it.
    lua_getfield(L, graphIndex, "nodes");
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        lua_pushnil(L);
        return;
    }
    const int nodes = lua_gettop(L);
    lua_createtable(L, 0, 3);
    const int result = nodes + 1;
    bool any = false;
    lua_pushnil(L);
    while (lua_next(L, nodes))
    {
        if (lua_istable(L, -1))
        {
            lua_getfield(L, -1, "effect");
            const ShaderTypes::EffectName name = ShaderTypes::ParseEffectName(
                lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr);
            lua_pop(L, 1);
            const char* word = ShaderTypes::StringForCategory(name.fCategory);
            // Built-in effects need no stub, because UndefineEffect refuses to remove them.
            if (name.fCategory != ShaderTypes::kCategoryDefault &&
                !ShaderTypes::IsBuiltIn(name.fCategory, name.fName.c_str()))
            {
                PushRegistryTable(L, kStubsKey);
                lua_getfield(L, -1, word);
                if (!lua_istable(L, -1))
                {
                    lua_pop(L, 1);
                    lua_newtable(L);
                    lua_pushvalue(L, -1);
                    lua_setfield(L, -3, word);
                }
                // The stub is the same table for each graph that names the effect until it is
                // undefined, so one write to its "kernel" field reaches them all. It is created
                // even when the effect has not been defined yet.
                lua_getfield(L, -1, name.fName.c_str());
                if (!lua_istable(L, -1))
                {
                    lua_pop(L, 1);
                    lua_createtable(L, 0, 1);
                    lua_pushvalue(L, -1);
                    lua_setfield(L, -3, name.fName.c_str());
                }
                const int stub = lua_gettop(L);
                lua_getfield(L, result, word);
                if (!lua_istable(L, -1))
                {
                    lua_pop(L, 1);
                    lua_newtable(L);
                    lua_pushvalue(L, -1);
                    lua_setfield(L, result, word);
                }
                lua_pushvalue(L, stub);
                lua_setfield(L, -2, name.fName.c_str());
                // Cuts the stack back to the key at result + 1 and the node at result + 2,
                // whatever was pushed above them, so that the traversal can go on.
                lua_settop(L, result + 2);
                any = true;
            }
        }
        lua_pop(L, 1);
    }
    if (!any)
    {
        lua_pop(L, 1);
        lua_pushnil(L);
    }
    // Takes out the nodes table from below, so the result or nil slides into its place as the
    // single value left.
    lua_remove(L, nodes);
}

// Drops the prototype of a custom effect and passes its opener to the stub that earlier graphs
// share. Built-in names, names without a category and names without an opener are logged and
// answered with false.
bool ShaderFactory::UndefineEffect(lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TSTRING)
    {
        KorvelLog("ERROR: Could not undefine custom effect: name is not a string\n");
        return false;
    }
    const char* text = lua_tostring(L, index);
    const ShaderTypes::EffectName parsed = ShaderTypes::ParseEffectName(text);
    if (parsed.fCategory == ShaderTypes::kCategoryDefault)
    {
        KorvelLog("ERROR: Could not undefine custom effect (%s): bad category\n", text);
        return false;
    }
    const char* name = parsed.fName.c_str();
    if (ShaderTypes::IsBuiltIn(parsed.fCategory, name))
    {
        KorvelLog("ERROR: Could not undefine built-in effect (%s)\n", name);
        return false;
    }
    lua_State* P = fL;
    const int top = lua_gettop(P);
    const char* word = ShaderTypes::StringForCategory(parsed.fCategory);
    PushRegistryTable(P, OpenerTableKey(parsed.fCategory));
    // The opener now sits at top + 2, above its table. The code below copies it from that fixed
    // position after pushing other tables.
    lua_getfield(P, -1, name);
    const bool defined = lua_toboolean(P, -1) != 0;
    if (defined)
    {
        // The prototype goes; its userdata is collected later.
        PushRegistryTable(P, word);
        lua_pushnil(P);
        lua_setfield(P, -2, name);
        lua_pop(P, 1);

        // Graphs defined earlier keep loading this kernel through their stub.
        PushRegistryTable(P, kStubsKey);
        lua_getfield(P, -1, word);
        if (lua_istable(P, -1))
        {
            lua_getfield(P, -1, name);
            if (lua_istable(P, -1))
            {
                lua_pushvalue(P, top + 2);
                lua_setfield(P, -2, "kernel");
                lua_pop(P, 1);
                lua_pushnil(P);
                // The stub leaves the shared table but lives on in the graphs that hold it. An
                // effect defined later under the same name gets a new stub, so the old graphs do
                // not switch over to it.
                lua_setfield(P, -2, name);
            }
        }
    }
    lua_settop(P, top);
    if (!defined)
    {
        KorvelLog("ERROR: Could not undefine custom effect (%s): not found\n", name);
    }
    return defined;
}

// Leaves a list of names on the stack of L: the built-in ones first, then the custom ones taken
// from the opener table.
void ShaderFactory::ListEffects(lua_State* L, ShaderTypes::Category category)
{
    lua_newtable(L);
    const int list = lua_gettop(L);
    ShaderTypes::ListBuiltIn(L, list, category);
    const char* key = OpenerTableKey(category);
    if (!key)
    {
        return;
    }
    lua_State* P = fL;
    const int top = lua_gettop(P);
    PushRegistryTable(P, key);
    // Custom names continue right after the built-in ones: with five of those in the list, the
    // first custom name goes to position 6.
    int next = int(lua_objlen(L, list)) + 1;
    lua_pushnil(P);
    while (lua_next(P, -2))
    {
        // The opener table holds the built-in names too: each name once.
        if (lua_type(P, -2) == LUA_TSTRING &&
            !ShaderTypes::IsBuiltIn(category, lua_tostring(P, -2)))
        {
            // Values cannot be moved between two separate Lua states, so the name is copied across
            // as a C string.
            lua_pushstring(L, lua_tostring(P, -2));
            lua_rawseti(L, list, next++);
        }
        lua_pop(P, 1);
    }
    lua_settop(P, top);
}

// ------------------------------------------------------------ plug-in registries

namespace
{

// Registry keys of the three registries in the private state.
const char kDataTypesKey = 0;
// The keys all have the value 0; it is their addresses that tell them apart. Used as light
// userdata, they cannot collide with the string keys in the same registry.
const char kShellTransformsKey = 0;
const char kVertexExtensionsKey = 0;
// The external-information table of a game state.
const char kExternalInfoKey = 0;

const char kExternalInfoPrefix[] = "korvelshaderexternalinfo:";

// Lua takes a plain void pointer, hence the cast. The pointer serves as an identity and the byte
// behind it is not written.
void* Key(const char& key)
{
    return const_cast<char*>(&key);
}

// Pushes the registry table under `key`; with `create`, makes it when missing
// (else pushes nothing and answers false).
bool PushRegistry(lua_State* L, const char& key, bool create)
{
    lua_pushlightuserdata(L, Key(key));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1))
    {
        return true;
    }
    lua_pop(L, 1);
    if (!create)
    {
        return false;
    }
    // The stack becomes table, key, table; lua_rawset consumes the upper two, and the first table
    // remains for the caller.
    lua_newtable(L);
    lua_pushlightuserdata(L, Key(key));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return true;
}

// Shared ownership lets a list outlive its registration: whoever holds a share keeps it after
// Unregister has removed the registry's own.
typedef std::shared_ptr<FormatExtensionList> ExtensionShare;

int ReleaseExtension(lua_State* L)
{
    if (void* box = lua_touserdata(L, 1))
    {
        // Lua frees the raw memory of a userdata but knows nothing of C++ objects in it, so the
        // share is destroyed by hand here to give up its reference.
        static_cast<ExtensionShare*>(box)->~ExtensionShare();
    }
    return 0;
}

// Stores a byte copy of `block` under `name` in the registry `key`; false
// when the name is taken.
bool StoreBlock(lua_State* L, const char& key, const char* name, const void* block,
                std::size_t size)
{
    const int top = lua_gettop(L);
    PushRegistry(L, key, true);
    lua_getfield(L, -1, name);
    const bool taken = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!taken)
    {
        // The copy lets the caller discard its block afterwards. It is shallow, though, so
        // function pointers and other addresses inside the block have to stay valid.
        void* copy = lua_newuserdata(L, size);
        std::memcpy(copy, block, size);
        lua_setfield(L, -2, name);
    }
    lua_settop(L, top);
    return !taken;
}

// Returns whether something was registered under the name. Without a registry table nothing is
// pushed or created, and setting an absent name to nil has no effect.
bool Unregister(lua_State* L, const char& key, const char* name)
{
    if (!name)
    {
        return false;
    }
    const int top = lua_gettop(L);
    bool found = false;
    if (PushRegistry(L, key, false))
    {
        lua_getfield(L, -1, name);
        found = !lua_isnil(L, -1);
        lua_pop(L, 1);
        lua_pushnil(L);
        lua_setfield(L, -2, name);
    }
    lua_settop(L, top);
    return found;
}

// The block registered under `name`, or null; warns about what the kernel
// names but nobody registered.
const void* FindBlock(lua_State* L, const char& key, const char* name, const char* what,
                      const char* whats)
{
    const int top = lua_gettop(L);
    const void* block = nullptr;
    if (!PushRegistry(L, key, false))
    {
        KorvelLuaWarning(L, "No %s registered", whats);
    }
    else
    {
        lua_getfield(L, -1, name);
        // The pointer leads into userdata memory that the registry entry keeps alive. Once the
        // entry is removed, Lua may collect that memory.
        block = lua_touserdata(L, -1);
        if (!block)
        {
            KorvelLuaWarning(L, "No %s registered under '%s'", what, name);
        }
    }
    lua_settop(L, top);
    return block;
}

// Builds a key such as "korvelshaderexternalinfo:filter:custom.wobble". Null parts count as empty,
// so setting and clearing with the same arguments always meet at the same key.
std::string ExternalInfoKey(const char* kind, const char* name)
{
    return std::string(kExternalInfoPrefix) + (kind ? kind : "") + ":" + (name ? name : "");
}

} // namespace

// Resolves the registrations that a kernel names in its dataType, shellTransform and
// vertexExtension fields. L has to be the private state, because the blocks are stored there. An
// absent field is passed over silently; a value that is neither string nor number draws a warning.
void ShaderFactory::ReadRegistrations(lua_State* L, int kernelIndex, ShaderResource& resource)
{
    static const struct
    {
        const char* fKey;
        const char* fWhat;
        const char* fWhats;
    } kKinds[] = {{"dataType", "data type", "data types"},
                  {"shellTransform", "shell transform", "shell transforms"},
                  {"vertexExtension", "vertex extension", "vertex extensions"}};
    for (int kind = 0; kind < 3; ++kind)
    {
        lua_getfield(L, kernelIndex, kKinds[kind].fKey);
        const int type = lua_type(L, -1);
        if (type == LUA_TSTRING || type == LUA_TNUMBER)
        {
            // A number names the registration by its text, converted in a copy.
            lua_pushvalue(L, -1);
            const std::string name = lua_tostring(L, -1);
            lua_pop(L, 1);
            if (kind == 0)
            {
                // For a name that nobody registered FindBlock warns and returns null, and that
                // null is passed on for this kind and for the shell transform. The vertex
                // extension is set just when one was found.
                resource.SetDataType(static_cast<const KorvelEffectDataType*>(FindBlock(
                    L, kDataTypesKey, name.c_str(), kKinds[kind].fWhat, kKinds[kind].fWhats)));
            }
            else if (kind == 1)
            {
                resource.SetShellTransform(static_cast<const KorvelShellTransform*>(
                    FindBlock(L, kShellTransformsKey, name.c_str(), kKinds[kind].fWhat,
                              kKinds[kind].fWhats)));
            }
            else if (const ExtensionShare* share = static_cast<const ExtensionShare*>(
                         FindBlock(L, kVertexExtensionsKey, name.c_str(), kKinds[kind].fWhat,
                                   kKinds[kind].fWhats)))
            {
                // For this registry the block is not the plug-in's structure but the
                // ExtensionShare that RegisterVertexExtension constructed inside the userdata,
                // hence the different cast.
                resource.SetExtensionList(*share);
            }
        }
        else if (type != LUA_TNIL)
        {
            KorvelLuaWarning(L, "`%s` expected to be a string, got %s", kKinds[kind].fKey,
                             lua_typename(L, type));
        }
        lua_pop(L, 1);
    }
}

bool ShaderFactory::RegisterDataType(lua_State* L, const char* name,
                                     const KorvelEffectDataType* block)
{
    if (!name || !block)
    {
        return false;
    }
    // The size has to match exactly, so a plug-in built against a different layout of the
    // structure is turned away before its fields are read. The error goes to the caller's state,
    // or to the private one when L is null.
    if (block->size != sizeof(KorvelEffectDataType))
    {
        KorvelLuaError(L ? L : fL, "Data Type - invalid binary version for callback structure; "
                                   "size value isn't valid");
        return false;
    }
    return StoreBlock(fL, kDataTypesKey, name, block, sizeof(KorvelEffectDataType));
}

bool ShaderFactory::RegisterShellTransform(lua_State* L, const char* name,
                                           const KorvelShellTransform* block)
{
    if (!name || !block)
    {
        return false;
    }
    if (block->size != sizeof(KorvelShellTransform))
    {
        KorvelLuaError(L ? L : fL, "Shell transform - invalid binary version for callback "
                                   "structure; size value isn't valid");
        return false;
    }
    // The begin callback is mandatory; a block without it is refused with no message.
    if (!block->begin)
    {
        return false;
    }
    return StoreBlock(fL, kShellTransformsKey, name, block, sizeof(KorvelShellTransform));
}

// Without a query the answer is a maximum of 0 attributes and no instancing.
// RegisterVertexExtension then refuses whatever it is given, as a count cannot be above 0 and at
// most 0 at once.
void ShaderFactory::GetVertexAttributeSupport(VertexAttributeSupport& support) const
{
    support = VertexAttributeSupport{0, false, false, false, nullptr};
    if (fSupportQuery)
    {
        fSupportQuery(support);
    }
}

// Checks an extension against what the renderer supports and stores a built list under the name. A
// taken name, an unsupported attribute or an empty extension gives false and leaves earlier
// entries alone.
bool ShaderFactory::RegisterVertexExtension(lua_State* L, const char* name,
                                            const KorvelVertexExtension* extension)
{
    if (!name || !extension)
    {
        return false;
    }
    if (extension->size != sizeof(KorvelVertexExtension))
    {
        KorvelLuaError(L ? L : fL, "Data Type - invalid binary version for extension "
                                   "structure; size value isn't valid");
        return false;
    }
    lua_State* P = fL;
    const int top = lua_gettop(P);
    // The registry is looked up by hand instead of with PushRegistry, because its first creation
    // also has to install the metatable that its entries share.
    lua_pushlightuserdata(P, Key(kVertexExtensionsKey));
    lua_rawget(P, LUA_REGISTRYINDEX);
    if (!lua_istable(P, -1))
    {
        // The table keeps the metatable of its entries under its own key.
        lua_pop(P, 1);
        PushRegistry(P, kVertexExtensionsKey, true);
        // The metatable sits in the registry table under a light userdata key, so no extension
        // name, being a string, can hit it.
        lua_pushlightuserdata(P, Key(kVertexExtensionsKey));
        lua_createtable(P, 0, 1);
        lua_pushcfunction(P, &ReleaseExtension);
        lua_setfield(P, -2, "__gc");
        lua_rawset(P, -3);
    }
    lua_getfield(P, -1, name);
    const bool taken = !lua_isnil(P, -1);
    lua_pop(P, 1);
    if (taken)
    {
        lua_settop(P, top);
        return false;
    }

    VertexAttributeSupport support;
    GetVertexAttributeSupport(support);
    bool valid = extension->count > 0 && extension->attributes &&
                 int(extension->count) <= support.fMaxCount &&
                 !(extension->instanceByID && !support.fHasInstancing);
    for (unsigned i = 0; valid && i < extension->count; ++i)
    {
        const KorvelVertexExtensionAttribute& a = extension->attributes[i];
        // Each attribute has 1 to 4 components. An instanceRate of 1 needs instancing alone, while
        // a rate of 3 needs divisors as well; a windowSize other than 0 needs instancing.
        if (a.components < 1 || a.components > 4 ||
            ((a.instanceRate != 0 || a.windowSize != 0) && !support.fHasInstancing) ||
            (a.instanceRate >= 2 && !support.fHasDivisors))
        {
            valid = false;
        }
    }
    if (!valid)
    {
        lua_settop(P, top);
        return false;
    }
    ExtensionShare list(new FormatExtensionList());
    list->Build(fAllocator, *extension);
    void* box = lua_newuserdata(P, sizeof(ExtensionShare));
    // Constructs the share in place in Lua's memory. The metatable is attached after this, so the
    // finalizer cannot run on bytes that do not hold a share yet.
    new (box) ExtensionShare(list);
    lua_pushlightuserdata(P, Key(kVertexExtensionsKey));
    // Here -1 is the key, -2 the box and -3 the registry table, from which the metatable is
    // fetched and then set on the box.
    lua_rawget(P, -3);
    lua_setmetatable(P, -2);
    lua_setfield(P, -2, name);
    lua_settop(P, top);
    return true;
}

bool ShaderFactory::UnregisterDataType(const char* name)
{
    return Unregister(fL, kDataTypesKey, name);
}

bool ShaderFactory::UnregisterShellTransform(const char* name)
{
    return Unregister(fL, kShellTransformsKey, name);
}

bool ShaderFactory::UnregisterVertexExtension(const char* name)
{
    return Unregister(fL, kVertexExtensionsKey, name);
}

// Returns a share of its own, so the list stays valid for the caller even when the extension is
// unregistered meanwhile. A null or unknown name gives an empty pointer, without a warning.
std::shared_ptr<FormatExtensionList> ShaderFactory::FindVertexExtension(const char* name) const
{
    ExtensionShare result;
    lua_State* P = fL;
    const int top = lua_gettop(P);
    if (name && PushRegistry(P, kVertexExtensionsKey, false))
    {
        lua_getfield(P, -1, name);
        if (const ExtensionShare* share = static_cast<const ExtensionShare*>(lua_touserdata(P, -1)))
        {
            result = *share;
        }
    }
    lua_settop(P, top);
    return result;
}

// Takes the value on top of the game state's stack and files it under the key made of kind and
// name. The value is consumed; with a null state or an empty stack nothing happens.
void ShaderFactory::SetExternalInfo(lua_State* L, const char* name, const char* kind)
{
    if (!L || lua_gettop(L) < 1)
    {
        return;
    }
    PushRegistry(L, kExternalInfoKey, true);
    const std::string key = ExternalInfoKey(kind, name);
    lua_pushlstring(L, key.data(), key.size());
    // The stack is value, table, key, so -3 is the caller's value. After this push -3 is the
    // table, which is what lua_rawset needs.
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 2);
}

void ShaderFactory::ClearExternalInfo(lua_State* L, const char* name, const char* kind)
{
    if (!L)
    {
        return;
    }
    // Does not create the table when it is missing, since there is then nothing to clear. The
    // stack is left as it was found.
    if (PushRegistry(L, kExternalInfoKey, false))
    {
        const std::string key = ExternalInfoKey(kind, name);
        lua_pushlstring(L, key.data(), key.size());
        lua_pushnil(L);
        lua_rawset(L, -3);
        lua_pop(L, 1);
    }
}

} // namespace Qel
