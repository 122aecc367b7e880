/*
 * Keeps a path's cached vertices and its extra arrays, which are looked up by key. Both kinds of
 * extension go through one linear search that compares keys by address, not by content, and each
 * Add method searches first, so a key occurs at most once in its list.
 */
#include "Qel_PathVertexData.hpp"

namespace Qel
{

namespace
{

template <typename T, typename List> T* Find(const List& list, const void* key)
{
    if (!key)
    {
        return nullptr;
    }
    for (const auto& e : list)
    {
        if (e.fKey == key)
        {
            // fArray is mutable, so even a const list hands out an array the caller can fill; this
            // is why the const Find methods return plain pointers.
            return &e.fArray;
        }
    }
    return nullptr;
}

} // namespace

PathVertexData::PathVertexData(Qel_Allocator* allocator)
    : fVertices(allocator), fTexVertices(allocator), fAllocator(allocator)
{
}

PathVertexData::~PathVertexData() = default;

void PathVertexData::Clear()
{
    fVertices.Empty();
    fTexVertices.Empty();
}

bool PathVertexData::AddVertexExtension(const void* key)
{
    if (!key || FindVertexExtension(key))
    {
        return false;
    }
    fVertexExtensions.emplace_front(key, fAllocator);
    return true;
}

PathVertexData::FloatArray* PathVertexData::FindVertexExtension(const void* key) const
{
    return Find<FloatArray>(fVertexExtensions, key);
}

PathVertexData::FloatArray* PathVertexData::FindOrAddVertexExtension(const void* key, bool create)
{
    FloatArray* found = FindVertexExtension(key);
    // With create false a missing key leaves the list as it was and gives null. A null key gives
    // null even with create true, because Add refuses it.
    if (!found && create && AddVertexExtension(key))
    {
        found = FindVertexExtension(key);
    }
    return found;
}

bool PathVertexData::AddInstanceExtension(const void* key)
{
    if (!key || FindInstanceExtension(key))
    {
        return false;
    }
    fInstanceExtensions.emplace_front(key, fAllocator);
    return true;
}

PathVertexData::IndexArray* PathVertexData::FindInstanceExtension(const void* key) const
{
    return Find<IndexArray>(fInstanceExtensions, key);
}

PathVertexData::IndexArray* PathVertexData::FindOrAddInstanceExtension(const void* key, bool create)
{
    IndexArray* found = FindInstanceExtension(key);
    if (!found && create && AddInstanceExtension(key))
    {
        found = FindInstanceExtension(key);
    }
    return found;
}

} // namespace Qel
