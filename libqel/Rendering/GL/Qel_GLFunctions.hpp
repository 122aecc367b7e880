#pragma once

#include <GLES2/gl2.h>

namespace Qel
{

// Entry points that GLES2 offers only through extensions, resolved at run
// time from what the driver lists, once per process (per context family).
namespace GLFunctions
{

typedef void* (*ProcLoader)(const char* name);

// The window system's loader (eglGetProcAddress, SDL_GL_GetProcAddress...),
// set by the host when it makes a context; without one no extension entry
// point resolves. Forgets everything resolved so far.
void SetDefaultProcLoader(ProcLoader loader);
// Overrides the default loader (null: back to it). Call before the first
// query; also forgets everything resolved so far (a new context).
void SetProcLoader(ProcLoader loader);
void Reset();
// Resolves every lazily answered query now (needs the context).
void ResolveAll();

bool HasExtension(const char* name);

// Vertex array objects (GL_OES_vertex_array_object).
bool SupportsVertexArrays();
void GenVertexArrays(GLsizei n, GLuint* arrays);
void BindVertexArray(GLuint array);
void DeleteVertexArrays(GLsizei n, const GLuint* arrays);

// Instancing (GL_EXT_instanced_arrays, GL_EXT_draw_instanced).
bool SupportsInstancing();
bool SupportsDivisors();
// "*EXT" when the shader must enable GL_EXT_draw_instanced itself, else null.
const char* InstanceIDSuffix();
void DrawArraysInstanced(GLenum mode, GLint first, GLsizei count, GLsizei instances);
void DrawElementsInstanced(GLenum mode, GLsizei count, GLenum type, const void* indices,
                           GLsizei instances);
void VertexAttribDivisor(GLuint index, GLuint divisor);

struct InstancingSupport
{
    bool fInstancing;
    bool fDivisors;
    const char* fSuffix;
};
// What an extension string offers.
InstancingSupport DecideInstancing(const char* extensions);

// Answers the renderer's capability queries from the current context.
void InstallCapabilityQueries();

// Maximum vertex attributes (cached).
int GetMaxVertexAttribs();

} // namespace GLFunctions

// Logs a pending GL error with the file and line; returns whether there was one.
bool GLCheckError(const char* file, int line);
void GLLogError(const char* format, const char* file, int line);

} // namespace Qel
