#pragma once

#include "Qel_CPUResource.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace Qel
{

class FormatExtensionList;
class LuaUserdataProxy;

// The vertex and index store of everything the renderer draws.
class Geometry : public CPUResource
{
public:
    // 44 bytes, the layout every backend and every writer relies on.
    struct Vertex
    {
        float x, y, z;
        float u, v, q;
        std::uint8_t rs, gs, bs, as;
        float ux, uy, uz, uw;

        void Zero();
        void Set(float x, float y, float u, float v, const std::uint8_t* rgba,
                 const float* userData);
        void SetPos(float px, float py)
        {
            x = px;
            y = py;
        }
        static void SetColor4ub(std::uint32_t count, Vertex* vertices, std::uint8_t r,
                                std::uint8_t g, std::uint8_t b, std::uint8_t a);
        static void SetColor(std::uint32_t count, Vertex* vertices, float r, float g, float b,
                             float a);
        static std::uint32_t SizeInVertices(std::uint32_t bytes) { return (bytes + 43) / 44; }
    };

    // 20 bytes: what the default shell reads of a plain quad (position,
    // texture coordinates, colour) and nothing else: no z, no q, no user
    // data. Coordinates stay floats, so a quad draws exactly as with the full
    // vertex; the batch of a program that reads user data or q keeps the
    // full vertex.
    struct CompactVertex
    {
        float x, y;
        float u, v;
        std::uint8_t rs, gs, bs, as;

        static CompactVertex From(const Vertex& in)
        {
            return CompactVertex{in.x, in.y, in.u, in.v, in.rs, in.gs, in.bs, in.as};
        }
    };

    // How a geometry stores its vertices: batch buffers of plain quads hold
    // compact vertices, everything else the full one.
    enum VertexFormat
    {
        kFullVertex = 0,
        kCompactVertex,
    };

    enum Mode
    {
        kTriangleStrip = 0,
        kTriangleFan,
        kTriangles,
        kIndexedTriangles,
        kLineLoop,
        kLines,
        // Quads of four vertices each, in strip order (a single quad's
        // four-vertex strip is one), drawn as two triangles each through the
        // renderer's shared quad indices.
        kIndexedQuads,
    };

    using ColorArray = std::vector<std::uint32_t>;

    // Per-vertex and per-instance data of a vertex-format extension.
    struct ExtensionBlock
    {
        explicit ExtensionBlock(Qel_Allocator* allocator);
        ExtensionBlock(const ExtensionBlock& other);

        void SetExtensionList(const std::shared_ptr<FormatExtensionList>& list);
        void UpdateData(bool includeBase, std::uint32_t vertexCount);

        Qel_Allocator* fAllocator;
        std::shared_ptr<FormatExtensionList> fList;
        std::vector<Vertex> fExtendedVertices;
        std::vector<std::vector<std::uint8_t>> fInstanceData;
        std::uint32_t fInstanceCount;
        // The Lua object standing for this block, if one was made (not owned;
        // a copied block starts without one).
        LuaUserdataProxy* fProxy;
    };

    Geometry(Qel_Allocator* allocator, Mode mode, std::uint32_t vertexCount,
             std::uint32_t indexCount, bool storedOnGPU, VertexFormat format = kFullVertex);
    Geometry(const Geometry& other);
    ~Geometry() override;

    ResourceType GetType() const override { return kGeometry; }
    void Allocate() override;
    void Deallocate() override;
    virtual bool RequiresCopy() const { return true; }

    Mode GetPrimitiveType() const { return fMode; }
    void SetPrimitiveType(Mode mode) { fMode = mode; }
    std::uint32_t GetVerticesAllocated() const { return fVerticesAllocated; }
    std::uint32_t GetIndicesAllocated() const { return fIndicesAllocated; }
    bool GetStoredOnGPU() const { return fStoredOnGPU; }
    std::uint32_t GetVerticesUsed() const { return fVerticesUsed; }
    void SetVerticesUsed(std::uint32_t count);
    std::uint32_t GetIndicesUsed() const { return fIndicesUsed; }
    void SetIndicesUsed(std::uint32_t count);
    VertexFormat GetVertexFormat() const { return fFormat; }
    std::uint32_t GetVertexSize() const
    {
        return fFormat == kCompactVertex ? sizeof(CompactVertex) : sizeof(Vertex);
    }
    // Null for a compact geometry, whose vertices are GetCompactVertexData.
    Vertex* GetVertexData() { return fFormat == kFullVertex ? fVertexData : nullptr; }
    const Vertex* GetVertexData() const { return fFormat == kFullVertex ? fVertexData : nullptr; }
    CompactVertex* GetCompactVertexData()
    {
        return fFormat == kCompactVertex ? reinterpret_cast<CompactVertex*>(fVertexData) : nullptr;
    }
    // The vertices as bytes, whatever the format.
    const std::uint8_t* GetVertexBytes() const
    {
        return reinterpret_cast<const std::uint8_t*>(fVertexData);
    }
    std::uint16_t* GetIndexData() { return fIndexData; }
    const std::uint16_t* GetIndexData() const { return fIndexData; }

    // No geometry holds more vertices or indices than this: larger requests
    // (absurd paths, sizes from plugins) are refused rather than attempted.
    static constexpr std::uint32_t kMaxCount = 1u << 24;
    // False, with the geometry unchanged, when a count passes kMaxCount or
    // memory runs out.
    bool Resize(std::uint32_t vertexCount, bool keep) { return Resize(vertexCount, 0, keep); }
    bool Resize(std::uint32_t vertexCount, std::uint32_t indexCount, bool keep);
    // Drops the vertex when the geometry cannot grow.
    void Append(const Vertex& vertex);

    void AttachPerVertexColors(ColorArray* colors, std::uint32_t count);
    const std::uint32_t* GetPerVertexColorData() const;
    std::uint32_t* GetWriteablePerVertexColorData();
    bool SetVertexColor(std::uint32_t index, std::uint32_t rgba);

    FormatExtensionList* GetExtensionList() const;
    const Vertex* GetExtendedVertexData() const;
    Vertex* GetWritableExtendedVertexData(std::uint32_t* count = nullptr);
    ExtensionBlock* GetExtensionBlock() const { return fExtension; }
    ExtensionBlock* EnsureExtension();
    static bool UsesInstancing(const ExtensionBlock* block, const FormatExtensionList* list);

    // True when (x, y) lies in one of the triangles (edges included); always
    // false for the line modes.
    bool HitTest(float x, float y) const;

    // Whether the used vertices (and indices) describe something drawable:
    // enough vertices for the mode and every used index inside the used
    // vertices. The renderer skips and logs geometry that is not.
    bool IsDrawable() const;

private:
    void* AllocateVertices(std::uint32_t count) const;

    Mode fMode;
    VertexFormat fFormat;
    std::uint32_t fVerticesAllocated;
    std::uint32_t fIndicesAllocated;
    bool fStoredOnGPU;
    ColorArray* fPerVertexColors;
    Vertex* fVertexData;
    std::uint16_t* fIndexData;
    std::uint32_t fVerticesUsed;
    std::uint32_t fIndicesUsed;
    ExtensionBlock* fExtension;
};

static_assert(sizeof(Geometry::Vertex) == 44, "vertex layout is shared with the backends");
static_assert(sizeof(Geometry::CompactVertex) == 20, "vertex layout is shared with the backends");

} // namespace Qel
