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
typedef void (*KorvelStateBlockCallback)(KorvelCommandBuffer commandBuffer, KorvelRenderer renderer,
                                         const void* newContents, const void* oldContents,
                                         unsigned size, int restore, void* userData);

typedef struct KorvelStateBlock
{
    unsigned blockSize;          /* must not be 0 */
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
    unsigned char components;  /* 1-4 */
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
KORVEL_RENDERING_API int
KorvelGeometryRegisterVertexExtension(struct lua_State* L, const char* name,
                                      const KorvelVertexExtension* extension);
KORVEL_RENDERING_API int KorvelGeometryUnregisterVertexExtension(struct lua_State* L,
                                                                 const char* name);

/* ------------------------------------------------------------ shaders */

typedef struct KorvelEffectDetail
{
    const char* name;
    const char* value;
} KorvelEffectDetail;

/* ---- shell transforms: rewrite an effect's shader sources as the GL
 * backend compiles them. Before each stage is handed to the compiler, begin
 * receives the stage's source segments with their names ("header",
 * "highpSupport", "mask", "texCoordZ", "extensionAttributes", "instanceID",
 * "vertexSource" or "fragmentSource"); a non-null result replaces the texts
 * (same count) and must stay valid until finish. */
typedef struct KorvelShellTransformParams
{
    const char* type;                  /* "vertex" or "fragment" */
    const char** sources;              /* sourceCount segment texts */
    const char** hints;                /* their names */
    const KorvelEffectDetail* details; /* the effect's details */
    void* userData;                    /* the transform's userData */
    unsigned sourceCount;
    unsigned detailCount;
} KorvelShellTransformParams;

/* scratch: extraSpace zero-filled bytes shared by both stages of one program.
 * key: the address of the program's cleanup slot, which holds `cleanup`; the
 * same for every stage and version of one program. */
typedef const char** (*KorvelShellTransformBegin)(KorvelShellTransformParams* params, void* scratch,
                                                  void* key);
typedef void (*KorvelShellTransformFinish)(void* scratch, void* key);
/* Called once when the program's GPU side is destroyed. */
typedef void (*KorvelShellTransformCleanup)(void* key);

typedef struct KorvelShellTransform
{
    unsigned long long size; /* must be sizeof(KorvelShellTransform), 48 */
    unsigned extraSpace;     /* bytes of the scratch block */
    unsigned padding;
    KorvelShellTransformBegin begin;     /* required */
    KorvelShellTransformFinish finish;   /* may be null */
    KorvelShellTransformCleanup cleanup; /* may be null */
    void* userData;
} KorvelShellTransform;

/* ---- effect data types: per-shader bytes, extra Lua properties of the
 * effect and draw hooks. Every callback may be null. `userData` is the
 * shader's block of extraSpace bytes (zero-filled when the shader is made,
 * copied when it is cloned). */
typedef struct KorvelEffectDataType
{
    unsigned long long size; /* must be sizeof(KorvelEffectDataType), 96 */
    /* On every program bind of a draw with this effect; the result is unused. */
    int (*onProgramBind)(KorvelRenderer renderer, void* userData);
    /* The shader's data is being detached from it. */
    void (*onDetach)(KorvelShader shader, void* userData);
    /* The shader prepares a draw; mod 1 divides texture coordinates by q. */
    void (*onPrepare)(KorvelShader shader, void* userData, KorvelRenderData renderData, int width,
                      int height, int mod);
    /* Non-zero: the draw's own insert is skipped (draw with KorvelShaderRawDraw). */
    int skipNormalDraw;
    int padding1;
    void (*onBeforeDraw)(KorvelShader shader, void* userData, KorvelRenderer renderer,
                         KorvelRenderData renderData);
    void (*onAfterDraw)(KorvelShader shader, void* userData, KorvelRenderer renderer,
                        KorvelRenderData renderData);
    /* The index (from 0) of a Lua property of the effect, negative for none. */
    int (*getPropertyIndex)(const char* name);
    /* Pushes the property's value; returns how many were pushed. */
    int (*getProperty)(struct lua_State* L, int propertyIndex, void* userData, int* hadError);
    /* Takes the value at valueIndex; returns non-zero when handled. Clearing
     * *changed spares the redraw. */
    int (*setProperty)(struct lua_State* L, int propertyIndex, int valueIndex, void* userData,
                       int* changed, int* hadError);
    unsigned extraSpace; /* per-shader bytes */
    unsigned padding2;
    void* reserved; /* the plugin's own */
} KorvelEffectDataType;

#ifdef __cplusplus
static_assert(sizeof(KorvelShellTransformParams) == 48, "KorvelShellTransformParams is 48 bytes");
static_assert(sizeof(KorvelShellTransform) == 48, "KorvelShellTransform is 48 bytes");
static_assert(sizeof(KorvelEffectDataType) == 96, "KorvelEffectDataType is 96 bytes");
static_assert(sizeof(KorvelVertexExtension) == 24, "KorvelVertexExtension is 24 bytes");
static_assert(sizeof(KorvelVertexExtensionAttribute) == 24,
              "KorvelVertexExtensionAttribute is 24 bytes");
#else
/* C99 has no static assertion: an array of negative size stops the build. */
typedef char
    KorvelShellTransformParams_is_48_bytes[sizeof(KorvelShellTransformParams) == 48 ? 1 : -1];
typedef char KorvelShellTransform_is_48_bytes[sizeof(KorvelShellTransform) == 48 ? 1 : -1];
typedef char KorvelEffectDataType_is_96_bytes[sizeof(KorvelEffectDataType) == 96 ? 1 : -1];
typedef char KorvelVertexExtension_is_24_bytes[sizeof(KorvelVertexExtension) == 24 ? 1 : -1];
typedef char KorvelVertexExtensionAttribute_is_24_bytes[sizeof(KorvelVertexExtensionAttribute) == 24
                                                            ? 1
                                                            : -1];
#endif

KORVEL_RENDERING_API int KorvelShaderGetEffectDetail(KorvelShader shader, int index,
                                                     KorvelEffectDetail* detail);
/* Registration copies the block; a wrong size is logged and refused (0), as
 * is a second registration under a name (the first stays). Effects name a
 * registration by their kernel's `shellTransform`, `dataType` or
 * `vertexExtension`. Unregistering answers 1 when the name was registered. */
KORVEL_RENDERING_API int
KorvelShaderRegisterShellTransform(struct lua_State* L, const char* name,
                                   const struct KorvelShellTransform* transform);
KORVEL_RENDERING_API int KorvelShaderUnregisterShellTransform(struct lua_State* L,
                                                              const char* name);
KORVEL_RENDERING_API int KorvelShaderRawDraw(KorvelShader shader, KorvelRenderData renderData,
                                             KorvelRenderer renderer);
/* 0-3 active masks, 4 wireframe, -1 for a bad handle or too many masks. */
KORVEL_RENDERING_API int KorvelShaderGetVersion(KorvelRenderData renderData,
                                                KorvelRenderer renderer);
KORVEL_RENDERING_API int
KorvelShaderRegisterEffectDataType(struct lua_State* L, const char* name,
                                   const struct KorvelEffectDataType* dataType);
KORVEL_RENDERING_API int KorvelShaderUnregisterEffectDataType(struct lua_State* L,
                                                              const char* name);

/* ------------------------------------------------------------ matrices (column-major) */

KORVEL_RENDERING_API void KorvelMultiplyMatrix4x4(const float* a, const float* b, float* out);
KORVEL_RENDERING_API void KorvelCreateViewMatrix(const float* eye, const float* center,
                                                 const float* up, float* out);
KORVEL_RENDERING_API void KorvelCreateOrthoMatrix(float left, float right, float bottom, float top,
                                                  float zNear, float zFar, float* out);
/* fovy in radians. */
KORVEL_RENDERING_API void KorvelCreatePerspectiveMatrix(float fovy, float aspect, float zNear,
                                                        float zFar, float* out);

#endif
