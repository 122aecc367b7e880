/*
 * Turns a Program into linked GL programs, one per version, each built the first time Bind asks
 * for it. AssembleSources lays out the GLSL of a stage as an ordered list of segments, which an
 * optional shell transform may replace before UpdateVersion compiles and links them. The locations
 * of the built-in uniforms are then stored per slot, while uniforms asked for by name go through
 * GLExtraUniforms and a cache that all versions share. Update rebuilds the versions that exist,
 * and Destroy releases the GL objects, which the destructor does not do.
 */
#include "GL/Qel_GLProgram.hpp"

#include "GL/Qel_GLFunctions.hpp"
#include "KorvelRendering.h"
#include "Qel_CommandBuffer.hpp"
#include "Qel_FormatExtensionList.hpp"
#include "Qel_RenderLog.hpp"
#include "Qel_Renderer.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace Qel
{

namespace
{

// Indexed by uniform slot, so the order must match the slot numbers used elsewhere, including the
// three constants below. The empty entry is slot 8, which gets no location.
const char* const kUniformNames[GLProgram::kNumUniformSlots] = {"u_ViewProjectionMatrix",
                                                                "u_MaskMatrix0",
                                                                "u_MaskMatrix1",
                                                                "u_MaskMatrix2",
                                                                "u_TotalTime",
                                                                "u_DeltaTime",
                                                                "u_TexelSize",
                                                                "u_ContentScale",
                                                                "",
                                                                "u_UserData0",
                                                                "u_UserData1",
                                                                "u_UserData2",
                                                                "u_UserData3"};

const int kTotalTimeSlot = 4;
const int kDeltaTimeSlot = 5;
const int kUnusedSlot = 8;

// Replaces the program's own fragment source in the wireframe version, painting every covered
// pixel opaque white.
const char* const kWireframeFragment = "void main(){gl_FragColor = vec4(1.0);}";

std::string InfoLog(GLuint object, bool isProgram)
{
    GLint length = 0;
    if (isProgram)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // The reported length includes the terminating zero, so 1 also means an empty log.
    if (length <= 1)
    {
        return std::string();
    }
    std::string log(std::size_t(length), '\0');
    GLsizei written = 0;
    if (isProgram)
        glGetProgramInfoLog(object, length, &written, &log[0]);
    else
        glGetShaderInfoLog(object, length, &written, &log[0]);
    // Written leaves out the terminator: a 20-character log reports length 21 and written 20, and
    // the resize drops the extra zero.
    log.resize(std::size_t(written));
    return log;
}

// Name cut at its array subscript: "tint[0]" and "tint" are one uniform.
std::string UniformBaseName(const char* name)
{
    const char* bracket = std::strchr(name, '[');
    return bracket ? std::string(name, bracket) : std::string(name);
}

} // namespace

// ------------------------------------------------------------ cache

GLProgramUniformsCache::Entry* GLProgramUniformsCache::Find(const char* name)
{
    for (Entry& entry : fEntries)
    {
        // Compares the full spelling, subscript included, so "tint" and "tint[0]" get separate
        // entries even though they name the same uniform.
        if (entry.fName == name)
        {
            return &entry;
        }
    }
    return nullptr;
}

GLProgramUniformsCache::Entry& GLProgramUniformsCache::Add(const char* name)
{
    Entry entry;
    for (auto& location : entry.fLocations)
    {
        // Minus one stands for a version in which the name has not been found yet; it is also what
        // GL returns for an unknown uniform.
        location = -1;
    }
    entry.fArraySize = 0;
    entry.fType = 0;
    entry.fName = name;
    fEntries.push_back(entry);
    return fEntries.back();
}

// ------------------------------------------------------------ extra uniforms

std::int32_t GLExtraUniforms::Find(const char* name, std::int32_t& arraySize,
                                   std::uint32_t& type) const
{
    // GetExtraUniformsInfo must have filled in this object first. Failures are not cached, so
    // asking again for a bad name repeats the whole lookup and its warning. The outputs may
    // already be written when -1 comes back, so test the result before using them.
    if (!fProgram)
    {
        RenderLog::Printf("Extra uniforms cache not yet initialized\n");
        return -1;
    }
    GLProgramUniformsCache* cache = fProgram->GetUniformsCache(true);
    GLProgramUniformsCache::Entry* entry = cache->Find(name);
    // An entry holds one size and type but a location per version, because each version is a
    // separately linked program. A known name may therefore still lack a location here.
    if (entry && entry->fLocations[fVersion] != -1)
    {
        arraySize = entry->fArraySize;
        type = entry->fType;
        return entry->fLocations[fVersion];
    }
    const GLProgram::VersionData& data = fProgram->GetVersionData(fVersion);
    const GLint location = data.fProgram ? glGetUniformLocation(data.fProgram, name) : -1;
    if (location == -1)
    {
        RenderLog::Printf("WARNING: uniform `%s` not found in effect\n", name);
        return -1;
    }
    // Another version has already passed the checks below for this name, so its size and type are
    // reused and just this version's location is added.
    if (entry)
    {
        entry->fLocations[fVersion] = location;
        arraySize = entry->fArraySize;
        type = entry->fType;
        return location;
    }
    if (std::strncmp(name, "u_", 2) == 0)
    {
        // A name starting with "u_" is refused if it resolves to a slot this class manages. Slots
        // without a location hold -1 and can't match, as the location is known to be valid here.
        for (std::int32_t builtIn : data.fLocations)
        {
            if (builtIn == location)
            {
                RenderLog::Printf("WARNING: `%s` is a built-in uniform\n", name);
                return -1;
            }
        }
    }
    // Match whole names: an active "u_Tint" must not answer for "u_TintBright".
    const std::string wanted = UniformBaseName(name);
    GLint active = 0;
    glGetProgramiv(data.fProgram, GL_ACTIVE_UNIFORMS, &active);
    bool found = false;
    for (GLint i = 0; i < active && !found; ++i)
    {
        char activeName[64] = {0};
        GLsizei length = 0;
        GLint size = 0;
        GLenum activeType = 0;
        // The limit of 63 includes the terminator, so names over 62 characters arrive cut short
        // and fail the comparison below; that is the case the "name too long?" message refers to.
        glGetActiveUniform(data.fProgram, GLuint(i), 63, &length, &size, &activeType, activeName);
        if (UniformBaseName(activeName) == wanted)
        {
            found = true;
            // This is the size of the whole array even if a single element was asked for:
            // "tint[2]" of a four-element array gives 4, along with the location of element 2.
            arraySize = size;
            type = activeType;
        }
    }
    if (!found)
    {
        RenderLog::Printf("Location of uniform `%s` found, but no active info: name too long?\n",
                          name);
        return -1;
    }
    // Just float scalars, vectors and matrices are accepted; integers, booleans and samplers end
    // in the default case.
    switch (type)
    {
    case GL_FLOAT:
    case GL_FLOAT_VEC2:
    case GL_FLOAT_VEC3:
    case GL_FLOAT_VEC4:
    case GL_FLOAT_MAT2:
    case GL_FLOAT_MAT3:
    case GL_FLOAT_MAT4:
        break;
    default:
        RenderLog::Printf("Location of uniform `%s` found, but type unsupported\n", name);
        return -1;
    }
    // Added once every check has passed, so a cached entry needs no further validation.
    GLProgramUniformsCache::Entry& added = cache->Add(name);
    added.fLocations[fVersion] = location;
    added.fArraySize = arraySize;
    added.fType = type;
    return location;
}

// ------------------------------------------------------------ program

void GLProgram::VersionData::Reset()
{
    // Forgets the GL names without deleting them, so Destroy deletes the objects before calling
    // this.
    fProgram = fVertexShader = fFragmentShader = 0;
    for (int i = 0; i < kNumUniformSlots; ++i)
    {
        fLocations[i] = -1;
        fTimestamps[i] = 0;
    }
    fHeaderNumLines = 0;
    fLinked = false;
}

const char* GLProgram::UniformNameForSlot(std::uint32_t slot)
{
    // An out-of-range slot gives the same empty name as the unused one.
    return slot < kNumUniformSlots ? kUniformNames[slot] : "";
}

GLProgram::GLProgram() : fProgram(nullptr), fShellTransformSlot(nullptr), fCache(nullptr)
{
    for (VersionData& data : fData)
    {
        data.Reset();
    }
}

GLProgram::~GLProgram()
{
    // Frees just the CPU-side cache. Deleting shaders and programs takes a current GL context, so
    // that is left to Destroy.
    delete fCache;
}

// Makes no GL objects; they wait for the first Bind. The slot starts out holding the transform's
// cleanup function, its address is passed to begin and finish, and Destroy calls whatever function
// it holds by then.
void GLProgram::Create(CPUResource* resource)
{
    fProgram = static_cast<Program*>(resource);
    const KorvelShellTransform* transform = fProgram ? fProgram->GetShellTransform() : nullptr;
    fShellTransformSlot = transform ? transform->cleanup : nullptr;
}

void GLProgram::Update(CPUResource* resource)
{
    fProgram = static_cast<Program*>(resource);
    for (int v = 0; v < Program::kNumVersions; ++v)
    {
        // Versions that were never bound are skipped, since Bind will build them from the new
        // sources anyway.
        if (fData[v].fProgram)
        {
            UpdateVersion(Program::Version(v), true);
        }
    }
}

void GLProgram::Destroy()
{
    for (VersionData& data : fData)
    {
        if (data.fProgram)
        {
            // GL only flags a shader that is still attached to a program; it goes away together
            // with the program deleted two lines down.
            glDeleteShader(data.fVertexShader);
            glDeleteShader(data.fFragmentShader);
            glDeleteProgram(data.fProgram);
            data.Reset();
        }
    }
    if (void (*cleanup)(void*) = fShellTransformSlot)
    {
        cleanup(&fShellTransformSlot);
        // Cleared so that a second Destroy doesn't run the cleanup again.
        fShellTransformSlot = nullptr;
    }
    delete fCache;
    fCache = nullptr;
}

void GLProgram::Bind(Program::Version version)
{
    // An unknown version changes nothing, so the program in use before the call stays in use.
    if (version < 0 || version >= Program::kNumVersions)
    {
        return;
    }
    VersionData& data = fData[version];
    // The test is on the GL name, not on the link result, so a version that failed to link is not
    // compiled again at every Bind; it waits for Update.
    if (!data.fProgram && fProgram)
    {
        data.fVertexShader = glCreateShader(GL_VERTEX_SHADER);
        data.fFragmentShader = glCreateShader(GL_FRAGMENT_SHADER);
        data.fProgram = glCreateProgram();
        glAttachShader(data.fProgram, data.fVertexShader);
        glAttachShader(data.fProgram, data.fFragmentShader);
        // A new version: the frame that binds it also sends the uniforms it
        // reads (its timestamps are those of that frame's recording, which
        // may already run on another thread: they are left alone).
        UpdateVersion(version, false);
        // Either time uniform being active means the output changes from frame to frame, which the
        // renderer is told here.
        if (data.fLocations[kTotalTimeSlot] != -1 || data.fLocations[kDeltaTimeSlot] != -1)
        {
            Renderer::SetAddedUsesTime();
        }
    }
    // Falls back to program 0 when linking failed or there was no Program to build from.
    glUseProgram(data.fLinked ? data.fProgram : 0);
}

GLProgramUniformsCache* GLProgram::GetUniformsCache(bool create)
{
    if (!fCache && create)
    {
        fCache = new GLProgramUniformsCache();
    }
    // May be null if create is false and nobody has asked for the cache before.
    return fCache;
}

void GLProgram::GetExtraUniformsInfo(std::uint32_t version, GLExtraUniforms& out)
{
    // Stores a plain pointer, so the result must not be used after this GLProgram is gone.
    out.fProgram = this;
    out.fVersion = version;
}

void GLProgram::AssembleSources(const Program& program, std::uint32_t version, bool fragment,
                                std::vector<std::string>& segments, int* headerLines,
                                std::vector<const char*>* names)
{
    // Segments and segmentNames grow in step, one name per segment, because the shell transform
    // receives them as parallel arrays. A new segment needs its name pushed with it.
    segments.clear();
    std::vector<const char*> localNames;
    std::vector<const char*>& segmentNames = names ? *names : localNames;
    segmentNames.clear();
    // GLSL ES 1.00, stated first as the language requires.
    const char* programHeader = program.GetHeaderSource() ? program.GetHeaderSource() : "";
    std::string header = std::strncmp(programHeader, "#version", 8) == 0
                             ? std::string(programHeader)
                             : std::string("#version 100\n") + programHeader;

    std::string extensionAttributes;
    std::string instanceID;
    FormatExtensionList* list = program.GetExtensionList();
    if (!fragment && list)
    {
        // Sorting comes before the lookups by attribute index below, as it does in UpdateVersion.
        list->SortNames();
        for (std::uint32_t i = 0; i < list->GetAttributeCount(); ++i)
        {
            const FormatExtensionList::Attribute& a = list->GetAttributes()[i];
            const char* name = list->FindNameByAttribute(i, nullptr);
            if (!name)
                continue;
            const std::uint32_t n = a.GetComponents();
            const bool isFloat = a.IsFloat();
            char line[160];
            // A two-component float attribute named "offset" gives "attribute vec2 a_offset;", and
            // the second loop adds "#define KorvelOffset a_offset". The "a_" prefix has to match
            // the names UpdateVersion binds.
            std::snprintf(line, sizeof line, "attribute %s%s a_%s;\n",
                          n == 1 ? (isFloat ? "float" : "int") : (isFloat ? "vec" : "ivec"),
                          n == 1 ? "" : std::to_string(n).c_str(), name);
            extensionAttributes += line;
        }
        for (std::uint32_t i = 0; i < list->GetAttributeCount(); ++i)
        {
            const char* name = list->FindNameByAttribute(i, nullptr);
            if (!name || !*name)
                continue;
            char line[160];
            std::snprintf(line, sizeof line, "#define Korvel%c%s a_%s\n",
                          std::toupper(static_cast<unsigned char>(name[0])), name + 1, name);
            extensionAttributes += line;
        }
        extensionAttributes += "\n";
        if (list->IsInstancedByID() || list->HasInstanceRateData())
        {
            const char* suffix = GLFunctions::InstanceIDSuffix();
            if (!suffix)
            {
                // Without instancing support the macros still exist and are constant zero, so a
                // shader that uses them compiles and behaves as for the first instance.
                instanceID = "\n#define KorvelInstanceID 0\n\n#define KorvelInstanceFloat 0.\n\n";
            }
            else
            {
                // The star is a marker, not part of the name: "*EXT" yields gl_InstanceIDEXT and
                // asks for the directive below.
                const char* bare = suffix[0] == '*' ? suffix + 1 : suffix;
                instanceID = std::string("\n#define KorvelInstanceID int(gl_InstanceID") + bare +
                             ")\n\n#define KorvelInstanceFloat float(gl_InstanceID" + bare +
                             ")\n\n";
                if (suffix[0] == '*')
                {
                    // GLSL wants #version first and #extension ahead of ordinary code, so the
                    // directive is slipped in after the header's first line, of which at most 63
                    // characters are kept. Rest begins with the newline itself, so the directive
                    // stays on a line of its own.
                    const std::size_t newline = header.find('\n');
                    std::string first = header.substr(0, std::min<std::size_t>(newline, 63));
                    std::string rest =
                        newline == std::string::npos ? std::string() : header.substr(newline);
                    header =
                        first + "\n\n#extension GL_" + bare + "_draw_instanced : enable" + rest;
                }
            }
        }
    }

    segments.push_back(header);
    segmentNames.push_back("header");
    segments.push_back(CommandBuffer::GetGpuSupportsHighPrecisionFragmentShaders()
                           ? "#define FRAGMENT_SHADER_SUPPORTS_HIGHP 1\n"
                           : "#define FRAGMENT_SHADER_SUPPORTS_HIGHP 0\n");
    segmentNames.push_back("highpSupport");
    // Versions 1 to 3 stand for that many masks; any other version, wireframe included, compiles
    // with MASK_COUNT 0.
    const int masks = (version >= 1 && version <= 3) ? int(version) : 0;
    segments.push_back(std::string("#define MASK_COUNT ") + char('0' + masks) + "\n");
    segmentNames.push_back("mask");
    // Empty, yet it still takes a place in the list, so the shell transform sees a segment under
    // this name.
    segments.push_back("");
    segmentNames.push_back("texCoordZ");
    // Counts the four segments pushed so far, including any #extension lines added to the header,
    // for the line numbers UpdateVersion reports with compile errors.
    if (headerLines)
    {
        *headerLines = 0;
        for (const std::string& s : segments)
        {
            *headerLines += Program::CountLines(s.c_str());
        }
    }
    if (!fragment)
    {
        if (list)
        {
            segments.push_back(extensionAttributes);
            segmentNames.push_back("extensionAttributes");
        }
        if (!instanceID.empty())
        {
            segments.push_back(instanceID);
            segmentNames.push_back("instanceID");
        }
        const char* source = program.GetVertexShaderSource();
        // A missing source becomes an empty string, since a std::string can't be built from null.
        segments.push_back(source ? source : "");
        segmentNames.push_back("vertexSource");
    }
    else
    {
        const char* source =
            version == Program::kWireframe ? kWireframeFragment : program.GetFragmentShaderSource();
        segments.push_back(source ? source : "");
        segmentNames.push_back("fragmentSource");
    }
}

// Expects the program and both shaders to exist and be attached. Relink is true when Update
// rebuilds a version and false on the first build from Bind.
void GLProgram::UpdateVersion(Program::Version version, bool relink)
{
    VersionData& data = fData[version];
    const Program& program = *fProgram;
    const bool verbose = program.IsCompilerVerbose();

    // Attribute locations take effect at the next link, so they are bound before glLinkProgram.
    // They match the numbers GLGeometry points its arrays at.
    glBindAttribLocation(data.fProgram, 0, "a_Position");
    glBindAttribLocation(data.fProgram, 1, "a_TexCoord");
    glBindAttribLocation(data.fProgram, 2, "a_ColorScale");
    glBindAttribLocation(data.fProgram, 3, "a_UserData");
    if (FormatExtensionList* list = program.GetExtensionList())
    {
        list->SortNames();
        for (std::uint32_t i = 0; i < list->GetAttributeCount(); ++i)
        {
            if (const char* name = list->FindNameByAttribute(i, nullptr))
            {
                // Extension attributes follow the four stock ones: the attribute at index 2 gets
                // location 6, whatever the order of names after sorting.
                glBindAttribLocation(data.fProgram, 4 + i, (std::string("a_") + name).c_str());
            }
        }
    }

    struct Stage
    {
        GLuint shader;
        bool fragment;
        const char* name;
        int kernelStart;
    } stages[2] = {
        {data.fVertexShader, false, "vertex", program.GetVertexShellNumLines()},
        {data.fFragmentShader, true, "fragment", program.GetFragmentShellNumLines()},
    };
    // A shell transform rewrites the segments of each stage; its scratch
    // block is shared by both stages.
    const KorvelShellTransform* transform = program.GetShellTransform();
    std::vector<unsigned char> scratch(transform ? std::size_t(transform->extraSpace) : 0u, 0);
    std::vector<KorvelEffectDetail> details;
    if (transform && program.GetDetailNames() && program.GetDetailValues())
    {
        const std::vector<std::string>& detailNames = *program.GetDetailNames();
        const std::vector<std::string>& detailValues = *program.GetDetailValues();
        // Names and values pair up by position, and the shorter list sets the number of pairs. The
        // entries point into the Program's own strings, which therefore must not change during the
        // build.
        for (std::size_t i = 0; i < detailNames.size() && i < detailValues.size(); ++i)
        {
            details.push_back(KorvelEffectDetail{detailNames[i].c_str(), detailValues[i].c_str()});
        }
    }
    for (const Stage& stage : stages)
    {
        std::vector<std::string> segments;
        std::vector<const char*> names;
        int headerLines = 0;
        AssembleSources(program, version, stage.fragment, segments, &headerLines, &names);
        if (verbose)
        {
            // Set again for each stage before it compiles, because the vertex header can be longer
            // than the fragment one.
            data.fHeaderNumLines = headerLines;
        }
        std::vector<const char*> texts;
        for (const std::string& s : segments)
        {
            // These pointers refer to the strings in segments, so segments must stay unchanged
            // until glShaderSource has copied the text.
            texts.push_back(s.c_str());
        }
        const char** sources = texts.data();
        if (transform && transform->begin)
        {
            KorvelShellTransformParams params;
            params.type = stage.name;
            params.sources = texts.data();
            params.hints = names.data();
            params.details = details.empty() ? nullptr : details.data();
            params.userData = transform->userData;
            params.sourceCount = unsigned(texts.size());
            params.detailCount = unsigned(details.size());
            // A null result means the transform leaves the sources as they are.
            if (const char** replaced = transform->begin(
                    &params, scratch.empty() ? nullptr : scratch.data(), &fShellTransformSlot))
            {
                sources = replaced;
            }
        }
        // The count is that of the untransformed list, so a replacement array must hold exactly as
        // many strings. The null lengths mean each of them is zero-terminated.
        glShaderSource(stage.shader, GLsizei(texts.size()), sources, nullptr);
        if (transform && transform->finish)
        {
            // Comes after glShaderSource, which copies the text; until then the replacement
            // strings must stay alive.
            transform->finish(scratch.empty() ? nullptr : scratch.data(), &fShellTransformSlot);
        }
        glCompileShader(stage.shader);
        GLint compiled = GL_FALSE;
        glGetShaderiv(stage.shader, GL_COMPILE_STATUS, &compiled);
        // A compile failure doesn't stop the build. The link then fails as well, which clears
        // fLinked and makes Bind fall back to program 0.
        if (!compiled && verbose)
        {
            RenderLog::Printf("ERROR: An error occurred in the %s kernel.\n%s\tNOTE: Kernel "
                              "starts at line number (%d), so subtract that from the line "
                              "numbers above.\n",
                              stage.name, InfoLog(stage.shader, false).c_str(),
                              data.fHeaderNumLines + stage.kernelStart);
        }
    }

    glLinkProgram(data.fProgram);
    // Linking resets every uniform: the values seen so far must be sent again.
    for (std::uint32_t& timestamp : data.fTimestamps)
    {
        if (relink)
        {
            timestamp = 0;
        }
    }
    GLint linked = GL_FALSE;
    glGetProgramiv(data.fProgram, GL_LINK_STATUS, &linked);
    data.fLinked = linked == GL_TRUE;
    if (!data.fLinked)
    {
        if (verbose)
        {
            RenderLog::Printf("%s", InfoLog(data.fProgram, true).c_str());
        }
        else
        {
            RenderLog::Printf("ERROR: A shader failed to compile. To see errors, add the "
                              "following to the top of your main.lua:\n\tdisplay.setDefault( "
                              "'isShaderCompilerVerbose', true )\n");
        }
    }

    for (int slot = 0; slot < kNumUniformSlots; ++slot)
    {
        // Asking an unlinked program for a location is a GL error, so after a failed link every
        // slot is set to -1 without a query.
        data.fLocations[slot] = (slot == kUnusedSlot || !data.fLinked)
                                    ? -1
                                    : glGetUniformLocation(data.fProgram, kUniformNames[slot]);
    }
    if (data.fLinked)
    {
        // glUniform1i acts on the program in use, so this one has to be made current first.
        glUseProgram(data.fProgram);
        static const char* const kSamplers[] = {"u_FillSampler0", "u_FillSampler1",
                                                "u_MaskSampler0", "u_MaskSampler1",
                                                "u_MaskSampler2"};
        for (int unit = 0; unit < 5; ++unit)
        {
            // Fill textures use units 0 and 1 and the masks 2 to 4. A sampler the shader doesn't
            // use has location -1, which GL ignores silently.
            glUniform1i(glGetUniformLocation(data.fProgram, kSamplers[unit]), unit);
        }
        // Leaves no program in use: Bind selects one right afterwards, but after Update the caller
        // has to bind again before drawing.
        glUseProgram(0);
    }
}

} // namespace Qel
