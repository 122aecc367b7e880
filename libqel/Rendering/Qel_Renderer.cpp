/*
 * Records a frame's draws into a back command buffer and replays the front one. Insert compares
 * each draw with fPrevious, records the state that differs, and copies vertices into shared
 * batches so that compatible draws form one pending run; CheckAndInsertDrawCommand turns that run
 * into a draw command and has to come before any state change that must not affect it. A frame
 * goes BeginFrame, the setters and Inserts, EndFrame, Swap, Render. Swap brings queued GPU
 * resources up to date and exchanges the buffers and pools; with an active RenderThread it and the
 * replay run there.
 */
#include "Qel_Renderer.hpp"

#include "KorvelRendering.h"
#include "Qel_CommandBuffer.hpp"
#include "Qel_FormatExtensionList.hpp"
#include "Qel_FrameBufferObject.hpp"
#include "Qel_GPUResource.hpp"
#include "Qel_GeometryPool.hpp"
#include "Qel_MatrixMath.hpp"
#include "Qel_PreciseTime.hpp"
#include "Qel_Program.hpp"
#include "Qel_QuadIndices.hpp"
#include "Qel_Rect.hpp"
#include "Qel_RenderHandle.hpp"
#include "Qel_RenderLog.hpp"
#include "Qel_RenderThread.hpp"
#include "Qel_Texture.hpp"
#include "Qel_TimeTransform.hpp"
#include "Qel_Uniform.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

namespace Qel
{

namespace
{
// Uniform units of the built-ins.
enum
{
    kViewProjectionUnit = 0,
    // Mask level n (1 to 3) has its matrix at uniform unit n and its texture at texture unit n +
    // 1, behind the two fill textures on units 0 and 1.
    kMaskUnit0 = 1,
    kTotalTimeUnit = 4,
    kDeltaTimeUnit = 5,
    kTexelSizeUnit = 6,
    kContentScaleUnit = 7,
    kUserDataUnit0 = 9,
};

// Masks a program version can express.
const int kMaxMasks = 3;

// Raised on the render thread when frames are pipelined.
std::atomic<bool> sAddedUsesTime{false};
// One hook for the whole process, shared by all renderers; null means none. Insert calls it after
// binding a program for a draw that came with shader data.
Renderer::ProgramBindHook sProgramBindHook = nullptr;

float ElapsedMS(std::uint64_t since)
{
    return Qel_PreciseAbsoluteToMilliseconds(Qel_GetPreciseAbsoluteTime() - since);
}

// Counts the line vertices CopyVertices writes for the geometry in wireframe. The two must agree
// exactly, because Insert advances the write pointer by this count and not by what was written.
std::uint32_t WireframeVertexCount(const Geometry& geometry)
{
    std::uint32_t used = geometry.GetVerticesUsed();
    switch (geometry.GetPrimitiveType())
    {
    case Geometry::kTriangleStrip:
    case Geometry::kTriangleFan:
        // Two segments for each of the used - 2 triangles and one closing segment, two vertices
        // each: 4 * (used - 2) + 2. Four vertices give 10, which is five segments.
        return used >= 2 ? 4 * used - 6 : 0;
    case Geometry::kTriangles:
        return (used / 3) * 6;
    case Geometry::kIndexedTriangles:
        return (geometry.GetIndicesUsed() / 3) * 6;
    case Geometry::kIndexedQuads:
        // Four sides and one diagonal: five segments of two vertices.
        return (used / 4) * 10;
    default:
        return used;
    }
}

// Quads and strips go to batches as quads, so that a run of them is one
// draw through the shared quad indices whatever its mix. Strip triangles
// 2k and 2k + 1 are exactly the quad of vertices 2k to 2k + 3 (a four-vertex
// strip is one quad); an odd last triangle takes a quad whose second
// triangle is degenerate.
bool GoesAsQuads(const Geometry& geometry)
{
    const Geometry::Mode mode = geometry.GetPrimitiveType();
    return mode == Geometry::kIndexedQuads || mode == Geometry::kTriangleStrip;
}

std::uint32_t QuadCount(const Geometry& geometry)
{
    const std::uint32_t used = geometry.GetVerticesUsed();
    if (geometry.GetPrimitiveType() == Geometry::kIndexedQuads)
    {
        // Vertices beyond the last whole quad are dropped: 10 vertices make 2 quads.
        return used / QuadIndices::kVerticesPerQuad;
    }
    // Strips of 3 and 4 vertices both make one quad; 5 vertices hold three triangles and make (5 -
    // 1) / 2 = 2.
    return used >= 3 ? (used - 1) / 2 : 0;
}

// The geometry's vertex that vertex `corner` of quad k is.
std::uint32_t QuadSource(const Geometry& geometry, std::uint32_t k, std::uint32_t corner)
{
    if (geometry.GetPrimitiveType() == Geometry::kIndexedQuads)
    {
        return k * QuadIndices::kVerticesPerQuad + corner;
    }
    // The clamp repeats the last vertex for a short final quad: in a strip of 5, corner 3 of quad
    // 1 would be vertex 5 and becomes 4.
    return std::min(2 * k + corner, geometry.GetVerticesUsed() - 1);
}

// Writes the plain quads of the geometry to `out` as compact vertices, four
// a quad; returns how many vertices it wrote.
std::uint32_t CopyCompactQuads(const Geometry& geometry, Geometry::CompactVertex* out)
{
    const std::uint32_t quads = QuadCount(geometry);
    const std::uint32_t n = quads * QuadIndices::kVerticesPerQuad;
    const Geometry::Vertex* in = geometry.GetVertexData();
    if (geometry.GetVerticesUsed() == QuadIndices::kVerticesPerQuad)
    {
        // One quad (or a one-quad strip): its four vertices as they are,
        // each field copied as CompactVertex::From copies it.
        for (std::uint32_t i = 0; i < QuadIndices::kVerticesPerQuad; ++i)
        {
            std::memcpy(&out[i].x, &in[i].x, 2 * sizeof(float));
            std::memcpy(&out[i].u, &in[i].u, 2 * sizeof(float));
            std::memcpy(&out[i].rs, &in[i].rs, 4 * sizeof(std::uint8_t));
        }
    }
    else if (geometry.GetPrimitiveType() == Geometry::kIndexedQuads)
    {
        for (std::uint32_t i = 0; i < n; ++i)
        {
            out[i] = Geometry::CompactVertex::From(in[i]);
        }
    }
    else
    {
        for (std::uint32_t k = 0; k < quads; ++k)
        {
            for (std::uint32_t corner = 0; corner < QuadIndices::kVerticesPerQuad; ++corner)
            {
                *out++ = Geometry::CompactVertex::From(in[QuadSource(geometry, k, corner)]);
            }
        }
    }
    return n;
}
} // namespace

// One registered block of plugin state. fOffset and fSize select the same byte range in
// fStateBlockDefaults, fStateBlockCurrent and fStateBlockPending: the contents to return to, those
// the plugin was last told of, and those written since. Either callback may be null.
struct Renderer::StateBlockRecord
{
    KorvelStateBlockCallback fDirty;
    KorvelStateBlockCallback fRestore;
    void* fUserData;
    std::uint32_t fOffset;
    std::uint32_t fSize;
    int fFlag;
};

// The rectangles waiting to be copied from one framebuffer object into one texture. Each pair
// holds a rectangle and its unclipped form. The pointers are borrowed and must stay valid until
// IssueCaptures runs.
struct Renderer::CaptureGroup
{
    FrameBufferObject* fFrameBufferObject;
    Texture* fTexture;
    std::vector<std::pair<Rect, Rect>> fRects;
};

// ---------------------------------------------------------------- Statistics

Renderer::Statistics::Statistics()
{
    // Zeroes the object as raw bytes, so it must keep to plain number members; a member with a
    // constructor of its own would be overwritten.
    std::memset(this, 0, sizeof(*this));
}

void Renderer::Statistics::Log() const
{
    RenderLog::Printf("PrepTime(%3.2f) CPUTime(%3.2f) GPUTime(%3.2f)", fPreparationTime,
                      fRenderTimeCPU, fRenderTimeGPU);
    RenderLog::Printf("\tDrawCount(%d) TriangleCount(%d) LineCount(%d)\n",
                      static_cast<int>(fDrawCallCount), static_cast<int>(fTriangleCount),
                      static_cast<int>(fLineCount));
    RenderLog::Printf("\tResourceTimes (create, update, destroy) = (%3.2f, %3.2f, %3.2f)\n",
                      fResourceCreateTime, fResourceUpdateTime, fResourceDestroyTime);
}

// ---------------------------------------------------------------- construction

Renderer::Renderer(Qel_Allocator* allocator)
    : fFrontCommandBuffer(nullptr), fBackCommandBuffer(nullptr), fAllocator(allocator),
      fCPUResourceObserver(nullptr), fViewProjectionUniform(new Uniform(allocator, Uniform::kMat4)),
      fTotalTimeUniform(new Uniform(allocator, Uniform::kScalar)),
      fDeltaTimeUniform(new Uniform(allocator, Uniform::kScalar)),
      fTexelSizeUniform(new Uniform(allocator, Uniform::kVec4)),
      fContentScaleUniform(new Uniform(allocator, Uniform::kVec2)), fStatistics(),
      fFrameStartTime(0), fStatisticsEnabled(false), fViewport{0, 0, 0, 0}, fScissor{0, 0, 0, 0},
      fScissorEnabled(false), fMultisampleEnabled(false), fFrameBufferObject(nullptr),
      fCaptureGroups(new std::vector<CaptureGroup>()), fMaskCount(1, 0), fMaskCountIndex(0),
      fCurrentProgramMaskCount(0), fWarnedDeepMasks(false), fVertexOffset(0), fVertexCount(0),
      fIndexCount(0), fRenderDataCount(0), fInsertionCount(0),
      fMaximumRenderDataCount(std::numeric_limits<std::uint32_t>::max()), fTrailingDegenerates(0),
      fSavedOffset(0), fSavedCount(0), fBatchMode(Geometry::kTriangleStrip), fWritePointer(nullptr),
      fBatchGeometry(nullptr), fInstanceWritePointer(nullptr), fInstanceGeometry(nullptr),
      fPreviousWasGPUResident(false), fBoundGeometry(nullptr), fPreviousGeometryList(nullptr),
      fPreviousShaderList(nullptr), fWarnedBadIndices(false), fWarnedTextureSize(false),
      fWarnedNoProgram(false), fContentScaleX(1.0f), fContentScaleY(1.0f), fWireframe(false),
      fVertexPool(new GeometryPool(allocator, 1024)),
      fInstancePool(new GeometryPool(allocator, 1024)),
      fCompactPool(new GeometryPool(allocator, 1024, Geometry::kCompactVertex)),
      fCompactBatch(nullptr), fCompactPending(false), fCompactFirst(0), fCompactQuads(0),
      fPeakCompactUsed(0), fCompactSizeHint(0), fWriterList(nullptr), fWriterListCount(0),
      fWriterBaseCount(0), fCollectingWriters(false),
      fStateBlocks(new std::vector<StateBlockRecord>()), fLargestDirtySize(0),
      fStateBlocksWritten(false), fCommandsKnownToOtherBuffer(0), fTimeDependencyCount(0),
      fPipelinedMeasure(false), fPipelinedRenderTimeGPU(0.0f), fPipelinedRenderTimeCPU(0.0f)
{
    for (int i = 0; i < 16; ++i)
    {
        // Elements 0, 5, 10 and 15 are the diagonal, so both matrices start as the identity.
        fViewMatrix[i] = fProjectionMatrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
    fMaskCount.reserve(8);
    fWriters.reserve(8);
    fCreateQueue.reserve(64);
    fUpdateQueue.reserve(64);
    fDestroyQueue.reserve(64);
    // Leaves the plain copy writer in fWriters. Without a writer, WriteGeometry would write
    // nothing and batches would hold whatever was in the buffer.
    SetGeometryWriters(nullptr, 0);
}

Renderer::~Renderer()
{
    // The GL objects go where the context is current.
    auto release = [this]
    {
        // GPU sides of resources that outlive us must not point back here.
        if (fCPUResourceObserver)
        {
            fCPUResourceObserver->ReleaseGPUResources();
        }
        fCreateQueue.clear();
        fUpdateQueue.clear();
        delete fVertexPool;
        delete fInstancePool;
        delete fCompactPool;
        // Drained after the observer and the pools have let go of their resources, so GPU objects
        // they queue on the way out are destroyed too.
        DestroyQueuedGPUResourcesHere();
        delete fBackCommandBuffer;
        delete fFrontCommandBuffer;
    };
    // Run returns only when the release is done, so the deletions below cannot pull commands or
    // uniforms away from a replay still in progress.
    RenderThread::Run(release);
    for (KorvelCommand* command : fCommands)
    {
        delete command;
    }
    delete fStateBlocks;
    delete fCaptureGroups;
    delete fTotalTimeUniform;
    delete fDeltaTimeUniform;
    delete fTexelSizeUniform;
    delete fContentScaleUniform;
    delete fViewProjectionUniform;
    // The observer belongs to the display, which deletes it after us.
}

void Renderer::Initialize()
{
    auto initialize = [this]
    {
        // The constructor leaves both command buffers null; they must have been assigned before
        // this call.
        fBackCommandBuffer->Initialize();
        fFrontCommandBuffer->Initialize();
    };
    RenderThread::Run(initialize);
}

// ---------------------------------------------------------------- frame

void Renderer::ResetBatchState()
{
    // With a blank previous draw, the first Insert of a frame finds its program and its non-null
    // textures and user uniforms changed and records them.
    fPrevious = RenderData();
    fMaskCount.assign(1, 0);
    fMaskCountIndex = 0;
    fCurrentProgramMaskCount = 0;
    fVertexOffset = fVertexCount = fIndexCount = 0;
    fRenderDataCount = fInsertionCount = 0;
    fTrailingDegenerates = 0;
    fSavedOffset = fSavedCount = 0;
    fBatchMode = Geometry::kTriangleStrip;
    fWritePointer = nullptr;
    fBatchGeometry = nullptr;
    fInstanceWritePointer = nullptr;
    fInstanceGeometry = nullptr;
    fPreviousWasGPUResident = false;
    fBoundGeometry = nullptr;
    fPreviousGeometryList = nullptr;
    fPreviousShaderList = nullptr;
    fFormatBaseVertex = 0;
    // The largest fill of a batch in the last frame, capped at 1048576 vertices, sizes the first
    // buffer of this one. If the fullest batch held 5000 vertices, UpdateBatch asks for at least
    // 5000 at once, so a similar frame need not move on to a further buffer as it grows.
    fBatchSizeHint = std::min<std::uint32_t>(fPeakBatchUsed, 1u << 20);
    fPeakBatchUsed = 0;
    fCompactBatch = nullptr;
    fCompactPending = false;
    fCompactFirst = fCompactQuads = 0;
    fCompactSizeHint = std::min<std::uint32_t>(fPeakCompactUsed, 1u << 20);
    fPeakCompactUsed = 0;
}

void Renderer::BeginFrame(float totalTime, float deltaTime, const TimeTransform* defaultTransform,
                          float contentScaleX, float contentScaleY, bool)
{
    fContentScaleX = contentScaleX;
    fContentScaleY = contentScaleY;
    ResetBatchState();
    SetGeometryWriters(nullptr, 0);

    fStatistics = Statistics();
    if (fStatisticsEnabled)
    {
        fFrameStartTime = Qel_GetPreciseAbsoluteTime();
    }

    fTotalTimeUniform->SetValue(totalTime);
    fBackCommandBuffer->BindUniform(fTotalTimeUniform, kTotalTimeUnit);
    fContentScaleUniform->SetValue(contentScaleX, contentScaleY);
    fBackCommandBuffer->BindUniform(fContentScaleUniform, kContentScaleUnit);
    fDeltaTimeUniform->SetValue(deltaTime);
    fBackCommandBuffer->BindUniform(fDeltaTimeUniform, kDeltaTimeUnit);
    fBackCommandBuffer->ClearUserUniforms();

    // A frame without a default transform sees the plain time.
    TimeTransform none;
    none.fFunc = nullptr;
    fBackCommandBuffer->PrepareTimeTransforms(totalTime,
                                              defaultTransform ? *defaultTransform : none);

    fBackCommandBuffer->SetBlendEnabled(true);
    // Insert records blend state only where a draw differs from fPrevious, so the buffer must
    // start from exactly what ResetBatchState put there: the default blend mode and the add
    // equation, with blending on.
    fBackCommandBuffer->SetBlendFunction(fPrevious.fBlendMode);
    fBackCommandBuffer->SetBlendEquation(RenderTypes::kAddEquation);
    fTimeDependencyCount = 0;
}

void Renderer::EndFrame()
{
    // No later state change will push out the last run, so it is recorded here, before the state
    // blocks go back to their defaults and could affect it.
    CheckAndInsertDrawCommand();
    RestoreStateBlocks();
    fStatistics.fPreparationTime = fStatisticsEnabled ? ElapsedMS(fFrameStartTime) : 0.0f;
}

void Renderer::BeginDrawing()
{
    fBackCommandBuffer->WillRender();
}

void Renderer::SetFrustum(const float* viewMatrix, const float* projectionMatrix)
{
    std::memcpy(fViewMatrix, viewMatrix, sizeof(fViewMatrix));
    std::memcpy(fProjectionMatrix, projectionMatrix, sizeof(fProjectionMatrix));
    // The pending run was placed with the old matrices, so its draw must be recorded before the
    // new product is bound. The other setters keep the same order for their state.
    CheckAndInsertDrawCommand();
    Multiply4x4(fProjectionMatrix, fViewMatrix, fViewProjectionUniform->GetData());
    // GetData gave direct access to the values, so the uniform has to be told that they changed.
    fViewProjectionUniform->Invalidate();
    fBackCommandBuffer->BindUniform(fViewProjectionUniform, kViewProjectionUnit);
}

void Renderer::GetFrustum(float* viewMatrix, float* projectionMatrix) const
{
    std::memcpy(viewMatrix, fViewMatrix, sizeof(fViewMatrix));
    std::memcpy(projectionMatrix, fProjectionMatrix, sizeof(fProjectionMatrix));
}

void Renderer::SetViewport(int x, int y, int width, int height)
{
    fViewport[0] = x, fViewport[1] = y, fViewport[2] = width, fViewport[3] = height;
    CheckAndInsertDrawCommand();
    fBackCommandBuffer->SetViewport(x, y, width, height);
}

void Renderer::GetViewport(int& x, int& y, int& width, int& height) const
{
    x = fViewport[0], y = fViewport[1], width = fViewport[2], height = fViewport[3];
}

// The rectangle comes in content coordinates and is taken to window coordinates through the
// current view-projection and viewport. SetFrustum and SetViewport therefore have to come first;
// changing either later does not move a scissor already set.
void Renderer::SetScissor(int x, int y, int width, int height)
{
    fScissor[0] = x, fScissor[1] = y, fScissor[2] = width, fScissor[3] = height;
    const float* vp = fViewProjectionUniform->GetData();
    float corner0[4] = {static_cast<float>(x), static_cast<float>(y), 0.0f, 1.0f};
    float corner1[4] = {static_cast<float>(x + width), static_cast<float>(y + height), 0.0f, 1.0f};
    MultiplyVec4Mat4(corner0, vp, corner0);
    MultiplyVec4Mat4(corner1, vp, corner1);
    float w0[2], w1[2];
    ClipToWindow(corner0, fViewport[2], fViewport[3], w0);
    ClipToWindow(corner1, fViewport[2], fViewport[3], w1);
    CheckAndInsertDrawCommand();
    int x0 = static_cast<int>(w0[0]), y0 = static_cast<int>(w0[1]);
    int x1 = static_cast<int>(w1[0]), y1 = static_cast<int>(w1[1]);
    // Where the projection flips y, the second corner lies lower: y0 = 480 and y1 = 380 give a
    // region from 380 with height 100.
    fBackCommandBuffer->SetScissorRegion(x0, std::min(y0, y1), x1 - x0,
                                         y1 > y0 ? y1 - y0 : y0 - y1);
}

void Renderer::GetScissor(int& x, int& y, int& width, int& height) const
{
    x = fScissor[0], y = fScissor[1], width = fScissor[2], height = fScissor[3];
}

void Renderer::SetScissorEnabled(bool enabled)
{
    fScissorEnabled = enabled;
    CheckAndInsertDrawCommand();
    fBackCommandBuffer->SetScissorEnabled(enabled);
}

void Renderer::SetMultisampleEnabled(bool enabled)
{
    fMultisampleEnabled = enabled;
    CheckAndInsertDrawCommand();
    fBackCommandBuffer->SetMultisampleEnabled(enabled);
}

void Renderer::SetFrameBufferObject(FrameBufferObject* fbo)
{
    fFrameBufferObject = fbo;
    FlushBatch();
    if (fbo)
    {
        Texture* texture = fbo->GetTexture();
        if (texture && !texture->GetGPUResource())
        {
            // Resources are created in queue order, so the texture is made ahead of the
            // framebuffer object that uses it.
            QueueCreate(texture);
        }
        if (!fbo->GetGPUResource())
        {
            QueueCreate(fbo);
        }
    }
    fBackCommandBuffer->BindFrameBufferObject(fbo, false);
}

void Renderer::Clear(float r, float g, float b, float a, const ExtraClearOptions* options)
{
    CheckAndInsertDrawCommand();
    if (options)
    {
        if (options->fClearDepth)
        {
            fBackCommandBuffer->ClearDepth(options->fDepthClearValue);
        }
        if (options->fClearStencil)
        {
            fBackCommandBuffer->ClearStencil(options->fStencilClearValue);
        }
    }
    fBackCommandBuffer->Clear(r, g, b, a);
}

void Renderer::Swap()
{
    RenderThread* thread = RenderThread::Active();
    if (!thread)
    {
        SwapHere();
        return;
    }
    // Waits for the previous frame's replay: the GPU copies are brought up
    // to date on the render thread while this one waits, so the CPU sides
    // they read from stay still.
    thread->Call([](void* self) { static_cast<Renderer*>(self)->SwapHere(); }, this);
    // Call has waited for the replay that measured these, so the render thread no longer writes
    // them.
    fStatistics.fRenderTimeGPU = fPipelinedRenderTimeGPU;
    fStatistics.fRenderTimeCPU = fPipelinedRenderTimeCPU;
}

void Renderer::SwapHere()
{
    std::uint64_t start = fStatisticsEnabled ? Qel_GetPreciseAbsoluteTime() : 0;

    // Indexed loops: a GPU Create may not add to the queue, but keep the
    // iteration independent of the vector's storage anyway.
    for (std::size_t i = 0; i < fCreateQueue.size(); ++i)
    {
        CPUResource* resource = fCreateQueue[i];
        if (resource->GetGPUResource())
        {
            resource->GetGPUResource()->Create(resource);
        }
    }
    fCreateQueue.clear();
    if (fStatisticsEnabled)
    {
        fStatistics.fResourceCreateTime = ElapsedMS(start);
        start = Qel_GetPreciseAbsoluteTime();
    }

    // Updates come after creations, so a resource queued for both already exists when it is
    // refreshed.
    for (std::size_t i = 0; i < fUpdateQueue.size(); ++i)
    {
        CPUResource* resource = fUpdateQueue[i];
        if (resource->GetGPUResource())
        {
            resource->GetGPUResource()->Update(resource);
        }
    }
    fUpdateQueue.clear();
    if (fStatisticsEnabled)
    {
        fStatistics.fResourceUpdateTime = ElapsedMS(start);
        start = Qel_GetPreciseAbsoluteTime();
    }

    DestroyQueuedGPUResourcesHere();
    if (fStatisticsEnabled)
    {
        fStatistics.fResourceDestroyTime = ElapsedMS(start);
    }

    // The buffer just recorded becomes the one to replay. The pools switch together with the
    // buffers, since a recorded buffer draws from the geometries the pools handed out while it was
    // recorded.
    std::swap(fFrontCommandBuffer, fBackCommandBuffer);
    fVertexPool->Swap();
    fInstancePool->Swap();
    fCompactPool->Swap();

    std::uint16_t count = static_cast<std::uint16_t>(fCommands.size());
    // AddCustomCommand tells only the buffer then recording, so the other one catches up here. If
    // 3 commands exist and 1 was known, commands 1 and 2 are added; the order keeps a command's
    // index the same in both buffers.
    for (std::uint16_t i = fCommandsKnownToOtherBuffer; i < count; ++i)
    {
        fBackCommandBuffer->AddCommand(*fCommands[i]);
    }
    fCommandsKnownToOtherBuffer = count;
}

void Renderer::Render()
{
    RenderThread* thread = RenderThread::Active();
    if (!thread)
    {
        std::uint64_t start = fStatisticsEnabled ? Qel_GetPreciseAbsoluteTime() : 0;
        fStatistics.fRenderTimeGPU = fFrontCommandBuffer->Execute(fStatisticsEnabled);
        fStatistics.fRenderTimeCPU = fStatisticsEnabled ? ElapsedMS(start) : 0.0f;
        return;
    }
    // The front buffer is the render thread's until the next Swap, which
    // waits for this replay; the times show in the next frame's statistics.
    fPipelinedMeasure = fStatisticsEnabled;
    // The measuring flag was copied just above so that the job does not read fStatisticsEnabled,
    // which the recording thread may change while the replay runs.
    thread->Post(
        [](void* context)
        {
            Renderer& self = *static_cast<Renderer*>(context);
            std::uint64_t start = self.fPipelinedMeasure ? Qel_GetPreciseAbsoluteTime() : 0;
            self.fPipelinedRenderTimeGPU =
                self.fFrontCommandBuffer->Execute(self.fPipelinedMeasure);
            self.fPipelinedRenderTimeCPU = self.fPipelinedMeasure ? ElapsedMS(start) : 0.0f;
        },
        this);
}

// ---------------------------------------------------------------- captures

void Renderer::InsertCaptureRect(FrameBufferObject* fbo, Texture* texture, const Rect& rect,
                                 const Rect& unclipped)
{
    if (!texture)
    {
        return;
    }
    for (CaptureGroup& group : *fCaptureGroups)
    {
        // Rectangles with the same source and target share a group, so IssueCaptures can bind once
        // and copy many. Only a new pair goes on to the resource checks below, as an existing
        // group has passed them.
        if (group.fFrameBufferObject == fbo && group.fTexture == texture)
        {
            group.fRects.emplace_back(rect, unclipped);
            return;
        }
    }
    if (!texture->GetGPUResource())
    {
        QueueCreate(texture);
    }
    if (fbo && !fbo->GetGPUResource())
    {
        QueueCreate(fbo);
    }
    fCaptureGroups->push_back(CaptureGroup{fbo, texture, {{rect, unclipped}}});
}

bool Renderer::HasPendingCaptures() const
{
    return !fCaptureGroups->empty();
}

// Records the copies queued by InsertCaptureRect, then empties the list. The list must not be
// empty on entry: the path without framebuffer blit looks at its last group. Insert calls this
// after binding its textures and before the draw itself is recorded, so the draw can sample what
// was copied.
void Renderer::IssueCaptures(Texture* fillTexture)
{
    std::vector<CaptureGroup>& groups = *fCaptureGroups;
    CommandBuffer& buffer = *fBackCommandBuffer;
    if (buffer.HasFramebufferBlit(nullptr))
    {
        for (CaptureGroup& group : groups)
        {
            buffer.BindFrameBufferObject(group.fFrameBufferObject, true);
            for (auto& pair : group.fRects)
            {
                buffer.CaptureRect(group.fFrameBufferObject, *group.fTexture, pair.first,
                                   pair.second);
            }
        }
        // The loop left the capture sources bound, so the framebuffer object in use goes back for
        // the draws that follow.
        buffer.BindFrameBufferObject(fFrameBufferObject, false);
    }
    else
    {
        // Each copy leaves its texture bound on unit 0: copy into the draw's
        // own texture last, so it needs no rebinding.
        if (fillTexture && groups.size() >= 2)
        {
            for (std::size_t i = 0; i + 1 < groups.size(); ++i)
            {
                if (groups[i].fTexture == fillTexture)
                {
                    // With groups for A, T and B and T as the fill texture, the order becomes A,
                    // B, T.
                    std::swap(groups[i], groups.back());
                    break;
                }
            }
        }
        for (CaptureGroup& group : groups)
        {
            for (auto& pair : group.fRects)
            {
                buffer.CaptureRect(group.fFrameBufferObject, *group.fTexture, pair.first,
                                   pair.second);
            }
        }
        // The last copy left another texture on unit 0, so the draw's own is bound now. Insert
        // relies on this, as it skips that binding while captures wait.
        if (fillTexture && fillTexture != groups.back().fTexture)
        {
            buffer.BindTexture(fillTexture, 0);
        }
    }
    groups.clear();
}

// ---------------------------------------------------------------- resources

void Renderer::QueueCreate(CPUResource* resource)
{
    // Create chooses the kind of GPU object; when it returns null the resource stays unqueued and
    // without a GPU side.
    GPUResource* gpu = Create(resource);
    if (!gpu)
    {
        return;
    }
    // The GPU object is attached now although SwapHere creates its contents later. Callers test
    // GetGPUResource before queueing, so this also keeps a resource from being queued twice.
    resource->SetGPUResource(gpu);
    resource->SetRenderer(this);
    resource->AttachObserver(fCPUResourceObserver);
    fCreateQueue.push_back(resource);
}

void Renderer::QueueUpdate(CPUResource* resource)
{
    fUpdateQueue.push_back(resource);
}

void Renderer::QueueDestroy(GPUResource* resource)
{
    // The queue takes ownership: DestroyQueuedGPUResourcesHere calls Destroy and then deletes the
    // object.
    fDestroyQueue.push_back(resource);
}

void Renderer::ForgetQueued(CPUResource* resource)
{
    // The queues hold bare pointers that SwapHere follows, so a CPU resource must be taken out
    // before it is deleted. Every entry for it goes, however often it was queued.
    fCreateQueue.erase(std::remove(fCreateQueue.begin(), fCreateQueue.end(), resource),
                       fCreateQueue.end());
    fUpdateQueue.erase(std::remove(fUpdateQueue.begin(), fUpdateQueue.end(), resource),
                       fUpdateQueue.end());
}

void Renderer::DestroyQueuedGPUResources()
{
    auto destroy = [this] { DestroyQueuedGPUResourcesHere(); };
    RenderThread::Run(destroy);
}

void Renderer::DestroyQueuedGPUResourcesHere()
{
    // The size is read again on each pass, so objects that a Destroy call adds to the queue are
    // handled in the same run.
    for (std::size_t i = 0; i < fDestroyQueue.size(); ++i)
    {
        fDestroyQueue[i]->Destroy();
        delete fDestroyQueue[i];
    }
    fDestroyQueue.clear();
}

void Renderer::ReleaseGPUResources()
{
    auto release = [this]
    {
        if (fCPUResourceObserver)
        {
            fCPUResourceObserver->ReleaseGPUResources();
        }
        // Whatever is still queued has no GPU side left to create or refresh.
        fCreateQueue.clear();
        fUpdateQueue.clear();
        DestroyQueuedGPUResourcesHere();
    };
    RenderThread::Run(release);
}

void Renderer::SetCPUResourceObserver(MCPUResourceObserver* observer)
{
    fCPUResourceObserver = observer;
}

// ---------------------------------------------------------------- capabilities

int Renderer::GetMaxTextureSize()
{
    return CommandBuffer::GetMaxTextureSize();
}

int Renderer::GetMaxUniformVectorsCount()
{
    return CommandBuffer::GetMaxUniformVectorsCount();
}

int Renderer::GetMaxVertexTextureUnits()
{
    return CommandBuffer::GetMaxVertexTextureUnits();
}

const char* Renderer::GetGlString(const char* name)
{
    return CommandBuffer::GetGlString(name);
}

bool Renderer::GetGpuSupportsHighPrecisionFragmentShaders()
{
    return CommandBuffer::GetGpuSupportsHighPrecisionFragmentShaders();
}

void Renderer::GetVertexAttributes(VertexAttributeSupport& support) const
{
    fBackCommandBuffer->GetVertexAttributes(support);
}

bool Renderer::HasFramebufferBlit(bool* canScale) const
{
    return fBackCommandBuffer->HasFramebufferBlit(canScale);
}

void Renderer::TallyTimeDependency(bool usesTime)
{
    if (usesTime)
    {
        ++fTimeDependencyCount;
    }
}

bool Renderer::AddedUsesTime()
{
    // Reading and clearing are one atomic step, so a flag raised by the other thread in between is
    // not lost.
    return sAddedUsesTime.exchange(false);
}

void Renderer::SetAddedUsesTime()
{
    sAddedUsesTime = true;
}

// ---------------------------------------------------------------- plugin commands

std::uint16_t Renderer::AddCustomCommand(const KorvelCommand& command)
{
    if (fCommands.size() >= 65535)
    {
        return 0;
    }
    KorvelCommand* copy = new KorvelCommand(command);
    fBackCommandBuffer->AddCommand(*copy);
    fCommands.push_back(copy);
    // The number returned is the position plus one, because 0 reports failure; IssueCustomCommand
    // takes the position itself, counted from 0. AddStateBlock and GetStateBlockInfo work the same
    // way.
    return static_cast<std::uint16_t>(fCommands.size());
}

bool Renderer::IssueCustomCommand(std::uint16_t index, const void* data, std::uint32_t size)
{
    if (index >= fCommands.size())
    {
        return false;
    }
    // Room for the data and the command's own header, made before anything
    // is recorded, so a refused command leaves no half-written trace.
    if (!fBackCommandBuffer->MakeRoom(std::uint64_t(size) + 16))
    {
        RenderLog::Printf("ERROR: KorvelRendererIssueCommand: %u bytes of command data do not "
                          "fit this frame's command stream (at most %u MiB)\n",
                          size, unsigned(CommandBuffer::kMaxStreamBytes >> 20));
        return false;
    }
    fBackCommandBuffer->IssueCommand(index, data, size);
    return true;
}

std::uint16_t Renderer::AddStateBlock(const KorvelStateBlock& block)
{
    if (fStateBlocks->size() >= 65535)
    {
        return 0;
    }
    // Offsets are 32-bit: the sum is taken in 64 bits and every block
    // together is capped, so a size near 4 GiB cannot wrap to a small end.
    const std::uint64_t offset = fStateBlockDefaults.size();
    const std::uint64_t end = offset + std::uint64_t(block.blockSize);
    if (end > kMaxStateBlockBytes)
    {
        RenderLog::Printf("ERROR: KorvelRendererRegisterStateBlock: a block of %u bytes does not "
                          "fit (state blocks hold at most %u bytes together, %u in use)\n",
                          unsigned(block.blockSize), unsigned(kMaxStateBlockBytes),
                          unsigned(offset));
        return 0;
    }
    // New bytes start at zero, so a block registered without default contents has all-zero
    // defaults.
    fStateBlockDefaults.resize(end, 0);
    fStateBlockCurrent.resize(end, 0);
    fStateBlockPending.resize(end, 0);
    if (block.defaultContents && block.blockSize)
    {
        // All three copies start equal, so the block is not dirty until someone writes different
        // contents.
        std::memcpy(&fStateBlockDefaults[offset], block.defaultContents, block.blockSize);
        std::memcpy(&fStateBlockCurrent[offset], block.defaultContents, block.blockSize);
        std::memcpy(&fStateBlockPending[offset], block.defaultContents, block.blockSize);
    }
    fStateBlocks->push_back(StateBlockRecord{block.stateDirty, block.stateRestore, block.userData,
                                             std::uint32_t(offset), block.blockSize, block.flag});
    // The scratch buffers are kept as large as the largest block, so the copies made around a
    // callback need no allocation during a frame.
    if (fScratchNew.size() < block.blockSize)
    {
        fScratchNew.resize(block.blockSize);
        fScratchOld.resize(block.blockSize);
        fScratchPrevious.reserve(block.blockSize);
    }
    fDirtyBlocks.reserve(fStateBlocks->size());
    return static_cast<std::uint16_t>(fStateBlocks->size());
}

bool Renderer::GetStateBlockInfo(std::uint16_t index, std::uint8_t*& data, std::uint32_t& size,
                                 bool willWrite)
{
    if (index >= fStateBlocks->size())
    {
        return false;
    }
    const StateBlockRecord& block = (*fStateBlocks)[index];
    // The pointer leads into the pending bytes, which AddStateBlock may move when it enlarges the
    // array. A caller must fetch it again after a registration.
    data = fStateBlockPending.data() + block.fOffset;
    size = block.fSize;
    if (willWrite && size)
    {
        // Set when write access is given, whether or not anything changes; CollectDirtyStateBlocks
        // then compares the bytes.
        fStateBlocksWritten = true;
    }
    return true;
}

void Renderer::CollectDirtyStateBlocks()
{
    fDirtyBlocks.clear();
    fLargestDirtySize = 0;
    if (!fStateBlocksWritten)
    {
        return;
    }
    fStateBlocksWritten = false;
    for (std::size_t i = 0; i < fStateBlocks->size(); ++i)
    {
        const StateBlockRecord& block = (*fStateBlocks)[i];
        // Contents are compared, not writes: a block changed and then set back to its current
        // contents before the next draw is not dirty.
        if (std::memcmp(&fStateBlockCurrent[block.fOffset], &fStateBlockPending[block.fOffset],
                        block.fSize) != 0)
        {
            fDirtyBlocks.push_back(static_cast<std::uint16_t>(i));
            fLargestDirtySize = std::max(fLargestDirtySize, block.fSize);
        }
    }
}

void Renderer::CallStateBlock(const StateBlockRecord& block, const std::uint8_t* newContents,
                              const std::uint8_t* oldContents, bool restore)
{
    // A block without a restore callback gets its dirty callback for restores too; the flag passed
    // as 1 or 0 tells the plugin which case it is.
    KorvelStateBlockCallback callback = (restore && block.fRestore) ? block.fRestore : block.fDirty;
    if (!callback)
    {
        return;
    }
    // The plugin gets copies: it may write blocks from inside the callback.
    std::memcpy(fScratchNew.data(), newContents, block.fSize);
    std::memcpy(fScratchOld.data(), oldContents, block.fSize);
    // The handles stop resolving when this function returns, so the plugin cannot use them after
    // its callback.
    RenderHandle::Scope scope;
    std::uintptr_t commandBuffer = scope.Add(fBackCommandBuffer, RenderHandle::kCommandBuffer);
    std::uintptr_t renderer = scope.Add(this, RenderHandle::kRenderer);
    callback(reinterpret_cast<KorvelCommandBuffer>(commandBuffer),
             reinterpret_cast<KorvelRenderer>(renderer), fScratchNew.data(), fScratchOld.data(),
             block.fSize, restore ? 1 : 0, block.fUserData);
}

void Renderer::UpdateDirtyStateBlocks()
{
    for (std::uint16_t index : fDirtyBlocks)
    {
        const StateBlockRecord& block = (*fStateBlocks)[index];
        std::uint8_t* current = &fStateBlockCurrent[block.fOffset];
        const std::uint8_t* pending = &fStateBlockPending[block.fOffset];
        // Keep the old contents apart before current takes the new ones.
        fScratchPrevious.assign(current, current + block.fSize);
        // Current is brought up to date before the callback runs. If the callback writes a block,
        // the pending bytes differ again and the next collection picks that up.
        std::memcpy(current, pending, block.fSize);
        CallStateBlock(block, current, fScratchPrevious.data(), false);
    }
    fDirtyBlocks.clear();
}

void Renderer::RestoreStateBlocks()
{
    for (const StateBlockRecord& block : *fStateBlocks)
    {
        const std::uint8_t* defaults = &fStateBlockDefaults[block.fOffset];
        std::uint8_t* current = &fStateBlockCurrent[block.fOffset];
        // Compared with current and not with pending: a write that no draw has picked up yet was
        // never told to the plugin and is dropped by the copies below without a callback.
        if (block.fSize && std::memcmp(defaults, current, block.fSize) != 0)
        {
            CallStateBlock(block, defaults, current, true);
        }
        if (block.fSize)
        {
            std::memcpy(current, defaults, block.fSize);
            std::memcpy(&fStateBlockPending[block.fOffset], defaults, block.fSize);
        }
    }
    fStateBlocksWritten = false;
}

// ---------------------------------------------------------------- writers

void Renderer::SetGeometryWriters(const GeometryWriter* list, std::uint32_t count)
{
    // A list is recognised by its address alone, so one whose entries were changed in place under
    // the same address is not read again.
    if (count > 0 && list == fWriterList && !fWriters.empty())
    {
        return;
    }
    if (!list && !fWriterList && !fCollectingWriters && fWriterBaseCount == 1 &&
        fWriters.size() == 1 && fWriters[0].fMask == fWriters[0].fSavedMask)
    {
        return; // the plain copy already, as set below
    }
    fWriters.clear();
    if (!list)
    {
        fWriters.push_back(GeometryWriter::CopyGeometryWriter());
    }
    else
    {
        for (std::uint32_t i = 0; i < count; ++i)
        {
            GeometryWriter writer = list[i];
            // AddGeometryWriter may take bits out of fMask; fSavedMask keeps the full set for
            // EndGeometryWriterCollection to put back.
            writer.fSavedMask = writer.fMask;
            fWriters.push_back(writer);
        }
    }
    // A null list stands for the plain copy. Insert uses that to decide whether compact vertices,
    // which are copied without any writer, are allowed.
    fWriterList = list;
    fWriterListCount = count;
    fWriterBaseCount = static_cast<std::uint32_t>(fWriters.size());
}

// Adds a writer for the time a GeometryWriterRAII lives, and refuses outside it. An ordinary
// writer takes over the vertex parts named by its mask from the writers before it; one marked last
// goes to the end and leaves the other masks alone, so it runs after they have written.
bool Renderer::AddGeometryWriter(const GeometryWriter& writer, bool isLast)
{
    if (!fCollectingWriters)
    {
        return false;
    }
    GeometryWriter added = writer;
    added.fSavedMask = writer.fMask;
    if (isLast)
    {
        added.fSavedMask |= GeometryWriter::kIsLastWriter;
        fWriters.push_back(added);
        return true;
    }
    std::size_t last = fWriters.size();
    for (std::size_t i = 0; i < fWriters.size(); ++i)
    {
        if (fWriters[i].fSavedMask & GeometryWriter::kIsLastWriter)
        {
            // Ordinary writers go ahead of the first one marked last, which keeps it behind them.
            last = i;
            break;
        }
    }
    for (std::size_t i = 0; i < last; ++i)
    {
        // A writer with mask 3 loses the bit of value 2 to an added writer with mask 2 and keeps
        // mask 1.
        fWriters[i].fMask = static_cast<std::uint16_t>(fWriters[i].fMask & ~writer.fMask);
    }
    fWriters.insert(fWriters.begin() + static_cast<std::ptrdiff_t>(last), added);
    return true;
}

void Renderer::EndGeometryWriterCollection()
{
    fCollectingWriters = false;
    fWriters.resize(fWriterBaseCount);
    for (GeometryWriter& writer : fWriters)
    {
        writer.fMask = writer.fSavedMask;
    }
}

// Opens the collection; the destructor closes it, so the added writers are dropped even on an
// early return.
Renderer::GeometryWriterRAII::GeometryWriterRAII(Renderer& renderer) : fRenderer(renderer)
{
    fRenderer.fCollectingWriters = true;
}

Renderer::GeometryWriterRAII::~GeometryWriterRAII()
{
    fRenderer.EndGeometryWriterCollection();
}

// Runs the writers whose mask meets the requested one, in list order, for count vertices starting
// at index. Each is handed the destination at its own offset, so a later writer can overwrite what
// an earlier one wrote.
void Renderer::WriteGeometry(void* destination, const void* source, std::uint32_t stride,
                             std::uint32_t index, std::uint32_t count, std::uint16_t mask)
{
    for (const GeometryWriter& writer : fWriters)
    {
        if (!(writer.fMask & mask))
        {
            continue;
        }
        // A writer with a context reads from it instead of the vertices, and its source stride is
        // 0, so each vertex gets the same context data.
        const void* from = writer.fContext
                               ? writer.fContext
                               : static_cast<const std::uint8_t*>(source) +
                                     static_cast<std::size_t>(index) * stride + writer.fOffset;
        GeometryWriter::Details details = {writer.fComponents, writer.fContext ? 0u : stride,
                                           stride, writer.fIsFloat};
        writer.fWrite(static_cast<std::uint8_t*>(destination) + writer.fOffset, from, &details,
                      index, count);
    }
}

// ---------------------------------------------------------------- batching

void Renderer::InsertQuadDraws(std::uint32_t first, std::uint32_t quadCount)
{
    // QuadIndices decides how many draws a run needs; the triangle count below does not depend on
    // the split: 10 quads are 20 triangles.
    const std::uint32_t draws = QuadIndices::DrawCount(quadCount);
    for (std::uint32_t i = 0; i < draws; ++i)
    {
        const QuadIndices::Draw draw = QuadIndices::Split(first, quadCount, i);
        fBackCommandBuffer->DrawQuads(draw.fFirstVertex, draw.fQuadCount);
    }
    if (fStatisticsEnabled)
    {
        fStatistics.fDrawCallCount += draws;
        fStatistics.fTriangleCount += 2 * quadCount;
    }
}

// Adds the geometry's quads to the compact batch, extending the pending run when canMerge allows
// it and starting a new one otherwise. Returns false when the pool gives no buffer; by then the
// run before has already been recorded, so only this draw is lost.
bool Renderer::AppendCompactQuads(const Geometry& geometry, bool canMerge,
                                  bool previousWasGPUResident)
{
    const std::uint32_t quads = QuadCount(geometry);
    const std::uint32_t n = quads * QuadIndices::kVerticesPerQuad;
    // A run can be extended only while it is compact and not yet recorded; fRenderDataCount is 0
    // once its draw command is out.
    bool merge = canMerge && fCompactPending && fRenderDataCount > 0;
    const bool fits = fCompactBatch &&
                      n <= fCompactBatch->GetVerticesAllocated() - fCompactBatch->GetVerticesUsed();
    if (merge && !fits)
    {
        // As GrowBatch: the pending run moves to a buffer twice its new size.
        const std::uint32_t run = fCompactBatch->GetVerticesUsed() - fCompactFirst;
        // A run of 600 vertices that needs 500 more asks for 2200. Draws recorded earlier keep the
        // old buffer, where the moved vertices are simply no longer drawn.
        Geometry* bigger = fCompactPool->GetOrCreate(2 * (run + n));
        if (bigger)
        {
            std::memcpy(bigger->GetCompactVertexData(),
                        fCompactBatch->GetCompactVertexData() + fCompactFirst,
                        sizeof(Geometry::CompactVertex) * run);
            bigger->SetVerticesUsed(run);
            fCompactBatch = bigger;
            fCompactFirst = 0;
            if (!bigger->GetGPUResource())
            {
                QueueCreate(bigger);
            }
            fBackCommandBuffer->BindGeometry(bigger);
            fBoundGeometry = bigger;
            if (fStatisticsEnabled)
            {
                ++fStatistics.fGeometryBindCount;
            }
        }
        else
        {
            merge = false;
        }
    }
    if (!merge)
    {
        CheckAndInsertDrawCommand();
        if (previousWasGPUResident)
        {
            // The full batch's run resumes where it was when the GPU-resident
            // draw came (UpdateBatch does the same).
            fVertexOffset = fSavedOffset;
            fVertexCount = fSavedCount;
        }
        if (!fits || !fCompactBatch)
        {
            // The first compact buffer of a frame is at least as large as last frame's peak; later
            // ones started here are asked for just what the draw needs.
            const bool firstOfFrame = fCompactBatch == nullptr;
            fCompactBatch =
                fCompactPool->GetOrCreate(firstOfFrame ? std::max(n, fCompactSizeHint) : n);
            if (!fCompactBatch)
            {
                return false;
            }
            if (!fCompactBatch->GetGPUResource())
            {
                QueueCreate(fCompactBatch);
            }
        }
        if (fBoundGeometry != fCompactBatch)
        {
            fBackCommandBuffer->BindGeometry(fCompactBatch);
            fBoundGeometry = fCompactBatch;
            if (fStatisticsEnabled)
            {
                ++fStatistics.fGeometryBindCount;
            }
        }
        // The new run begins behind everything the buffer already holds, which earlier draw
        // commands still refer to.
        fCompactFirst = fCompactBatch->GetVerticesUsed();
        fCompactQuads = 0;
        fCompactPending = true;
    }
    const std::uint32_t used = fCompactBatch->GetVerticesUsed();
    CopyCompactQuads(geometry, fCompactBatch->GetCompactVertexData() + used);
    fCompactBatch->SetVerticesUsed(used + n);
    fCompactQuads += quads;
    fPeakCompactUsed = std::max(fPeakCompactUsed, used + n);
    return true;
}

// Records the pending run as draw commands and marks it done. With nothing pending it does
// nothing, so setters call it without checking. The vertex counters stay as they are: UpdateBatch
// moves the offset past the run afterwards.
void Renderer::CheckAndInsertDrawCommand()
{
    if (fRenderDataCount == 0)
    {
        return;
    }
    if (fCompactPending)
    {
        InsertQuadDraws(fCompactFirst, fCompactQuads);
        fCompactPending = false;
        fRenderDataCount = 0;
        return;
    }
    if (fBatchMode == Geometry::kIndexedQuads)
    {
        InsertQuadDraws(fVertexOffset, fVertexCount / QuadIndices::kVerticesPerQuad);
        fRenderDataCount = 0;
        return;
    }
    std::uint32_t count;
    if (fBatchMode == Geometry::kIndexedTriangles)
    {
        count = fIndexCount;
        // Indexed draws come only from a geometry bound on its own, since Insert expands batched
        // ones to plain triangles, so they start at index 0.
        fBackCommandBuffer->DrawIndexed(0, count, fBatchMode);
    }
    else
    {
        // The closing copy of a strip's last vertex is there to join a next strip. When the run
        // ends here it is left out: 4 vertices stored as 6 are drawn as 5.
        count = fVertexCount - fTrailingDegenerates;
        fBackCommandBuffer->Draw(fVertexOffset, count, fBatchMode);
    }
    if (fStatisticsEnabled)
    {
        ++fStatistics.fDrawCallCount;
        switch (fBatchMode)
        {
        case Geometry::kTriangleStrip:
        case Geometry::kTriangleFan:
            fStatistics.fTriangleCount += count >= 2 ? count - 2 : 0;
            break;
        case Geometry::kTriangles:
        case Geometry::kIndexedTriangles:
        case Geometry::kIndexedQuads:
            fStatistics.fTriangleCount += count / 3;
            break;
        case Geometry::kLineLoop:
            fStatistics.fLineCount += count;
            break;
        case Geometry::kLines:
            fStatistics.fLineCount += count / 2;
            break;
        }
    }
    fRenderDataCount = 0;
}

// Ends the pending run and settles where the next vertices go: behind it in the same batch when
// they fit, or at the start of another buffer from the pool. On return a null fBatchGeometry means
// that no buffer could be had, which Insert checks.
void Renderer::UpdateBatch(bool fits, bool previousWasGPUResident, std::uint32_t vertexCount)
{
    CheckAndInsertDrawCommand();
    // In wireframe a geometry stored on the GPU was copied into the batch like any other, so the
    // batch offsets were not set aside and simply move on.
    if (!previousWasGPUResident || fWireframe)
    {
        fVertexOffset += fVertexCount;
        fVertexCount = 0;
        fIndexCount = 0;
        if (fits)
        {
            // Compact quads may have had their batch bound since.
            if (vertexCount > 0 && fBoundGeometry != fBatchGeometry)
            {
                fBackCommandBuffer->BindGeometry(fBatchGeometry);
                fBoundGeometry = fBatchGeometry;
                if (fStatisticsEnabled)
                {
                    ++fStatistics.fGeometryBindCount;
                }
            }
            return;
        }
    }
    else
    {
        // The draw just recorded used the offsets of the GPU-resident geometry; now the batch gets
        // back the ones Insert saved.
        fVertexOffset = fSavedOffset;
        fVertexCount = fSavedCount;
        if (fits)
        {
            // The resident geometry took over the binding, so the batch is bound again even though
            // it did not change.
            fBackCommandBuffer->BindGeometry(fBatchGeometry);
            fBoundGeometry = fBatchGeometry;
            fVertexOffset += fVertexCount;
            fVertexCount = 0;
            fIndexCount = 0;
            return;
        }
        fVertexOffset = fSavedOffset + fSavedCount;
        fVertexCount = 0;
        fIndexCount = 0;
    }

    const bool firstOfFrame = fBatchGeometry == nullptr;
    Geometry* batch = fVertexPool->GetOrCreate(firstOfFrame ? std::max(vertexCount, fBatchSizeHint)
                                                            : vertexCount);
    if (!batch)
    {
        fBatchGeometry = nullptr;
        fWritePointer = nullptr;
        return;
    }
    fBatchGeometry = batch;
    if (!batch->GetGPUResource())
    {
        QueueCreate(batch);
    }
    fWritePointer = batch->GetVertexData();
    // Offsets count from the start of the bound buffer. Insert takes 0 as the sign of a fresh
    // buffer and sets up its vertex format.
    fVertexOffset = 0;
    fBackCommandBuffer->BindGeometry(batch);
    fBoundGeometry = batch;
    if (fStatisticsEnabled)
    {
        ++fStatistics.fGeometryBindCount;
    }
}

bool Renderer::GrowBatch(std::uint32_t vertexCount, std::uint32_t extraCount,
                         const FormatExtensionList* shaderList,
                         const FormatExtensionList* geometryList)
{
    // The pending run moves to a buffer twice its new size, so a long run of
    // mergeable strips stays one draw however many buffers it outgrows.
    const std::uint32_t start = fFormatBaseVertex + fVertexOffset * (1 + extraCount);
    // fVertexOffset counts vertices from the format's base, and each takes 1 + extraCount slots.
    // Base 100, offset 20 and one extra give start 140; with 200 slots used the run is 60, and 30
    // more ask for a buffer of 180.
    const std::uint32_t run = fBatchGeometry->GetVerticesUsed() - start;
    Geometry* bigger = fVertexPool->GetOrCreate(2 * (run + vertexCount));
    if (!bigger)
    {
        // Nothing has been changed yet, so Insert can go on with UpdateBatch and start a new run.
        return false;
    }
    std::memcpy(bigger->GetVertexData(), fBatchGeometry->GetVertexData() + start,
                sizeof(Geometry::Vertex) * run);
    bigger->SetVerticesUsed(run);
    fBatchGeometry = bigger;
    if (!bigger->GetGPUResource())
    {
        QueueCreate(bigger);
    }
    fWritePointer = bigger->GetVertexData() + run;
    fBackCommandBuffer->BindGeometry(bigger);
    fBoundGeometry = bigger;
    if (fStatisticsEnabled)
    {
        ++fStatistics.fGeometryBindCount;
    }
    // The vertex format still points into the old buffer, so it is set up again with the run at
    // base 0. fVertexCount stays, as the run keeps its length.
    FormatExtensionList::ReconcileFormats(fAllocator, *fBackCommandBuffer, shaderList, geometryList,
                                          0);
    fFormatBaseVertex = 0;
    fVertexOffset = 0;
    return true;
}

void Renderer::FlushBatch()
{
    // A zero vertex count asks for no room: an existing batch is kept, and without one UpdateBatch
    // obtains the frame's first.
    UpdateBatch(fBatchGeometry != nullptr,
                fPrevious.fGeometry != nullptr && fPreviousWasGPUResident, 0);
}

void Renderer::BindTexture(Texture* texture, std::uint32_t unit)
{
    if (!texture->GetGPUResource())
    {
        // Binding before the GPU object is created works because SwapHere creates what is queued
        // before the buffer is replayed.
        QueueCreate(texture);
    }
    fBackCommandBuffer->BindTexture(texture, unit);
    if (fStatisticsEnabled)
    {
        ++fStatistics.fTextureBindCount;
    }
}

void Renderer::BindUniform(Uniform* uniform, std::uint32_t unit)
{
    if (!uniform->GetGPUResource())
    {
        QueueCreate(uniform);
    }
    fBackCommandBuffer->BindUniform(uniform, unit);
    if (fStatisticsEnabled)
    {
        ++fStatistics.fUniformBindCount;
    }
}

void Renderer::SetTexelSize(Texture* texture)
{
    float w = static_cast<float>(texture->GetWidth());
    float h = static_cast<float>(texture->GetHeight());
    float x = w > 0.0f ? 1.0f / w : 0.0f;
    float y = h > 0.0f ? 1.0f / h : 0.0f;
    // The first two values are the size of one texel; the last two are also divided by the content
    // scale for retina textures. A width of 256 at scale 0.5 gives 1/256 and 1/128. A zero size
    // gives 0 rather than a division by zero.
    float z = x, ww = y;
    if (texture->IsRetina())
    {
        z /= fContentScaleX;
        ww /= fContentScaleY;
    }
    fTexelSizeUniform->SetValue(x, y, z, ww);
    BindUniform(fTexelSizeUniform, kTexelSizeUnit);
}

bool Renderer::ReadFrameBuffer(FrameBufferObject*, int, int, int, int, std::uint8_t*)
{
    return false;
}

void Renderer::PushMask(Texture* mask, Uniform* maskMatrix)
{
    CheckAndInsertDrawCommand();
    int& count = fMaskCount[fMaskCountIndex];
    // Counted even beyond the limit, so that each PopMask undoes exactly one PushMask.
    ++count;
    if (count > kMaxMasks)
    {
        // Programs exist for up to three masks; deeper ones are not applied.
        if (!fWarnedDeepMasks)
        {
            RenderLog::Printf("WARNING: more than %d nested masks; the deeper ones are ignored\n",
                              kMaxMasks);
            fWarnedDeepMasks = true;
        }
        return;
    }
    if (mask)
    {
        BindTexture(mask, static_cast<std::uint32_t>(count + 1));
    }
    if (maskMatrix)
    {
        BindUniform(maskMatrix, static_cast<std::uint32_t>(count));
    }
    fPrevious.fMaskTexture = mask;
    fPrevious.fMaskUniform = maskMatrix;
}

void Renderer::PopMask()
{
    int& count = fMaskCount[fMaskCountIndex];
    if (count > 0)
    {
        --count;
    }
    if (std::min(count, kMaxMasks) < fCurrentProgramMaskCount)
    {
        // No mask count equals -1, so the next Insert binds the program version for fewer masks.
        // Going from 4 pushed masks to 3 changes nothing, since both use the version for three.
        fCurrentProgramMaskCount = -1;
    }
}

void Renderer::PushMaskCount()
{
    // Starts a separate count of masks at 0 and leaves the outer one untouched until PopMaskCount.
    // Levels once made are kept and reused within the frame.
    ++fMaskCountIndex;
    if (static_cast<std::size_t>(fMaskCountIndex) < fMaskCount.size())
    {
        fMaskCount[fMaskCountIndex] = 0;
    }
    else
    {
        fMaskCount.push_back(0);
    }
}

void Renderer::PopMaskCount()
{
    if (fMaskCountIndex > 0)
    {
        --fMaskCountIndex;
    }
}

int Renderer::GetVersionCode(bool addOne) const
{
    if (fWireframe)
    {
        return Program::kWireframe;
    }
    int version = fCurrentProgramMaskCount + (addOne ? 1 : 0);
    return version < Program::kWireframe ? version : -1;
}

// Refuses draws that cannot be replayed: no geometry, no program, a geometry that is not drawable,
// or a texture above the size limit. The fWarned flags let each kind of error be logged once per
// renderer and not again for every frame.
bool Renderer::IsUsable(const RenderData& data)
{
    const Geometry* geometry = data.fGeometry;
    if (!geometry)
    {
        return false;
    }
    if (!data.fProgram)
    {
        if (!fWarnedNoProgram)
        {
            RenderLog::Printf("ERROR: Renderer: skipped a draw without a shader program\n");
            fWarnedNoProgram = true;
        }
        return false;
    }
    if (!geometry->IsDrawable())
    {
        // Too few vertices draw nothing; indices past the vertices would read
        // out of bounds.
        if (geometry->GetPrimitiveType() == Geometry::kIndexedTriangles &&
            geometry->GetIndicesUsed() >= 3 && !fWarnedBadIndices)
        {
            RenderLog::Printf("ERROR: Renderer: skipped a draw whose indices refer past its %u "
                              "vertices\n",
                              geometry->GetVerticesUsed());
            fWarnedBadIndices = true;
        }
        return false;
    }
    const Texture* textures[] = {data.fFillTexture0, data.fFillTexture1, data.fMaskTexture};
    std::uint32_t maxSize = static_cast<std::uint32_t>(GetMaxTextureSize());
    for (const Texture* texture : textures)
    {
        if (texture && (texture->GetWidth() > maxSize || texture->GetHeight() > maxSize))
        {
            if (!fWarnedTextureSize)
            {
                RenderLog::Printf("ERROR: Renderer: skipped a draw with a %ux%u texture; the "
                                  "maximum texture size is %u\n",
                                  texture->GetWidth(), texture->GetHeight(), maxSize);
                fWarnedTextureSize = true;
            }
            return false;
        }
    }
    return true;
}

// Writes one vertex followed at once by its extraCount extension entries, so each vertex takes 1 +
// extraCount slots.
void Renderer::WriteVertices(Geometry::Vertex* destination, const Geometry& geometry,
                             std::uint32_t index, std::uint32_t extraCount)
{
    WriteGeometry(destination, geometry.GetVertexData(), sizeof(Geometry::Vertex), index, 1,
                  GeometryWriter::kMaskVertex);
    if (extraCount)
    {
        // With two extras per vertex, vertex 2 reads entries 4 and 5, so the array must hold (2 +
        // 1) * 2 = 6 entries.
        const Geometry::Vertex* extended = geometry.GetExtendedVertexData();
        const Geometry::ExtensionBlock* block = geometry.GetExtensionBlock();
        // Extension data the owner has not grown with the vertices is left out
        // rather than read past its end.
        if (extended &&
            static_cast<std::size_t>(index + 1) * extraCount <= block->fExtendedVertices.size())
        {
            WriteGeometry(destination + 1, extended,
                          static_cast<std::uint32_t>(sizeof(Geometry::Vertex)) * extraCount, index,
                          extraCount, GeometryWriter::kMaskExtraVertices);
        }
    }
}

// Writes the geometry at fWritePointer in the form its batch draws: line segments in wireframe,
// triangles for indexed input, or the vertices in order. It does not move fWritePointer; Insert
// does that, by a count it works out beforehand, so a change in the number written here needs the
// same change there.
void Renderer::CopyVertices(const Geometry& geometry, std::uint32_t extraCount)
{
    const std::uint32_t unit = 1 + extraCount;
    const std::uint32_t used = geometry.GetVerticesUsed();
    const Geometry::Mode mode = geometry.GetPrimitiveType();
    Geometry::Vertex* out = fWritePointer;

    if (fWireframe && mode != Geometry::kLines && mode != Geometry::kLineLoop)
    {
        auto segment = [&](std::uint32_t a, std::uint32_t b)
        {
            WriteVertices(out, geometry, a, extraCount);
            out += unit;
            WriteVertices(out, geometry, b, extraCount);
            out += unit;
        };
        const std::uint16_t* indices = geometry.GetIndexData();
        switch (mode)
        {
        case Geometry::kTriangleStrip:
            // Four vertices give 0-1, 0-2, 1-2, 1-3 and, after the loop, 2-3.
            for (std::uint32_t i = 0; i + 2 < used; ++i)
            {
                segment(i, i + 1);
                segment(i, i + 2);
            }
            segment(used - 2, used - 1);
            break;
        case Geometry::kTriangleFan:
            // Four vertices give 0-1, 1-2, 0-2, 2-3 and, after the loop, 0-3.
            for (std::uint32_t i = 2; i < used; ++i)
            {
                segment(0, i - 1);
                segment(i - 1, i);
            }
            segment(0, used - 1);
            break;
        case Geometry::kTriangles:
            for (std::uint32_t a = 0; a + 2 < used; a += 3)
            {
                segment(a, a + 1);
                segment(a + 1, a + 2);
                segment(a + 2, a);
            }
            break;
        case Geometry::kIndexedQuads:
            // The segments of each quad's four-vertex strip.
            for (std::uint32_t k = 0; k + 3 < used; k += 4)
            {
                segment(k, k + 1);
                segment(k, k + 2);
                segment(k + 1, k + 2);
                segment(k + 1, k + 3);
                segment(k + 2, k + 3);
            }
            break;
        default: // indexed
            for (std::uint32_t i = 0; i + 2 < geometry.GetIndicesUsed(); i += 3)
            {
                segment(indices[i], indices[i + 1]);
                segment(indices[i + 1], indices[i + 2]);
                segment(indices[i + 2], indices[i]);
            }
            break;
        }
        return;
    }

    if (mode == Geometry::kIndexedTriangles)
    {
        // Not on the GPU, so no index buffer: expand the triangles.
        const std::uint16_t* indices = geometry.GetIndexData();
        for (std::uint32_t i = 0; i < geometry.GetIndicesUsed(); ++i)
        {
            WriteVertices(out + i * unit, geometry, indices[i], extraCount);
        }
        return;
    }

    if (mode == Geometry::kIndexedQuads)
    {
        // Quads with vertex extensions: expanded to triangles.
        std::uint16_t pattern[QuadIndices::kIndicesPerQuad];
        // The pattern for a single quad holds offsets from its first vertex; adding k moves it to
        // the quad starting there.
        QuadIndices::Fill(pattern, 1);
        for (std::uint32_t k = 0; k + 3 < used; k += 4)
        {
            for (std::uint16_t index : pattern)
            {
                WriteVertices(out, geometry, k + index, extraCount);
                out += unit;
            }
        }
        return;
    }

    if (mode == Geometry::kTriangleStrip && !fWireframe)
    {
        // Degenerate copies of the first and last vertex join this strip to
        // its neighbours.
        Geometry::Vertex* body = out + unit;
        if (extraCount == 0)
        {
            WriteGeometry(body, geometry.GetVertexData(), sizeof(Geometry::Vertex), 0, used,
                          GeometryWriter::kMaskVertex);
        }
        else
        {
            for (std::uint32_t i = 0; i < used; ++i)
            {
                WriteVertices(body + i * unit, geometry, i, extraCount);
            }
        }
        // A strip A B C D becomes A A B C D D, the used + 2 vertices Insert allowed for. The ends
        // are copied from the written output, so they carry whatever the writers did.
        std::memcpy(out, body, sizeof(Geometry::Vertex) * unit);
        std::memcpy(body + used * unit, body + (used - 1) * unit, sizeof(Geometry::Vertex) * unit);
        fTrailingDegenerates = 1;
        return;
    }

    if (extraCount == 0)
    {
        WriteGeometry(out, geometry.GetVertexData(), sizeof(Geometry::Vertex), 0, used,
                      GeometryWriter::kMaskVertex);
        return;
    }
    for (std::uint32_t i = 0; i < used; ++i)
    {
        WriteVertices(out + i * unit, geometry, i, extraCount);
    }
}

// Gathers per-instance data into the instance buffer in the order of the shader's groups and binds
// it. A first pass adds up the room needed, so that all groups land in one contiguous piece; a
// second copies each group's data from the geometry.
void Renderer::CopyInstanceData(const Geometry& geometry, const FormatExtensionList* shaderList,
                                const FormatExtensionList* geometryList)
{
    const Geometry::ExtensionBlock* block = geometry.GetExtensionBlock();
    std::uint32_t instances = block ? block->fInstanceCount : 0;
    std::uint32_t total = 0;
    const std::uint32_t groupCount = shaderList ? shaderList->GetGroupCount() : 0;
    for (std::uint32_t g = 0; g < groupCount; ++g)
    {
        const FormatExtensionList::Group& group = shaderList->GetGroups()[g];
        if (group.IsInstanceRate())
        {
            const FormatExtensionList::Attribute& first =
                shaderList->GetAttributes()[shaderList->FirstAttributeOfGroup(g)];
            total += group.GetVertexCount(instances, first);
        }
    }
    bool fits = fInstanceGeometry && total <= fInstanceGeometry->GetVerticesAllocated() -
                                                  fInstanceGeometry->GetVerticesUsed();
    if (total == 0 || fits)
    {
        fBackCommandBuffer->BindInstancing(instances, total == 0 ? nullptr : fInstanceWritePointer);
    }
    else
    {
        fInstanceGeometry = fInstancePool->GetOrCreate(total);
        if (!fInstanceGeometry)
        {
            fBackCommandBuffer->BindInstancing(instances, nullptr);
            return;
        }
        fInstanceWritePointer = fInstanceGeometry->GetVertexData();
        fBackCommandBuffer->BindInstancing(instances, fInstanceWritePointer);
    }
    if (total == 0 || !geometryList || !block)
    {
        return;
    }
    // Groups of the shader list, matched to the geometry's instance data.
    std::uint32_t firstShaderAttribute = 0;
    for (std::uint32_t g = 0; g < groupCount; ++g)
    {
        const FormatExtensionList::Group& group = shaderList->GetGroups()[g];
        const FormatExtensionList::Attribute& attribute =
            shaderList->GetAttributes()[firstShaderAttribute];
        // Moved on before vertex-rate groups are skipped, because their attributes stand in the
        // same list.
        firstShaderAttribute += group.fCount;
        if (!group.IsInstanceRate())
        {
            continue;
        }
        std::uint32_t geometryFirst = 0;
        int match = geometryList->FindCorrespondingInstanceGroup(group, attribute, &geometryFirst);
        std::uint32_t units = group.GetVertexCount(instances, attribute);
        if (match >= 0)
        {
            // Instance-data arrays are kept per instance-rate group, in order.
            std::uint32_t slot =
                static_cast<std::uint32_t>(match) - (geometryList->HasVertexRateData() ? 1u : 0u);
            // Vertex-rate data, when present, takes one place in the geometry's list of groups but
            // has no slot here: match 2 then means slot 1.
            if (slot < block->fInstanceData.size())
            {
                const std::vector<std::uint8_t>& data = block->fInstanceData[slot];
                // Never reads past the end of what the owner supplied; a short array leaves the
                // rest of the group unwritten.
                std::size_t bytes = std::min<std::size_t>(data.size(), units * 44u);
                if (bytes)
                {
                    std::memcpy(fInstanceWritePointer, data.data(), bytes);
                }
            }
        }
        // Moves on even when nothing matched, so that later groups stay where the first pass made
        // room for them.
        fInstanceWritePointer += units;
    }
    fInstanceGeometry->SetVerticesUsed(fInstanceGeometry->GetVerticesUsed() + total);
}

void Renderer::SetProgramBindHook(ProgramBindHook hook)
{
    sProgramBindHook = hook;
}

// Fast path of Insert. It returns true when it has dealt with the draw completely. False is not an
// error: nothing has been changed and Insert goes the full way.
bool Renderer::AppendToCompactRun(const RenderData& data)
{
    // The draw must change no state at all: the same program, blend and
    // textures (a null texture leaves the bound one, as below) as the draw
    // before, no mask before or now, no user uniforms (a compact program
    // reads none), no vertex format of its own, no plugin state or capture
    // waiting, and the same mask level.
    const Geometry* geometry = data.fGeometry;
    const RenderData& previous = fPrevious;
    // OR-ing the pointers as integers tests eight of them for null with a single comparison.
    const auto bits = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p); };
    if (!fCompactPending || fRenderDataCount == 0 || !geometry || fWireframe ||
        fStateBlocksWritten || data.fProgram != previous.fProgram || !data.fProgram ||
        (bits(data.fMaskTexture) | bits(data.fMaskUniform) | bits(previous.fMaskTexture) |
         bits(previous.fMaskUniform) | bits(data.fUserUniform0) | bits(data.fUserUniform1) |
         bits(data.fUserUniform2) | bits(data.fUserUniform3)) != 0 ||
        (data.fFillTexture0 && data.fFillTexture0 != previous.fFillTexture0) ||
        (data.fFillTexture1 && data.fFillTexture1 != previous.fFillTexture1) ||
        data.fBlendEquation != previous.fBlendEquation || data.fBlendMode != previous.fBlendMode ||
        std::min(fMaskCount[fMaskCountIndex], kMaxMasks) != fCurrentProgramMaskCount ||
        !fCaptureGroups->empty())
    {
        return false;
    }
    // A plain quad geometry held in CPU memory, drawable, that fits the
    // compact batch as it is.
    if (geometry->GetExtensionBlock() || fPreviousGeometryList || geometry->GetStoredOnGPU() ||
        !GoesAsQuads(*geometry) || !geometry->IsDrawable() ||
        !data.fProgram->AllowsCompactVertex() || fWriterList || fWriters.size() != 1)
    {
        return false;
    }
    const std::uint32_t quads = QuadCount(*geometry);
    const std::uint32_t n = quads * QuadIndices::kVerticesPerQuad;
    // fCompactBatch cannot be null here, since fCompactPending is set only once a batch is in
    // place.
    const std::uint32_t used = fCompactBatch->GetVerticesUsed();
    if (n > fCompactBatch->GetVerticesAllocated() - used)
    {
        return false;
    }
    // The textures are the ones the draw before checked (IsUsable).
    CopyCompactQuads(*geometry, fCompactBatch->GetCompactVertexData() + used);
    fCompactBatch->SetVerticesUsed(used + n);
    fCompactQuads += quads;
    fPeakCompactUsed = std::max(fPeakCompactUsed, used + n);
    // What the full path leaves after such a draw.
    fDirtyBlocks.clear();
    fLargestDirtySize = 0;
    fTrailingDegenerates = 0;
    fPreviousShaderList = nullptr;
    fPrevious.fGeometry = const_cast<Geometry*>(geometry);
    fPreviousWasGPUResident = false;
    ++fRenderDataCount;
    return true;
}

// Takes one draw: it decides whether the draw can extend the pending run, places or binds its
// vertices, then records the state that differs from the draw before. The draw command itself is
// not recorded here but by the next CheckAndInsertDrawCommand, so that later draws can still join.
void Renderer::Insert(const RenderData* data, const ShaderData* shaderData)
{
    // Counted even when the draw is then skipped, so the limit refers to positions in the frame.
    const std::uint32_t k = fInsertionCount++;
    if (k > fMaximumRenderDataCount || !data)
    {
        return;
    }
    if (AppendToCompactRun(*data) || !IsUsable(*data))
    {
        return;
    }
    Geometry* geometry = data->fGeometry;
    Program* program = data->fProgram;
    CommandBuffer& buffer = *fBackCommandBuffer;

    int& levelCount = fMaskCount[fMaskCountIndex];
    // Levels count beyond three, but program versions do not, so the capped value is what is
    // compared.
    const int maskCount = std::min(levelCount, kMaxMasks);

    const bool blendChanged = data->fBlendMode != fPrevious.fBlendMode;
    const bool equationChanged = data->fBlendEquation != fPrevious.fBlendEquation;
    const bool texture0Changed =
        data->fFillTexture0 && data->fFillTexture0 != fPrevious.fFillTexture0;
    const bool texture1Changed =
        data->fFillTexture1 && data->fFillTexture1 != fPrevious.fFillTexture1;
    // A draw with a mask of its own leaves fCurrentProgramMaskCount one higher than the level's
    // count. The next draw therefore sees a change here even with the same program and does not
    // merge.
    const bool programChanged =
        program != fPrevious.fProgram || maskCount != fCurrentProgramMaskCount;
    const bool maskTextureChanged = data->fMaskTexture != fPrevious.fMaskTexture;
    const bool maskUniformChanged = data->fMaskUniform != fPrevious.fMaskUniform;
    Uniform* const userUniforms[4] = {data->fUserUniform0, data->fUserUniform1, data->fUserUniform2,
                                      data->fUserUniform3};
    Uniform** const previousUniforms[4] = {&fPrevious.fUserUniform0, &fPrevious.fUserUniform1,
                                           &fPrevious.fUserUniform2, &fPrevious.fUserUniform3};
    bool userChanged[4];
    bool anyUserChanged = false;
    for (int i = 0; i < 4; ++i)
    {
        userChanged[i] = userUniforms[i] && userUniforms[i] != *previousUniforms[i];
        anyUserChanged = anyUserChanged || userChanged[i];
    }

    // Collected before the merge decision, since a changed block has to reach the plugin between
    // the two draws.
    CollectDirtyStateBlocks();
    fTrailingDegenerates = 0;

    const FormatExtensionList* geometryList = geometry->GetExtensionList();
    const FormatExtensionList* shaderList = program->GetExtensionList();
    const std::uint32_t extraCount = geometryList ? geometryList->ExtraVertexCount() : 0;
    // The same program brings the same extension list, so the shader lists are compared only when
    // the program differs.
    bool formatChanged = !(FormatExtensionList::Match(fPreviousGeometryList, geometryList) &&
                           (program == fPrevious.fProgram ||
                            FormatExtensionList::Match(fPreviousShaderList, shaderList)));
    const bool instanced = Geometry::UsesInstancing(geometry->GetExtensionBlock(), geometryList);
    // Kept aside before it is overwritten below: merging also depends on whether the draw before
    // had instance data.
    const FormatExtensionList* previousShaderList = fPreviousShaderList;
    fPreviousGeometryList = geometryList;
    fPreviousShaderList = shaderList;

    std::uint32_t baseVertex = 0;
    // Quads have no GPU-resident form: they are batched (IsDrawable).
    if (geometry->GetStoredOnGPU() && !fWireframe &&
        geometry->GetPrimitiveType() != Geometry::kIndexedQuads)
    {
        // A resident geometry is drawn from its own buffer and cannot join a batch, so what is
        // pending is recorded first.
        FlushBatch();
        if (geometry != fBoundGeometry)
        {
            if (!geometry->GetGPUResource())
            {
                QueueCreate(geometry);
            }
            buffer.BindGeometry(geometry);
            fBoundGeometry = geometry;
            if (instanced)
            {
                buffer.BindInstancing(geometry->GetExtensionBlock()->fInstanceCount, nullptr);
            }
            formatChanged = true;
            if (fStatisticsEnabled)
            {
                ++fStatistics.fGeometryBindCount;
            }
        }
        fPrevious.fGeometry = geometry;
        fPreviousWasGPUResident = true;
        // The two counters are about to describe this geometry; UpdateBatch gives the batch its
        // place back from the saved pair. Because FlushBatch has just restored them, several
        // resident draws in a row save the same place again.
        fSavedOffset = fVertexOffset;
        fSavedCount = fVertexCount;
        fVertexOffset = 0;
        fVertexCount = geometry->GetVerticesUsed();
        fIndexCount = geometry->GetIndicesUsed();
        fBatchMode = geometry->GetPrimitiveType();
    }
    else
    {
        // Merged draws share one draw command, so no state may change between them, and no capture
        // or plugin callback may be due.
        const bool canMerge = !(blendChanged || equationChanged || texture0Changed ||
                                texture1Changed || programChanged || maskTextureChanged ||
                                maskUniformChanged || anyUserChanged || formatChanged) &&
                              fDirtyBlocks.empty() && fCaptureGroups->empty();
        const Geometry::Mode mode = geometry->GetPrimitiveType();
        // Plain quads go out as four vertices each, drawn through the shared
        // quad indices; with a program that reads no more, as compact ones.
        const bool quads = !fWireframe && !instanced && extraCount == 0 && GoesAsQuads(*geometry);
        const bool compact =
            quads && program->AllowsCompactVertex() && !fWriterList && fWriters.size() == 1;
        // Merging needs a pending draw: one already recorded by a state
        // setter must not be extended (its vertices would be drawn again).
        bool merge =
            !instanced && canMerge && fRenderDataCount > 0 && !fCompactPending &&
            (quads ? fBatchMode == Geometry::kIndexedQuads
                   : fBatchMode == Geometry::kTriangleStrip && mode == Geometry::kTriangleStrip);
        // A draw with per-instance data has its own instance count, so it cannot be extended by
        // another.
        if (previousShaderList && previousShaderList->HasInstanceRateData())
        {
            merge = false;
        }
        const bool previousWasGPUResident = fPrevious.fGeometry && fPreviousWasGPUResident;
        if (previousWasGPUResident)
        {
            merge = false;
            // The format describes the resident geometry's buffer and must point into the batch
            // again.
            formatChanged = true;
        }
        fPrevious.fGeometry = geometry;
        fPreviousWasGPUResident = geometry->GetStoredOnGPU() && fWireframe;

        if (compact)
        {
            if (!AppendCompactQuads(*geometry, canMerge, previousWasGPUResident))
            {
                RenderLog::Printf("ERROR: Renderer: skipped a draw of %u vertices (too large)\n",
                                  geometry->GetVerticesUsed());
                return;
            }
            // The compact batch has its own layout and no vertex format.
            formatChanged = false;
        }
        else
        {
            if (fBatchGeometry && fBoundGeometry != fBatchGeometry && !previousWasGPUResident)
            {
                // Quads from the compact batch came between: bind this batch
                // again and point the format at where its new run starts.
                merge = false;
                formatChanged = true;
            }

            std::uint32_t n;
            // From here n is the number of vertices the draw covers, and has to equal what is
            // written further down.
            if (fWireframe)
            {
                n = WireframeVertexCount(*geometry);
            }
            else if (mode == Geometry::kIndexedTriangles)
            {
                n = geometry->GetIndicesUsed();
            }
            else if (quads)
            {
                n = QuadCount(*geometry) * QuadIndices::kVerticesPerQuad;
            }
            else if (mode == Geometry::kIndexedQuads)
            {
                n = geometry->GetVerticesUsed() / 4 * QuadIndices::kIndicesPerQuad;
            }
            else
            {
                // Two more for the copies that close off a strip at either end.
                n = geometry->GetVerticesUsed() + (mode == Geometry::kTriangleStrip ? 2 : 0);
            }
            // n counts vertices for the draw command, m the buffer slots they take: 6 vertices
            // with one extra each take 12 slots.
            const std::uint32_t m = n * (1 + extraCount);
            const bool fits = fBatchGeometry && m <= fBatchGeometry->GetVerticesAllocated() -
                                                         fBatchGeometry->GetVerticesUsed();
            // Growing is tried only for a run that could go on but for the lack of room; otherwise
            // a new run starts in UpdateBatch.
            const bool grown = merge && !fits && fBatchGeometry && fRenderDataCount > 0 &&
                               GrowBatch(m, extraCount, shaderList, geometryList);
            if (!(merge && fits) && !grown)
            {
                UpdateBatch(fits, previousWasGPUResident, m);
                if (!fBatchGeometry)
                {
                    RenderLog::Printf(
                        "ERROR: Renderer: skipped a draw of %u vertices (too large)\n", m);
                    return;
                }
                if (fVertexOffset == 0)
                {
                    formatChanged = true;
                }
            }
            if (quads && mode == Geometry::kIndexedQuads)
            {
                WriteGeometry(fWritePointer, geometry->GetVertexData(), sizeof(Geometry::Vertex), 0,
                              n, GeometryWriter::kMaskVertex);
            }
            else if (quads)
            {
                // Each quad is four consecutive strip vertices, the last
                // repeated where an odd last triangle runs short.
                const std::uint32_t used = geometry->GetVerticesUsed();
                Geometry::Vertex* out = fWritePointer;
                // n / 2 is twice the quad count, so first steps through 0, 2, 4. A strip of 5 has
                // n = 8: the quad at 0 copies 4 vertices, the one at 2 copies 3 and repeats the
                // last.
                for (std::uint32_t first = 0; first < n / 2; first += 2)
                {
                    const std::uint32_t count = std::min(4u, used - first);
                    WriteGeometry(out, geometry->GetVertexData(), sizeof(Geometry::Vertex), first,
                                  count, GeometryWriter::kMaskVertex);
                    for (std::uint32_t c = count; c < QuadIndices::kVerticesPerQuad; ++c)
                    {
                        out[c] = out[count - 1];
                    }
                    out += QuadIndices::kVerticesPerQuad;
                }
            }
            else
            {
                CopyVertices(*geometry, extraCount);
            }
            if (instanced)
            {
                CopyInstanceData(*geometry, shaderList, geometryList);
                formatChanged = true;
            }
            // Where this draw's vertices begin; read before the used count moves on, and handed to
            // ReconcileFormats at the end when the format changes.
            baseVertex = fBatchGeometry->GetVerticesUsed();
            fWritePointer += m;
            fVertexCount += n;
            fBatchGeometry->SetVerticesUsed(baseVertex + m);
            fPeakBatchUsed = std::max(fPeakBatchUsed, baseVertex + m);

            // The mode the stored vertices are drawn with, not the geometry's own: plain strips
            // became quads and indexed triangles were written out.
            Geometry::Mode batchMode =
                quads ? Geometry::kIndexedQuads
                : mode == Geometry::kIndexedTriangles || mode == Geometry::kIndexedQuads
                    ? Geometry::kTriangles
                    : mode;
            if (fWireframe)
            {
                batchMode = mode == Geometry::kLineLoop ? Geometry::kLineLoop : Geometry::kLines;
                if (geometry->GetStoredOnGPU() && !geometry->GetGPUResource())
                {
                    QueueCreate(geometry);
                }
            }
            fBatchMode = batchMode;
        }
    }

    // State, in recording order.
    ++fRenderDataCount;
    // The draw is now pending but not recorded, while any earlier run it could not join is, so the
    // state commands below land between the two. A merged draw has no changes to record.
    if (blendChanged)
    {
        buffer.SetBlendFunction(data->fBlendMode);
        fPrevious.fBlendMode = data->fBlendMode;
    }
    if (equationChanged)
    {
        const RenderTypes::BlendEquation previous = fPrevious.fBlendEquation;
        if (previous == RenderTypes::kDisabledEquation ||
            data->fBlendEquation == RenderTypes::kDisabledEquation)
        {
            // Blending is switched only on entering or leaving the disabled equation: coming from
            // it turns blending on, going to it turns it off.
            buffer.SetBlendEnabled(previous == RenderTypes::kDisabledEquation);
        }
        buffer.SetBlendEquation(data->fBlendEquation);
        fPrevious.fBlendEquation = data->fBlendEquation;
    }
    const bool capturesPending = !fCaptureGroups->empty();
    if (texture0Changed)
    {
        if (capturesPending && !buffer.HasFramebufferBlit(nullptr))
        {
            // The capture step leaves it bound (IssueCaptures).
            if (!data->fFillTexture0->GetGPUResource())
            {
                QueueCreate(data->fFillTexture0);
            }
        }
        else
        {
            BindTexture(data->fFillTexture0, 0);
        }
        fPrevious.fFillTexture0 = data->fFillTexture0;
        SetTexelSize(data->fFillTexture0);
    }
    if (texture1Changed)
    {
        BindTexture(data->fFillTexture1, 1);
        fPrevious.fFillTexture1 = data->fFillTexture1;
        SetTexelSize(data->fFillTexture1);
    }

    // An object's own mask counts for its draw only.
    const bool ownMaskApplies = data->fMaskTexture && levelCount < kMaxMasks;
    if (data->fMaskTexture && !ownMaskApplies && !fWarnedDeepMasks)
    {
        RenderLog::Printf("WARNING: more than %d nested masks; the deeper ones are ignored\n",
                          kMaxMasks);
        fWarnedDeepMasks = true;
    }
    // Two pushed masks and the draw's own select the version for three; with three pushed already,
    // the own mask is left out.
    const int drawMaskCount = maskCount + (ownMaskApplies ? 1 : 0);
    if (program != fPrevious.fProgram || drawMaskCount != fCurrentProgramMaskCount)
    {
        if (!program->GetGPUResource())
        {
            QueueCreate(program);
        }
        buffer.BindProgram(program, fWireframe ? Program::kWireframe
                                               : static_cast<Program::Version>(drawMaskCount));
        buffer.AcquireTimeTransform(program->GetTimeTransform());
        fPrevious.fProgram = program;
        if (fStatisticsEnabled)
        {
            ++fStatistics.fProgramBindCount;
        }
        fCurrentProgramMaskCount = drawMaskCount;
        if (shaderData && sProgramBindHook)
        {
            RenderHandle::Scope scope;
            sProgramBindHook(
                reinterpret_cast<KorvelRenderer>(scope.Add(this, RenderHandle::kRenderer)),
                *program, *shaderData);
            // The hook may have written state blocks. Collecting again includes them for this
            // draw, and the blocks found earlier turn up again because current has not been
            // updated yet.
            if (fStateBlocksWritten)
            {
                CollectDirtyStateBlocks();
            }
        }
    }
    if (maskTextureChanged && ownMaskApplies)
    {
        BindTexture(data->fMaskTexture, static_cast<std::uint32_t>(drawMaskCount + 1));
    }
    // Noted even when the mask was not applied or is null, so that the next comparison is with
    // this draw.
    fPrevious.fMaskTexture = data->fMaskTexture;
    if (maskUniformChanged && data->fMaskUniform && ownMaskApplies)
    {
        BindUniform(data->fMaskUniform, static_cast<std::uint32_t>(drawMaskCount));
    }
    fPrevious.fMaskUniform = data->fMaskUniform;

    for (int i = 0; i < 4; ++i)
    {
        if (userChanged[i])
        {
            BindUniform(userUniforms[i], kUserDataUnit0 + static_cast<std::uint32_t>(i));
            *previousUniforms[i] = userUniforms[i];
        }
    }

    if (capturesPending)
    {
        // Waiting captures prevented merging, so all earlier draws are recorded by now and the
        // copies include them; this draw comes after and can use the result.
        IssueCaptures(data->fFillTexture0);
    }
    if (formatChanged)
    {
        // Comes after the buffer and the program are bound, as the format ties the two together.
        FormatExtensionList::ReconcileFormats(fAllocator, buffer, shaderList, geometryList,
                                              baseVertex);
        // The format now starts at baseVertex, so offsets count from there: a draw stored at slot
        // 120 is drawn from offset 0.
        fFormatBaseVertex = baseVertex;
        fVertexOffset = 0;
    }
    if (!fDirtyBlocks.empty())
    {
        // Last of all the state, so the plugin's commands come right before the draw they are
        // meant for.
        UpdateDirtyStateBlocks();
    }
}

} // namespace Qel
