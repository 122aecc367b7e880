/*
 * Checks how closed and open paths turn their outline, paints and matrix into vertices, and who
 * deletes the paints and geometry. A path tesselates into a source cache, and Update copies that
 * cache through the matrix into a geometry which it hands out through RenderData. Dirty flags
 * decide which of these stages run again, so many cases clear or set them by hand before looking
 * at the result. A fake observer stands between the path and the renderer: it records invalidation
 * bits and collects released geometry, and it has to outlive the paths that point to it.
 */
#include "Qel_Allocator.hpp"
#include "Qel_BitmapPaint.hpp"
#include "Qel_MPaintObserver.hpp"
#include "Qel_Matrix.hpp"
#include "Qel_OpenPath.hpp"
#include "Qel_Paint.hpp"
#include "Qel_RectPath.hpp"
#include "Qel_RenderData.hpp"
#include "Qel_ShapePath.hpp"
#include "Qel_TesselatorCircle.hpp"
#include "Qel_TesselatorPolygon.hpp"
#include "Qel_TesselatorRect.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

using Qel::ClosedPath;
using Qel::Geometry;
using Qel::Paint;

class FakeObserver : public Qel::MPaintObserver
{
public:
    // Released resources belong to this queue, so they are deleted here, after the test has had
    // the chance to count them.
    ~FakeObserver()
    {
        for (Qel::CPUResource* r : fReleased)
        {
            delete r;
        }
    }
    // Bits pile up until a test sets fBits back to 0, so a test that wants to see the effect of
    // one call clears them first.
    void Invalidate(std::uint32_t bits) override { fBits |= bits; }
    void InvalidateStage() override {}
    void QueueRelease(Qel::CPUResource* resource) override { fReleased.push_back(resource); }
    Qel::ShaderFactory* GetShaderFactory() const override { return nullptr; }
    Qel::Geometry* GetPaintGeometry(const Paint&) const override { return nullptr; }

    std::uint32_t fBits = 0;
    std::vector<Qel::CPUResource*> fReleased;
};

// A colour paint that reports its deletion.
class TracedPaint : public Paint
{
public:
    // The flag is written from the destructor, so it must outlive the paint; null means nobody is
    // watching.
    TracedPaint(std::uint32_t color, bool* deleted)
        : Paint(Qel_AllocatorSystem(), TextureHandle()), fDeleted(deleted)
    {
        SetColor(color);
    }
    ~TracedPaint() override
    {
        if (fDeleted)
        {
            *fDeleted = true;
        }
    }

private:
    bool* fDeleted;
};

// Returns a paint on the heap. SetFill and SetStroke take it over unless the path is marked as
// borrowing.
Paint* Color(std::uint32_t rgba, bool* deleted = nullptr)
{
    return new TracedPaint(rgba, deleted);
}

// The low byte is red and the high byte is alpha, so this is opaque red.
constexpr std::uint32_t kRed = 0xFF0000FFu;
constexpr std::uint32_t kClear = 0x000000FFu; // red with alpha 0

TEST(ShapePath, FillIsTesselatedOnceAndMovedByTheMatrix)
{
    // The observer sits outside the inner block, so the path is destroyed first and its releases
    // can be counted afterwards.
    FakeObserver observer;
    {
        std::unique_ptr<Qel::ShapePath> path(Qel::ShapePath::NewCircle(Qel_AllocatorSystem(), 5.f));
        path->SetObserver(&observer);
        path->SetFill(Color(kRed));
        Qel::RenderData fill;
        Qel::Matrix m;
        m.Translate(100.f, 50.f);
        path->Update(fill, m);
        ASSERT_EQ(&path->GetFillGeometry(), fill.fGeometry);
        const Geometry& g = path->GetFillGeometry();
        ASSERT_EQ(50u, g.GetVerticesUsed());
        // The first circle vertex is the rim point (5, 0); the matrix moves it by (100, 50) to
        // (105, 50).
        EXPECT_EQ(105.f, g.GetVertexData()[0].x);
        EXPECT_EQ(50.f, g.GetVertexData()[0].y);
        EXPECT_EQ(100.f, g.GetVertexData()[1].x);
        EXPECT_TRUE(observer.fBits & 0x04); // new vertices need colours
        EXPECT_EQ(0, path->GetDirtyFlags());

        // A move re-copies the cache without tesselating again.
        observer.fBits = 0;
        // Only the copied vertices are marked stale, so the tesselated source is still valid. The
        // matrix now holds (0, 50), which puts the first vertex at x = 5.
        path->Invalidate(ClosedPath::kFillVertices);
        m.Translate(-100.f, 0.f);
        path->Update(fill, m);
        EXPECT_EQ(5.f, g.GetVertexData()[0].x);
        // Fresh tesselation would have raised the colour bit again, as the first update did.
        EXPECT_EQ(0u, observer.fBits);

        // Translate moves what was already copied.
        path->Translate(1.f, 2.f);
        // Translate edits the geometry in place with no Update in between: 5 + 1 and 50 + 2.
        EXPECT_EQ(6.f, g.GetVertexData()[0].x);
        EXPECT_EQ(52.f, g.GetVertexData()[0].y);
    }
    // The fill geometry went to the observer's release queue, not the heap;
    // a path with no stroke never made a stroke geometry.
    EXPECT_EQ(1u, observer.fReleased.size());
}

TEST(ShapePath, FillReplacementRules)
{
    std::unique_ptr<Qel::ShapePath> path(Qel::ShapePath::NewCircle(Qel_AllocatorSystem(), 5.f));
    // Clears every dirty flag of the new path, so the flags read below come from SetFill alone.
    path->SetValid(0xFFFF);
    bool firstDeleted = false;
    path->SetFill(Color(kRed, &firstDeleted));
    EXPECT_EQ(ClosedPath::kFillSource | ClosedPath::kFillTextureSource, path->GetDirtyFlags());

    // Replacing a fill deletes the old one and leaves the caches alone.
    path->SetValid(0xFFFF);
    bool secondDeleted = false;
    // Going from no fill to a fill marks the sources stale, but swapping one fill for another does
    // not, since the outline is the same.
    path->SetFill(Color(kRed, &secondDeleted));
    EXPECT_TRUE(firstDeleted);
    EXPECT_EQ(0, path->GetDirtyFlags());
    path->SetFill(nullptr);
    EXPECT_TRUE(secondDeleted);

    // Borrowed fills are never deleted here.
    path->SetProperty(ClosedPath::kIsFillBorrowed, true);
    bool aDeleted = false;
    bool bDeleted = false;
    // The two flags are declared before the paints that write to them, so they are still alive
    // when the paints are destroyed at the end of the test.
    std::unique_ptr<Paint> a(Color(kRed, &aDeleted));
    std::unique_ptr<Paint> b(Color(kRed, &bDeleted));
    path->SetFill(a.get());
    path->SetFill(b.get());
    EXPECT_FALSE(aDeleted);

    // A locked fill refuses (and deletes) what is offered, and keeps the
    // same paint offered again.
    path->SetProperty(ClosedPath::kIsFillLocked, true);
    bool offeredDeleted = false;
    // The borrowed property is still set here, yet the refused paint is deleted: offering a new
    // paint to a locked fill gives it away.
    path->SetFill(Color(kRed, &offeredDeleted));
    EXPECT_TRUE(offeredDeleted);
    // Offering the current paint is the exception. Deleting it would leave the path and b with a
    // dangling pointer.
    path->SetFill(b.get());
    EXPECT_EQ(b.get(), path->GetFill());
    EXPECT_FALSE(bDeleted);
    // The lock has to go first, or the path would keep its fill. The path must also let go of b
    // before the end, because b is destroyed before the path.
    path->SetProperty(ClosedPath::kIsFillLocked, false);
    path->SetFill(nullptr);
    EXPECT_FALSE(bDeleted);
}

TEST(ShapePath, VisibilityAndBounds)
{
    std::unique_ptr<Qel::ShapePath> path(Qel::ShapePath::NewCircle(Qel_AllocatorSystem(), 10.f));
    path->SetFill(Color(kClear));
    // A fill with alpha 0 counts as invisible even though the paint is present.
    EXPECT_FALSE(path->IsFillVisible());
    path->GetFill()->SetColor(kRed);
    EXPECT_TRUE(path->IsFillVisible());

    path->SetStroke(Color(kRed));
    // A stroke needs both a visible paint and a width above 0.
    EXPECT_FALSE(path->IsStrokeVisible()); // no width
    // 200 + 56 = 256 is the smallest sum that would come out as 0 if it were kept in eight bits.
    path->SetInnerStrokeWidth(200);
    path->SetOuterStrokeWidth(56);
    EXPECT_TRUE(path->IsStrokeVisible()); // the sum is 256, no longer wrapped to 0
    EXPECT_EQ(256, path->GetStrokeWidth());
    path->SetInnerStrokeWidth(2);
    path->SetOuterStrokeWidth(0);
    EXPECT_TRUE(path->IsStrokeVisible());

    // An inner width alone does not grow the bounds; an outer one does.
    Qel::Rect bounds;
    path->GetSelfBounds(bounds);
    // The inner width of 2 lies within the shape, so the edge stays at the radius, 10.
    EXPECT_EQ(10.f, bounds.xMax);
    path->SetOuterStrokeWidth(3);
    path->GetSelfBounds(bounds);
    // The outer width is added to the radius on each side: 10 + 3 = 13.
    EXPECT_EQ(13.f, bounds.xMax);
    EXPECT_EQ(-13.f, bounds.yMin);

    // Circles refuse a resize; rectangles take it and re-tesselate.
    EXPECT_FALSE(path->SetSelfBounds(4.f, 4.f));
    std::unique_ptr<Qel::RectPath> rect(Qel::RectPath::NewRect(Qel_AllocatorSystem(), 10.f, 10.f));
    rect->SetValid(0xFFFF);
    // The negative height is ignored. The rectangle is centred on the origin, so width 30 gives
    // xMax 15 and the old height 10 still gives yMax 5.
    EXPECT_TRUE(rect->SetSelfBounds(30.f, -1.f));
    EXPECT_EQ(ClosedPath::kFillSource | ClosedPath::kStrokeSource, rect->GetDirtyFlags());
    rect->GetSelfBounds(bounds);
    EXPECT_EQ(15.f, bounds.xMax);
    EXPECT_EQ(5.f, bounds.yMax);
}

TEST(ShapePath, StrokeGeometryAndVertexColors)
{
    FakeObserver observer;
    std::unique_ptr<Qel::ShapePath> path(Qel::ShapePath::NewCircle(Qel_AllocatorSystem(), 15.f));
    path->SetObserver(&observer);
    path->SetStroke(Color(kRed));
    path->SetOuterStrokeWidth(1);
    path->SetInnerStrokeWidth(1);

    // Colouring a vertex before anything was generated sizes the colours
    // by the expected count; they still cover every generated vertex.
    const std::int32_t expected = path->GetStrokeVertexCount();
    // The result says whether a colour changed, so repeating the same colour, or using an index
    // outside 0 to expected - 1, gives false.
    EXPECT_TRUE(path->SetStrokeVertexColor(expected - 1, kRed));
    EXPECT_FALSE(path->SetStrokeVertexColor(expected - 1, kRed)); // unchanged
    EXPECT_FALSE(path->SetStrokeVertexColor(expected, kRed));
    EXPECT_FALSE(path->SetStrokeVertexColor(-1, kRed));

    Qel::RenderData fill;
    Qel::RenderData stroke;
    // Update takes only the fill's data as an argument, so the stroke's is lent by pointer. It is
    // taken back right after, so that the path keeps no pointer to a local.
    path->SetStrokeData(&stroke);
    path->Update(fill, Qel::Matrix::Identity());
    path->SetStrokeData(nullptr);
    EXPECT_EQ(nullptr, fill.fGeometry); // no fill paint
    ASSERT_EQ(&path->GetStrokeGeometry(), stroke.fGeometry);
    const Geometry& g = path->GetStrokeGeometry();
    EXPECT_EQ(std::uint32_t(expected), g.GetVerticesUsed());
    // The colour array may be longer than the geometry but never shorter, or drawing would read
    // past its end.
    EXPECT_GE(path->GetStrokeVertexColors().size(), g.GetVerticesUsed());
    EXPECT_EQ(kRed, path->GetStrokeVertexColors()[std::size_t(expected - 1)]);
    // Vertices nobody coloured are filled with opaque white when the array is made.
    EXPECT_EQ(0xFFFFFFFFu, path->GetStrokeVertexColors()[0]);

    // The fill and the stroke geometry go to the release queue, not the heap.
    path.reset();
    EXPECT_EQ(2u, observer.fReleased.size());
}

TEST(ShapePath, RectangleWithMovedCornersIsProjective)
{
    std::unique_ptr<Qel::RectPath> path(Qel::RectPath::NewRect(Qel_AllocatorSystem(), 10.f, 10.f));
    path->SetFill(Color(kRed));
    Qel::RenderData fill;
    path->Update(fill, Qel::Matrix::Identity());
    const Geometry& g = path->GetFillGeometry();
    ASSERT_EQ(4u, g.GetVerticesUsed());
    // An undistorted rectangle has q = 1, so its texture coordinates are the plain ones.
    EXPECT_EQ(1.f, g.GetVertexData()[3].q);
    EXPECT_EQ(1.f, g.GetVertexData()[3].u);

    Qel::TesselatorRect& rect = path->GetRectTesselator();
    // The offsets pull both top corners inwards by 2.5, so the top edge shrinks from 10 to 5 while
    // the bottom stays 10.
    rect.SetCornerOffset(Qel::TesselatorRect::kX1, 2.5f);
    rect.SetCornerOffset(Qel::TesselatorRect::kX4, -2.5f);
    // The offsets went straight to the tesselator, so the test marks the path's caches stale
    // itself before updating.
    path->Invalidate(0xC4);
    path->Update(fill, Qel::Matrix::Identity());
    const Geometry::Vertex* v = g.GetVertexData();
    EXPECT_EQ(-2.5f, v[0].x);
    // The diagonals now cut each other 1 to 2, measured from the top. The top-left corner gets q =
    // (1 + 2) / 2 = 1.5 and the bottom-right one q = (2 + 1) / 1 = 3.
    EXPECT_NEAR(1.5f, v[0].q, 1e-5f);
    EXPECT_NEAR(3.f, v[3].q, 1e-5f);
    // (q u, q v, q): bottom-right corner (1, 1) at q 3.
    EXPECT_NEAR(3.f, v[3].u, 1e-5f);
    EXPECT_NEAR(3.f, v[3].v, 1e-5f);
}

TEST(ShapePath, TextureTransformReachesTheGeometry)
{
    std::unique_ptr<Qel::RectPath> path(Qel::RectPath::NewRect(Qel_AllocatorSystem(), 10.f, 10.f));
    // The path owns this paint once it is set as the fill; the raw pointer is good only while the
    // path keeps it.
    auto* image = new Qel::BitmapPaint(Qel_AllocatorSystem(), Paint::TextureHandle());
    path->SetFill(image);
    Qel::RenderData fill;
    path->Update(fill, Qel::Matrix::Identity());
    const Geometry& g = path->GetFillGeometry();
    EXPECT_EQ(1.f, g.GetVertexData()[3].u);

    // A texture scale of a half draws the middle half of the image.
    image->GetTransform().Scale(0.5f, 0.5f, true);
    // The transform is changed behind the paint's back, so its flag must be raised for Update to
    // notice.
    image->Invalidate(Paint::kTextureTransformFlag);
    path->Update(fill, Qel::Matrix::Identity());
    // Scaling about the centre 0.5 takes u = 1 to 0.5 + 0.5 * 0.5 = 0.75, and u = 0 to 0.25.
    EXPECT_FLOAT_EQ(0.75f, g.GetVertexData()[3].u);
    EXPECT_FLOAT_EQ(0.25f, g.GetVertexData()[0].u);
    // Update has used up the paint's flag as well as the path's own, so the next frame starts with
    // nothing to do.
    EXPECT_FALSE(image->IsDirty(Paint::kTextureTransformFlag));
    EXPECT_EQ(0, path->GetDirtyFlags());

    // Asking for the coordinates (path.textureVertices) does not swallow a
    // change the geometry has not seen yet.
    image->GetTransform().Scale(1.f, 1.f, true);
    image->Invalidate(Paint::kTextureTransformFlag);
    Qel::VertexArray uv(Qel_AllocatorSystem());
    // The coordinates go to the caller's array only. Had this call cleared the paint's flag, the
    // Update below would leave the geometry at 0.75.
    path->UpdateFillTexture(uv);
    EXPECT_FLOAT_EQ(1.f, uv[3].x);
    path->Update(fill, Qel::Matrix::Identity());
    EXPECT_FLOAT_EQ(1.f, g.GetVertexData()[3].u);
}

TEST(ShapePath, PolygonDepthFollowsSourcePoints)
{
    std::unique_ptr<Qel::ShapePath> path(Qel::ShapePath::NewPolygon(Qel_AllocatorSystem()));
    auto* polygon = static_cast<Qel::TesselatorPolygon*>(path->GetTesselator());
    Qel::PathVertexData& source = path->GetFillSource();
    // Depths are stored per contour point and indices per generated vertex; the indices link the
    // two, because triangulation repeats and reorders the points.
    auto* z = source.FindOrAddVertexExtension(Qel::DisplayPath::ZValuesKey, true);
    auto* indices = source.FindOrAddInstanceExtension(Qel::DisplayPath::SourceIndicesKey, true);
    ASSERT_TRUE(z && indices);
    // The polygon writes into this array while it tesselates, so it has to be attached before the
    // first Update.
    polygon->SetSourceIndices(indices);
    const Qel::Vertex2 square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    polygon->SetContour(square, 4);
    for (float depth : {0.1f, 0.2f, 0.3f, 0.4f})
    {
        // One depth per contour point, in contour order, so point 2 at (10, 10) gets 0.3.
        z->Append(depth);
    }
    path->SetFill(Color(kRed));
    Qel::RenderData fill;
    path->Update(fill, Qel::Matrix::Identity());
    const Geometry& g = path->GetFillGeometry();
    // Four points make two triangles of three vertices each.
    ASSERT_EQ(6u, g.GetVerticesUsed());
    EXPECT_EQ(Geometry::kTriangles, g.GetPrimitiveType());
    for (std::uint32_t i = 0; i < 6; ++i)
    {
        // The triangle order is not assumed: each vertex is looked up through its own index. A
        // vertex with index 2 must have x = 10 and z = 0.3.
        const Qel::Vertex2& p = polygon->GetContour()[(*indices)[std::int32_t(i)]];
        EXPECT_EQ(p.x, g.GetVertexData()[i].x);
        EXPECT_EQ((*z)[(*indices)[std::int32_t(i)]], g.GetVertexData()[i].z);
    }
}

TEST(OpenPath, PointsBoundsAndWidth)
{
    Qel::OpenPath path(Qel_AllocatorSystem());
    // Index -1 appends; any other index inserts before the point that is there now.
    path.Insert(-1, {0, 0});
    path.Insert(-1, {10, 10});
    path.Insert(1, {5, 5}); // strictly inside: the bounds stay
    EXPECT_EQ(5.f, path.GetPoints()[1].x);
    EXPECT_EQ(10.f, path.GetBounds().xMax);
    path.Insert(-1, {0, 10});
    path.Insert(-1, {-4, 3});

    // The points are now (0, 0), (5, 5), (10, 10), (0, 10), (-4, 3), so index 1 is the inner one.
    path.Remove(1); // inside: kept as is
    EXPECT_EQ(-4.f, path.GetBounds().xMin);
    // After that removal index 3 is (-4, 3), the point that held xMin at -4. Without it the left
    // edge is 0 again.
    path.Remove(3); // on the edge: rebuilt from the rest
    EXPECT_EQ(0.f, path.GetBounds().xMin);
    path.Remove(9); // past the end: nothing
    EXPECT_EQ(3, path.GetPoints().Length());

    path.SetStrokeWidth(-3.f);
    // A negative width becomes 0, and at width 0 even an opaque stroke paint is not visible.
    EXPECT_EQ(0.f, path.GetStrokeWidth());
    path.SetStroke(Color(kRed));
    EXPECT_FALSE(path.IsStrokeVisible());

    Qel::OpenPath line(Qel_AllocatorSystem());
    line.Insert(-1, {0, 0});
    line.Insert(-1, {100, 0});
    line.SetStrokeWidth(4.f);
    Qel::Rect bounds;
    line.GetSelfBounds(bounds);
    // At width 4 the bounds grow by 5 on each side, also beyond the ends of the line, which is
    // more than the half width of 2.
    EXPECT_EQ(-5.f, bounds.xMin);
    EXPECT_EQ(-5.f, bounds.yMin);
    EXPECT_EQ(105.f, bounds.xMax);
    EXPECT_EQ(5.f, bounds.yMax);
}

TEST(OpenPath, StrokeStrip)
{
    FakeObserver observer;
    Qel::OpenPath path(Qel_AllocatorSystem());
    path.SetObserver(&observer);
    path.Insert(-1, {0, 0});
    path.Insert(-1, {20, 20});
    path.SetStrokeWidth(2.f);
    Qel::RenderData data;
    // An open path has no fill, so the data passed to Update receives the stroke geometry.
    path.Update(data, Qel::Matrix::Identity());
    EXPECT_EQ(nullptr, data.fGeometry); // nothing without a stroke paint

    path.SetStroke(Color(kRed));
    EXPECT_TRUE(path.IsStrokeVisible());
    EXPECT_EQ(6, path.GetStrokeVertexCount()); // 2 x 2 + 2 before generation
    // The colour is set while only the estimated count of 6 is known, and must still reach the 4
    // vertices made later.
    EXPECT_TRUE(path.SetStrokeVertexColor(0, 0xFF00FF00u));
    Qel::Matrix m;
    m.Translate(10.f, 20.f);
    path.Update(data, m);
    ASSERT_EQ(&path.GetStrokeGeometry(), data.fGeometry);
    const Geometry& g = path.GetStrokeGeometry();
    ASSERT_EQ(4u, g.GetVerticesUsed());
    // Half the width on each side of the first point, then moved.
    const float h = 0.70710678f;
    // The line runs at 45 degrees, so its unit normal is (0.7071, -0.7071). Half of width 2 is 1,
    // which puts the pair at the first point h to either side in x and y.
    EXPECT_NEAR(10.f + h, g.GetVertexData()[0].x, 1e-4f);
    EXPECT_NEAR(20.f - h, g.GetVertexData()[0].y, 1e-4f);
    EXPECT_NEAR(10.f - h, g.GetVertexData()[1].x, 1e-4f);
    EXPECT_TRUE(observer.fBits & 0x04);
    EXPECT_EQ(4, path.GetStrokeVertexCount()); // what was made
    EXPECT_EQ(0xFF00FF00u, g.GetPerVertexColorData()[0]);
}

// A moved path's fill (UpdateMovedFill) is byte for byte what a full
// update with the new matrix makes, for rectangles (with moved corners too),
// circles and polygons, under plain, rotated, scaled and flipped matrices;
// and it leaves the work to Update whenever more than the positions is stale.
TEST(ShapePath, MovedFillIsTheFullUpdate)
{
    // Scales, then rotates, then translates; the order matters because each call works on the
    // result of the one before.
    auto matrix = [](float sx, float sy, float degrees, float x, float y)
    {
        Qel::Matrix m;
        m.Scale(sx, sy);
        m.Rotate(degrees);
        m.Translate(x, y);
        return m;
    };
    // The mix includes fractions with no exact float form, flips through a negative scale, and
    // large offsets. Positions computed in a different order of operations could differ in the
    // last bit there.
    const Qel::Matrix matrices[] = {
        Qel::Matrix(),
        matrix(1.f, 1.f, 0.f, 123.4f, -56.7f),
        matrix(1.f, 1.f, 0.f, 0.1f, 0.2f),
        matrix(2.5f, 0.5f, 30.f, 400.f, 300.f),
        matrix(-1.f, 1.f, 90.f, -3.3f, 7.7f),
        matrix(0.75f, -2.f, 217.f, 1e4f, -1e4f),
    };
    enum Kind
    {
        kRect,
        kMovedCorners,
        kCircle,
        kPolygon
    };
    // Builds the same shape on each call, so the moved path and the freshly built one start out
    // equal.
    auto make = [](Kind kind) -> Qel::ShapePath*
    {
        switch (kind)
        {
        case kRect:
            return Qel::RectPath::NewRect(Qel_AllocatorSystem(), 26.f, 37.f);
        case kMovedCorners:
        {
            Qel::RectPath* path = Qel::RectPath::NewRect(Qel_AllocatorSystem(), 26.f, 37.f);
            // The offsets are set before the first Update, while nothing is cached, so no
            // invalidation is needed. They bring projective texture coordinates into the
            // comparison.
            path->GetRectTesselator().SetCornerOffset(Qel::TesselatorRect::kX1, 4.f);
            path->GetRectTesselator().SetCornerOffset(Qel::TesselatorRect::kY3, -2.5f);
            return path;
        }
        case kCircle:
            return Qel::ShapePath::NewCircle(Qel_AllocatorSystem(), 7.f);
        case kPolygon:
        {
            Qel::ShapePath* path = Qel::ShapePath::NewPolygon(Qel_AllocatorSystem());
            const Qel::Vertex2 points[] = {{0.f, 0.f}, {10.f, 0.f}, {10.f, 5.f}, {3.f, 9.f}};
            static_cast<Qel::TesselatorPolygon*>(path->GetTesselator())->SetContour(points, 4);
            return path;
        }
        }
        return nullptr;
    };
    auto vertices = [](const Geometry& g)
    {
        // Compares raw bytes instead of float values, so even 0 and -0 count as different, and
        // each vertex field is covered, not just the position.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(g.GetVertexData());
        return std::vector<std::uint8_t>(bytes,
                                         bytes + g.GetVerticesUsed() * sizeof(Geometry::Vertex));
    };
    for (Kind kind : {kRect, kMovedCorners, kCircle, kPolygon})
    {
        // Each pair of matrices is tried, equal ones too: 4 kinds * 6 * 6 = 144 runs.
        for (const Qel::Matrix& from : matrices)
        {
            for (const Qel::Matrix& to : matrices)
            {
                FakeObserver observer;
                std::unique_ptr<Qel::ShapePath> moved(make(kind));
                std::unique_ptr<Qel::ShapePath> built(make(kind));
                moved->SetObserver(&observer);
                built->SetObserver(&observer);
                moved->SetFill(Color(kRed));
                built->SetFill(Color(kRed));
                Qel::RenderData movedData;
                Qel::RenderData builtData;
                // The shortcut only rewrites positions in an existing geometry, so before the
                // first full Update it must refuse.
                EXPECT_FALSE(moved->UpdateMovedFill(movedData, from)); // nothing made yet
                moved->Update(movedData, from);
                // Marks what a plain move makes stale. The stale stroke vertices do not stop the
                // shortcut, as this path has no stroke.
                moved->Invalidate(ClosedPath::kFillVertices | ClosedPath::kStrokeVertices);
                ASSERT_TRUE(moved->UpdateMovedFill(movedData, to)) << kind;
                // The second path goes straight to the target matrix, so a match also shows that
                // nothing of the starting matrix is left in the moved one.
                built->Update(builtData, to);
                EXPECT_EQ(movedData.fGeometry, &moved->GetFillGeometry());
                EXPECT_EQ(vertices(moved->GetFillGeometry()), vertices(built->GetFillGeometry()))
                    << "kind " << kind << " to " << to.a << " " << to.b << " " << to.tx;
                // The shortcut must clear the flag itself, or the next Update would copy the same
                // vertices again.
                EXPECT_TRUE(moved->IsValid(ClosedPath::kFillVertices));
            }
        }
    }

    // More than the positions stale, or a stroke: the full update's work.
    struct Refusal
    {
        const char* fWhat;
        // Flags raised on top of kFillVertices; 0 adds none.
        std::uint16_t fStale;
        bool fStroke;
    };
    const Refusal refusals[] = {
        {"new fill texture coordinates", ClosedPath::kFillTexture, false},
        {"new fill source", ClosedPath::kFillSource, false},
        {"new indices", ClosedPath::kFillIndices, false},
        {"nothing stale", 0, false},
        {"a stroke", 0, true},
    };
    for (const Refusal& r : refusals)
    {
        FakeObserver observer;
        std::unique_ptr<Qel::ShapePath> path(make(kRect));
        path->SetObserver(&observer);
        path->SetFill(Color(kRed));
        if (r.fStroke)
        {
            path->SetStroke(Color(kRed));
            path->SetOuterStrokeWidth(2);
        }
        Qel::RenderData data;
        // A full update first makes the geometry and clears the flags, so a refusal below cannot
        // come from a path that was never built.
        path->Update(data, matrices[1]);
        // Positions are marked stale in each case but "nothing stale". The stroke case therefore
        // differs from an accepted move only by its stroke, and the first three only by their
        // extra flag.
        path->Invalidate(r.fStale | (r.fStale || r.fStroke ? ClosedPath::kFillVertices : 0));
        EXPECT_FALSE(path->UpdateMovedFill(data, matrices[3])) << r.fWhat;
    }
}

} // namespace
