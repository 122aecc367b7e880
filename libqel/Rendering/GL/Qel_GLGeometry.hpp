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

    const std::uint8_t* fPosition;
    const std::uint8_t* fTexCoord;
    const std::uint8_t* fColorScale;
    const std::uint8_t* fUserData;
    const std::uint16_t* fCPUIndices;
    std::uint32_t fVertexArray;
    std::uint32_t fVertexBuffer;
    std::uint32_t fIndexBuffer;
    std::uint32_t fInstanceBuffer;
    std::uint32_t fInstancesInBuffer;
    std::uint32_t fVerticesOnGPU;
    std::uint32_t fIndicesOnGPU;
    std::uint32_t fVertexStride;
};

} // namespace Qel
