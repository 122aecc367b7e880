/*
 * Turns rendering calls into a list of plain records. The recording overrides go through Record,
 * which appends to fRecorded, and then fill in their operands. Custom commands also place a
 * payload in the inherited byte buffer when issued; Execute passes it to the registered reader, in
 * recording order. Execute then moves the list to fExecuted and resets the buffer for the next
 * round. Custom commands must be registered with AddCommand before they are issued if their writer
 * is to run.
 */
#include "Qel_NullCommandBuffer.hpp"

#include "KorvelRendering.h"
#include "Qel_BlendMode.hpp"
#include "Qel_CPUResource.hpp"
#include "Qel_FrameBufferObject.hpp"
#include "Qel_Rect.hpp"
#include "Qel_RenderHandle.hpp"
#include "Qel_Texture.hpp"

#include <cstring>
#include <utility>

namespace Qel
{

NullCommandBuffer::NullCommandBuffer(Qel_Allocator* allocator)
    : CommandBuffer(allocator), fExecuting(false)
{
    // Both lists get the capacity because Execute swaps them, so each takes its turn at recording.
    fRecorded.reserve(256);
    fExecuted.reserve(256);
}

// Appends a zeroed record, so operands a command doesn't use read as 0. The returned reference
// points into the vector and is valid only until the next Record, so callers fill it in at once.
NullCommandBuffer::Command& NullCommandBuffer::Record(Op op, const void* object, bool hadGPU)
{
    Command command;
    std::memset(&command, 0, sizeof(command));
    command.fOp = op;
    command.fObject = object;
    command.fHadGPUResource = hadGPU;
    fRecorded.push_back(command);
    ++fNumCommands;
    return fRecorded.back();
}

namespace
{
// A null resource, as in an unbind, counts as ready because there is nothing left to create.
bool HasGPU(const CPUResource* resource)
{
    return resource == nullptr || resource->GetGPUResource() != nullptr;
}
} // namespace

// Answers no to both questions; canScale may be null.
bool NullCommandBuffer::HasFramebufferBlit(bool* canScale) const
{
    if (canScale)
    {
        *canScale = false;
    }
    return false;
}

// Fixed capabilities, with every form of instancing reported as missing.
void NullCommandBuffer::GetVertexAttributes(VertexAttributeSupport& support) const
{
    support.fMaxCount = 12;
    support.fHasInstancing = false;
    support.fHasDivisors = false;
    support.fHasPerInstance = false;
    support.fSuffix = nullptr;
}

void NullCommandBuffer::ClearUserUniforms()
{
    Record(kClearUserUniforms);
}

void NullCommandBuffer::BindFrameBufferObject(FrameBufferObject* fbo, bool asDrawTarget)
{
    Record(kBindFrameBufferObject, fbo, HasGPU(fbo)).fArgs[0] = asDrawTarget;
}

// The texture is the recorded object. The framebuffer is kept only as a flag telling whether one
// was given, and the unclipped rectangle is dropped.
void NullCommandBuffer::CaptureRect(FrameBufferObject* fbo, Texture& texture, const Rect& rect,
                                    const Rect&)
{
    Command& command = Record(kCaptureRect, &texture, HasGPU(&texture));
    command.fArgs[0] = fbo != nullptr;
    command.fFloats[0] = rect.xMin, command.fFloats[1] = rect.yMin, command.fFloats[2] = rect.xMax,
    command.fFloats[3] = rect.yMax;
}

void NullCommandBuffer::BindGeometry(Geometry* geometry)
{
    Record(kBindGeometry, geometry, HasGPU(geometry));
}

void NullCommandBuffer::BindTexture(Texture* texture, std::uint32_t unit)
{
    Record(kBindTexture, texture, HasGPU(texture)).fArgs[0] = static_cast<int>(unit);
}

// No GPU check is made for uniforms, so the record's flag keeps its default of true.
void NullCommandBuffer::BindUniform(Uniform* uniform, std::uint32_t unit)
{
    Record(kBindUniform, uniform).fArgs[0] = static_cast<int>(unit);
}

void NullCommandBuffer::BindProgram(Program* program, Program::Version version)
{
    Record(kBindProgram, program, HasGPU(program)).fArgs[0] = version;
    // Runs for a null program too, passing a null transform.
    AcquireTimeTransform(program ? program->GetTimeTransform() : nullptr);
}

// Keeps the instance data's address only; the vertices are not copied into the record.
void NullCommandBuffer::BindInstancing(std::uint32_t count, Geometry::Vertex* instanceData)
{
    Record(kBindInstancing, instanceData).fArgs[0] = static_cast<int>(count);
}

void NullCommandBuffer::BindVertexFormat(FormatExtensionList* list, std::uint16_t attributeCount,
                                         std::uint16_t stride, std::uint32_t firstVertex)
{
    Command& command = Record(kBindVertexFormat, list);
    command.fArgs[0] = attributeCount;
    command.fArgs[1] = stride;
    command.fArgs[2] = static_cast<int>(firstVertex);
}

void NullCommandBuffer::SetBlendEnabled(bool enabled)
{
    Record(kSetBlendEnabled).fArgs[0] = enabled;
}

void NullCommandBuffer::SetBlendFunction(const BlendMode& mode)
{
    Command& command = Record(kSetBlendFunction);
    command.fArgs[0] = mode.fSrcColor;
    command.fArgs[1] = mode.fDstColor;
    command.fArgs[2] = mode.fSrcAlpha;
    command.fArgs[3] = mode.fDstAlpha;
}

void NullCommandBuffer::SetBlendEquation(RenderTypes::BlendEquation equation)
{
    Record(kSetBlendEquation).fArgs[0] = equation;
}

void NullCommandBuffer::SetViewport(int x, int y, int width, int height)
{
    Command& command = Record(kSetViewport);
    command.fArgs[0] = x, command.fArgs[1] = y, command.fArgs[2] = width, command.fArgs[3] = height;
}

void NullCommandBuffer::SetScissorEnabled(bool enabled)
{
    Record(kSetScissorEnabled).fArgs[0] = enabled;
}

void NullCommandBuffer::SetScissorRegion(int x, int y, int width, int height)
{
    Command& command = Record(kSetScissorRegion);
    command.fArgs[0] = x, command.fArgs[1] = y, command.fArgs[2] = width, command.fArgs[3] = height;
}

void NullCommandBuffer::SetMultisampleEnabled(bool enabled)
{
    Record(kSetMultisampleEnabled).fArgs[0] = enabled;
}

void NullCommandBuffer::ClearDepth(float depth)
{
    Record(kClearDepth).fFloats[0] = depth;
}

void NullCommandBuffer::ClearStencil(std::uint32_t stencil)
{
    Record(kClearStencil).fArgs[0] = static_cast<int>(stencil);
}

void NullCommandBuffer::Clear(float r, float g, float b, float a)
{
    Command& command = Record(kClear);
    command.fFloats[0] = r, command.fFloats[1] = g, command.fFloats[2] = b, command.fFloats[3] = a;
}

void NullCommandBuffer::Draw(std::uint32_t offset, std::uint32_t count, Geometry::Mode mode)
{
    Command& command = Record(kDraw);
    command.fArgs[0] = static_cast<int>(offset);
    command.fArgs[1] = static_cast<int>(count);
    command.fArgs[2] = mode;
}

void NullCommandBuffer::DrawIndexed(std::uint32_t offset, std::uint32_t count, Geometry::Mode mode)
{
    Command& command = Record(kDrawIndexed);
    command.fArgs[0] = static_cast<int>(offset);
    command.fArgs[1] = static_cast<int>(count);
    command.fArgs[2] = mode;
}

// The count is in quads, not vertices: DrawQuads(8, 2) records 8, 2 and the indexed quad mode.
void NullCommandBuffer::DrawQuads(std::uint32_t first, std::uint32_t quadCount)
{
    Command& command = Record(kDrawQuads);
    command.fArgs[0] = static_cast<int>(first);
    command.fArgs[1] = static_cast<int>(quadCount);
    command.fArgs[2] = Geometry::kIndexedQuads;
}

// Only the texture size limit is known here; other queries give -1.
std::int32_t NullCommandBuffer::GetCachedParam(QueryableParams param)
{
    return param == kMaxTextureSize ? GetMaxTextureSize() : -1;
}

// The position in the list is the index IssueCommand expects, so the first command added is 0.
// Only the address is stored, so the description must outlive its use by this buffer.
void NullCommandBuffer::AddCommand(const KorvelCommand& command)
{
    fCommands.push_back(&command);
}

void NullCommandBuffer::IssueCommand(std::uint16_t index, const void* data, std::uint32_t size)
{
    // Taken before Reserve, as Execute later looks for the payload at fBuffer plus this offset.
    std::uint32_t offset = fBytesUsed;
    std::uint8_t* destination = Reserve(size);
    if (!destination)
    {
        return; // the renderer made room first; only a direct caller gets here
    }
    Command& command = Record(kCustom);
    command.fArgs[0] = index;
    command.fArgs[1] = static_cast<int>(offset);
    command.fArgs[2] = static_cast<int>(size);
    const KorvelCommand* description = index < fCommands.size() ? fCommands[index] : nullptr;
    // The writer runs now, at issue time, and fills the payload itself. Without one the bytes are
    // copied as they are, and null data leaves the reserved bytes unfilled.
    if (description && description->writer)
    {
        RenderHandle::Scope scope;
        std::uintptr_t handle = scope.Add(this, RenderHandle::kCommandBuffer);
        description->writer(reinterpret_cast<KorvelCommandBuffer>(handle), destination, data, size);
    }
    else if (data && size)
    {
        std::memcpy(destination, data, size);
    }
}

// Accepts a name only while Execute is running, which in practice means from a custom command's
// reader. The value is ignored and just the name is logged.
bool NullCommandBuffer::WriteNamedUniform(const char* name, const void*, std::uint32_t)
{
    if (!fExecuting || !name)
    {
        return false;
    }
    fNamedWrites.emplace_back(name);
    return true;
}

// Replays the custom commands and retires the list. Nothing is timed, so the result is 0 whatever
// the argument.
float NullCommandBuffer::Execute(bool)
{
    // Must be set before any reader runs, or WriteNamedUniform would refuse its names.
    fExecuting = true;
    fNamedWrites.clear();
    RenderHandle::Scope scope;
    std::uintptr_t handle = scope.Add(this, RenderHandle::kCommandBuffer);
    for (const Command& command : fRecorded)
    {
        // The other commands have no effect to replay; they matter only as records.
        if (command.fOp != kCustom)
        {
            continue;
        }
        std::uint32_t index = static_cast<std::uint32_t>(command.fArgs[0]);
        // Checked again because IssueCommand also records indices that were never registered.
        if (index < fCommands.size() && fCommands[index]->reader)
        {
            fCommands[index]->reader(reinterpret_cast<KorvelCommandBuffer>(handle),
                                     fBuffer + command.fArgs[1],
                                     static_cast<unsigned>(command.fArgs[2]));
        }
    }
    fExecuting = false;
    // After 3 recorded commands, fExecuted holds those 3 and the older list is emptied for
    // recording, keeping its capacity.
    std::swap(fRecorded, fExecuted);
    fRecorded.clear();
    // New payloads start at offset 0 again, so payload offsets in the executed list are no longer
    // reliable once recording resumes.
    fBytesUsed = 0;
    fNumCommands = 0;
    return 0.0f;
}

} // namespace Qel
