/*
 * Keeps a geometry's vertices, indices and per-instance data where GL can draw them: in buffers,
 * or left in CPU memory with their addresses noted. Create chooses between the two, and Update
 * re-uploads, rebuilding the buffers when the geometry outgrows them. Bind and ResolveVertexFormat
 * then aim the vertex attributes at whichever store is in use. A null fPosition turns the same
 * pointer arithmetic into buffer offsets, so both stores share one attribute layout. A vertex
 * array object, where there is one, remembers the attribute state, so the order of binds and
 * unbinds matters throughout.
 */
#include "GL/Qel_GLGeometry.hpp"

#include "GL/Qel_GLFunctions.hpp"
#include "Qel_FormatExtensionList.hpp"

#include <algorithm>
#include <cstring>

namespace Qel
{

namespace
{

// Also the unit in which extended data is measured: extension values occupy whole slots of this
// size, placed after the base vertex they belong to.
const std::uint32_t kVertexSize = sizeof(Geometry::Vertex);
// Marks a geometry whose extension list Update has not met yet. As the largest 32-bit value it
// would pass for a buffer with room for any count, so Update turns it into 0 before comparing
// instance counts.
const std::uint32_t kNoInstances = 0xFFFFFFFFu;

enum StockAttribute
{
    // These values are attribute locations and must agree with the ones GLProgram::UpdateVersion
    // binds by name: 0 to 3 for the stock attributes, then 4 plus the index for each named
    // extension attribute.
    kPositionAttribute = 0,
    kTexCoordAttribute,
    kColorScaleAttribute,
    kUserDataAttribute,
    kFirstExtensionAttribute,
};

const std::uint8_t* Offset(std::uintptr_t value)
{
    // glVertexAttribPointer takes a pointer argument even when a buffer is bound, and then reads
    // it as a byte offset from the start of that buffer.
    return reinterpret_cast<const std::uint8_t*>(value);
}

// Bytes of the instance data of every instance-rate group, each group
// starting on a 44-byte boundary.
std::uint32_t InstanceBufferSize(const FormatExtensionList* list, std::uint32_t count)
{
    // Walks the groups in the order Update and ResolveVertexFormat use, since both find a group's
    // data by adding up the sizes of the instance-rate groups before it.
    std::uint32_t size = 0;
    const FormatExtensionList::Group* groups = list->GetGroups();
    const FormatExtensionList::Attribute* attributes = list->GetAttributes();
    for (std::uint16_t g = 0; g < list->GetGroupCount(); ++g)
    {
        if (groups[g].IsInstanceRate())
        {
            const auto& first = attributes[list->FirstAttributeOfGroup(g)];
            size += groups[g].GetVertexCount(count, first) * kVertexSize;
        }
    }
    return size;
}

} // namespace

// With all buffer names zero the geometry counts as drawn from CPU memory, and both capacities
// stay 0 until StorePointers or CreateBuffers runs.
GLGeometry::GLGeometry()
    : fPosition(nullptr), fCPUIndices(nullptr), fVertexArray(0), fVertexBuffer(0), fIndexBuffer(0),
      fInstanceBuffer(0), fInstancesInBuffer(kNoInstances), fVerticesOnGPU(0), fIndicesOnGPU(0),
      fVertexStride(kVertexSize), fStockStride(kVertexSize), fStockOffset(0),
      fCPUVertexSize(kVertexSize), fCompact(false)
{
}

namespace
{
// The stock attributes over vertices at `base` (an address, or an offset
// into the bound buffer), in the full or the compact layout.
void PointStockAttributes(std::uintptr_t base, bool compact, GLsizei stride)
{
    if (compact)
    {
        // Position, texture coordinates, colour; no user data, which the
        // programs drawing these never read (the attribute's constant value
        // stands in: zero, as a plain vertex's).
        glVertexAttribPointer(kPositionAttribute, 2, GL_FLOAT, GL_FALSE, stride, Offset(base));
        // Two floats of position fill bytes 0 to 7, two of texture coordinates 8 to 15, and the
        // four colour bytes start at 16.
        glVertexAttribPointer(kTexCoordAttribute, 2, GL_FLOAT, GL_FALSE, stride, Offset(base + 8));
        glVertexAttribPointer(kColorScaleAttribute, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                              Offset(base + 16));
        glDisableVertexAttribArray(kUserDataAttribute);
        glVertexAttrib4f(kUserDataAttribute, 0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    glVertexAttribPointer(kPositionAttribute, 3, GL_FLOAT, GL_FALSE, stride, Offset(base));
    // Here position and texture coordinates have three floats each, so they start at 0 and 12,
    // colour at 24 and user data at 28; the four user data floats end at byte 44, the full vertex
    // size.
    glVertexAttribPointer(kTexCoordAttribute, 3, GL_FLOAT, GL_FALSE, stride, Offset(base + 12));
    glVertexAttribPointer(kColorScaleAttribute, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          Offset(base + 24));
    glVertexAttribPointer(kUserDataAttribute, 4, GL_FLOAT, GL_FALSE, stride, Offset(base + 28));
    // Needed because a compact geometry may have switched this array off, and without a vertex
    // array object that setting carries over from one geometry to the next.
    glEnableVertexAttribArray(kUserDataAttribute);
}
} // namespace

// A stride other than the plain vertex size means extension slots lie between the vertices, so
// they can't be handed out as one packed run. With 44-byte vertices, a stock offset of 88 and
// first = 3, the result is fPosition + 88 + 132.
const std::uint8_t* GLGeometry::GetCPUVertexAddress(std::uint32_t first) const
{
    if (fVertexBuffer || fVertexArray || !fPosition || fStockStride != fCPUVertexSize)
    {
        return nullptr;
    }
    return fPosition + fStockOffset + std::size_t(first) * fCPUVertexSize;
}

// Leaves fStockStride and fStockOffset untouched, which is what lets RestoreStockAttributes go
// back to the earlier pointers after a streamed draw.
void GLGeometry::BindStreamedAttributes(std::uint32_t byteOffset) const
{
    // Offset(0) is null: the first vertex of the buffer.
    PointStockAttributes(byteOffset, fCompact, GLsizei(fCPUVertexSize));
}

// Reads fVertexBuffer to tell the two stores apart, so CreateBuffers must generate the buffer
// before calling this. In the buffer case the capacities are left for CreateBuffers to set.
void GLGeometry::StorePointers(const Geometry& geometry)
{
    fCompact = geometry.GetVertexFormat() == Geometry::kCompactVertex;
    fCPUVertexSize = geometry.GetVertexSize();
    const std::uint8_t* base = geometry.GetVertexBytes();
    if (fVertexBuffer)
    {
        base = nullptr; // buffer offsets
    }
    else
    {
        // A missing array gives a capacity of 0, so the capacity getters never promise vertices or
        // indices that have no memory behind them.
        fVerticesOnGPU = base ? geometry.GetVerticesAllocated() : 0;
        fCPUIndices = geometry.GetIndexData();
        fIndicesOnGPU = fCPUIndices ? geometry.GetIndicesAllocated() : 0;
    }
    // The other attributes follow at their offsets (PointStockAttributes).
    fPosition = base;
}

// Expects the target buffer to be bound to GL_ARRAY_BUFFER already. Extended data is preferred as
// the source; without it the plain vertex array is uploaded.
void GLGeometry::FillVertexBuffer(Geometry& geometry, std::uint32_t vertexSize)
{
    const void* data = geometry.GetExtendedVertexData();
    std::uint32_t available = 0;
    if (data)
    {
        // The base vertices live in their own array; bring them into the
        // extended data first, or the first upload would draw zeroed vertices.
        Geometry::Vertex* extended = geometry.GetWritableExtendedVertexData(&available);
        const FormatExtensionList* list = geometry.GetExtensionList();
        if (list && list->HasVertexRateData() && geometry.GetVertexData())
        {
            // Available counts 44-byte slots, and each vertex takes one slot plus its extras. With
            // 100 vertices, one extra slot each and 150 slots available, 150 / 2 = 75 vertices are
            // copied.
            std::uint32_t count = std::min(geometry.GetVerticesAllocated(),
                                           available / (list->ExtraVertexCount() + 1));
            SpliceVertexRateData(geometry.GetVertexData(), extended, list, count);
        }
        // From slots to bytes, to be comparable with size below.
        available *= kVertexSize;
    }
    else
    {
        data = geometry.GetVertexData();
        available = data ? geometry.GetVerticesAllocated() * kVertexSize : 0;
    }
    const std::uint32_t size = vertexSize * geometry.GetVerticesAllocated();
    // Allocate the whole buffer; fill only what the CPU side really holds.
    glBufferData(GL_ARRAY_BUFFER, size, nullptr, GL_STATIC_DRAW);
    if (data && available)
    {
        // The smaller size wins so that neither the buffer nor the CPU array is overrun; the rest
        // of the buffer has undefined contents until something is uploaded there.
        glBufferSubData(GL_ARRAY_BUFFER, 0, std::min(size, available), data);
    }
}

// Binds the vertex array first, so that the enabled arrays, the attribute pointers and the index
// buffer binding made below are all recorded in it.
void GLGeometry::CreateBuffers(Geometry& geometry, bool withVertexArray)
{
    const FormatExtensionList* list = geometry.GetExtensionList();
    const std::uint32_t vertexSize = FormatExtensionList::GetVertexSize(list);
    if (withVertexArray)
    {
        GLFunctions::GenVertexArrays(1, &fVertexArray);
        GLFunctions::BindVertexArray(fVertexArray);
    }
    glGenBuffers(1, &fVertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, fVertexBuffer);
    for (GLuint i = 0; i < kFirstExtensionAttribute; ++i)
    {
        // Must come before BindStockAttributes, which switches the user data array off again for a
        // compact geometry.
        glEnableVertexAttribArray(i);
    }
    FillVertexBuffer(geometry, vertexSize);
    fVertexStride = vertexSize;
    // Runs once fVertexBuffer is set, making fPosition null; BindStockAttributes then produces
    // offsets into the buffer bound above, and it also needs the fCompact flag set here.
    StorePointers(geometry);
    BindStockAttributes(vertexSize, 0);
    fVerticesOnGPU = geometry.GetVerticesAllocated();
    fIndicesOnGPU = 0;
    if (geometry.GetIndexData() && geometry.GetIndicesAllocated())
    {
        glGenBuffers(1, &fIndexBuffer);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, fIndexBuffer);
        // Indices are 16-bit, hence two bytes each.
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, 2 * geometry.GetIndicesAllocated(),
                     geometry.GetIndexData(), GL_STATIC_DRAW);
        fIndicesOnGPU = geometry.GetIndicesAllocated();
    }
    if (withVertexArray)
    {
        // The index buffer binding belongs to the vertex array, so the array is unbound while that
        // binding is still in place. Clearing the binding first would leave the array without
        // indices.
        GLFunctions::BindVertexArray(0);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (!withVertexArray)
    {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
}

// Reserves space without filling it; Update uploads the data. The count is remembered so that
// Update replaces the buffer only when more instances are needed.
void GLGeometry::CreateInstanceBuffer(const FormatExtensionList* list, std::uint32_t count)
{
    glGenBuffers(1, &fInstanceBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, fInstanceBuffer);
    glBufferData(GL_ARRAY_BUFFER, InstanceBufferSize(list, count), nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    fInstancesInBuffer = count;
}

void GLGeometry::DestroyInstanceBuffer()
{
    if (fInstanceBuffer)
    {
        glDeleteBuffers(1, &fInstanceBuffer);
        fInstanceBuffer = 0;
    }
}

// Geometry that isn't stored on the GPU goes to Update, which finds no GL buffers and just records
// the CPU addresses.
void GLGeometry::Create(CPUResource* resource)
{
    Geometry& geometry = *static_cast<Geometry*>(resource);
    if (!geometry.GetStoredOnGPU())
    {
        Update(resource);
        return;
    }
    CreateBuffers(geometry, GLFunctions::SupportsVertexArrays());
    const Geometry::ExtensionBlock* block = geometry.GetExtensionBlock();
    const FormatExtensionList* list = geometry.GetExtensionList();
    if (block && block->fInstanceCount && list && list->HasInstanceRateData())
    {
        CreateInstanceBuffer(list, block->fInstanceCount);
    }
}

// Works in order: grow the buffers if they are too small, then upload vertices, instance data and
// indices. CPU-drawn geometry needs just its addresses refreshed, as its arrays may have been
// reallocated.
void GLGeometry::Update(CPUResource* resource)
{
    Geometry& geometry = *static_cast<Geometry*>(resource);
    const FormatExtensionList* list = geometry.GetExtensionList();
    const Geometry::ExtensionBlock* block = geometry.GetExtensionBlock();
    bool firstWithList = false;
    if (list && fInstancesInBuffer == kNoInstances)
    {
        fInstancesInBuffer = 0;
        // Buffers made before the list was seen may have been sized for plain vertices, so
        // vertex-rate data arriving with it forces a rebuild below even if the vertex count is
        // unchanged.
        firstWithList = true;
    }
    if (!fVertexArray && !fVertexBuffer)
    {
        StorePointers(geometry);
        return;
    }

    // Buffers grow but don't shrink: with room for 100 vertices, 120 allocated ones cause a
    // rebuild while 80 reuse what is there.
    if (geometry.GetVerticesAllocated() > fVerticesOnGPU ||
        geometry.GetIndicesAllocated() > fIndicesOnGPU ||
        (firstWithList && list->HasVertexRateData()))
    {
        // Taken before the name is cleared, so that the rebuilt geometry keeps the kind of setup
        // it had. The vertex array is remade too because its pointers refer to the buffer being
        // deleted.
        const bool withVertexArray = fVertexArray != 0;
        if (fVertexArray)
        {
            GLFunctions::DeleteVertexArrays(1, &fVertexArray);
            fVertexArray = 0;
        }
        glDeleteBuffers(1, &fVertexBuffer);
        fVertexBuffer = 0;
        if (fIndexBuffer)
        {
            glDeleteBuffers(1, &fIndexBuffer);
            fIndexBuffer = 0;
        }
        CreateBuffers(geometry, withVertexArray);
    }

    if (list && list->HasInstanceRateData() && block && fInstancesInBuffer < block->fInstanceCount)
    {
        DestroyInstanceBuffer();
        CreateInstanceBuffer(list, block->fInstanceCount);
    }

    // Without CPU vertices nothing more is uploaded, neither instance data nor indices.
    if (!geometry.GetVertexData())
    {
        return;
    }
    // Upload no more than the CPU side holds: a geometry that shrank keeps
    // its larger buffers but has a smaller array.
    glBindBuffer(GL_ARRAY_BUFFER, fVertexBuffer);
    if (list && list->HasVertexRateData())
    {
        std::uint32_t units = 0;
        Geometry::Vertex* extended = geometry.GetWritableExtendedVertexData(&units);
        const std::uint32_t factor = list->ExtraVertexCount() + 1;
        std::uint32_t count = std::min(geometry.GetVerticesAllocated(), units / factor);
        if (extended && count)
        {
            SpliceVertexRateData(geometry.GetVertexData(), extended, list, count);
            // SpliceVertexRateData has by now turned count from vertices into slots. With one
            // extra slot per vertex, 50 vertices become 100 slots or 4400 bytes, the same measure
            // as factor * 44 * 50 on the GPU side.
            const std::uint32_t onGPU = factor * kVertexSize * fVerticesOnGPU;
            glBufferSubData(GL_ARRAY_BUFFER, 0, std::min(onGPU, count * kVertexSize), extended);
        }
    }
    else
    {
        const std::uint32_t vertices = std::min(fVerticesOnGPU, geometry.GetVerticesAllocated());
        glBufferSubData(GL_ARRAY_BUFFER, 0, vertices * kVertexSize, geometry.GetVertexData());
    }

    if (list && list->HasInstanceRateData() && block && block->fInstanceCount && fInstanceBuffer)
    {
        glBindBuffer(GL_ARRAY_BUFFER, fInstanceBuffer);
        const FormatExtensionList::Group* groups = list->GetGroups();
        const FormatExtensionList::Attribute* attributes = list->GetAttributes();
        std::uint32_t offset = 0;
        std::size_t instanceArray = 0;
        for (std::uint16_t g = 0; g < list->GetGroupCount(); ++g)
        {
            if (!groups[g].IsInstanceRate())
            {
                continue;
            }
            const auto& first = attributes[list->FirstAttributeOfGroup(g)];
            const std::uint32_t size = groups[g].GetDataSize(block->fInstanceCount, first);
            if (instanceArray < block->fInstanceData.size())
            {
                const auto& data = block->fInstanceData[instanceArray];
                const std::uint32_t bytes = std::min<std::uint32_t>(size, data.size());
                if (bytes)
                {
                    glBufferSubData(GL_ARRAY_BUFFER, offset, bytes, data.data());
                }
            }
            // Advances even when a group has no data, so later groups still land where
            // ResolveVertexFormat looks for them. A group of 120 bytes takes up three 44-byte
            // slots, which puts the next one 132 bytes further on.
            ++instanceArray;
            offset += Geometry::Vertex::SizeInVertices(size) * kVertexSize;
        }
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    if (geometry.GetIndexData() && fIndexBuffer)
    {
        // With a vertex array still bound, the two index buffer binds below would be recorded in
        // it, and the last one would strip it of its indices.
        GLFunctions::BindVertexArray(0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, fIndexBuffer);
        const std::uint32_t indices = std::min(fIndicesOnGPU, geometry.GetIndicesAllocated());
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, 2 * indices, geometry.GetIndexData());
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
}

// Zeroing each name as it is deleted makes a second call harmless and lets HasVertexBuffer and its
// siblings answer correctly.
void GLGeometry::Destroy()
{
    if (fVertexArray)
    {
        GLFunctions::DeleteVertexArrays(1, &fVertexArray);
        fVertexArray = 0;
    }
    if (fVertexBuffer)
    {
        glDeleteBuffers(1, &fVertexBuffer);
        fVertexBuffer = 0;
    }
    if (fIndexBuffer)
    {
        glDeleteBuffers(1, &fIndexBuffer);
        fIndexBuffer = 0;
    }
    fPosition = nullptr;
    fCPUIndices = nullptr;
    DestroyInstanceBuffer();
}

void GLGeometry::Bind()
{
    if (fVertexArray)
    {
        GLFunctions::BindVertexArray(fVertexArray);
        return;
    }
    // Detaches any other geometry's vertex array, which would otherwise absorb the buffer bindings
    // and pointers set below.
    if (GLFunctions::SupportsVertexArrays())
    {
        GLFunctions::BindVertexArray(0);
    }
    // For CPU-drawn geometry both names are 0, which makes GL read the attribute pointers as plain
    // memory addresses.
    glBindBuffer(GL_ARRAY_BUFFER, fVertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, fIndexBuffer);
    // Point the stock attributes at this geometry now, so that a draw never
    // reads another geometry's memory; a vertex-format command refines them.
    BindStockAttributes(fVertexStride, 0);
}

void GLGeometry::BindStockAttributes(std::uint32_t stride, std::uint32_t byteOffset)
{
    if (fCompact)
    {
        // One layout only, and no vertex extensions.
        stride = fCPUVertexSize;
    }
    // Recorded for GetCPUVertexAddress and RestoreStockAttributes, so stock pointers that should
    // persist have to be set through this method.
    fStockStride = stride;
    fStockOffset = byteOffset;
    PointStockAttributes(reinterpret_cast<std::uintptr_t>(fPosition) + byteOffset, fCompact,
                         GLsizei(stride));
}

const void* GLGeometry::GetIndexPointer() const
{
    // With an index buffer bound, null means offset 0 within it.
    return fIndexBuffer ? nullptr : static_cast<const void*>(fCPUIndices);
}

// Aims the attributes at a draw's data, extensions included. A vertex array already holds the
// stock pointers, so those are set again only without one, and firstVertex then moves them. For
// full vertices firstVertex counts 44-byte slots rather than strides: with a stride of 88, a value
// of 2 begins at byte 88, the second extended vertex.
void GLGeometry::ResolveVertexFormat(const FormatExtensionList* list, std::uint32_t stride,
                                     std::uint32_t firstVertex,
                                     const Geometry::Vertex* instanceData,
                                     std::uint32_t instanceCount)
{
    if (fVertexBuffer && (!fVertexArray || (list && list->HasVertexRateData())))
    {
        if (fVertexArray)
        {
            GLFunctions::BindVertexArray(fVertexArray);
        }
        glBindBuffer(GL_ARRAY_BUFFER, fVertexBuffer);
    }
    if (!fVertexArray)
    {
        BindStockAttributes(stride, fCPUVertexSize * firstVertex);
    }
    if (list)
    {
        const FormatExtensionList::Group* groups = list->GetGroups();
        const FormatExtensionList::Attribute* attributes = list->GetAttributes();
        const std::uint8_t* instanceAddress = reinterpret_cast<const std::uint8_t*>(instanceData);
        std::uint32_t instanceOffset = 0;
        std::uint32_t attributeIndex = 0;
        for (std::uint16_t g = 0; g < list->GetGroupCount(); ++g)
        {
            const FormatExtensionList::Group& group = groups[g];
            const FormatExtensionList::Attribute& first = attributes[attributeIndex];
            const std::uint8_t* start = nullptr;
            std::uint32_t groupStride = 0;
            if (group.IsInstanceRate())
            {
                // A window group moves on by one attribute per instance instead of by the whole
                // group, so neighbouring instances share most of their values.
                groupStride = group.IsWindow() ? first.GetSize() : group.fSize;
                if (fVertexBuffer)
                {
                    // glVertexAttribPointer captures the buffer bound at the time of the call, so
                    // each group binds its own source before its attributes are set.
                    glBindBuffer(GL_ARRAY_BUFFER, fInstanceBuffer);
                    start = Offset(instanceOffset);
                    instanceOffset +=
                        Geometry::Vertex::SizeInVertices(group.GetDataSize(instanceCount, first)) *
                        kVertexSize;
                }
                else
                {
                    start = instanceAddress;
                    if (instanceAddress)
                    {
                        instanceAddress += group.GetVertexCount(instanceCount, first) * kVertexSize;
                    }
                }
            }
            else
            {
                groupStride = stride;
                if (fVertexBuffer)
                {
                    glBindBuffer(GL_ARRAY_BUFFER, fVertexBuffer);
                    // Extension data begins one slot in, right after the base vertex, and repeats
                    // with the full stride.
                    start = Offset(kVertexSize);
                }
                else
                {
                    start = fPosition + kVertexSize * firstVertex + kVertexSize;
                }
            }
            for (std::uint16_t i = 0; i < group.fCount; ++i)
            {
                const FormatExtensionList::Attribute& attribute = attributes[attributeIndex + i];
                glVertexAttribPointer(
                    kFirstExtensionAttribute + attributeIndex + i, GLint(attribute.GetComponents()),
                    attribute.fType != 0 ? GL_FLOAT : GL_UNSIGNED_BYTE,
                    attribute.IsNormalized() ? GL_TRUE : GL_FALSE, GLsizei(groupStride),
                    start ? start + attribute.GetOffset() : nullptr);
            }
            attributeIndex += group.fCount;
        }
    }
    // The pointers set above keep their buffers; this only stops later calls from using the
    // binding by accident.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// The slots in between are left alone, as they hold the extension values. With one extra slot,
// vertices 0, 1 and 2 go to slots 0, 2 and 4 and count changes from 3 to 6. The destination needs
// room for count times factor slots; a null list gives a plain copy.
void GLGeometry::SpliceVertexRateData(const Geometry::Vertex* vertices,
                                      Geometry::Vertex* destination,
                                      const FormatExtensionList* list, std::uint32_t& count)
{
    const std::uint32_t factor = list ? list->ExtraVertexCount() + 1 : 1;
    for (std::uint32_t k = 0; k < count; ++k)
    {
        destination[k * factor] = vertices[k];
    }
    count *= factor;
}

} // namespace Qel
