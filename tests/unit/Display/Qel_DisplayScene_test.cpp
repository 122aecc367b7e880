// Display objects in a real scene (a runtime's display, no Lua game): bounds,
// group ordering, hit testing and the release of removed objects.

#include "Display/Qel_ContainerObject.hpp"
#include "Display/Qel_Display.hpp"
#include "Display/Qel_DisplayObject.hpp"
#include "Display/Qel_GroupObject.hpp"
#include "Display/Qel_HitEvent.hpp"
#include "Display/Qel_HitTestNode.hpp"
#include "Display/Qel_Scene.hpp"
#include "Display/Qel_StageObject.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_Uniform.hpp"
#include "app/Qel_LinuxPlatform.hpp"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <memory>
#include <string>

namespace
{

using Qel::DisplayObject;
using Qel::GroupObject;
using Qel::Rect;

// Collects names in the order the finalizers of Box and NamedGroup run, each followed by a space.
// It is shared by all tests here, so SetUp clears it.
std::string sFinalized;

// A leaf with a w x h box centred on its origin; hits inside its stage bounds.
class Box : public DisplayObject
{
public:
    Box(const char* name, float w, float h) : fName(name), fW(w), fH(h) {}
    void Draw(Qel::Renderer&) const override {}
    void GetSelfBounds(Rect& r) const override { r = Rect(-fW / 2, -fH / 2, fW / 2, fH / 2); }
    bool HitTest(float x, float y) override
    {
        // Recorded during the call because the forced state is put back afterwards and could not
        // be seen from the test body.
        fForcedDuringTest = IsForceDraw();
        return GetStageBounds().HitTest(x, y);
    }
    void FinalizeSelf(lua_State* L) override
    {
        sFinalized += fName + " ";
        // The name is logged first, then the base class does its own finalizing, which the
        // override must not leave out.
        DisplayObject::FinalizeSelf(L);
    }
    std::string fName;
    float fW;
    float fH;
    bool fForcedDuringTest = false;
};

class NamedGroup : public GroupObject
{
public:
    NamedGroup(const char* name) : GroupObject(nullptr, nullptr), fName(name) {}
    void FinalizeSelf(lua_State* L) override
    {
        sFinalized += fName + " ";
        GroupObject::FinalizeSelf(L);
    }
    std::string fName;
};

// Exposes the candidate collection of a hit event.
class Probe : public Qel::TapEvent
{
public:
    // The point is converted to content coordinates once, here, before any candidates are
    // collected.
    Probe(const Qel::Display& display, float x, float y) : TapEvent(1, x, y) { ToContent(display); }
    // Names of the hit leaves, top-most first, depth first.
    std::string Collect(Qel::Display& display)
    {
        Qel::StageObject& stage = display.GetStage();
        // The transform pass also settles what is off screen, so moves and a new culling rect set
        // since the last pass count in this query.
        stage.UpdateTransform(Qel::Matrix::Identity());
        Qel::HitTestNode root(stage, nullptr);
        CollectHits(display, root);
        std::string names;
        Walk(root, names);
        return names;
    }

private:
    static void Walk(const Qel::HitTestNode& node, std::string& names)
    {
        // Siblings are taken in list order and each child's subtree is walked before the next
        // sibling, so a leaf's place in the string is its place among the candidates.
        for (auto* child = node.GetFirstChild(); child; child = child->GetNext())
        {
            // The cast yields null for groups: they add no name, but their children are still
            // visited below.
            if (auto* box = dynamic_cast<Box*>(&child->GetObject()))
            {
                names += box->fName + " ";
            }
            Walk(*child, names);
        }
    }
};

class DisplayScene : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform.reset(new Qel::LinuxPlatform("/tmp", "/tmp"));
        // The runtime is built on a reference to the platform, so the platform has to exist first.
        runtime.reset(new Qel::Runtime(*platform));
        sFinalized.clear();
    }
    Qel::Display& Display() { return runtime->GetDisplay(); }
    Qel::StageObject& Stage() { return Display().GetStage(); }
    Box* AddBox(GroupObject& parent, const char* name, float x, float y, float w = 10, float h = 10)
    {
        Box* box = new Box(name, w, h);
        // Index -1 appends, which puts the box on top of its siblings; false keeps its transform.
        // The parent owns the box from here on, and a test deletes it by hand only after Remove.
        parent.Insert(-1, box, false);
        box->Translate(x, y);
        return box;
    }
    std::string Hits(float x, float y) { return Probe(Display(), x, y).Collect(Display()); }

    // Members are destroyed in reverse order, so the runtime goes before the platform it was built
    // on. Keep this order of declaration.
    std::unique_ptr<Qel::LinuxPlatform> platform;
    std::unique_ptr<Qel::Runtime> runtime;
};

TEST_F(DisplayScene, InsertPositions)
{
    GroupObject& g = Stage();
    Box* a = AddBox(g, "a", 0, 0);
    Box* b = AddBox(g, "b", 0, 0);
    Box* c = AddBox(g, "c", 0, 0);
    auto order = [&g]()
    {
        std::string s;
        for (int i = 0; i < g.NumChildren(); ++i)
        {
            // The unchecked cast holds because the group contains nothing but boxes whenever this
            // is called; the nested group is inserted later.
            s += static_cast<Box&>(g.ChildAt(i)).fName;
        }
        return s;
    };
    g.Insert(2, a, false); // taken from before the target: lands at 2 - 1
    EXPECT_EQ("bac", order());
    // This restores abc. Index 3 then means the end and becomes 2 once a is taken out, giving bca.
    g.Insert(0, a, false);
    g.Insert(3, a, false);
    EXPECT_EQ("bca", order());
    g.Insert(-1, b, false);
    EXPECT_EQ("cab", order());
    // An index past the end is treated as the end, so c moves last.
    g.Insert(10, c, false);
    EXPECT_EQ("abc", order());
    // Three children have indices 0 to 2, so index 3 removes nothing and returns null.
    EXPECT_EQ(nullptr, g.Remove(3));
    EXPECT_EQ(c, g.Remove(2));
    EXPECT_EQ(nullptr, c->GetParent());
    // Remove hands the object back without deleting it, so the caller has to.
    delete c;

    // Moving between groups resets the transform only when asked.
    GroupObject* other = new GroupObject(nullptr, nullptr);
    g.Insert(-1, other, false);
    a->Translate(5, 5);
    other->Insert(-1, a, true);
    // The translation by 5 is gone because the last argument asked for a reset.
    EXPECT_EQ(0.f, a->GetGeometricProperty(DisplayObject::kOriginX));
    EXPECT_EQ(other, a->GetParent());
    EXPECT_EQ(&Stage(), a->GetStage());
    g.Insert(-1, &Stage(), false); // a stage is never inserted
    // The stage's children are now b and the new group: c was removed, a moved into the group, and
    // the attempt to insert the stage changed nothing.
    EXPECT_EQ(2, g.NumChildren());
    (void)b;
}

TEST_F(DisplayScene, BoundsFollowTransformsUpTheTree)
{
    GroupObject* group = new GroupObject(nullptr, nullptr);
    Stage().Insert(-1, group, false);
    Box* box = AddBox(*group, "box", 10, 0, 100, 50);

    Rect self;
    group->GetSelfBounds(self);
    // The group has no size of its own. Its bounds are the child's box, -50 to 50, shifted by the
    // child's x of 10.
    EXPECT_EQ(Rect(-40, -25, 60, 25).xMin, self.xMin);
    EXPECT_EQ(60.f, self.xMax);

    // Stale world matrices are walked without a transform pass.
    group->Translate(100, 200);
    group->Scale(2, 1, false);
    const Rect& bounds = box->GetStageBounds();
    EXPECT_FLOAT_EQ(20.f, bounds.xMin); // 100 + 2 * (10 - 50)
    EXPECT_FLOAT_EQ(220.f, bounds.xMax);
    EXPECT_FLOAT_EQ(175.f, bounds.yMin);
    // Content width includes the parents' scale: 100 * 2 = 200.
    EXPECT_EQ(200.f, box->GetGeometricProperty(DisplayObject::kContentWidth));

    // Width through the base resize: scale.
    box->SetGeometricProperty(DisplayObject::kWidth, 200);
    // The scale is the requested width over the self width, 200 / 100 = 2. The group's own scale
    // of 2 plays no part in it.
    EXPECT_FLOAT_EQ(2.f, box->GetGeometricProperty(DisplayObject::kScaleX));
    EXPECT_FLOAT_EQ(100.f, box->GetGeometricProperty(DisplayObject::kWidth))
        << "width reads the self bounds";

    // Anchors move the box against its origin.
    box->SetAnchorX(0.f);
    box->SetAnchorY(0.f);
    const Qel::Vertex2 offset = box->GetAnchorOffset();
    // Moving the anchor from the centre to the left and top edges shifts the box by half its
    // unscaled size, 100 / 2 and 50 / 2.
    EXPECT_EQ(50.f, offset.x);
    EXPECT_EQ(25.f, offset.y);
    // A reference point sets both anchors at once and replaces the zeros set above.
    box->SetReferencePoint(5);
    EXPECT_EQ(1.f, box->GetAnchorX());
    EXPECT_EQ(1.f, box->GetAnchorY());

    Qel::Vertex2 p = {0, 0};
    box->LocalToContent(p);
    box->ContentToLocal(p);
    EXPECT_NEAR(0.f, p.x, 1e-4);
    EXPECT_NEAR(0.f, p.y, 1e-4);
}

TEST_F(DisplayScene, InvalidationBits)
{
    Box* box = AddBox(Stage(), "box", 0, 0);
    Stage().UpdateTransform(Qel::Matrix::Identity());
    box->BuildStageBounds();
    // Clears the flags left by insertion and set-up, so whatever shows up later comes from the
    // single call under test.
    box->SetValid(0xFFFF);

    box->Translate(1e-8f, 0);
    EXPECT_EQ(0, box->GetDirtyFlags());

    box->SetAlpha(51);
    box->SetValid(0xFFFF);
    box->SetAlpha(127);
    EXPECT_EQ(DisplayObject::kColorFlag, box->GetDirtyFlags()) << "0.2 to 0.5: colour only";
    // Leaving alpha 0 also marks the stage bounds, unlike a change between two non-zero values.
    // The flags raised by going to 0 are cleared first so that they don't mix in.
    box->SetAlpha(0);
    box->SetValid(0xFFFF);
    box->SetAlpha(127);
    EXPECT_EQ(DisplayObject::kColorFlag | DisplayObject::kStageBoundsFlag, box->GetDirtyFlags());
}

TEST_F(DisplayScene, InvisibleHitTestableObjectKeepsItsWorldMatrix)
{
    Box* box = AddBox(Stage(), "box", 0, 0);
    box->SetVisible(false);
    box->SetHitTestable(true);
    box->Translate(30, 0);
    Stage().UpdateTransform(Qel::Matrix::Identity());
    // The transform pass skips hidden objects unless they are hit-testable, since hit testing
    // still needs their current position.
    EXPECT_EQ(30.f, box->GetSrcToDstMatrix().tx);

    Box* hidden = AddBox(Stage(), "hidden", 0, 0);
    hidden->SetVisible(false);
    hidden->Translate(30, 0);
    Stage().UpdateTransform(Qel::Matrix::Identity());
    // The pass left this object alone, so its flag stays set and its world matrix must not be
    // taken as current.
    EXPECT_TRUE(hidden->IsDirty(DisplayObject::kTransformFlag));
}

TEST_F(DisplayScene, HitCandidates)
{
    // On both axes bottom covers 40 to 60, top 45 to 65 and inner 47 to 57. So 52 lies in all
    // three, 65 just on the edge of top, and 66 in none.
    AddBox(Stage(), "bottom", 50, 50, 20, 20);
    Box* top = AddBox(Stage(), "top", 55, 55, 20, 20);
    GroupObject* group = new GroupObject(nullptr, nullptr);
    Stage().Insert(-1, group, false);
    Box* inner = AddBox(*group, "inner", 52, 52, 10, 10);

    EXPECT_EQ("inner top bottom ", Hits(52, 52)) << "top-most first";
    EXPECT_EQ("top ", Hits(65, 65)) << "edges count as inside";
    EXPECT_EQ("", Hits(66, 66));

    // Hidden but hit-testable: hit, and tested as forced.
    top->SetVisible(false);
    top->SetHitTestable(true);
    EXPECT_EQ("inner top bottom ", Hits(52, 52));
    EXPECT_TRUE(top->fForcedDuringTest);
    EXPECT_FALSE(top->IsForceDraw()) << "restored after the test";
    // Visibility is restored before alpha goes to 0, so alpha is the sole reason for the miss. It
    // stays 0 from here on, which is why top is absent from the later results.
    top->SetHitTestable(false);
    top->SetVisible(true);
    top->SetAlpha(0);
    EXPECT_EQ("inner bottom ", Hits(52, 52)) << "alpha 0 and not hit-testable";

    // A skipping group hides its subtree; a focus holder is no candidate.
    group->SetSkipsHitTest(true);
    EXPECT_EQ("bottom ", Hits(52, 52));
    group->SetSkipsHitTest(false);
    // The id is just a distinct non-null pointer value standing for a touch. Passing null below
    // gives the focus up again.
    Stage().SetFocus(inner, reinterpret_cast<const void*>(1));
    EXPECT_EQ("bottom ", Hits(52, 52));
    Stage().SetFocus(inner, nullptr);

    // Culled leaves are never hit, though the point is inside their bounds.
    AddBox(Stage(), "far", 500, 500);
    EXPECT_EQ("far ", Hits(500, 500)) << "no screen: nothing is culled";
    const Rect screen(0, 0, 320, 480);
    Stage().SetCullingBounds(&screen);
    // The box spans 490 to 510, wholly outside the 320 x 480 screen.
    EXPECT_EQ("", Hits(500, 500));
    EXPECT_EQ("inner bottom ", Hits(52, 52));
    // The stage outlives this test body, while the rect whose address it was given is a local, so
    // the culling bounds are reset before it goes.
    Stage().SetCullingBounds(nullptr);
}

TEST_F(DisplayScene, FocusPerTouch)
{
    Box* a = AddBox(Stage(), "a", 0, 0);
    Box* b = AddBox(Stage(), "b", 0, 0);
    const void* id = reinterpret_cast<const void*>(7);
    Stage().SetFocus(a, id);
    Stage().SetFocus(b, id);
    // Both boxes now hold the same id. The lookup returns the later one, b, while clearing below
    // acts on the first, a, so b remains the holder.
    EXPECT_EQ(b, Stage().GetFocus(id));
    Stage().SetFocus(nullptr, id); // clears the first holder
    EXPECT_EQ(b, Stage().GetFocus(id));
    EXPECT_EQ(nullptr, a->GetFocusId());
    // Objects without focus have a null id, yet looking up null must not return one of them.
    EXPECT_EQ(nullptr, Stage().GetFocus(nullptr));
    // Deleting a focus holder leaves no dangling entry.
    Stage().Release(Stage().Find(b));
    EXPECT_EQ(nullptr, Stage().GetFocus(id));
}

TEST_F(DisplayScene, OrphansAreFinalizedChildrenFirstThenDeleted)
{
    NamedGroup* outer = new NamedGroup("outer");
    Stage().Insert(-1, outer, false);
    NamedGroup* inner = new NamedGroup("inner");
    outer->Insert(-1, inner, false);
    AddBox(*inner, "leaf1", 0, 0);
    AddBox(*inner, "leaf2", 0, 0);
    AddBox(*outer, "sibling", 0, 0);

    Display().GetOrphanage().Insert(-1, outer, false);
    // Inserting into the orphanage takes the group out of its old parent, so no separate Remove is
    // needed.
    EXPECT_EQ(0, Stage().NumChildren());
    lua_State* L = luaL_newstate();
    Display().Collect(L);
    // Children go from last to first, and a group follows its own subtree: sibling, then leaf2,
    // leaf1 and inner, then outer.
    EXPECT_EQ("sibling leaf2 leaf1 inner outer ", sFinalized);
    EXPECT_EQ(0, Display().GetOrphanage().NumChildren());

    // The scene's own pacing releases orphans every 32nd frame.
    sFinalized.clear();
    AddBox(Display().GetOrphanage(), "late", 0, 0);
    // The count relies on no earlier call to the scene's Collect in this test: 31 calls leave the
    // orphan in place and the 32nd releases it.
    for (int i = 0; i < 31; ++i)
    {
        Display().GetScene().Collect();
    }
    EXPECT_EQ("", sFinalized);
    Display().GetScene().Collect();
    EXPECT_EQ("late ", sFinalized);
    lua_close(L);
}

// A resource that says when it is deleted.
class TrackedUniform : public Qel::Uniform
{
public:
    // The flag is held by reference and written in the destructor, so it has to outlive the
    // uniform.
    explicit TrackedUniform(bool& deleted)
        : Uniform(nullptr, Qel::Uniform::kScalar), fDeleted(deleted)
    {
    }
    ~TrackedUniform() override { fDeleted = true; }
    bool& fDeleted;
};

TEST_F(DisplayScene, ReleasedResourcesOutliveTheFramesThatMayUseThem)
{
    Box* box = AddBox(Stage(), "box", 0, 0);
    Qel::Scene& scene = Display().GetScene();
    // Wherever in the four-frame cycle it is queued, it goes 4 to 8 frames later.
    for (int offset = 0; offset < 4; ++offset)
    {
        SCOPED_TRACE(offset);
        // The extra frames shift the point in the cycle at which the next resource is queued.
        for (int i = 0; i < offset; ++i)
        {
            scene.Collect();
        }
        bool deleted = false;
        box->QueueRelease(new TrackedUniform(deleted));
        int frames = 0;
        // The limit of 20 ends the loop if the release does not come; the upper check below then
        // fails.
        while (!deleted && frames < 20)
        {
            scene.Collect();
            ++frames;
        }
        EXPECT_GE(frames, 4);
        EXPECT_LE(frames, 8);
    }
    // Off the stage there is no queue: deleted at once.
    Stage().Remove(Stage().Find(box));
    bool deleted = false;
    // QueueRelease takes ownership even without a stage, so the test frees the box but not the
    // uniform.
    box->QueueRelease(new TrackedUniform(deleted));
    EXPECT_TRUE(deleted);
    delete box;
}

TEST_F(DisplayScene, ContainersAreCulledGroupsAreNot)
{
    const Rect screen(0, 0, 320, 480);
    Stage().SetCullingBounds(&screen);
    auto* container = new Qel::ContainerObject(nullptr, nullptr, 20, 20);
    Stage().Insert(-1, container, false);
    AddBox(*container, "inside", 0, 0);
    container->Translate(500, 500);
    GroupObject* group = new GroupObject(nullptr, nullptr);
    Stage().Insert(-1, group, false);
    AddBox(*group, "far", 0, 0);
    group->Translate(500, 500);
    Stage().UpdateTransform(Qel::Matrix::Identity());
    // Container and group sit at the same off-screen place with a like child; the container alone
    // is marked.
    EXPECT_TRUE(container->IsOffScreen());
    EXPECT_FALSE(group->IsOffScreen());
    container->Translate(-400, -400);
    // The move adds to the position, 500 - 400 = 100, which is on screen again. The off-screen
    // state is settled by this pass.
    Stage().UpdateTransform(Qel::Matrix::Identity());
    EXPECT_FALSE(container->IsOffScreen());
    Stage().SetCullingBounds(nullptr);

    // Width only: the height stays; the bounds follow.
    container->SetSelfBounds(40, -1);
    EXPECT_EQ(40.f, container->GetWidth());
    EXPECT_EQ(20.f, container->GetHeight());
    // The new width is visible in the stage bounds without another transform pass.
    EXPECT_EQ(40.f, container->GetStageBounds().Width());
}

} // namespace
