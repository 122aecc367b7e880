#pragma once

#include "Qel_Geometry.hpp"
#include "Qel_GeometryWriter.hpp"
#include "Qel_RenderData.hpp"

#include <cstdint>
#include <vector>

struct Qel_Allocator;
struct KorvelCommand;
typedef struct KorvelRenderer_* KorvelRenderer;
struct KorvelStateBlock;

namespace Qel
{

class CommandBuffer;
class CPUResource;
class FormatExtensionList;
class FrameBufferObject;
class GPUResource;
class GeometryPool;
class MCPUResourceObserver;
class ShaderData;
class TimeTransform;
class Uniform;
struct Rect;
struct VertexAttributeSupport;

// The backend-neutral renderer. The display drives it once per frame:
//   BeginFrame, SetFrameBufferObject/SetViewport/SetFrustum, Clear,
//   BeginDrawing, Insert ... (with PushMask/PopMask around masked groups),
//   EndFrame, Swap, Render.
// Recording goes into the back command buffer while the front one holds the
// previous frame. Swap brings the GPU copies up to date (create, update,
// destroy) and exchanges the buffers; Render replays the front one.
class Renderer
{
public:
    struct Statistics
    {
        Statistics();
        void Log() const;

        float fResourceCreateTime;
        float fResourceUpdateTime;
        float fResourceDestroyTime;
        float fPreparationTime;
        float fRenderTimeCPU;
        float fRenderTimeGPU;
        std::uint32_t fDrawCallCount;
        std::uint32_t fTriangleCount;
        std::uint32_t fLineCount;
        std::uint32_t fGeometryBindCount;
        std::uint32_t fProgramBindCount;
        std::uint32_t fTextureBindCount;
        std::uint32_t fUniformBindCount;
    };

    struct ExtraClearOptions
    {
        bool fClearDepth;
        bool fClearStencil;
        float fDepthClearValue;
        std::uint32_t fStencilClearValue;
    };

    // Scope of one collection pass of plugin geometry writers.
    class GeometryWriterRAII
    {
    public:
        explicit GeometryWriterRAII(Renderer& renderer);
        ~GeometryWriterRAII();

    private:
        Renderer& fRenderer;
    };

    // True while a GeometryWriterRAII scope is open (a plugin callback adds writers).
    bool IsCollectingGeometryWriters() const { return fCollectingWriters; }

    explicit Renderer(Qel_Allocator* allocator);
    virtual ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Needs the graphics context.
    virtual void Initialize();
    virtual void BeginFrame(float totalTime, float deltaTime, const TimeTransform* defaultTransform,
                            float contentScaleX, float contentScaleY, bool isCapture);
    virtual void EndFrame();
    // The backend's GPU side for a CPU resource, or null (uniforms have none).
    virtual GPUResource* Create(const CPUResource* resource) = 0;

    void BeginDrawing();

    void SetFrustum(const float* viewMatrix, const float* projectionMatrix);
    void GetFrustum(float* viewMatrix, float* projectionMatrix) const;
    void SetViewport(int x, int y, int width, int height);
    void GetViewport(int& x, int& y, int& width, int& height) const;
    void SetScissor(int x, int y, int width, int height);
    void GetScissor(int& x, int& y, int& width, int& height) const;
    void SetScissorEnabled(bool enabled);
    bool GetScissorEnabled() const { return fScissorEnabled; }
    void SetMultisampleEnabled(bool enabled);
    bool GetMultisampleEnabled() const { return fMultisampleEnabled; }
    void SetFrameBufferObject(FrameBufferObject* fbo);
    FrameBufferObject* GetFrameBufferObject() const { return fFrameBufferObject; }
    void Clear(float r, float g, float b, float a, const ExtraClearOptions* options = nullptr);

    // With a render thread (RenderThread::Active), Swap waits for the last
    // frame's replay and runs on that thread, and Render queues the replay
    // there and returns at once.
    void Swap();
    void Render();

    // Copies a rectangle of the framebuffer (null: the screen) into the
    // texture before the next draw. Rectangles for the same framebuffer and
    // texture are copied together, in the order given.
    void InsertCaptureRect(FrameBufferObject* fbo, Texture* texture, const Rect& rect,
                           const Rect& unclipped);
    bool HasPendingCaptures() const;
    // After Render: copies a rectangle of the framebuffer (null: the screen)
    // as RGBA bytes, rows in framebuffer order (bottom row first), into out
    // (w * h * 4 bytes). False when the backend cannot read back.
    virtual bool ReadFrameBuffer(FrameBufferObject* fbo, int x, int y, int w, int h,
                                 std::uint8_t* out);

    // Called on every program bind of a draw that carries shader data, with
    // the renderer as a plugin handle: the effect system looks up the plugin
    // data type of the program's effect and calls its program-bind callback.
    typedef void (*ProgramBindHook)(KorvelRenderer renderer, const Program& program,
                                    const ShaderData& shaderData);
    static void SetProgramBindHook(ProgramBindHook hook);

    // Drawing.
    void Insert(const RenderData* data, const ShaderData* shaderData = nullptr);
    void PushMask(Texture* mask, Uniform* maskMatrix);
    void PopMask();
    void PushMaskCount();
    void PopMaskCount();
    int GetVersionCode(bool addOne) const;
    void SetWireframeEnabled(bool enabled) { fWireframe = enabled; }
    bool GetWireframeEnabled() const { return fWireframe; }
    void SetMaximumRenderDataCount(std::uint32_t count) { fMaximumRenderDataCount = count; }
    std::uint32_t GetMaximumRenderDataCount() const { return fMaximumRenderDataCount; }
    void FlushBatch();
    void CheckAndInsertDrawCommand();
    void BindTexture(Texture* texture, std::uint32_t unit);
    void BindUniform(Uniform* uniform, std::uint32_t unit);

    void SetGeometryWriters(const GeometryWriter* list, std::uint32_t count);
    bool AddGeometryWriter(const GeometryWriter& writer, bool isLast);
    void WriteGeometry(void* destination, const void* source, std::uint32_t stride,
                       std::uint32_t index, std::uint32_t count, std::uint16_t mask);

    // GPU resources.
    void QueueCreate(CPUResource* resource);
    void QueueUpdate(CPUResource* resource);
    void QueueDestroy(GPUResource* resource);
    // A CPU resource that dies while queued must not be visited by Swap.
    void ForgetQueued(CPUResource* resource);
    void DestroyQueuedGPUResources();
    void ReleaseGPUResources();
    // Not owned: it must outlive the renderer, whose destructor asks it to
    // release the GPU side of every resource still alive.
    void SetCPUResourceObserver(MCPUResourceObserver* observer);

    // Statistics (free when disabled: no clock reads).
    void SetStatisticsEnabled(bool enabled) { fStatisticsEnabled = enabled; }
    bool GetStatisticsEnabled() const { return fStatisticsEnabled; }
    const Statistics& GetFrameStatistics() const { return fStatistics; }

    // Capability queries.
    static int GetMaxTextureSize();
    static int GetMaxUniformVectorsCount();
    static int GetMaxVertexTextureUnits();
    static const char* GetGlString(const char* name);
    static bool GetGpuSupportsHighPrecisionFragmentShaders();
    void GetVertexAttributes(VertexAttributeSupport& support) const;
    bool HasFramebufferBlit(bool* canScale) const;

    // Time.
    void TallyTimeDependency(bool usesTime);
    int GetTimeDependencyCount() const { return fTimeDependencyCount; }
    static bool AddedUsesTime();
    // Raised by a backend when it compiled a program that reads the time.
    static void SetAddedUsesTime();

    // Plugin commands and state blocks. Ids are 1-based; 0 means refused.
    std::uint16_t AddCustomCommand(const KorvelCommand& command);
    bool IssueCustomCommand(std::uint16_t index, const void* data, std::uint32_t size);
    std::uint16_t AddStateBlock(const KorvelStateBlock& block);
    // All state blocks together hold at most this many bytes.
    static constexpr std::uint32_t kMaxStateBlockBytes = 16u << 20;
    bool GetStateBlockInfo(std::uint16_t index, std::uint8_t*& data, std::uint32_t& size,
                           bool willWrite);

    CommandBuffer* GetBackCommandBuffer() const { return fBackCommandBuffer; }
    CommandBuffer* GetFrontCommandBuffer() const { return fFrontCommandBuffer; }
    Qel_Allocator* GetAllocator() const { return fAllocator; }

protected:
    // Set by the backend's constructor; owned.
    CommandBuffer* fFrontCommandBuffer;
    CommandBuffer* fBackCommandBuffer;

private:
    struct StateBlockRecord;
    struct CaptureGroup;

    void SwapHere();
    void DestroyQueuedGPUResourcesHere();
    void ResetBatchState();
    void UpdateBatch(bool fits, bool previousWasGPUResident, std::uint32_t vertexCount);
    bool GrowBatch(std::uint32_t vertexCount, std::uint32_t extraCount,
                   const FormatExtensionList* shaderList, const FormatExtensionList* geometryList);
    void CopyVertices(const Geometry& geometry, std::uint32_t extraCount);
    // Plain quads batched with the compact vertex; false when no batch
    // buffer could be had (the draw is skipped).
    bool AppendCompactQuads(const Geometry& geometry, bool canMerge, bool previousWasGPUResident);
    // A plain quad that changes no state, appended to the pending run of
    // compact quads; false when it needs the full path of Insert.
    bool AppendToCompactRun(const RenderData& data);
    // Records the draws of a run of quads, split as QuadIndices says.
    void InsertQuadDraws(std::uint32_t first, std::uint32_t quadCount);
    void CopyInstanceData(const Geometry& geometry, const FormatExtensionList* shaderList,
                          const FormatExtensionList* geometryList);
    void SetTexelSize(Texture* texture);
    void CollectDirtyStateBlocks();
    void UpdateDirtyStateBlocks();
    void RestoreStateBlocks();
    void CallStateBlock(const StateBlockRecord& block, const std::uint8_t* newContents,
                        const std::uint8_t* oldContents, bool restore);
    void WriteVertices(Geometry::Vertex* destination, const Geometry& geometry, std::uint32_t index,
                       std::uint32_t extraCount);
    void EndGeometryWriterCollection();
    bool IsUsable(const RenderData& data);
    void IssueCaptures(Texture* fillTexture);

    Qel_Allocator* fAllocator;
    MCPUResourceObserver* fCPUResourceObserver;
    std::vector<CPUResource*> fCreateQueue;
    std::vector<CPUResource*> fUpdateQueue;
    std::vector<GPUResource*> fDestroyQueue;

    Uniform* fViewProjectionUniform;
    Uniform* fTotalTimeUniform;
    Uniform* fDeltaTimeUniform;
    Uniform* fTexelSizeUniform;
    Uniform* fContentScaleUniform;

    Statistics fStatistics;
    std::uint64_t fFrameStartTime;
    bool fStatisticsEnabled;

    float fViewMatrix[16];
    float fProjectionMatrix[16];
    int fViewport[4];
    int fScissor[4];
    bool fScissorEnabled;
    bool fMultisampleEnabled;
    FrameBufferObject* fFrameBufferObject;
    std::vector<CaptureGroup>* fCaptureGroups;

    // Batch state.
    RenderData fPrevious;
    std::vector<int> fMaskCount;
    int fMaskCountIndex;
    int fCurrentProgramMaskCount;
    bool fWarnedDeepMasks;
    std::uint32_t fVertexOffset;
    std::uint32_t fVertexCount;
    std::uint32_t fIndexCount;
    std::uint32_t fRenderDataCount;
    std::uint32_t fInsertionCount;
    std::uint32_t fMaximumRenderDataCount;
    std::uint32_t fTrailingDegenerates;
    std::uint32_t fSavedOffset;
    std::uint32_t fSavedCount;
    Geometry::Mode fBatchMode;
    Geometry::Vertex* fWritePointer;
    Geometry* fBatchGeometry;
    Geometry::Vertex* fInstanceWritePointer;
    Geometry* fInstanceGeometry;
    bool fPreviousWasGPUResident;
    // What the back buffer has bound, so a GPU-resident geometry drawn twice
    // in a row is rebound after the batch buffer was.
    Geometry* fBoundGeometry;
    const FormatExtensionList* fPreviousGeometryList;
    const FormatExtensionList* fPreviousShaderList;
    // Start of the recorded vertex format in the batch buffer, in vertices.
    std::uint32_t fFormatBaseVertex;
    // Batch buffer use of this and the last frame: the first buffer of a frame
    // is taken large enough for what the last frame needed.
    std::uint32_t fPeakBatchUsed;
    std::uint32_t fBatchSizeHint;
    bool fWarnedBadIndices;
    bool fWarnedTextureSize;
    bool fWarnedNoProgram;
    float fContentScaleX;
    float fContentScaleY;
    bool fWireframe;
    GeometryPool* fVertexPool;
    GeometryPool* fInstancePool;
    // Plain quads of programs that allow it go to batch buffers of compact
    // vertices: the current one, and the pending run of quads in it (drawn
    // instead of the run in fBatchGeometry while fCompactPending).
    GeometryPool* fCompactPool;
    Geometry* fCompactBatch;
    bool fCompactPending;
    std::uint32_t fCompactFirst;
    std::uint32_t fCompactQuads;
    std::uint32_t fPeakCompactUsed;
    std::uint32_t fCompactSizeHint;

    std::vector<GeometryWriter> fWriters;
    const GeometryWriter* fWriterList;
    std::uint32_t fWriterListCount;
    std::uint32_t fWriterBaseCount;
    bool fCollectingWriters;

    // Plugin state blocks: default, current and pending contents, concatenated.
    std::vector<std::uint8_t> fStateBlockDefaults;
    std::vector<std::uint8_t> fStateBlockCurrent;
    std::vector<std::uint8_t> fStateBlockPending;
    std::vector<StateBlockRecord>* fStateBlocks;
    std::vector<std::uint16_t> fDirtyBlocks;
    std::vector<std::uint8_t> fScratchNew;
    std::vector<std::uint8_t> fScratchOld;
    std::vector<std::uint8_t> fScratchPrevious;
    std::uint32_t fLargestDirtySize;
    bool fStateBlocksWritten;

    std::vector<KorvelCommand*> fCommands;
    std::uint16_t fCommandsKnownToOtherBuffer;

    int fTimeDependencyCount;

    // Written by the render thread's replay, read after the next Swap.
    bool fPipelinedMeasure;
    float fPipelinedRenderTimeGPU;
    float fPipelinedRenderTimeCPU;
};

} // namespace Qel
