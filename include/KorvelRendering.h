#ifndef KORVEL_RENDERING_H
#define KORVEL_RENDERING_H

/* The rendering half of the plugin interface: external textures, plugin
 * state blocks and custom commands inside the recorded command stream,
 * geometry component writers and vertex extensions, shader queries and
 * matrix helpers.
 *
 * Handles (KorvelRenderer, KorvelCommandBuffer, ...) are valid only during
 * the engine call that handed them over (a callback, a draw); never keep one.
 * All functions run on the main thread. Unless noted, a function returns 0
 * (or null) on failure and logs why. */

#include <stddef.h>

#ifdef __cplusplus
#define KORVEL_RENDERING_API extern "C" __attribute__((visibility("default")))
#else
#define KORVEL_RENDERING_API extern __attribute__((visibility("default")))
#endif

struct lua_State;

typedef struct KorvelRenderer_* KorvelRenderer;
typedef struct KorvelRenderData_* KorvelRenderData;
typedef struct KorvelShader_* KorvelShader;
typedef struct KorvelShaderData_* KorvelShaderData;
typedef struct KorvelCommandBuffer_* KorvelCommandBuffer;

/* ------------------------------------------------------------ external textures */

typedef struct KorvelExternalTextureCallbacks
{
    unsigned long long size; /* must be sizeof(KorvelExternalTextureCallbacks), 64 */
    /* Required. */
    unsigned (*queryWidth)(void* context);
    unsigned (*queryHeight)(void* context);
    /* Required. Returns the pixels (borrowed until releaseBitmap). */
    const void* (*acquireBitmap)(void* context);
    /* May be null. */
    void (*releaseBitmap)(void* context);
    /* May be null (then 4 bytes per pixel). 1: one byte, 2: RGB, else RGBA. */
    int (*queryFormat)(void* context);
    /* May be null. Called once when the texture is destroyed. */
    void (*finalize)(void* context);
    /* May be null. Answers Lua reads the engine does not; returns the count pushed. */
    int (*indexField)(struct lua_State* L, const char* field, void* context);
} KorvelExternalTextureCallbacks;

KORVEL_RENDERING_API int KorvelExternalPushTexture(struct lua_State* L,
                                                   const KorvelExternalTextureCallbacks* callbacks,
                                                   void* context);
KORVEL_RENDERING_API void* KorvelExternalGetUserData(struct lua_State* L);
KORVEL_RENDERING_API int KorvelExternalFormatBPP(int format);

/* ------------------------------------------------------------ state blocks and commands */

/* Called with the block's new and old contents (copies, borrowed for the
 * call) when a written block changed before a draw, and with restore != 0
 * and the defaults as new contents at the end of the frame. */
typedef void (*KorvelStateBlockCallback)(KorvelCommandBuffer commandBuffer,
                                         KorvelRenderer renderer, const void* newContents,
                                         const void* oldContents, unsigned size, int restore,
                                         void* userData);

typedef struct KorvelStateBlock
{
    unsigned blockSize;         /* must not be 0 */
    const void* defaultContents; /* may be null (zeros); copied */
    void* userData;
    KorvelStateBlockCallback stateDirty;   /* may not be null */
    KorvelStateBlockCallback stateRestore; /* may be null (stateDirty is used) */
    int flag;
} KorvelStateBlock;

typedef struct KorvelCommand
{
    /* May not be null. Called when the recorded command executes. */
    void (*reader)(KorvelCommandBuffer commandBuffer, const unsigned char* data, unsigned size);
    /* May be null (a plain copy of the issued bytes). Called while recording. */
    void (*writer)(KorvelCommandBuffer commandBuffer, unsigned char* destination,
                   const void* source, unsigned size);
} KorvelCommand;

typedef struct KorvelUniformValue
{
    const void* data;
    /* When not 0, data is an offset from KorvelCommandBufferGetBaseAddress. */
    unsigned relative;
} KorvelUniformValue;

KORVEL_RENDERING_API void KorvelRendererInvalidate(struct lua_State* L);
KORVEL_RENDERING_API int KorvelRendererRegisterStateBlock(struct lua_State* L,
                                                          const KorvelStateBlock* block,
                                                          unsigned long* outId);
KORVEL_RENDERING_API int KorvelRendererReadStateBlock(KorvelRenderer renderer, unsigned long id,
                                                      void* destination, unsigned* size);
KORVEL_RENDERING_API int KorvelRendererWriteStateBlock(KorvelRenderer renderer, unsigned long id,
                                                       const void* source, unsigned size);
KORVEL_RENDERING_API int KorvelRendererRegisterCommand(struct lua_State* L,
                                                       const KorvelCommand* command,
                                                       unsigned long* outId);
KORVEL_RENDERING_API int KorvelRendererIssueCommand(KorvelRenderer renderer, unsigned long id,
                                                    const void* data, unsigned size);
KORVEL_RENDERING_API const unsigned char*
KorvelCommandBufferGetBaseAddress(KorvelCommandBuffer commandBuffer);
KORVEL_RENDERING_API int KorvelCommandBufferWriteNamedUniform(KorvelCommandBuffer commandBuffer,
                                                              const char* name,
                                                              const KorvelUniformValue* value,
                                                              unsigned size);

/* ------------------------------------------------------------ geometry */

typedef struct KorvelGeometryWriterDetails
{
    unsigned componentCount;
    unsigned sourceStride;      /* 0 when the writer has a context */
    unsigned destinationStride; /* 44 bytes for the stock vertex */
    unsigned char isFloat;
} KorvelGeometryWriterDetails;

typedef void (*KorvelGeometryWriterFunction)(void* destination, const void* source,
                                             const KorvelGeometryWriterDetails* details,
                                             unsigned index, unsigned count);

typedef struct KorvelVertexExtensionAttribute
{
    const char* name;
    unsigned type; /* 0 unsigned byte, anything else float */
    unsigned char normalized;
    unsigned char components; /* 1-4 */
    unsigned short windowSize; /* below 2: no window */
    unsigned instanceRate;     /* 0 per vertex, n: once per n instances */
    unsigned padding;
} KorvelVertexExtensionAttribute;

typedef struct KorvelVertexExtension
{
    unsigned long long size; /* must be sizeof(KorvelVertexExtension), 24 */
    int instanceByID;
    unsigned count;
    const KorvelVertexExtensionAttribute* attributes;
} KorvelVertexExtension;

/* component: "position", "texCoord", "color", "userData" or one of x y z u v q
 * r g b a ux uy uz uw. */
KORVEL_RENDERING_API int KorvelGeometrySetComponentWriter(KorvelRenderer renderer,
                                                          const char* component,
                                                          KorvelGeometryWriterFunction writer,
                                                          void* context, int isLast);
KORVEL_RENDERING_API int KorvelGeometryRegisterVertexExtension(
    struct lua_State* L, const char* name, const KorvelVertexExtension* extension);
KORVEL_RENDERING_API int KorvelGeometryUnregisterVertexExtension(struct lua_State* L,
                                                                 const char* name);

/* ------------------------------------------------------------ shaders */

typedef struct KorvelEffectDetail
{
    const char* name;
    const char* value;
} KorvelEffectDetail;

struct KorvelShellTransform;
struct KorvelEffectDataType;

KORVEL_RENDERING_API int KorvelShaderGetEffectDetail(KorvelShader shader, int index,
                                                     KorvelEffectDetail* detail);
KORVEL_RENDERING_API int KorvelShaderRegisterShellTransform(
    struct lua_State* L, const char* name, const struct KorvelShellTransform* transform);
KORVEL_RENDERING_API int KorvelShaderUnregisterShellTransform(struct lua_State* L,
                                                              const char* name);
KORVEL_RENDERING_API int KorvelShaderRawDraw(KorvelShader shader, KorvelRenderData renderData,
                                             KorvelRenderer renderer);
/* 0-3 active masks, 4 wireframe, -1 for a bad handle or too many masks. */
KORVEL_RENDERING_API int KorvelShaderGetVersion(KorvelRenderData renderData,
                                                KorvelRenderer renderer);
KORVEL_RENDERING_API int KorvelShaderRegisterEffectDataType(
    struct lua_State* L, const char* name, const struct KorvelEffectDataType* dataType);
KORVEL_RENDERING_API int KorvelShaderUnregisterEffectDataType(struct lua_State* L,
                                                              const char* name);

/* ------------------------------------------------------------ matrices (column-major) */

KORVEL_RENDERING_API void KorvelMultiplyMatrix4x4(const float* a, const float* b, float* out);
KORVEL_RENDERING_API void KorvelCreateViewMatrix(const float* eye, const float* center,
                                                 const float* up, float* out);
KORVEL_RENDERING_API void KorvelCreateOrthoMatrix(float left, float right, float bottom,
                                                  float top, float zNear, float zFar,
                                                  float* out);
/* fovy in radians. */
KORVEL_RENDERING_API void KorvelCreatePerspectiveMatrix(float fovy, float aspect, float zNear,
                                                        float zFar, float* out);

#endif
