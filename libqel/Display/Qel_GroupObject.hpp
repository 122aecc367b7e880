#pragma once

#include "Qel_DisplayObject.hpp"

#include <cstddef>
#include <vector>

namespace Qel
{

// An ordered list of children, drawn first to last (the first is bottom-most).
// Groups own their children and pass the transform, alpha and culling pass
// down to them.
class GroupObject : public DisplayObject
{
public:
    GroupObject(Qel_Allocator* allocator, StageObject* stage);
    ~GroupObject() override;

    bool UpdateTransform(const Matrix& parentToDstSpace) override;
    void Prepare(const Display& display) override;
    void Draw(Renderer& renderer) const override;
    void GetSelfBounds(Rect& rect) const override;
    bool HitTest(float contentX, float contentY) override;
    bool CanCull() const override;
    const LuaProxyVTable& ProxyVTable() const override;
    GroupObject* AsGroupObject() override { return this; }
    const GroupObject* AsGroupObject() const override { return this; }
    bool ShouldOffsetWithAnchor() const override;
    // Children lie wherever they were put.
    bool IsGeometryCentered() const override { return false; }

    virtual void DidInsertChild(bool changedParent);
    virtual void DidRemoveChild();

    // A negative index, or one past the end, appends.
    void Insert(int index, DisplayObject* child, bool resetTransform);

    // How deep groups may nest below their stage. The scene's update, draw
    // and hit-test walks go down one call per level, so nesting is limited
    // where the thread's stack still holds every walk with room to spare.
    static constexpr int kMaxNesting = 2000;
    // Whether `child` (with what it holds) fits into this group without
    // nesting deeper than kMaxNesting.
    bool CanNest(const DisplayObject& child) const;
    // Takes the child out (not deleted); null when the index is out of range.
    DisplayObject* Remove(int index);
    int Find(const DisplayObject* child) const;
    void Release(int index);
    // Finalizes (children first, last child first) and deletes every child.
    void ReleaseChildren(lua_State* L);
    void FinalizeChildren(lua_State* L);

    int NumChildren() const { return static_cast<int>(fChildren.size()); }
    DisplayObject& ChildAt(int index) const { return *fChildren[static_cast<std::size_t>(index)]; }

    StageObject* GetStage() const { return fStage; }
    void SetStage(StageObject* stage) { fStage = stage; }
    // A root group drawn by an object of the scene (a snapshot's group and
    // canvas): that object stands where the group's parent would, so
    // nothing the object is inside goes into the group.
    void SetDrawnBy(const DisplayObject* object) { fDrawnBy = object; }
    Qel_Allocator* GetAllocator() const { return fAllocator; }

    static const LuaProxyVTable& GroupProxyVTable();

protected:
    Qel_Allocator* fAllocator;
    StageObject* fStage;
    std::vector<DisplayObject*> fChildren;
    const DisplayObject* fDrawnBy = nullptr;
};

} // namespace Qel
