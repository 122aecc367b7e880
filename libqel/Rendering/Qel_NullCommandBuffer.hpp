/*
 * Declares the recording buffer, its record format and the accessors through which a test inspects
 * the result. Commands can be read before replay from GetRecorded and afterwards from GetExecuted,
 * and the op of a record tells which operands carry meaning. Payload bytes of custom commands stay
 * outside the records, in the buffer that GetBaseAddress exposes.
 */
#pragma once

#include "Qel_CommandBuffer.hpp"

#include <string>
#include <vector>

namespace Qel
{

// A command buffer that keeps the recorded commands as a list and draws
// nothing: logic tests and benchmarks run without a GPU. After Execute the
// replayed list stays readable (GetExecuted) until the next Execute.
class NullCommandBuffer : public CommandBuffer
{
public:
    // Each recording method has its own value; IssueCommand uses kCustom for all registered
    // commands and tells them apart by index.
    enum Op
    {
        kBindFrameBufferObject,
        kCaptureRect,
        kBindGeometry,
        kBindTexture,
        kBindUniform,
        kBindProgram,
        kBindInstancing,
        kBindVertexFormat,
        kSetBlendEnabled,
        kSetBlendFunction,
        kSetBlendEquation,
        kSetViewport,
        kSetScissorEnabled,
        kSetScissorRegion,
        kSetMultisampleEnabled,
        kClearDepth,
        kClearStencil,
        kClear,
        kDraw,
        kDrawIndexed,
        kClearUserUniforms,
        kCustom,
        kDrawQuads,
    };

    // Must stay plain data, because Record clears it with memset; a member such as std::string
    // would be corrupted by that. The object pointer is not owned and may outlast its resource, so
    // compare it rather than follow it.
    struct Command
    {
        Op fOp;
        // Integer operands in argument order (unit, offset, count, mode, ...).
        int fArgs[4];
        // Holds r, g, b, a for kClear, xMin, yMin, xMax, yMax for kCaptureRect, and the depth in
        // the first slot for kClearDepth.
        float fFloats[4];
        // The CPU resource named by the command (geometry, texture, ...).
        const void* fObject;
        // Whether that resource had its GPU side when the command was recorded.
        bool fHadGPUResource;
    };

    explicit NullCommandBuffer(Qel_Allocator* allocator);

    bool HasFramebufferBlit(bool* canScale) const override;
    void GetVertexAttributes(VertexAttributeSupport& support) const override;
    // There is no graphics context to set up or tear down.
    void Initialize() override {}
    void Denitialize() override {}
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
    // For a kCustom record, fArgs[1] is the payload's offset from this address and fArgs[2] its
    // size in bytes.
    const std::uint8_t* GetBaseAddress() const override { return fBuffer; }
    bool WriteNamedUniform(const char* name, const void* data, std::uint32_t size) override;
    float Execute(bool measureGPU) override;

    // Refers to the live list: recording more can move its elements, and Execute empties it.
    const std::vector<Command>& GetRecorded() const { return fRecorded; }
    const std::vector<Command>& GetExecuted() const { return fExecuted; }
    // Names written through WriteNamedUniform during the last Execute.
    const std::vector<std::string>& GetNamedUniformWrites() const { return fNamedWrites; }

private:
    // The defaults suit commands that name no resource, which therefore count as having their GPU
    // side.
    Command& Record(Op op, const void* object = nullptr, bool hadGPU = true);

    std::vector<Command> fRecorded;
    std::vector<Command> fExecuted;
    // Indexed by custom command number; the descriptions belong to whoever registered them.
    std::vector<const KorvelCommand*> fCommands;
    std::vector<std::string> fNamedWrites;
    // True only inside Execute, and the condition for WriteNamedUniform to accept a name.
    bool fExecuting;
};

} // namespace Qel
