#pragma once

#include "Qel_GPUResource.hpp"
#include "Qel_Geometry.hpp"

#include <cstdint>

namespace Qel
{

class FormatExtensionList;

// The GL side of a geometry. Geometry kept on the GPU gets a vertex buffer
// (and index and instance buffers as needed) inside a vertex array object
// when the driver offers them; other geometry (the per-frame batch buffers)
// is drawn straight from CPU memory.
class GLGeometry : public GPUResource
{
public:
    GLGeometry();

    void Create(CPUResource* resource) override;
    void Update(CPUResource* resource) override;
    void Destroy() override;

    void Bind();
    void BindStockAttributes(std::uint32_t stride, std::uint32_t byteOffset);
    void ResolveVertexFormat(const FormatExtensionList* list, std::uint32_t stride,
                             std::uint32_t firstVertex, const Geometry::Vertex* instanceData,
                             std::uint32_t instanceCount);

    bool HasVertexBuffer() const { return fVertexBuffer != 0; }
    // Where vertex `first` of a geometry drawn from CPU memory starts, as the
    // stock attributes point now with the plain vertex layout; null when the
    // geometry has a vertex buffer or another layout is in effect.
    const std::uint8_t* GetCPUVertexAddress(std::uint32_t first) const;
    // Points the stock attributes at the buffer bound to GL_ARRAY_BUFFER,
    // from `byteOffset`, with this geometry's vertex layout. The next Bind or
    // format resolution points them back at the geometry.
    void BindStreamedAttributes(std::uint32_t byteOffset) const;
    // Bytes of one vertex as the geometry keeps them in CPU memory (the full
    // or the compact vertex).
    std::uint32_t GetCPUVertexSize() const { return fCPUVertexSize; }
    // Points the stock attributes back where they were before streaming.
    void RestoreStockAttributes() { BindStockAttributes(fStockStride, fStockOffset); }
    bool HasVertexArray() const { return fVertexArray != 0; }
    bool HasIndexBuffer() const { return fIndexBuffer != 0; }
    // Vertices and indices that may be drawn from (GPU buffers or CPU arrays).
    std::uint32_t GetVertexCapacity() const { return fVerticesOnGPU; }
    std::uint32_t GetIndexCapacity() const { return fIndicesOnGPU; }
    // What glDrawElements takes: an offset into the index buffer, or the CPU
    // indices.
    const void* GetIndexPointer() const;

    // Copies `count` base vertices into every (extra + 1)-th unit of the
    // destination; count becomes the number of units.
    static void SpliceVertexRateData(const Geometry::Vertex* vertices,
                                     Geometry::Vertex* destination, const FormatExtensionList* list,
                                     std::uint32_t& count);

private:
    void StorePointers(const Geometry& geometry);
    void CreateBuffers(Geometry& geometry, bool withVertexArray);
    void FillVertexBuffer(Geometry& geometry, std::uint32_t vertexSize);
    void CreateInstanceBuffer(const FormatExtensionList* list, std::uint32_t count);
    void DestroyInstanceBuffer();

    // Where the vertices start: their CPU address, or null (offset 0) in
    // the geometry's own vertex buffer.
    const std::uint8_t* fPosition;
    const std::uint16_t* fCPUIndices;
    std::uint32_t fVertexArray;
    std::uint32_t fVertexBuffer;
    std::uint32_t fIndexBuffer;
    std::uint32_t fInstanceBuffer;
    std::uint32_t fInstancesInBuffer;
    std::uint32_t fVerticesOnGPU;
    std::uint32_t fIndicesOnGPU;
    std::uint32_t fVertexStride;
    // The stock attributes as last pointed: stride and offset in bytes.
    std::uint32_t fStockStride;
    std::uint32_t fStockOffset;
    std::uint32_t fCPUVertexSize;
    bool fCompact;
};

} // namespace Qel
