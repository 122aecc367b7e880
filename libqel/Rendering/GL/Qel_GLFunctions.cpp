/*
 * Looks up optional GLES2 extension entry points at run time and reports what the current context
 * can do. The vertex array and instancing wrappers first run their resolver, which fills the
 * shared sState once, then call through the stored pointer or do nothing if it is null. Resolving
 * reads the extension string, so the context must be current on the calling thread, and pointers
 * kept from an earlier context stay in use until Reset. The capability queries bypass this cache
 * and are run through RenderThread instead.
 */
#include "GL/Qel_GLFunctions.hpp"

#include "Qel_CommandBuffer.hpp"
#include "Qel_RenderLog.hpp"
#include "Qel_RenderThread.hpp"

#include <cstring>

namespace Qel
{
namespace GLFunctions
{

namespace
{

typedef void(GL_APIENTRYP GenVertexArraysProc)(GLsizei, GLuint*);
typedef void(GL_APIENTRYP BindVertexArrayProc)(GLuint);
typedef void(GL_APIENTRYP DeleteVertexArraysProc)(GLsizei, const GLuint*);
typedef void(GL_APIENTRYP DrawArraysInstancedProc)(GLenum, GLint, GLsizei, GLsizei);
typedef void(GL_APIENTRYP DrawElementsInstancedProc)(GLenum, GLsizei, GLenum, const void*, GLsizei);
typedef void(GL_APIENTRYP VertexAttribDivisorProc)(GLuint, GLuint);

// The window system's loader, given by the host that made the context.
ProcLoader sHostLoader = nullptr;

void* DefaultLoader(const char* name)
{
    return sHostLoader ? sHostLoader(name) : nullptr;
}

// Everything learnt from one context, so that assigning a fresh State forgets it all at once. The
// two resolved flags record that a lookup was tried, not that it succeeded; success shows in the
// pointers being non-null.
struct State
{
    // Going through DefaultLoader, not a copy of sHostLoader, means the host's loader is read at
    // each lookup.
    ProcLoader fLoader = DefaultLoader;
    bool fVertexArraysResolved = false;
    GenVertexArraysProc fGenVertexArrays = nullptr;
    BindVertexArrayProc fBindVertexArray = nullptr;
    DeleteVertexArraysProc fDeleteVertexArrays = nullptr;
    bool fInstancingResolved = false;
    DrawArraysInstancedProc fDrawArraysInstanced = nullptr;
    DrawElementsInstancedProc fDrawElementsInstanced = nullptr;
    VertexAttribDivisorProc fVertexAttribDivisor = nullptr;
    const char* fSuffix = nullptr;
    // Negative means not asked yet.
    int fMaxVertexAttribs = -1;
};

State sState;

template <class T> T Load(const char* name)
{
    return reinterpret_cast<T>(sState.fLoader(name));
}

// Matches whole space-separated words, since one extension name can be the start of another.
// Looking for "GL_EXT_a" in "GL_EXT_ab GL_EXT_a", strstr first stops at offset 0, where the match
// is followed by 'b', so the search moves on and accepts offset 10, which follows a space and ends
// the list. A null list, as from a failed glGetString, counts as having nothing.
bool ListHas(const char* list, const char* name)
{
    if (!list || !name)
    {
        return false;
    }
    const std::size_t length = std::strlen(name);
    for (const char* p = std::strstr(list, name); p; p = std::strstr(p + 1, name))
    {
        if ((p == list || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0'))
        {
            return true;
        }
    }
    return false;
}

void ResolveVertexArrays()
{
    if (sState.fVertexArraysResolved)
    {
        return;
    }
    // Set before the lookup, so a context without the extension is not searched again on every
    // call.
    sState.fVertexArraysResolved = true;
    if (HasExtension("GL_OES_vertex_array_object"))
    {
        sState.fGenVertexArrays = Load<GenVertexArraysProc>("glGenVertexArraysOES");
        sState.fBindVertexArray = Load<BindVertexArrayProc>("glBindVertexArrayOES");
        sState.fDeleteVertexArrays = Load<DeleteVertexArraysProc>("glDeleteVertexArraysOES");
        // All three or none: SupportsVertexArrays tests only the generate pointer, so a partial
        // set would let arrays be made that could not be bound or deleted.
        if (!sState.fGenVertexArrays || !sState.fBindVertexArray || !sState.fDeleteVertexArrays)
        {
            sState.fGenVertexArrays = nullptr;
            sState.fBindVertexArray = nullptr;
            sState.fDeleteVertexArrays = nullptr;
        }
    }
}

void ResolveInstancing(const char* extensions)
{
    sState.fInstancingResolved = true;
    const InstancingSupport support = DecideInstancing(extensions);
    if (!support.fInstancing)
    {
        return;
    }
    sState.fDrawArraysInstanced = Load<DrawArraysInstancedProc>("glDrawArraysInstancedEXT");
    sState.fDrawElementsInstanced = Load<DrawElementsInstancedProc>("glDrawElementsInstancedEXT");
    // The divisor call belongs to the instanced arrays extension alone, so with only
    // draw_instanced its pointer stays null while instancing still works.
    if (support.fDivisors)
    {
        sState.fVertexAttribDivisor = Load<VertexAttribDivisorProc>("glVertexAttribDivisorEXT");
    }
    sState.fSuffix = support.fSuffix;
    // Both draw calls are required. Losing either drops the divisor and suffix too, so the
    // Supports functions and InstanceIDSuffix agree that there is no instancing.
    if (!sState.fDrawArraysInstanced || !sState.fDrawElementsInstanced)
    {
        sState.fDrawArraysInstanced = nullptr;
        sState.fDrawElementsInstanced = nullptr;
        sState.fVertexAttribDivisor = nullptr;
        sState.fSuffix = nullptr;
    }
}

void ResolveInstancing()
{
    if (!sState.fInstancingResolved)
    {
        ResolveInstancing(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)));
    }
}

int QueryInteger(int which)
{
    // Remains the answer for a parameter the switch does not know, or when GL rejects the query.
    GLint value = 0;
    switch (which)
    {
    case CommandBuffer::kQueryMaxTextureSize:
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
        break;
    case CommandBuffer::kQueryMaxVertexUniformVectors:
        glGetIntegerv(GL_MAX_VERTEX_UNIFORM_VECTORS, &value);
        break;
    case CommandBuffer::kQueryMaxTextureImageUnits:
        glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &value);
        break;
    case CommandBuffer::kQueryMaxVertexAttribs:
        glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &value);
        break;
    default:
        break;
    }
    return value;
}

// An unknown name gives an empty string, while a known one can still give null if glGetString
// fails.
const char* QueryString(const char* name)
{
    GLenum which = 0;
    if (std::strcmp(name, "GL_VENDOR") == 0)
        which = GL_VENDOR;
    else if (std::strcmp(name, "GL_RENDERER") == 0)
        which = GL_RENDERER;
    else if (std::strcmp(name, "GL_VERSION") == 0)
        which = GL_VERSION;
    else if (std::strcmp(name, "GL_SHADING_LANGUAGE_VERSION") == 0)
        which = GL_SHADING_LANGUAGE_VERSION;
    else if (std::strcmp(name, "GL_EXTENSIONS") == 0)
        which = GL_EXTENSIONS;
    else
        return "";
    return reinterpret_cast<const char*>(glGetString(which));
}

bool QueryHighPrecisionFragment()
{
    // The last query (high float) decides, as the low and medium ones write
    // into the same variables.
    GLint range[2] = {0, 0};
    GLint precision = 0;
    glGetShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_LOW_FLOAT, range, &precision);
    glGetShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_MEDIUM_FLOAT, range, &precision);
    glGetShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_HIGH_FLOAT, range, &precision);
    return range[0] != 0 || range[1] != 0 || precision != 0;
}

// The queries run where the context is current.
int QueryIntegerThere(int which)
{
    int value = 0;
    // Captures the local by reference, so the result is valid only if the query has finished when
    // Run returns; the two functions below rely on the same.
    auto query = [&] { value = QueryInteger(which); };
    RenderThread::Run(query);
    return value;
}

const char* QueryStringThere(const char* name)
{
    const char* value = nullptr;
    auto query = [&] { value = QueryString(name); };
    RenderThread::Run(query);
    return value;
}

bool QueryHighPrecisionFragmentThere()
{
    bool value = false;
    auto query = [&] { value = QueryHighPrecisionFragment(); };
    RenderThread::Run(query);
    return value;
}

const GpuCapabilityQueries kQueries = {QueryIntegerThere, QueryStringThere,
                                       QueryHighPrecisionFragmentThere};

} // namespace

void SetDefaultProcLoader(ProcLoader loader)
{
    sHostLoader = loader;
    Reset();
}

void SetProcLoader(ProcLoader loader)
{
    // Reset carries the old loader over, so the new one is stored after it. Pointers from the old
    // loader are gone by then, and null selects the host's loader again.
    Reset();
    sState.fLoader = loader ? loader : DefaultLoader;
}

void Reset()
{
    ProcLoader loader = sState.fLoader;
    sState = State();
    sState.fLoader = loader;
}

// Does the lookups up front while the context is known to be current, so that later wrapper calls
// only read the cache.
void ResolveAll()
{
    ResolveVertexArrays();
    ResolveInstancing();
    GetMaxVertexAttribs();
}

bool HasExtension(const char* name)
{
    return ListHas(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), name);
}

bool SupportsVertexArrays()
{
    ResolveVertexArrays();
    return sState.fGenVertexArrays != nullptr;
}

void GenVertexArrays(GLsizei n, GLuint* arrays)
{
    ResolveVertexArrays();
    if (sState.fGenVertexArrays)
    {
        sState.fGenVertexArrays(n, arrays);
    }
}

void BindVertexArray(GLuint array)
{
    ResolveVertexArrays();
    if (sState.fBindVertexArray)
    {
        sState.fBindVertexArray(array);
    }
}

void DeleteVertexArrays(GLsizei n, const GLuint* arrays)
{
    ResolveVertexArrays();
    if (sState.fDeleteVertexArrays)
    {
        sState.fDeleteVertexArrays(n, arrays);
    }
}

// One pointer is enough to test, as the resolver keeps both draw calls or neither.
bool SupportsInstancing()
{
    ResolveInstancing();
    return sState.fDrawArraysInstanced != nullptr;
}

bool SupportsDivisors()
{
    ResolveInstancing();
    return sState.fVertexAttribDivisor != nullptr;
}

const char* InstanceIDSuffix()
{
    ResolveInstancing();
    return sState.fSuffix;
}

// Draws nothing, and reports nothing, without support, so callers need to ask SupportsInstancing
// first and choose another way to draw.
void DrawArraysInstanced(GLenum mode, GLint first, GLsizei count, GLsizei instances)
{
    ResolveInstancing();
    if (sState.fDrawArraysInstanced)
    {
        sState.fDrawArraysInstanced(mode, first, count, instances);
    }
}

void DrawElementsInstanced(GLenum mode, GLsizei count, GLenum type, const void* indices,
                           GLsizei instances)
{
    ResolveInstancing();
    if (sState.fDrawElementsInstanced)
    {
        sState.fDrawElementsInstanced(mode, count, type, indices, instances);
    }
}

void VertexAttribDivisor(GLuint index, GLuint divisor)
{
    ResolveInstancing();
    if (sState.fVertexAttribDivisor)
    {
        sState.fVertexAttribDivisor(index, divisor);
    }
}

// Works from the string alone, without touching GL or sState. With only draw_instanced listed the
// result is instancing, no divisors and "*EXT"; with instanced_arrays listed, alone or with the
// other, it is instancing, divisors and a null suffix.
InstancingSupport DecideInstancing(const char* extensions)
{
    InstancingSupport support = {false, false, nullptr};
    const bool arrays = ListHas(extensions, "GL_EXT_instanced_arrays");
    const bool draw = ListHas(extensions, "GL_EXT_draw_instanced");
    support.fInstancing = arrays || draw;
    support.fDivisors = arrays;
    // Without the arrays extension the shader must enable draw_instanced
    // itself to read the instance ID (the leading '*' says so).
    support.fSuffix = (draw && !arrays) ? "*EXT" : nullptr;
    return support;
}

void InstallCapabilityQueries()
{
    CommandBuffer::SetCapabilityQueries(&kQueries);
}

int GetMaxVertexAttribs()
{
    if (sState.fMaxVertexAttribs < 0)
    {
        GLint value = 0;
        glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &value);
        sState.fMaxVertexAttribs = value;
    }
    return sState.fMaxVertexAttribs;
}

} // namespace GLFunctions

// Takes one pending error from GL, logs it with the caller's position and returns true. Reading an
// error clears it, so a second call does not report the same one again.
bool GLCheckError(const char* file, int line)
{
    const GLenum error = glGetError();
    const char* format = nullptr;
    switch (error)
    {
    case GL_NO_ERROR:
        return false;
    case GL_INVALID_ENUM:
        format = "GL_INVALID_ENUM (%s:%d)";
        break;
    case GL_INVALID_VALUE:
        format = "GL_INVALID_VALUE (%s:%d)";
        break;
    case GL_INVALID_OPERATION:
        format = "GL_INVALID_OPERATION (%s:%d)";
        break;
    case GL_OUT_OF_MEMORY:
        format = "GL_OUT_OF_MEMORY (%s:%d)";
        break;
    case GL_INVALID_FRAMEBUFFER_OPERATION:
        format = "GL_INVALID_FRAMEBUFFER_OPERATION (%s:%d)";
        break;
    default:
        format = "Unknown OpenGL error (%s:%d)";
        break;
    }
    GLLogError(format, file, line);
    return true;
}

// The format must take a string and then an int, in that order. It is not a literal here, so the
// compiler cannot check this, and the warning is silenced for this one call.
void GLLogError(const char* format, const char* file, int line)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    RenderLog::Printf(format, file, line);
#pragma GCC diagnostic pop
}

} // namespace Qel
