/*
 * Implements the C functions through which plugins reach the renderer, command buffers, shaders
 * and external textures. Opaque handles go through Resolve to a typed object that does the work,
 * while calls that carry a lua_State mostly go through the function table in sHooks, which
 * SetRenderingHooks must install first. Failures come back as 0, -1 or nullptr. The registration
 * functions for state blocks and commands hand out 1-based ids, and the functions that use those
 * ids convert them to 0-based indices with ToIndex.
 */
#include "Qel_RenderingInterface.hpp"

#include "Qel_CommandBuffer.hpp"
#include "Qel_MatrixMath.hpp"
#include "Qel_RenderData.hpp"
#include "Qel_RenderHandle.hpp"
#include "Qel_RenderLog.hpp"
#include "Qel_Renderer.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

using Qel::RenderHandle::Lookup;

namespace
{
// Borrowed, not copied, so the table has to outlive every call made here. It is null until
// SetRenderingHooks runs, which is why users test both the table and the entry they need.
const Qel::RenderingHooks* sHooks = nullptr;
// Numbers the external texture names. It advances once the callbacks pass validation, even if no
// hook then takes the texture, so gaps in the numbering are normal.
unsigned sExternalTextureCounter = 0;

// The cast is unchecked: T has to be the class registered under the given type tag. T is void
// where the object is only handed on to a hook. Callers test the result for null before using it.
template <typename T> T* Resolve(const void* handle, Qel::RenderHandle::Type type)
{
    return static_cast<T*>(Lookup(reinterpret_cast<std::uintptr_t>(handle), type));
}

// Folds a null state, a missing table and a missing entry into one null result, which the
// registration functions turn into id 0 and so into failure.
Qel::Renderer* RendererFor(lua_State* L)
{
    return (L && sHooks && sHooks->fRendererForState) ? sHooks->fRendererForState(L) : nullptr;
}

// Default writer for commands registered without one. The test is needed because memcpy must not
// be given a null pointer, even for zero bytes.
void CopyCommandData(KorvelCommandBuffer, unsigned char* destination, const void* source,
                     unsigned size)
{
    if (source && size)
    {
        std::memcpy(destination, source, size);
    }
}

// One row per component name a plugin may ask for. fMask has one bit per scalar covered, fOffset
// is the byte position within a vertex, fCount is the number of scalars, and fIsFloat separates
// four-byte floats from single-byte colour channels.
struct ComponentWriter
{
    const char* fName;
    std::uint16_t fMask;
    std::uint16_t fOffset;
    std::uint8_t fCount;
    std::uint8_t fIsFloat;
};

// Group rows and scalar rows describe the same bytes and must agree. For example, color has mask
// 0x3C0, which is 0x40 | 0x80 | 0x100 | 0x200 from r, g, b and a, and starts at offset 24 like r.
// Its four single bytes end at 28, where userData and ux begin. A change to the vertex layout has
// to be repeated in both kinds of row.
const ComponentWriter kComponents[] = {
    {"position", 0x7, 0, 3, 1}, {"texCoord", 0x38, 12, 3, 1},
    {"color", 0x3C0, 24, 4, 0}, {"userData", 0x3C00, 28, 4, 1},
    {"x", 0x1, 0, 1, 1},        {"y", 0x2, 4, 1, 1},
    {"z", 0x4, 8, 1, 1},        {"u", 0x8, 12, 1, 1},
    {"v", 0x10, 16, 1, 1},      {"q", 0x20, 20, 1, 1},
    {"r", 0x40, 24, 1, 0},      {"g", 0x80, 25, 1, 0},
    {"b", 0x100, 26, 1, 0},     {"a", 0x200, 27, 1, 0},
    {"ux", 0x400, 28, 1, 1},    {"uy", 0x800, 32, 1, 1},
    {"uz", 0x1000, 36, 1, 1},   {"uw", 0x2000, 40, 1, 1},
};
} // namespace

namespace Qel
{
// Replaces the whole table at once. Passing null makes the hook-based functions fail again.
void SetRenderingHooks(const RenderingHooks* hooks)
{
    sHooks = hooks;
}
} // namespace Qel

// ---------------------------------------------------------------- external textures

KORVEL_RENDERING_API int KorvelExternalPushTexture(lua_State* L,
                                                   const KorvelExternalTextureCallbacks* callbacks,
                                                   void* context)
{
    // The size is compared before any callback is read, since a structure built with another
    // layout could hold other data at those positions.
    if (!callbacks || callbacks->size != sizeof(KorvelExternalTextureCallbacks))
    {
        Qel::RenderLog::LuaError(L, "TextureResourceExternal - invalid binary version for "
                                    "callback structure; size value isn't valid");
        return 0;
    }
    if (!callbacks->acquireBitmap || !callbacks->queryWidth || !callbacks->queryHeight)
    {
        Qel::RenderLog::LuaError(
            L, "TextureResourceExternal - bitmap, width and height callbacks are required");
        return 0;
    }
    // The prefix takes 15 characters, a 32-bit counter at most 10 digits and the terminator 1, so
    // 26 of the 30 bytes are used at most.
    char name[30];
    std::snprintf(name, sizeof(name), "korvel://exTex_%u", sExternalTextureCounter++);
    if (!sHooks || !sHooks->fPushExternalTexture)
    {
        return 0;
    }
    return sHooks->fPushExternalTexture(L, name, callbacks, context);
}

KORVEL_RENDERING_API void* KorvelExternalGetUserData(lua_State* L)
{
    return (sHooks && sHooks->fExternalUserData && L) ? sHooks->fExternalUserData(L) : nullptr;
}

// Gives bytes per pixel. Codes other than 1 and 2 count as 4, whereas Texture::BytesPerPixel
// answers 0 for codes it does not list.
KORVEL_RENDERING_API int KorvelExternalFormatBPP(int format)
{
    switch (format)
    {
    case 1:
        return 1;
    case 2:
        return 3;
    default:
        return 4;
    }
}

// ---------------------------------------------------------------- state blocks and commands

KORVEL_RENDERING_API void KorvelRendererInvalidate(lua_State* L)
{
    if (sHooks && sHooks->fInvalidate && L)
    {
        sHooks->fInvalidate(L);
    }
}

KORVEL_RENDERING_API int
KorvelRendererRegisterStateBlock(lua_State* L, const KorvelStateBlock* block, unsigned long* outId)
{
    // Checked before the renderer is looked up, so an unusable block is logged whether or not a
    // renderer exists.
    if (!block || !block->stateDirty || block->blockSize == 0)
    {
        Qel::RenderLog::Printf("ERROR: KorvelRendererRegisterStateBlock: the block needs a size "
                               "and a dirty callback\n");
        return 0;
    }
    Qel::Renderer* renderer = RendererFor(L);
    std::uint16_t id = renderer ? renderer->AddStateBlock(*block) : 0;
    // Id 0 covers both a missing renderer and a refusal by AddStateBlock. In either case outId
    // keeps its old value.
    if (id == 0)
    {
        return 0;
    }
    if (outId)
    {
        *outId = id;
    }
    return 1;
}

namespace
{
// Ids are 1-based 16-bit values; check the full value before narrowing it,
// or id 65537 would alias block 1.
bool ToIndex(unsigned long id, std::uint16_t& index)
{
    // Id 1 becomes index 0 and 65535 becomes 65534, while 0 and 65536 are refused. On refusal
    // index is left unwritten, so callers must not read it.
    if (id == 0 || id > 65535)
    {
        return false;
    }
    index = static_cast<std::uint16_t>(id - 1);
    return true;
}
} // namespace

// Can be called twice: first with a null destination to learn the block size, then with a buffer
// of that size. On entry *size is the buffer's capacity, on success it becomes the full block
// size.
KORVEL_RENDERING_API int KorvelRendererReadStateBlock(KorvelRenderer rendererHandle,
                                                      unsigned long id, void* destination,
                                                      unsigned* size)
{
    std::uint16_t index;
    Qel::Renderer* renderer = Resolve<Qel::Renderer>(rendererHandle, Qel::RenderHandle::kRenderer);
    if (!size || !renderer || !ToIndex(id, index))
    {
        return 0;
    }
    std::uint8_t* data = nullptr;
    std::uint32_t blockSize = 0;
    // The last argument is false because nothing is changed here; KorvelRendererWriteStateBlock
    // passes true when it has bytes to store.
    if (!renderer->GetStateBlockInfo(index, data, blockSize, false))
    {
        return 0;
    }
    if (destination)
    {
        // Copies no more than the caller's buffer holds. With a capacity of 16 and a block of 64,
        // 16 bytes are copied, *size becomes 64 and the call still returns 1, so a caller detects
        // truncation by comparing sizes.
        std::memcpy(destination, data, std::min<std::uint32_t>(*size, blockSize));
    }
    *size = blockSize;
    return 1;
}

KORVEL_RENDERING_API int KorvelRendererWriteStateBlock(KorvelRenderer rendererHandle,
                                                       unsigned long id, const void* source,
                                                       unsigned size)
{
    std::uint16_t index;
    Qel::Renderer* renderer = Resolve<Qel::Renderer>(rendererHandle, Qel::RenderHandle::kRenderer);
    if (!renderer || !ToIndex(id, index))
    {
        return 0;
    }
    // A null source is accepted with size 0; the call then only reports whether the block exists.
    if (!source && size)
    {
        Qel::RenderLog::Printf("ERROR: KorvelRendererWriteStateBlock: no source for %u bytes\n",
                               size);
        return 0;
    }
    std::uint8_t* data = nullptr;
    std::uint32_t blockSize = 0;
    if (!renderer->GetStateBlockInfo(index, data, blockSize, size != 0))
    {
        return 0;
    }
    // Bytes beyond the block are dropped without failing: 100 bytes for a block of 64 store 64 and
    // return 1. A shorter source leaves the rest of the block as it was.
    std::uint32_t count = std::min<std::uint32_t>(size, blockSize);
    if (count)
    {
        std::memcpy(data, source, count);
    }
    return 1;
}

KORVEL_RENDERING_API int KorvelRendererRegisterCommand(lua_State* L, const KorvelCommand* command,
                                                       unsigned long* outId)
{
    if (!command || !command->reader)
    {
        Qel::RenderLog::Printf(
            "ERROR: KorvelRendererRegisterCommand: the command needs a reader\n");
        return 0;
    }
    // The caller's structure is const, so the default writer is filled in on a local copy, and
    // that copy is what gets registered.
    KorvelCommand copy = *command;
    if (!copy.writer)
    {
        copy.writer = &CopyCommandData;
    }
    Qel::Renderer* renderer = RendererFor(L);
    std::uint16_t id = renderer ? renderer->AddCustomCommand(copy) : 0;
    if (id == 0)
    {
        return 0;
    }
    if (outId)
    {
        *outId = id;
    }
    return 1;
}

KORVEL_RENDERING_API int KorvelRendererIssueCommand(KorvelRenderer rendererHandle, unsigned long id,
                                                    const void* data, unsigned size)
{
    std::uint16_t index;
    Qel::Renderer* renderer = Resolve<Qel::Renderer>(rendererHandle, Qel::RenderHandle::kRenderer);
    if (!renderer || !ToIndex(id, index))
    {
        return 0;
    }
    // Data and size are passed on unchecked; the renderer's answer is normalised to 1 or 0.
    return renderer->IssueCustomCommand(index, data, size) ? 1 : 0;
}

// This is the address that relative uniform values are measured from in
// KorvelCommandBufferWriteNamedUniform.
KORVEL_RENDERING_API const unsigned char*
KorvelCommandBufferGetBaseAddress(KorvelCommandBuffer handle)
{
    Qel::CommandBuffer* buffer =
        Resolve<Qel::CommandBuffer>(handle, Qel::RenderHandle::kCommandBuffer);
    return buffer ? buffer->GetBaseAddress() : nullptr;
}

KORVEL_RENDERING_API int KorvelCommandBufferWriteNamedUniform(KorvelCommandBuffer handle,
                                                              const char* name,
                                                              const KorvelUniformValue* value,
                                                              unsigned size)
{
    Qel::CommandBuffer* buffer =
        Resolve<Qel::CommandBuffer>(handle, Qel::RenderHandle::kCommandBuffer);
    if (!buffer || !value || !name)
    {
        return 0;
    }
    // The data field has two meanings: a real pointer normally, or a byte offset stored in pointer
    // form when relative is set.
    const void* address = value->data;
    if (value->relative)
    {
        // An offset into the recorded stream must stay inside it.
        std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(value->data);
        std::uintptr_t used = buffer->GetBytesUsed();
        const std::uint8_t* base = buffer->GetBaseAddress();
        // Testing offset first keeps used - offset from wrapping below zero, and subtracting
        // avoids an overflow in offset + size. With 100 bytes used, offset 90 accepts size 10 but
        // refuses 11.
        if (!base || offset > used || size > used - offset)
        {
            Qel::RenderLog::Printf("ERROR: KorvelCommandBufferWriteNamedUniform: %u bytes at "
                                   "offset %lu lie outside the command buffer\n",
                                   size, static_cast<unsigned long>(offset));
            return 0;
        }
        address = base + offset;
    }
    // Only a non-relative value can be null here, because the relative branch has already required
    // a base.
    if (!address)
    {
        return 0;
    }
    return buffer->WriteNamedUniform(name, address, size) ? 1 : 0;
}

// ---------------------------------------------------------------- geometry

KORVEL_RENDERING_API int KorvelGeometrySetComponentWriter(KorvelRenderer rendererHandle,
                                                          const char* component,
                                                          KorvelGeometryWriterFunction writer,
                                                          void* context, int isLast)
{
    Qel::Renderer* renderer = Resolve<Qel::Renderer>(rendererHandle, Qel::RenderHandle::kRenderer);
    if (!renderer || !component || !*component || !writer)
    {
        return 0;
    }
    // Names must match exactly, including case. The matching row supplies mask, offset, count and
    // kind, and the caller supplies the function and its context.
    for (const ComponentWriter& entry : kComponents)
    {
        if (std::strcmp(entry.fName, component) == 0)
        {
            Qel::GeometryWriter record;
            record.fContext = context;
            record.fWrite = writer;
            record.fMask = entry.fMask;
            record.fSavedMask = 0;
            record.fOffset = entry.fOffset;
            record.fComponents = entry.fCount;
            record.fIsFloat = entry.fIsFloat;
            return renderer->AddGeometryWriter(record, isLast != 0) ? 1 : 0;
        }
    }
    // Reached only when no row has this name, so an unknown component fails without touching the
    // renderer's writers.
    return 0;
}

KORVEL_RENDERING_API int
KorvelGeometryRegisterVertexExtension(lua_State* L, const char* name,
                                      const KorvelVertexExtension* extension)
{
    // An extension with no components is refused here; its other fields are left to the hook.
    if (!extension || extension->count == 0 || !name || !sHooks ||
        !sHooks->fRegisterVertexExtension)
    {
        return 0;
    }
    return sHooks->fRegisterVertexExtension(L, name, extension);
}

KORVEL_RENDERING_API int KorvelGeometryUnregisterVertexExtension(lua_State* L, const char* name)
{
    return (name && sHooks && sHooks->fUnregisterVertexExtension)
               ? sHooks->fUnregisterVertexExtension(L, name)
               : 0;
}

// ---------------------------------------------------------------- shaders

KORVEL_RENDERING_API int KorvelShaderGetEffectDetail(KorvelShader shader, int index,
                                                     KorvelEffectDetail* detail)
{
    // Resolved as void because the hook takes an untyped shader pointer; the type tag passed to
    // Lookup is what ties the handle to a shader.
    void* object = Resolve<void>(shader, Qel::RenderHandle::kShader);
    if (!object || !detail || !sHooks || !sHooks->fGetEffectDetail)
    {
        return 0;
    }
    return sHooks->fGetEffectDetail(object, index, detail);
}

KORVEL_RENDERING_API int
KorvelShaderRegisterShellTransform(lua_State* L, const char* name,
                                   const struct KorvelShellTransform* transform)
{
    // The begin callback is required; a block of another size is the
    // factory's to report, without reading past it.
    if (!transform || !name || !sHooks || !sHooks->fRegisterShellTransform ||
        (transform->size == sizeof(KorvelShellTransform) && !transform->begin))
    {
        return 0;
    }
    return sHooks->fRegisterShellTransform(L, name, transform);
}

KORVEL_RENDERING_API int KorvelShaderUnregisterShellTransform(lua_State* L, const char* name)
{
    return (name && sHooks && sHooks->fUnregisterShellTransform)
               ? sHooks->fUnregisterShellTransform(L, name)
               : 0;
}

KORVEL_RENDERING_API int KorvelShaderRawDraw(KorvelShader shader, KorvelRenderData renderData,
                                             KorvelRenderer rendererHandle)
{
    void* shaderObject = Resolve<void>(shader, Qel::RenderHandle::kShader);
    void* data = Resolve<void>(renderData, Qel::RenderHandle::kRenderData);
    Qel::Renderer* renderer = Resolve<Qel::Renderer>(rendererHandle, Qel::RenderHandle::kRenderer);
    // All three handles have to resolve before the hook runs, since it receives bare pointers.
    if (!shaderObject || !data || !renderer || !sHooks || !sHooks->fRawDraw)
    {
        return 0;
    }
    return sHooks->fRawDraw(shaderObject, data, renderer);
}

KORVEL_RENDERING_API int KorvelShaderGetVersion(KorvelRenderData renderData,
                                                KorvelRenderer rendererHandle)
{
    const Qel::RenderData* data =
        Resolve<Qel::RenderData>(renderData, Qel::RenderHandle::kRenderData);
    Qel::Renderer* renderer = Resolve<Qel::Renderer>(rendererHandle, Qel::RenderHandle::kRenderer);
    // Failure is -1 here, not the 0 used by the other integer functions.
    if (!data || !renderer)
    {
        return -1;
    }
    // The version code depends on whether the render data carries a program.
    return renderer->GetVersionCode(data->fProgram != nullptr);
}

KORVEL_RENDERING_API int
KorvelShaderRegisterEffectDataType(lua_State* L, const char* name,
                                   const struct KorvelEffectDataType* dataType)
{
    // Only the pointers are tested; the contents of dataType are left to the hook, whose result is
    // returned unchanged.
    return (dataType && name && sHooks && sHooks->fRegisterEffectDataType)
               ? sHooks->fRegisterEffectDataType(L, name, dataType)
               : 0;
}

KORVEL_RENDERING_API int KorvelShaderUnregisterEffectDataType(lua_State* L, const char* name)
{
    return (name && sHooks && sHooks->fUnregisterEffectDataType)
               ? sHooks->fUnregisterEffectDataType(L, name)
               : 0;
}

// ---------------------------------------------------------------- matrices

KORVEL_RENDERING_API void KorvelMultiplyMatrix4x4(const float* a, const float* b, float* out)
{
    Qel::Multiply4x4(a, b, out);
}

KORVEL_RENDERING_API void KorvelCreateViewMatrix(const float* eye, const float* center,
                                                 const float* up, float* out)
{
    // eye, center and up must each point to at least three floats, which are unpacked here into
    // separate arguments.
    Qel::CreateViewMatrix(eye[0], eye[1], eye[2], center[0], center[1], center[2], up[0], up[1],
                          up[2], out);
}

KORVEL_RENDERING_API void KorvelCreateOrthoMatrix(float left, float right, float bottom, float top,
                                                  float zNear, float zFar, float* out)
{
    Qel::CreateOrthoMatrix(left, right, bottom, top, zNear, zFar, out);
}

KORVEL_RENDERING_API void KorvelCreatePerspectiveMatrix(float fovy, float aspect, float zNear,
                                                        float zFar, float* out)
{
    Qel::CreatePerspectiveMatrix(fovy, aspect, zNear, zFar, out);
}
