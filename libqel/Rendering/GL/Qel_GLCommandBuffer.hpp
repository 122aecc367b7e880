#pragma once

#include "Qel_CommandBuffer.hpp"

#include <cstdint>
#include <vector>

namespace Qel
{

class GLGeometry;

class GLProgram;
struct GLExtraUniforms;

// The OpenGL ES 2.0 command stream: recording appends opcodes and operands
// to the byte buffer; Execute replays them against GL.
class GLCommandBuffer : public CommandBuffer
{
public:
    enum Opcode : std::uint32_t
    {
        kBindFrameBufferObject = 0,
        kUnbindFrameBufferObject,
        kCaptureRect,
        kBindGeometry,
        kBindTexture,
        kBindProgram,
        kBindInstancing,
        kBindVertexFormat,
        kApplyTimeTransform,
        kUniformByLocation,         // 9 + data type
        kUniformByProgramSlot = 15, // 15 + data type
        kEnableBlend = 21,
        kDisableBlend,
        kSetBlendFunction,
        kSetBlendEquation,
        kSetViewport,
        kEnableScissor,
        kDisableScissor,
        kSetScissorRegion,
        kEnableMultisample,
        kDisableMultisample,
        kClearDepth,
        kClearStencil,
        kClear,
        kDraw,
        kDrawIndexed,
        kDrawQuads,
        kCustomCommand, // 37 + command index
    };

    enum
    {
        kNumUniformSlots = 13
    };

    explicit GLCommandBuffer(Qel_Allocator* allocator);
    ~GLCommandBuffer() override;

    bool HasFramebufferBlit(bool* canScale) const override;
    void GetVertexAttributes(VertexAttributeSupport& support) const override;

    void Initialize() override;
    void Denitialize() override;
    void ClearUserUniforms() override;

    void BindFrameBufferObject(FrameBufferObject* fbo, bool asDrawTarget) override;
    void CaptureRect(FrameBufferObject* fbo, Texture& texture, const Rect& rect,
                     const Rect& unclipped) override;
    void BindGeometry(Geometry* geometry) override;
    void BindTexture(Texture* texture, std::uint32_t unit) override;
    void BindUniform(Uniform* uniform, std::uint32_t unit) override;
    void BindProgram(Program* program, Program::Version version) override;
    void BindInstancing(std::uint32_t count, Geometry::Vertex* instanceData) override;
    void BindVertexFormat(FormatExtensionList* list, std::uint16_t attributeCount,
                          std::uint16_t stride, std::uint32_t firstVertex) override;
    void SetBlendEnabled(bool enabled) override;
    void SetBlendFunction(const BlendMode& mode) override;
    void SetBlendEquation(RenderTypes::BlendEquation equation) override;
    void SetViewport(int x, int y, int width, int height) override;
    void SetScissorEnabled(bool enabled) override;
    void SetScissorRegion(int x, int y, int width, int height) override;
    void SetMultisampleEnabled(bool enabled) override;
    void ClearDepth(float depth) override;
    void ClearStencil(std::uint32_t stencil) override;
    void Clear(float r, float g, float b, float a) override;
    void Draw(std::uint32_t offset, std::uint32_t count, Geometry::Mode mode) override;
    void DrawIndexed(std::uint32_t offset, std::uint32_t count, Geometry::Mode mode) override;
    void DrawQuads(std::uint32_t first, std::uint32_t quadCount) override;
    std::int32_t GetCachedParam(QueryableParams param) override;

    void AddCommand(const KorvelCommand& command) override;
    void IssueCommand(std::uint16_t index, const void* data, std::uint32_t size) override;

    const std::uint8_t* GetBaseAddress() const override { return fBuffer; }
    bool WriteNamedUniform(const char* name, const void* data, std::uint32_t size) override;

    float Execute(bool measureGPU) override;

    void InitializeCachedParams() override;
    void CacheQueryParam(QueryableParams param) override;

    // GL values of the engine's enums.
    static std::int32_t GLBlendFactor(int param);
    static std::int32_t GLBlendEquation(int equation);
    static std::int32_t GLPrimitiveMode(Geometry::Mode mode);

private:
    struct UniformSlot
    {
        Uniform* fUniform;
        std::uint32_t fTimestamp;
    };

    void BeginCommand(std::uint32_t opcode);
    template <class T> void Write(const T& value) { WriteBytes(&value, sizeof(T)); }
    void WritePointer(const void* pointer);
    template <class T> T Read()
    {
        T value;
        ReadBytes(&value, sizeof(T));
        return value;
    }
    void* ReadPointer();
    void ApplyUniforms(Program* program);
    void ApplyUniform(GLProgram& program, std::uint32_t slot);
    void ExecuteUniform(std::uint32_t type, std::int32_t location, const void* timeTransform);
    // Draws vertices held in CPU memory through the reused stream buffer.
    void StreamDraw(GLGeometry& geometry, const std::uint8_t* vertices, std::uint32_t mode,
                    std::int32_t count);
    // Copies bytes into the stream buffer, left bound; returns their offset.
    std::uint32_t Stream(const std::uint8_t* bytes, std::uint32_t count);
    // Draws quads held in CPU memory through the stream buffer and the
    // shared quad indices.
    void StreamQuads(GLGeometry& geometry, const std::uint8_t* vertices, std::uint32_t quadCount);

    UniformSlot fUniformSlots[kNumUniformSlots];
    std::uint32_t fCurrentPrepVersion;
    std::uint32_t fCurrentDrawVersion;
    Program* fCurrentPrepProgram;
    std::uint32_t fDefaultFramebuffer;
    float fGPUTime;
    std::int32_t fCachedQuery[kNumQueryableParams];
    std::vector<const KorvelCommand*> fCustomCommands;
    GLExtraUniforms* fExtraUniforms;
    // One vertex buffer that every draw from CPU memory streams through,
    // written front to back and given fresh storage only when full.
    std::uint32_t fStreamBuffer;
    std::uint32_t fStreamCapacity;
    std::uint32_t fStreamOffset;
    // The shared quad indices (QuadIndices), built once for as many quads as
    // the largest draw so far needed.
    std::uint32_t fQuadIndexBuffer;
    std::uint32_t fQuadIndexCapacity;
};

} // namespace Qel
