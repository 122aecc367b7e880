#pragma once

#include <cstdint>

namespace Qel
{

class Geometry;
class Paint;
class MPaintObserver;
class PathVertexData;
class Renderer;
struct Matrix;
struct Rect;
struct RenderData;
template <typename T> class Array;

// The geometric source of a drawn object: it owns the object's vertex
// caches and render geometry and refreshes them each frame from what its
// dirty bits say is stale.
//
// The observer is the object that owns the path (and its paints): it is
// told what to rebuild and takes geometry the renderer may still use.
class DisplayPath
{
public:
    // Flags of UpdateGeometry.
    enum CopyFlags : std::uint32_t
    {
        kCopyVertices = 0x1,
        kCopyTexture = 0x2,
        kCopyIndices = 0x4,
    };

    // Keys of the vertex cache's extra arrays: per-vertex depth values, and
    // for each tesselated vertex the index of its contour point.
    static const void* const ZValuesKey;
    static const void* const SourceIndicesKey;

    DisplayPath();
    virtual ~DisplayPath();

    DisplayPath(const DisplayPath&) = delete;
    DisplayPath& operator=(const DisplayPath&) = delete;

    // Regenerates what is stale and points the render data at the geometry.
    virtual void Update(RenderData& data, const Matrix& srcToDst) = 0;
    virtual void UpdateResources(Renderer& renderer) const = 0;
    // Moves the already transformed geometry (a pure translation of the object).
    virtual void Translate(float dx, float dy) = 0;
    virtual void GetSelfBounds(Rect& rect) const = 0;

    // The Lua userdata standing for the path (made on first use by its
    // property adapter): the link is cut from whichever side goes first.
    struct ProxyBox
    {
        DisplayPath* fPath;
    };
    ProxyBox* GetProxyBox() const { return fProxyBox; }

    // The Lua userdata of a paint the path owns. The path cuts the link when
    // the paint goes; the userdata clears the path's slot when collected.
    struct PaintProxyBox
    {
        Paint* fPaint;
        PaintProxyBox** fSlot;
    };
    static void ReleasePaintProxy(PaintProxyBox*& slot);
    void SetProxyBox(ProxyBox* box) { fProxyBox = box; }

    MPaintObserver* GetObserver() const { return fObserver; }
    virtual void SetObserver(MPaintObserver* observer) { fObserver = observer; }

    // Copies the vertex cache into the geometry: positions through the
    // matrix (with depth values when the cache has them), texture
    // coordinates (q = 1) and indices, as flags ask. The geometry grows
    // when it has fewer vertices or indices allocated than the cache holds.
    static void UpdateGeometry(Geometry& geometry, const PathVertexData& data,
                               const Matrix& srcToDst, std::uint32_t flags,
                               const Array<std::uint16_t>* indices);

protected:
    MPaintObserver* fObserver;
    ProxyBox* fProxyBox;
};

} // namespace Qel
