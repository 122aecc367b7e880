/*
 * Records rendering commands into a byte stream and later replays them as OpenGL ES calls.
 * Recording methods write an opcode followed by its payload, and Execute reads the same fields
 * back in the same order, so a change to one side needs the same change to the other. Uniforms
 * take a detour: BindUniform just notes them in slots, and a draw then writes those that the
 * current program has not yet seen. The stream holds raw pointers to GPU resources, which must
 * therefore live until Execute is done. Geometry kept in CPU memory is copied into a shared stream
 * buffer as it is drawn.
 */
#include "GL/Qel_GLCommandBuffer.hpp"

#include "GL/Qel_GLFrameBufferObject.hpp"
#include "GL/Qel_GLFunctions.hpp"
#include "GL/Qel_GLGeometry.hpp"
#include "GL/Qel_GLProgram.hpp"
#include "GL/Qel_GLTexture.hpp"
#include "KorvelRendering.h"
#include "Qel_BlendMode.hpp"
#include "Qel_FormatExtensionList.hpp"
#include "Qel_FrameBufferObject.hpp"
#include "Qel_QuadIndices.hpp"
#include "Qel_Rect.hpp"
#include "Qel_RenderHandle.hpp"
#include "Qel_RenderLog.hpp"
#include "Qel_Texture.hpp"
#include "Qel_TimeTransform.hpp"
#include "Qel_Uniform.hpp"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstring>

namespace Qel
{

namespace
{

// Stamps every uniform binding, so a program knows which values it has seen.
std::uint32_t sUniformTimestamp = 0;

// Index into fUniformSlots of the time uniform, which ApplyUniforms treats apart from the other
// slots.
const int kTotalTimeUniformSlot = 4;
// Attribute locations 0 to 3 belong to the stock vertex layout and are enabled in Initialize;
// extension attribute k goes to location 4 + k. This 4 is independent of the uniform slot number
// above.
const std::uint32_t kFirstExtensionLocation = 4;

// Scratch for rebuilding vertex formats; reused so steady frames allocate
// nothing.
std::vector<FormatExtensionList::Attribute> sScratchAttributes;
// Execute resizes both vectors to the counts in the stream, so their contents hold just until the
// next vertex format command.
std::vector<FormatExtensionList::Group> sScratchGroups;

} // namespace

// The stream and index buffers are not created here but on first use; a name of 0 means not
// created yet. Likewise -1 in fCachedQuery means that the value has not been queried.
GLCommandBuffer::GLCommandBuffer(Qel_Allocator* allocator)
    : CommandBuffer(allocator), fCurrentPrepVersion(0), fCurrentDrawVersion(0),
      fCurrentPrepProgram(nullptr), fDefaultFramebuffer(0), fGPUTime(0.0f), fExtraUniforms(nullptr),
      fStreamBuffer(0), fStreamCapacity(0), fStreamOffset(0), fQuadIndexBuffer(0),
      fQuadIndexCapacity(0)
{
    for (UniformSlot& slot : fUniformSlots)
    {
        slot = UniformSlot{nullptr, 0};
    }
    for (std::int32_t& value : fCachedQuery)
    {
        value = -1;
    }
}

// Needs the GL context to be current if either buffer was created. An object that never streamed a
// draw makes no GL call here.
GLCommandBuffer::~GLCommandBuffer()
{
    if (fStreamBuffer)
    {
        glDeleteBuffers(1, &fStreamBuffer);
    }
    if (fQuadIndexBuffer)
    {
        glDeleteBuffers(1, &fQuadIndexBuffer);
    }
}

// Draws count vertices from CPU memory by copying them to the stream buffer first. The draw starts
// at vertex 0 because the byte offset already goes into the attribute pointers.
void GLCommandBuffer::StreamDraw(GLGeometry& geometry, const std::uint8_t* vertices,
                                 std::uint32_t mode, std::int32_t count)
{
    const std::uint32_t offset =
        Stream(vertices, std::uint32_t(count) * geometry.GetCPUVertexSize());
    // Stream leaves its buffer bound to GL_ARRAY_BUFFER, and GL ties an attribute pointer to the
    // buffer bound when the pointer is set. So the copy has to come before this call, and the
    // unbinding before the stock pointers are restored.
    geometry.BindStreamedAttributes(offset);
    glDrawArrays(GLenum(mode), 0, count);
    // Later commands expect the geometry's own arrays.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    geometry.RestoreStockAttributes();
}

// Draws quads as indexed triangles. The index pattern is the same for any run of quads, so one
// static index buffer serves them all and is refilled just when a draw needs more quads than it
// covers. Execute lets through at most kMaxQuadsPerDraw quads, which keeps the indices within 16
// bits.
void GLCommandBuffer::StreamQuads(GLGeometry& geometry, const std::uint8_t* vertices,
                                  std::uint32_t quadCount)
{
    if (!fQuadIndexBuffer)
    {
        glGenBuffers(1, &fQuadIndexBuffer);
    }
    // The element binding belongs to the vertex array in use (the default
    // one: quads come from batch buffers, which have none of their own).
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, fQuadIndexBuffer);
    if (quadCount > fQuadIndexCapacity)
    {
        // Grows at least twofold, so that slowly rising counts don't refill the buffer each time.
        // With room for 1024 quads, a draw of 1500 asks for max(1500, 2048, 1024) = 2048, unless
        // the limit per draw is lower. The limit still covers quadCount, which the caller has
        // checked against it.
        const std::uint32_t capacity = std::min(
            QuadIndices::kMaxQuadsPerDraw, std::max({quadCount, 2 * fQuadIndexCapacity, 1024u}));
        std::vector<std::uint16_t> indices(std::size_t(capacity) * QuadIndices::kIndicesPerQuad);
        QuadIndices::Fill(indices.data(), capacity);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(std::uint16_t)),
                     indices.data(), GL_STATIC_DRAW);
        fQuadIndexCapacity = capacity;
    }
    const std::uint32_t offset =
        Stream(vertices, quadCount * QuadIndices::kVerticesPerQuad * geometry.GetCPUVertexSize());
    geometry.BindStreamedAttributes(offset);
    // The null pointer is an offset of 0 into the bound index buffer: a draw starts at the first
    // quad's indices, and the vertex offset sits in the attribute pointers.
    glDrawElements(GL_TRIANGLES, GLsizei(quadCount * QuadIndices::kIndicesPerQuad),
                   GL_UNSIGNED_SHORT, nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    geometry.RestoreStockAttributes();
}

// Appends the bytes to the stream buffer and returns where they start. Draws of one Execute lie
// one after another, and Execute sets the offset back to 0 at its end. The buffer stays bound for
// the caller.
std::uint32_t GLCommandBuffer::Stream(const std::uint8_t* vertices, std::uint32_t bytes)
{
    if (!fStreamBuffer)
    {
        glGenBuffers(1, &fStreamBuffer);
    }
    glBindBuffer(GL_ARRAY_BUFFER, fStreamBuffer);
    // The offset never passes the capacity, so the unsigned difference is the free space and
    // cannot wrap.
    if (bytes > fStreamCapacity - fStreamOffset)
    {
        // Fresh storage (draws already issued keep theirs), sized for a
        // whole frame of such draws so that steady frames never come here.
        std::uint32_t capacity = std::max<std::uint32_t>(fStreamCapacity, 64 * 1024);
        // Doubles until the request fits and, if this frame has already used some space, until the
        // new store holds twice that. With 65536 bytes, 60000 of them used, a request for 10000
        // does not fit the 5536 left; 65536 is below 120000, so the capacity becomes 131072.
        while (capacity < bytes || (fStreamOffset > 0 && capacity < 2 * fStreamOffset))
        {
            capacity *= 2;
        }
        fStreamCapacity = capacity;
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(capacity), nullptr, GL_STREAM_DRAW);
        fStreamOffset = 0;
    }
    glBufferSubData(GL_ARRAY_BUFFER, GLintptr(fStreamOffset), GLsizeiptr(bytes), vertices);
    const std::uint32_t offset = fStreamOffset;
    fStreamOffset += bytes;
    return offset;
}

// ------------------------------------------------------------ enums

std::int32_t GLCommandBuffer::GLBlendFactor(int param)
{
    // Indexed by the blend parameter, so the order is part of the contract: 0 is GL_ZERO, 6 is
    // GL_SRC_ALPHA and 10 is GL_SRC_ALPHA_SATURATE. A new entry also needs the bound below raised.
    static const std::int32_t kFactors[] = {GL_ZERO,
                                            GL_ONE,
                                            GL_SRC_COLOR,
                                            GL_ONE_MINUS_SRC_COLOR,
                                            GL_DST_COLOR,
                                            GL_ONE_MINUS_DST_COLOR,
                                            GL_SRC_ALPHA,
                                            GL_ONE_MINUS_SRC_ALPHA,
                                            GL_DST_ALPHA,
                                            GL_ONE_MINUS_DST_ALPHA,
                                            GL_SRC_ALPHA_SATURATE};
    return (param >= 0 && param <= 10) ? kFactors[param] : GL_SRC_ALPHA;
}

// Runs while recording, so the stream already carries the GL constant and Execute passes it on as
// it is. Unlisted equations become GL_FUNC_ADD.
std::int32_t GLCommandBuffer::GLBlendEquation(int equation)
{
    switch (equation)
    {
    case RenderTypes::kSubtractEquation:
        return GL_FUNC_SUBTRACT;
    case RenderTypes::kReverseSubtractEquation:
        return GL_FUNC_REVERSE_SUBTRACT;
    default:
        return GL_FUNC_ADD;
    }
}

// Modes without a case of their own are drawn as separate triangles.
std::int32_t GLCommandBuffer::GLPrimitiveMode(Geometry::Mode mode)
{
    switch (mode)
    {
    case Geometry::kTriangleStrip:
        return GL_TRIANGLE_STRIP;
    case Geometry::kTriangleFan:
        return GL_TRIANGLE_FAN;
    case Geometry::kLineLoop:
        return GL_LINE_LOOP;
    case Geometry::kLines:
        return GL_LINES;
    default:
        return GL_TRIANGLES;
    }
}

// ------------------------------------------------------------ queries

bool GLCommandBuffer::HasFramebufferBlit(bool* canScale) const
{
    return GLFrameBufferObject::HasFramebufferBlit(canScale);
}

void GLCommandBuffer::GetVertexAttributes(VertexAttributeSupport& support) const
{
    // Takes off the four stock locations: 16 attributes leave 12 for extensions. A count below 4
    // gives 0 instead of a negative number.
    support.fMaxCount = std::max(0, GLFunctions::GetMaxVertexAttribs() - 4);
    support.fHasInstancing = GLFunctions::SupportsInstancing();
    support.fHasDivisors = GLFunctions::SupportsDivisors();
    support.fHasPerInstance = support.fHasDivisors;
    support.fSuffix = GLFunctions::InstanceIDSuffix();
}

// Just the maximum texture size is kept. -1 stands both for a parameter that is not cached and for
// one not queried yet.
std::int32_t GLCommandBuffer::GetCachedParam(QueryableParams param)
{
    return param == kMaxTextureSize ? fCachedQuery[kMaxTextureSize] : -1;
}

void GLCommandBuffer::InitializeCachedParams()
{
    for (std::int32_t& value : fCachedQuery)
    {
        value = -1;
    }
}

void GLCommandBuffer::CacheQueryParam(QueryableParams param)
{
    if (param == kMaxTextureSize)
    {
        // glGetIntegerv leaves its output alone when it fails, so the cache then still says -1.
        GLint value = -1;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
        fCachedQuery[kMaxTextureSize] = value;
    }
}

// Needs a current GL context, with the target framebuffer already bound. Sets the starting GL
// state that recorded commands build on: depth, stencil, scissor and culling off, alpha blending
// on.
void GLCommandBuffer::Initialize()
{
    GLFunctions::InstallCapabilityQueries();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (GLuint i = 0; i < kFirstExtensionLocation; ++i)
    {
        glEnableVertexAttribArray(i);
    }
    // The host's own framebuffer need not be number 0, so the one bound now is remembered. Each
    // kUnbindFrameBufferObject command returns to it.
    GLint framebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    fDefaultFramebuffer = std::uint32_t(framebuffer);
    // The reset to -1 has to come before the size is asked for, or it would wipe a value just
    // cached.
    InitializeCachedParams();
    GetMaxTextureSize();
}

void GLCommandBuffer::Denitialize() {}

// Empties these slots so that ApplyUniforms passes over them until something is bound there again.
// A later BindUniform takes a new timestamp, so its value is sent even if the same uniform
// returns.
void GLCommandBuffer::ClearUserUniforms()
{
    for (int slot : {1, 2, 3, 9, 10, 11, 12})
    {
        fUniformSlots[slot] = UniformSlot{nullptr, 0};
    }
}

// ------------------------------------------------------------ recording

void GLCommandBuffer::BeginCommand(std::uint32_t opcode)
{
    // The count matters as much as the bytes: Execute stops after fNumCommands opcodes. So an
    // opcode has to be written through here, with its payload right after it.
    Write(opcode);
    ++fNumCommands;
}

void GLCommandBuffer::WritePointer(const void* pointer)
{
    // Pointers take 8 bytes in the stream whatever their size on the platform, and ReadPointer
    // reads the same width.
    const std::uint64_t value = reinterpret_cast<std::uintptr_t>(pointer);
    Write(value);
}

void* GLCommandBuffer::ReadPointer()
{
    const std::uint64_t value = Read<std::uint64_t>();
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(value));
}

// A null object gets an opcode of its own without payload. Otherwise 8 bytes of pointer and one
// byte of flag follow, which leaves later fields unaligned; the stream has to be read by copying.
void GLCommandBuffer::BindFrameBufferObject(FrameBufferObject* fbo, bool asDrawTarget)
{
    if (fbo)
    {
        BeginCommand(kBindFrameBufferObject);
        WritePointer(fbo->GetGPUResource());
        Write<std::uint8_t>(asDrawTarget ? 1 : 0);
    }
    else
    {
        BeginCommand(kUnbindFrameBufferObject);
    }
}

// Records the copy of a screen rectangle into a texture. Both rectangles are needed: the clipped
// one says what to copy, and comparing it with the unclipped one tells Execute how far into the
// texture the copy starts.
void GLCommandBuffer::CaptureRect(FrameBufferObject* fbo, Texture& texture, const Rect& rect,
                                  const Rect& unclipped)
{
    BeginCommand(kCaptureRect);
    // With an fbo the pointer is null, and Execute reads the payload but copies nothing.
    WritePointer(fbo ? nullptr : texture.GetGPUResource());
    const float values[8] = {rect.xMin,      rect.yMin,      rect.xMax,      rect.yMax,
                             unclipped.xMin, unclipped.yMin, unclipped.xMax, unclipped.yMax};
    WriteBytes(values, sizeof values);
    Write<std::int32_t>(std::int32_t(texture.GetWidth()));
    Write<std::int32_t>(std::int32_t(texture.GetHeight()));
}

void GLCommandBuffer::BindGeometry(Geometry* geometry)
{
    BeginCommand(kBindGeometry);
    WritePointer(geometry ? geometry->GetGPUResource() : nullptr);
}

// A null texture is recorded too: Execute then unbinds whatever the unit holds.
void GLCommandBuffer::BindTexture(Texture* texture, std::uint32_t unit)
{
    BeginCommand(kBindTexture);
    Write(unit);
    WritePointer(texture ? texture->GetGPUResource() : nullptr);
}

// Writes nothing to the stream. The value is read when the next draw is recorded, so the uniform
// has to live until then. Each binding takes a new timestamp, even for the same uniform, which is
// what makes a changed value go out again. Units beyond the slots are ignored.
void GLCommandBuffer::BindUniform(Uniform* uniform, std::uint32_t unit)
{
    if (unit < kNumUniformSlots)
    {
        fUniformSlots[unit] = UniformSlot{uniform, ++sUniformTimestamp};
    }
}

void GLCommandBuffer::BindProgram(Program* program, Program::Version version)
{
    BeginCommand(kBindProgram);
    Write<std::uint32_t>(std::uint32_t(version));
    WritePointer(program ? program->GetGPUResource() : nullptr);
    // ApplyUniforms compares timestamps for this program and version while recording. Execute
    // keeps fCurrentDrawVersion apart, because it runs later and walks through the bindings from
    // the start.
    fCurrentPrepVersion = std::uint32_t(version);
    fCurrentPrepProgram = program;
    AcquireTimeTransform(program ? program->GetTimeTransform() : nullptr);
}

// Applies to the next draw alone: Execute holds the count until a draw command takes it, and the
// data pointer until the next vertex format command. The instance data is not copied and must stay
// valid until then.
void GLCommandBuffer::BindInstancing(std::uint32_t count, Geometry::Vertex* instanceData)
{
    BeginCommand(kBindInstancing);
    Write(count);
    WritePointer(instanceData);
}

// Each count goes in front of its array, because Execute sizes its scratch vectors from it before
// reading on. A null list writes two zero counts and no arrays. The arrays are copied into the
// stream, so the list itself may change or go away after this call.
void GLCommandBuffer::BindVertexFormat(FormatExtensionList* list, std::uint16_t attributeCount,
                                       std::uint16_t stride, std::uint32_t firstVertex)
{
    BeginCommand(kBindVertexFormat);
    Write(attributeCount);
    Write(stride);
    Write(firstVertex);
    const std::uint16_t n = list ? list->GetAttributeCount() : 0;
    Write(n);
    if (n)
    {
        WriteBytes(list->GetAttributes(), n * sizeof(FormatExtensionList::Attribute));
    }
    const std::uint16_t m = list ? list->GetGroupCount() : 0;
    Write(m);
    if (m)
    {
        WriteBytes(list->GetGroups(), m * sizeof(FormatExtensionList::Group));
    }
}

void GLCommandBuffer::SetBlendEnabled(bool enabled)
{
    BeginCommand(enabled ? kEnableBlend : kDisableBlend);
}

// Four factors follow in the order glBlendFuncSeparate takes them: source and destination color,
// then source and destination alpha.
void GLCommandBuffer::SetBlendFunction(const BlendMode& mode)
{
    BeginCommand(kSetBlendFunction);
    Write(GLBlendFactor(mode.fSrcColor));
    Write(GLBlendFactor(mode.fDstColor));
    Write(GLBlendFactor(mode.fSrcAlpha));
    Write(GLBlendFactor(mode.fDstAlpha));
}

void GLCommandBuffer::SetBlendEquation(RenderTypes::BlendEquation equation)
{
    BeginCommand(kSetBlendEquation);
    Write(GLBlendEquation(equation));
}

void GLCommandBuffer::SetViewport(int x, int y, int width, int height)
{
    BeginCommand(kSetViewport);
    const std::int32_t values[4] = {x, y, width, height};
    WriteBytes(values, sizeof values);
}

void GLCommandBuffer::SetScissorEnabled(bool enabled)
{
    BeginCommand(enabled ? kEnableScissor : kDisableScissor);
}

void GLCommandBuffer::SetScissorRegion(int x, int y, int width, int height)
{
    BeginCommand(kSetScissorRegion);
    const std::int32_t values[4] = {x, y, width, height};
    WriteBytes(values, sizeof values);
}

void GLCommandBuffer::SetMultisampleEnabled(bool enabled)
{
    BeginCommand(enabled ? kEnableMultisample : kDisableMultisample);
}

void GLCommandBuffer::ClearDepth(float depth)
{
    BeginCommand(kClearDepth);
    Write(depth);
}

void GLCommandBuffer::ClearStencil(std::uint32_t stencil)
{
    BeginCommand(kClearStencil);
    Write(stencil);
}

void GLCommandBuffer::Clear(float r, float g, float b, float a)
{
    BeginCommand(kClear);
    const float values[4] = {r, g, b, a};
    WriteBytes(values, sizeof values);
}

void GLCommandBuffer::Draw(std::uint32_t offset, std::uint32_t count, Geometry::Mode mode)
{
    // Uniform commands have to stand before the draw in the stream, since Execute applies them as
    // it meets them. The same holds for the indexed and quad draws.
    ApplyUniforms(fCurrentPrepProgram);
    BeginCommand(kDraw);
    Write(GLPrimitiveMode(mode));
    Write(std::int32_t(offset));
    Write(std::int32_t(count));
}

// The offset and mode arguments are unnamed and unused: indexed draws are triangles and begin at
// the geometry's index pointer.
void GLCommandBuffer::DrawIndexed(std::uint32_t, std::uint32_t count, Geometry::Mode)
{
    ApplyUniforms(fCurrentPrepProgram);
    BeginCommand(kDrawIndexed);
    Write<std::int32_t>(GL_TRIANGLES);
    Write(std::int32_t(count));
}

// The first argument counts vertices, not quads; Execute looks up the CPU address of that vertex.
void GLCommandBuffer::DrawQuads(std::uint32_t first, std::uint32_t quadCount)
{
    ApplyUniforms(fCurrentPrepProgram);
    BeginCommand(kDrawQuads);
    Write<std::int32_t>(std::int32_t(first));
    Write<std::int32_t>(std::int32_t(quadCount));
}

// Writes one bound uniform into the stream. The slot must hold a uniform, which ApplyUniforms
// checks. The value is copied now, so changing the uniform after this draw does not alter what the
// draw sees.
void GLCommandBuffer::ApplyUniform(GLProgram& program, std::uint32_t slot)
{
    const UniformSlot& bound = fUniformSlots[slot];
    // Marks the value as seen by this version of the program; each version keeps timestamps of its
    // own.
    program.Timestamp(fCurrentPrepVersion, slot) = bound.fTimestamp;
    const Uniform::DataType type = bound.fUniform->GetDataType();
    // The data type is folded into the opcode. Execute subtracts kUniformByProgramSlot to get it
    // back, and with it the payload's size.
    BeginCommand(kUniformByProgramSlot + std::uint32_t(type));
    WritePointer(&program);
    Write(slot);
    const std::uint32_t size = Uniform::SizeInBytes(type);
    std::uint8_t* destination = Reserve(size);
    if (!destination)
    {
        return;
    }
    if (bound.fUniform->GetData())
    {
        std::memcpy(destination, bound.fUniform->GetData(), size);
    }
    else
    {
        // A uniform without data is sent as zeros, so the payload keeps the size that Execute
        // expects.
        std::memset(destination, 0, size);
    }
}

// Sends the uniforms that the program has not yet seen in its current version. Does nothing
// without a program, or with a version outside the known range, for which there are no timestamps
// to compare.
void GLCommandBuffer::ApplyUniforms(Program* program)
{
    GLProgram* glProgram = program ? static_cast<GLProgram*>(program->GetGPUResource()) : nullptr;
    if (!glProgram || fCurrentPrepVersion >= std::uint32_t(Program::kNumVersions))
    {
        return;
    }
    Uniform* time = fUniformSlots[kTotalTimeUniformSlot].fUniform;
    // The time uniform may be overwritten below for this program, so its raw value is kept and put
    // back at the end.
    float savedTime = 0.0f;
    if (time && time->GetData())
    {
        savedTime = time->GetData()[0];
    }
    for (std::uint32_t slot = 0; slot < kNumUniformSlots; ++slot)
    {
        const UniformSlot& bound = fUniformSlots[slot];
        // A slot with timestamp 7 is sent to a program that last saw 5; ApplyUniform then stores
        // 7, and the next draw with this program and version skips it. Empty slots are skipped
        // too.
        if (!bound.fUniform || bound.fTimestamp == glProgram->Timestamp(fCurrentPrepVersion, slot))
        {
            continue;
        }
        if (slot == std::uint32_t(kTotalTimeUniformSlot))
        {
            // With a time transform the raw time is recorded between two commands, one that sets
            // the transform and one that clears it. Execute applies it to the value when it is
            // sent. Without the second command, later scalar uniforms would be transformed as
            // well.
            if (fTimeTransform)
            {
                BeginCommand(kApplyTimeTransform);
                WritePointer(fTimeTransform);
                ApplyUniform(*glProgram, slot);
                BeginCommand(kApplyTimeTransform);
                WritePointer(nullptr);
                continue;
            }
            // Without a transform of its own, the program gets the prepared time, written into the
            // uniform just long enough for ApplyUniform to copy it.
            if (time->GetData())
            {
                time->GetData()[0] = GetPreparedTime();
            }
        }
        ApplyUniform(*glProgram, slot);
    }
    // The next program has to start from the raw time again, not from a value adjusted for this
    // one.
    if (time && time->GetData())
    {
        time->GetData()[0] = savedTime;
    }
}

// Keeps the address, not a copy, so the command must outlive its use here. Its position in the
// list is the index that IssueCommand takes and that Execute finds in the opcode.
void GLCommandBuffer::AddCommand(const KorvelCommand& command)
{
    fCustomCommands.push_back(&command);
}

void GLCommandBuffer::IssueCommand(std::uint16_t index, const void* data, std::uint32_t size)
{
    BeginCommand(kCustomCommand + index);
    // The size goes in front of the payload, so Execute can step over a command it has no reader
    // for.
    Write(size);
    std::uint8_t* destination = Reserve(size);
    const KorvelCommand* command =
        index < fCustomCommands.size() ? fCustomCommands[index] : nullptr;
    if (!destination)
    {
        return; // the renderer made room first; only a direct caller gets here
    }
    // A writer fills the reserved bytes itself and may encode data as it likes. Without one the
    // data is copied as it is, or zeros are stored when there is none.
    if (command && command->writer)
    {
        RenderHandle::Scope scope;
        auto handle = reinterpret_cast<KorvelCommandBuffer>(
            scope.Add(static_cast<CommandBuffer*>(this), RenderHandle::kCommandBuffer));
        command->writer(handle, destination, data, size);
    }
    else if (size)
    {
        if (data)
            std::memcpy(destination, data, size);
        else
            std::memset(destination, 0, size);
    }
}

// ------------------------------------------------------------ named uniforms

bool GLCommandBuffer::WriteNamedUniform(const char* name, const void* data, std::uint32_t size)
{
    // Set just while Execute runs, since it points to a local of that method. A call from a custom
    // command's reader finds it there; outside of Execute the method refuses.
    if (!fExtraUniforms)
    {
        RenderLog::Printf("No shader bound yet\n");
        return false;
    }
    if (!name || !data)
    {
        RenderLog::Printf("ERROR: a named uniform needs a name and a value\n");
        return false;
    }
    const std::size_t length = std::strlen(name);
    if (length >= 64)
    {
        RenderLog::Printf("ERROR: Uniform name is %i characters long, maximum length is %i\n",
                          int(length), 63);
        return false;
    }
    std::int32_t arraySize = 0;
    std::uint32_t type = 0;
    const std::int32_t location = fExtraUniforms->Find(name, arraySize, type);
    // A name the program does not have is a warning and not a failure: nothing is written, and the
    // caller still gets true.
    if (location == -1)
    {
        RenderLog::Printf("WARNING: Unable to write to uniform `%s`'s range\n", name);
        return true;
    }
    // Bytes per array element; a 2x2 matrix has four floats, like a vec4. Types without a case
    // keep 4 here, and the second switch sends data just for the float types it lists.
    std::uint32_t elementSize = 4;
    switch (type)
    {
    case GL_FLOAT_VEC2:
        elementSize = 8;
        break;
    case GL_FLOAT_VEC3:
        elementSize = 12;
        break;
    case GL_FLOAT_VEC4:
    case GL_FLOAT_MAT2:
        elementSize = 16;
        break;
    case GL_FLOAT_MAT3:
        elementSize = 36;
        break;
    case GL_FLOAT_MAT4:
        elementSize = 64;
        break;
    default:
        break;
    }
    // Whole elements alone are sent, and no more than the uniform's array holds. For a vec3 array
    // of 4 and 30 bytes of data, 30 / 12 = 2, so min(4, 2) = 2 elements go out and the last 6
    // bytes are left.
    const GLsizei count =
        GLsizei(std::min<std::uint32_t>(std::uint32_t(std::max(arraySize, 0)), size / elementSize));
    if (count <= 0)
    {
        return true;
    }
    const GLfloat* values = static_cast<const GLfloat*>(data);
    switch (type)
    {
    case GL_FLOAT:
        glUniform1fv(location, count, values);
        break;
    case GL_FLOAT_VEC2:
        glUniform2fv(location, count, values);
        break;
    case GL_FLOAT_VEC3:
        glUniform3fv(location, count, values);
        break;
    case GL_FLOAT_VEC4:
        glUniform4fv(location, count, values);
        break;
    case GL_FLOAT_MAT2:
        glUniformMatrix2fv(location, count, GL_FALSE, values);
        break;
    case GL_FLOAT_MAT3:
        glUniformMatrix3fv(location, count, GL_FALSE, values);
        break;
    case GL_FLOAT_MAT4:
        glUniformMatrix4fv(location, count, GL_FALSE, values);
        break;
    default:
        break;
    }
    return true;
}

// ------------------------------------------------------------ execution

void GLCommandBuffer::ExecuteUniform(std::uint32_t type, std::int32_t location,
                                     const void* timeTransform)
{
    // Room for the largest type, a 4x4 matrix of 16 floats. The value is copied out before the
    // location is looked at: returning first would leave the payload in the stream, to be taken
    // for the next opcode.
    float value[16];
    const std::uint32_t size = Uniform::SizeInBytes(Uniform::DataType(type));
    ReadBytes(value, size);
    if (location == -1)
    {
        // Not in this program (or it failed to link, which leaves no program
        // in use and would make any glUniform call an error).
        return;
    }
    switch (type)
    {
    case Uniform::kScalar:
        // Transforms act on scalars alone, since time is a single float. The pointer is null
        // unless a kApplyTimeTransform command has set one.
        if (timeTransform)
        {
            value[0] = static_cast<const TimeTransform*>(timeTransform)->Apply(value[0]);
        }
        glUniform1f(location, value[0]);
        break;
    case Uniform::kVec2:
        glUniform2fv(location, 1, value);
        break;
    case Uniform::kVec3:
        glUniform3fv(location, 1, value);
        break;
    case Uniform::kVec4:
        glUniform4fv(location, 1, value);
        break;
    case Uniform::kMat3:
        glUniformMatrix3fv(location, 1, GL_FALSE, value);
        break;
    case Uniform::kMat4:
        glUniformMatrix4fv(location, 1, GL_FALSE, value);
        break;
    default:
        break;
    }
}

// Replays the recorded commands in order and then empties the buffer for the next frame. The state
// that one command leaves for a later one lives in the locals below, so each run starts anew with
// no geometry and no program bound. A command's payload has to be read in full even if the command
// is then skipped, or the next read would not land on an opcode.
float GLCommandBuffer::Execute(bool)
{
    if (fNumCommands == 0 || fBytesUsed == 0)
    {
        fBytesUsed = 0;
        fNumCommands = 0;
        fExtraUniforms = nullptr;
        return fGPUTime;
    }
    RenderHandle::Scope scope;
    auto handle = reinterpret_cast<KorvelCommandBuffer>(
        scope.Add(static_cast<CommandBuffer*>(this), RenderHandle::kCommandBuffer));
    GLExtraUniforms extraUniforms;
    // Lets custom commands reach the current program's uniforms by name through WriteNamedUniform.
    // It points to a local, so it has to be cleared before this method returns.
    fExtraUniforms = &extraUniforms;
    fOffset = fBuffer;
    const std::uint8_t* const end = fBuffer + fBytesUsed;

    GLGeometry* geometry = nullptr;
    GLProgram* program = nullptr;
    // Instance count and data wait here for a later command: a draw takes the count, a vertex
    // format the data.
    std::uint32_t pendingInstances = 0;
    const Geometry::Vertex* pendingInstanceData = nullptr;
    const void* timeTransform = nullptr;
    // These two note that a depth or stencil clear value was recorded, so that the next kClear
    // includes that buffer.
    bool clearDepth = false;
    bool clearStencil = false;
    // Set by kSetViewport and needed by kCaptureRect to flip y. It starts at 0 in each run, so a
    // capture depends on a viewport command earlier in the same stream.
    std::int32_t viewportHeight = 0;
    // How many extension arrays, from location 4 on, are enabled for geometries without a vertex
    // buffer of their own. It has to match the GL state, because the disabling loops rely on it.
    std::uint32_t extensionArraysEnabled = 0;
    const std::uint32_t maxAttributes = std::uint32_t(GLFunctions::GetMaxVertexAttribs());
    // Shared by the three kinds of draw, so one run logs at most one range error.
    bool warnedRange = false;

    // Stops at the command count or when fewer than the 4 bytes of an opcode are left.
    for (std::uint32_t i = 0; i < fNumCommands && fOffset + 4 <= end; ++i)
    {
        const std::uint32_t opcode = Read<std::uint32_t>();
        switch (opcode)
        {
        case kBindFrameBufferObject:
        {
            auto* fbo = static_cast<GLFrameBufferObject*>(ReadPointer());
            const bool asDrawTarget = Read<std::uint8_t>() != 0;
            if (fbo)
                fbo->Bind(asDrawTarget);
            break;
        }
        case kUnbindFrameBufferObject:
            glBindFramebuffer(GL_FRAMEBUFFER, fDefaultFramebuffer);
            break;
        case kCaptureRect:
        {
            auto* texture = static_cast<GLTexture*>(ReadPointer());
            float v[8];
            ReadBytes(v, sizeof v);
            const std::int32_t textureWidth = Read<std::int32_t>();
            const std::int32_t textureHeight = Read<std::int32_t>();
            if (!texture)
                break;
            const Rect r(v[0], v[1], v[2], v[3]);
            const Rect u(v[4], v[5], v[6], v[7]);
            GLint w = GLint(r.xMax - r.xMin);
            GLint h = GLint(r.yMax - r.yMin);
            // Where the unclipped area sticks out, the copy starts further into the texture. An
            // unclipped xMin of -15 gives an xOffset of 15; an unclipped yMax of 90 against a
            // clipped one of 70 gives a yOffset of 20.
            const GLint xOffset = u.xMin < 0 ? GLint(-u.xMin) : 0;
            const GLint yOffset = u.yMax > r.yMax ? GLint(u.yMax - r.yMax) : 0;
            // Never copy outside the texture.
            w = std::min(w, textureWidth - xOffset);
            h = std::min(h, textureHeight - yOffset);
            if (w <= 0 || h <= 0)
                break;
            texture->Bind(0);
            // GL counts rows from the bottom, the rectangle from the top. With a viewport 480 high
            // and a 50 high area starting at y = 20, the source row is (480 - 50) - 20 = 410.
            glCopyTexSubImage2D(GL_TEXTURE_2D, 0, xOffset, yOffset, GLint(r.xMin),
                                GLint((viewportHeight - h) - r.yMin), w, h);
            break;
        }
        case kBindGeometry:
            geometry = static_cast<GLGeometry*>(ReadPointer());
            if (geometry)
                geometry->Bind();
            break;
        case kBindTexture:
        {
            const std::uint32_t unit = Read<std::uint32_t>();
            auto* texture = static_cast<GLTexture*>(ReadPointer());
            if (texture)
            {
                texture->Bind(unit);
            }
            else
            {
                // The unit has to be made active first, because glBindTexture acts on the active
                // unit.
                glActiveTexture(GL_TEXTURE0 + unit);
                glBindTexture(GL_TEXTURE_2D, 0);
            }
            break;
        }
        case kBindProgram:
        {
            const std::uint32_t version = Read<std::uint32_t>();
            program = static_cast<GLProgram*>(ReadPointer());
            fCurrentDrawVersion = version;
            // An unknown version is handled like no program at all: the draws after it are
            // skipped, and named uniforms are looked up in an empty set.
            if (program && version < std::uint32_t(Program::kNumVersions))
            {
                program->Bind(Program::Version(version));
                program->GetExtraUniformsInfo(version, extraUniforms);
            }
            else
            {
                program = nullptr;
                extraUniforms = GLExtraUniforms();
            }
            break;
        }
        case kBindInstancing:
            pendingInstances = Read<std::uint32_t>();
            pendingInstanceData = static_cast<const Geometry::Vertex*>(ReadPointer());
            break;
        case kBindVertexFormat:
        {
            const std::uint16_t geometryAttributes = Read<std::uint16_t>();
            const std::uint16_t stride = Read<std::uint16_t>();
            const std::uint32_t firstVertex = Read<std::uint32_t>();
            const std::uint16_t n = Read<std::uint16_t>();
            sScratchAttributes.resize(n);
            if (n)
                ReadBytes(sScratchAttributes.data(), n * sizeof(FormatExtensionList::Attribute));
            const std::uint16_t m = Read<std::uint16_t>();
            sScratchGroups.resize(m);
            if (m)
                ReadBytes(sScratchGroups.data(), m * sizeof(FormatExtensionList::Group));
            FormatExtensionList list = FormatExtensionList::FromArrays(
                sScratchGroups.data(), m, sScratchAttributes.data(), n);

            // A geometry with its own vertex buffer has its own set of enabled arrays; the others
            // share one set, which extensionArraysEnabled counts.
            const bool ownBuffer = geometry && geometry->HasVertexBuffer();
            // One past the highest extension array that may still be on. For the shared set that
            // is the larger of what earlier commands left enabled and what this command states.
            const std::uint32_t highest =
                ownBuffer ? geometryAttributes
                          : std::max<std::uint32_t>(extensionArraysEnabled, geometryAttributes);
            const bool divisors = GLFunctions::SupportsDivisors();
            std::uint32_t attribute = 0;
            for (std::uint16_t g = 0; g < m; ++g)
            {
                for (std::uint16_t k = 0; k < sScratchGroups[g].fCount; ++k, ++attribute)
                {
                    // Skips attributes beyond what the device offers. The loop still runs on, so
                    // attribute keeps in step with the groups.
                    if (kFirstExtensionLocation + attribute >= maxAttributes)
                        continue;
                    glEnableVertexAttribArray(kFirstExtensionLocation + attribute);
                    if (divisors)
                    {
                        GLFunctions::VertexAttribDivisor(kFirstExtensionLocation + attribute,
                                                         sScratchGroups[g].fDivisor);
                    }
                }
            }
            // Turns off what an earlier format left on. With 3 arrays enabled and a new format of
            // 1, locations 5 and 6 are disabled and 4 stays on. An array left on would still be
            // read by the draw.
            for (std::uint32_t a = n; a < highest; ++a)
            {
                if (kFirstExtensionLocation + a < maxAttributes)
                    glDisableVertexAttribArray(kFirstExtensionLocation + a);
            }
            // The shared count is left alone for a geometry with its own buffer, whose arrays are
            // not part of that set.
            if (!ownBuffer)
            {
                extensionArraysEnabled = n;
            }
            if (geometry)
            {
                // Runs after the arrays are switched, on the geometry bound last, so kBindGeometry
                // has to come first in the stream. A format without groups is passed as null.
                geometry->ResolveVertexFormat(m ? &list : nullptr, stride, firstVertex,
                                              pendingInstanceData, pendingInstances);
            }
            // The data pointer is used up here, while the instance count stays pending for the
            // draw.
            pendingInstanceData = nullptr;
            break;
        }
        case kApplyTimeTransform:
            timeTransform = ReadPointer();
            break;
        case kEnableBlend:
            glEnable(GL_BLEND);
            break;
        case kDisableBlend:
            glDisable(GL_BLEND);
            break;
        case kSetBlendFunction:
        {
            std::int32_t f[4];
            ReadBytes(f, sizeof f);
            glBlendFuncSeparate(GLenum(f[0]), GLenum(f[1]), GLenum(f[2]), GLenum(f[3]));
            break;
        }
        case kSetBlendEquation:
            glBlendEquation(GLenum(Read<std::int32_t>()));
            break;
        case kSetViewport:
        {
            std::int32_t v[4];
            ReadBytes(v, sizeof v);
            glViewport(v[0], v[1], v[2], v[3]);
            viewportHeight = v[3];
            break;
        }
        case kEnableScissor:
            glEnable(GL_SCISSOR_TEST);
            break;
        case kDisableScissor:
            glDisable(GL_SCISSOR_TEST);
            break;
        case kSetScissorRegion:
        {
            std::int32_t v[4];
            ReadBytes(v, sizeof v);
            // glScissor rejects a negative width or height with an error and keeps the old region,
            // so these become 0, which lets nothing through.
            glScissor(v[0], v[1], std::max(v[2], 0), std::max(v[3], 0));
            break;
        }
        // Neither command has a payload, so they can be passed over without losing the place in
        // the stream.
        case kEnableMultisample:
        case kDisableMultisample:
            break;
        case kClearDepth:
            glClearDepthf(Read<float>());
            clearDepth = true;
            break;
        case kClearStencil:
            glClearStencil(GLint(Read<std::uint32_t>()));
            clearStencil = true;
            break;
        case kClear:
        {
            float c[4];
            ReadBytes(c, sizeof c);
            glClearColor(c[0], c[1], c[2], c[3]);
            // Color is cleared each time; depth and stencil just when a clear value for them came
            // since the last clear. The flags are then reset, so a later plain clear leaves both
            // buffers alone.
            GLbitfield mask = GL_COLOR_BUFFER_BIT;
            if (clearDepth)
                mask |= GL_DEPTH_BUFFER_BIT;
            if (clearStencil)
                mask |= GL_STENCIL_BUFFER_BIT;
            glClear(mask);
            clearDepth = clearStencil = false;
            break;
        }
        case kDraw:
        {
            const GLenum mode = GLenum(Read<std::int32_t>());
            const GLint first = Read<std::int32_t>();
            const GLsizei count = Read<std::int32_t>();
            const std::uint32_t instances = pendingInstances;
            // Cleared before the checks, so that a skipped draw does not hand its instance count
            // to the next one.
            pendingInstances = 0;
            // A failed program draws nothing (and raises no GL error).
            if (!program || !program->IsUsable(Program::Version(fCurrentDrawVersion)) ||
                !geometry || count <= 0 || first < 0)
                break;
            // Added in 64 bits, as the sum of two large 32-bit values could overflow. With 100
            // vertices, first 90 and count 10 reach exactly 100 and pass; count 11 is refused.
            if (std::uint64_t(first) + std::uint64_t(count) > geometry->GetVertexCapacity())
            {
                if (!warnedRange)
                    RenderLog::Printf("ERROR: a draw of vertices %d to %d reaches past the %u "
                                      "vertices of its geometry; it is skipped\n",
                                      first, first + count - 1, geometry->GetVertexCapacity());
                warnedRange = true;
                break;
            }
            // Three ways to draw, in this order: instanced where the device can do it; streamed if
            // the vertices lie in CPU memory and no shared extension array is on; otherwise
            // straight from the arrays that the geometry has set up.
            if (instances && GLFunctions::SupportsInstancing())
                GLFunctions::DrawArraysInstanced(mode, first, count, GLsizei(instances));
            else if (const std::uint8_t* vertices = extensionArraysEnabled == 0
                                                        ? geometry->GetCPUVertexAddress(first)
                                                        : nullptr)
                StreamDraw(*geometry, vertices, mode, count);
            else
                glDrawArrays(mode, first, count);
            break;
        }
        case kDrawIndexed:
        {
            const GLenum mode = GLenum(Read<std::int32_t>());
            GLsizei count = Read<std::int32_t>();
            const std::uint32_t instances = pendingInstances;
            pendingInstances = 0;
            if (!program || !program->IsUsable(Program::Version(fCurrentDrawVersion)) ||
                !geometry || count <= 0)
                break;
            // The count is known to be positive here, so the cast keeps its value. Draws begin at
            // the first index, so the count alone decides whether the range fits.
            if (std::uint32_t(count) > geometry->GetIndexCapacity())
            {
                if (!warnedRange)
                    RenderLog::Printf("ERROR: a draw of %d indices reaches past the %u indices "
                                      "of its geometry; it is skipped\n",
                                      count, geometry->GetIndexCapacity());
                warnedRange = true;
                break;
            }
            if (instances && GLFunctions::SupportsInstancing())
                GLFunctions::DrawElementsInstanced(mode, count, GL_UNSIGNED_SHORT,
                                                   geometry->GetIndexPointer(), GLsizei(instances));
            else
                glDrawElements(mode, count, GL_UNSIGNED_SHORT, geometry->GetIndexPointer());
            break;
        }
        case kDrawQuads:
        {
            const GLint first = Read<std::int32_t>();
            const GLsizei quads = Read<std::int32_t>();
            // Quads are not instanced, but a pending count still has to go, or the next draw would
            // take it.
            pendingInstances = 0;
            if (!program || !program->IsUsable(Program::Version(fCurrentDrawVersion)) ||
                !geometry || quads <= 0 || first < 0)
                break;
            // Multiplied in 64 bits, so that a huge quad count cannot wrap around and seem to fit.
            const std::uint64_t vertices = std::uint64_t(quads) * QuadIndices::kVerticesPerQuad;
            const bool fits = std::uint32_t(quads) <= QuadIndices::kMaxQuadsPerDraw &&
                              std::uint64_t(first) + vertices <= geometry->GetVertexCapacity();
            // Quads come from batch buffers in CPU memory, in the stock layout.
            const std::uint8_t* data =
                fits ? geometry->GetCPUVertexAddress(std::uint32_t(first)) : nullptr;
            // Null both for a range that does not fit and for a geometry without a CPU address for
            // that vertex, since streaming needs the bytes at hand.
            if (!data)
            {
                if (!warnedRange)
                    RenderLog::Printf("ERROR: a draw of %d quads from vertex %d does not fit its "
                                      "geometry of %u vertices; it is skipped\n",
                                      quads, first, geometry->GetVertexCapacity());
                warnedRange = true;
                break;
            }
            // Quads carry no vertex extensions: none may be read past them.
            for (std::uint32_t a = 0; a < extensionArraysEnabled; ++a)
            {
                if (kFirstExtensionLocation + a < maxAttributes)
                    glDisableVertexAttribArray(kFirstExtensionLocation + a);
            }
            // Matches the loop above: a later kDraw may stream again, and the cleanup at the end
            // has nothing left to disable.
            extensionArraysEnabled = 0;
            StreamQuads(*geometry, data, std::uint32_t(quads));
            break;
        }
        default:
            // Uniform opcodes are ranges, a base plus the data type. This relies on the order of
            // the opcodes: kUniformByLocation, kUniformByProgramSlot, kEnableBlend, with the
            // custom commands above all the others.
            if (opcode >= kUniformByLocation && opcode < kUniformByProgramSlot)
            {
                const std::int32_t location = Read<std::int32_t>();
                ExecuteUniform(opcode - kUniformByLocation, location, timeTransform);
            }
            else if (opcode >= kUniformByProgramSlot && opcode < kEnableBlend)
            {
                auto* target = static_cast<GLProgram*>(ReadPointer());
                const std::uint32_t slot = Read<std::uint32_t>();
                // The location depends on the version bound during replay. With no target, a slot
                // out of range or an unknown version it is -1, and ExecuteUniform then reads the
                // value without sending it.
                const std::int32_t location =
                    (target && slot < kNumUniformSlots &&
                     fCurrentDrawVersion < std::uint32_t(Program::kNumVersions))
                        ? target->GetLocation(fCurrentDrawVersion, slot)
                        : -1;
                ExecuteUniform(opcode - kUniformByProgramSlot, location, timeTransform);
            }
            else if (opcode >= kCustomCommand)
            {
                // The payload is always skipped, so an unknown command cannot
                // throw the rest of the stream out of step.
                const std::uint32_t index = opcode - kCustomCommand;
                const std::uint32_t size = Read<std::uint32_t>();
                // Compares with the bytes that are left instead of adding size to the pointer,
                // which could run past the buffer.
                if (size > std::uint32_t(end - fOffset))
                {
                    RenderLog::Printf("ERROR: render command %u is cut short; the rest of the "
                                      "frame is skipped\n",
                                      index + 1);
                    // Moving the read position to the end makes the loop's own test fail. The
                    // break by itself leaves just the switch.
                    fOffset = const_cast<std::uint8_t*>(end);
                    break;
                }
                const std::uint8_t* data = fOffset;
                // The index comes from the opcode, so it is checked against the list before use. A
                // registered command without a reader is skipped with the same warning.
                if (index < fCustomCommands.size() && fCustomCommands[index]->reader)
                {
                    fCustomCommands[index]->reader(handle, data, size);
                }
                else
                {
                    RenderLog::Printf("WARNING: render command %u is not registered; skipped\n",
                                      index + 1);
                }
                fOffset = const_cast<std::uint8_t*>(data) + size;
            }
            break;
        }
#ifndef NDEBUG
        // Debug builds ask after each command, so an error can be tied to its opcode. GL holds an
        // error until it is asked for, so one raised before this run is reported with the first
        // command.
        const GLenum error = glGetError();
        if (error != GL_NO_ERROR)
        {
            RenderLog::Printf("GL error 0x%04x after render command %u (opcode %u)\n", error, i,
                              opcode);
        }
#endif
    }

    // The next run starts with a count of 0, so the shared arrays really have to be off by then.
    for (std::uint32_t a = 0; a < extensionArraysEnabled; ++a)
    {
        if (kFirstExtensionLocation + a < maxAttributes)
            glDisableVertexAttribArray(kFirstExtensionLocation + a);
    }
    fBytesUsed = 0;
    fNumCommands = 0;
    fExtraUniforms = nullptr;
    // The next run fills the stream buffer from its start again. The capacity stays, so frames of
    // similar size need no new storage.
    fStreamOffset = 0;
    return fGPUTime;
}

} // namespace Qel
