#pragma once

#include "Qel_Geometry.hpp"
#include "Qel_Program.hpp"
#include "Qel_RenderTypes.hpp"

#include <cstdint>

struct Qel_Allocator;
struct KorvelCommand;

namespace Qel
{

class BlendMode;
class FormatExtensionList;
class FrameBufferObject;
class Texture;
class TimeTransform;
class Uniform;
struct Rect;

// What the GPU offers for vertex-format extensions.
struct VertexAttributeSupport
{
    std::int32_t fMaxCount;
    bool fHasInstancing;
    bool fHasDivisors;
    bool fHasPerInstance;
    const char* fSuffix;
};

// Process-wide GPU capability answers, installed by the backend once it has a
// context. Each entry may be null; the base then answers conservatively.
struct GpuCapabilityQueries
{
    int (*fGetInteger)(int which); // which: CommandBuffer::CapabilityQuery
    const char* (*fGetString)(const char* name);
    bool (*fHighPrecisionFragment)();
};

// The abstract recorder of GPU work. The renderer records a frame into the
// back buffer; after the swap the front buffer is executed against the
// graphics API. Recording never touches the API; only Execute (and
// Initialize) may.
class CommandBuffer
{
public:
    enum QueryableParams
    {
        kMaxTextureSize = 0,
        kNumQueryableParams
    };

    enum CapabilityQuery
    {
        kQueryMaxTextureSize = 0,
        kQueryMaxVertexUniformVectors,
        kQueryMaxTextureImageUnits,
        kQueryMaxVertexAttribs,
    };

    explicit CommandBuffer(Qel_Allocator* allocator);
    virtual ~CommandBuffer();
    CommandBuffer(const CommandBuffer&) = delete;
    CommandBuffer& operator=(const CommandBuffer&) = delete;

    virtual bool HasFramebufferBlit(bool* canScale) const = 0;
    virtual void GetVertexAttributes(VertexAttributeSupport& support) const = 0;

    virtual void Initialize() = 0;
    virtual void Denitialize() = 0;
    virtual void ClearUserUniforms() = 0;

    // Recording: each appends one command.
    virtual void BindFrameBufferObject(FrameBufferObject* fbo, bool asDrawTarget) = 0;
    virtual void CaptureRect(FrameBufferObject* fbo, Texture& texture, const Rect& rect,
                             const Rect& unclipped) = 0;
    virtual void BindGeometry(Geometry* geometry) = 0;
    virtual void BindTexture(Texture* texture, std::uint32_t unit) = 0;
    // Records nothing by itself: the value goes into the stream before the
    // next draw whose program has not seen it.
    virtual void BindUniform(Uniform* uniform, std::uint32_t unit) = 0;
    virtual void BindProgram(Program* program, Program::Version version) = 0;
    virtual void BindInstancing(std::uint32_t count, Geometry::Vertex* instanceData) = 0;
    virtual void BindVertexFormat(FormatExtensionList* list, std::uint16_t attributeCount,
                                  std::uint16_t stride, std::uint32_t firstVertex) = 0;
    virtual void SetBlendEnabled(bool enabled) = 0;
    virtual void SetBlendFunction(const BlendMode& mode) = 0;
    virtual void SetBlendEquation(RenderTypes::BlendEquation equation) = 0;
    virtual void SetViewport(int x, int y, int width, int height) = 0;
    virtual void SetScissorEnabled(bool enabled) = 0;
    virtual void SetScissorRegion(int x, int y, int width, int height) = 0;
    virtual void SetMultisampleEnabled(bool enabled) = 0;
    virtual void ClearDepth(float depth) = 0;
    virtual void ClearStencil(std::uint32_t stencil) = 0;
    virtual void Clear(float r, float g, float b, float a) = 0;
    virtual void Draw(std::uint32_t offset, std::uint32_t count, Geometry::Mode mode) = 0;
    virtual void DrawIndexed(std::uint32_t offset, std::uint32_t count, Geometry::Mode mode) = 0;
    // Quads of the bound geometry from vertex `first` (as Draw counts it),
    // through the shared quad indices (QuadIndices); quadCount is at most
    // QuadIndices::kMaxQuadsPerDraw.
    virtual void DrawQuads(std::uint32_t first, std::uint32_t quadCount) = 0;
    virtual std::int32_t GetCachedParam(QueryableParams param) = 0;

    // Plugin commands. The description is owned by the renderer.
    virtual void AddCommand(const KorvelCommand& command) = 0;
    virtual void IssueCommand(std::uint16_t index, const void* data, std::uint32_t size) = 0;

    virtual const std::uint8_t* GetBaseAddress() const = 0;
    // Only while executing (from a plugin command's reader).
    virtual bool WriteNamedUniform(const char* name, const void* data, std::uint32_t size) = 0;

    // Called by Renderer::BeginDrawing; nothing to do in the backends here.
    virtual void WillRender() {}

    // Replays and empties the buffer. Returns the GPU time (0 when unknown).
    virtual float Execute(bool measureGPU) = 0;

    virtual void InitializeFBO() {}
    virtual void InitializeCachedParams() {}
    virtual void CacheQueryParam(QueryableParams) {}

    // Byte stream shared by the backends.
    void ReadBytes(void* destination, std::uint32_t count);
    void WriteBytes(const void* source, std::uint32_t count);
    // Grows the stream by count bytes and returns where they start; null,
    // with the stream unchanged, when it would pass kMaxStreamBytes or
    // memory runs out.
    std::uint8_t* Reserve(std::uint32_t count);
    // Makes room for count more bytes now: true when they fit, and then
    // Reserve calls adding up to count bytes cannot fail.
    bool MakeRoom(std::uint64_t count);
    // No frame records more than this (sizes from plugins are checked
    // against it before anything is written).
    static constexpr std::uint64_t kMaxStreamBytes = std::uint64_t(256) << 20;

    // At frame start: forget the last program's transform and prepare the
    // total time through the frame's default transform.
    void PrepareTimeTransforms(float time, const TimeTransform& defaultTransform);
    // At program bind: the program's own transform (may be null).
    void AcquireTimeTransform(const TimeTransform* transform) { fTimeTransform = transform; }
    const TimeTransform* GetTimeTransform() const { return fTimeTransform; }
    float GetPreparedTime() const { return fPreparedTime; }

    std::uint32_t GetNumCommands() const { return fNumCommands; }
    std::uint32_t GetBytesUsed() const { return fBytesUsed; }

    // Process-wide capability queries (cached where noted).
    static void SetCapabilityQueries(const GpuCapabilityQueries* queries);
    static int GetMaxTextureSize();                           // cached; 1024 when unknown
    static int GetMaxUniformVectorsCount();                   // vertex uniform vectors - 20
    static int GetMaxVertexTextureUnits();                    // cached
    static const char* GetGlString(const char* name);         // "" for unknown names
    static bool GetGpuSupportsHighPrecisionFragmentShaders(); // cached
    // Forgets the cached answers (a new context).
    static void ResetCapabilityCaches();

protected:
    Qel_Allocator* fAllocator;
    std::uint8_t* fBuffer;
    std::uint8_t* fOffset;
    std::uint32_t fNumCommands;
    std::uint32_t fBytesAllocated;
    std::uint32_t fBytesUsed;
    const TimeTransform* fTimeTransform;
    float fPreparedTime;
};

} // namespace Qel
