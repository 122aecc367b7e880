#include "Qel_GroupObject.hpp"

#include "Qel_BitmapMask.hpp"
#include "Qel_BitmapPaint.hpp"
#include "Qel_Display.hpp"
#include "Qel_LuaProxy.hpp"
#include "Qel_Renderer.hpp"
#include "Qel_Scene.hpp"
#include "Qel_StageObject.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace Qel
{

GroupObject::GroupObject(Qel_Allocator* allocator, StageObject* stage)
    : fAllocator(allocator), fStage(stage)
{
    SetClassName("GroupObject");
}

GroupObject::~GroupObject()
{
    // Children may look up their stage while going away; detach them first.
    std::vector<DisplayObject*> children;
    children.swap(fChildren);
    for (DisplayObject* child : children)
    {
        delete child;
    }
}

bool GroupObject::UpdateTransform(const Matrix& parentToDstSpace)
{
    const bool changed = DisplayObject::UpdateTransform(parentToDstSpace);
    SetPropertyFlag(kHasPreparedChildren, false);
    if (!ShouldHitTest())
    {
        return changed;
    }
    if (IsRoot() || !fParent)
    {
        if (!fStage || fStage != this)
        {
            // A root keeps the stage it was made with.
        }
    }
    else
    {
        fStage = fParent->GetStage();
    }

    Rect screen;
    const Rect* culling = nullptr;
    const Display* preparing = nullptr;
    if (fStage)
    {
        if (fStage->PreparesInTransformWalk())
        {
            preparing = &fStage->GetDisplay();
        }
        culling = fStage->GetCullingBounds();
        if (!culling)
        {
            screen = fStage->GetDisplay().GetScreenContentBounds();
            culling = &screen;
        }
    }
    // A group that hands a move or a fade down to its children prepares
    // them in the preparation walk, once (they would be prepared again
    // there).
    if (fDirtyFlags & (kGeometryFlag | kColorFlag))
    {
        preparing = nullptr;
    }
    bool allPrepared = preparing != nullptr;
    for (DisplayObject* child : fChildren)
    {
        child->UpdateAlphaCumulative(AlphaCumulative());
        if (changed)
        {
            child->Invalidate(kGeometryFlag | kTransformFlag);
        }
        child->UpdateTransform(fTransformMatrix);
        if (culling && child->ShouldHitTest() && !child->SkipsCulling() && child->CanCull())
        {
            child->BuildStageBounds();
            child->CullOffscreen(*culling);
        }
        // What the preparation walk would do for it next (this group is
        // prepared there too: it is shown), while the object is in cache; a
        // clean one's Prepare would do nothing.
        if (preparing && child->IsProperty(kPreparesInTransformWalk) && !child->IsOffScreen() &&
            child->IsDirty(kPrepareMask))
        {
            child->Prepare(*preparing);
        }
        allPrepared =
            allPrepared && (child->IsOffScreen() || (child->IsProperty(kPreparesInTransformWalk) &&
                                                     child->IsValid(kPrepareMask)));
    }
    SetPropertyFlag(kHasPreparedChildren, allPrepared);
    return changed;
}

void GroupObject::Prepare(const Display& display)
{
    DisplayObject::Prepare(display);
    if (ShouldHitTest() || IsForceDraw())
    {
        const DirtyFlags inherited = fDirtyFlags & (kGeometryFlag | kColorFlag);
        // Every child prepared in the transform walk just before, or off
        // screen, and nothing to hand down: the walk below would do nothing.
        const bool walk = inherited || !IsProperty(kHasPreparedChildren);
        for (std::size_t i = 0; walk && i < fChildren.size(); ++i)
        {
            DisplayObject* child = fChildren[i];
            if (child->IsOffScreen())
            {
                continue;
            }
            if (inherited)
            {
                child->Invalidate(inherited);
            }
            else if (child->IsProperty(kPreparesInTransformWalk) && child->IsValid(kPrepareMask))
            {
                // Prepared in the transform walk, or unchanged since its
                // last preparation: its Prepare would do nothing.
                continue;
            }
            child->Prepare(display);
        }
        SetValid(kPrepareMask);
    }
    SetPropertyFlag(kHasPreparedChildren, false);
    // A group that is not drawn has not updated its transform or its
    // children: its flags stay dirty until it is drawn again, or it would
    // come back with the matrix it had when it was hidden.
}

void GroupObject::Draw(Renderer& renderer) const
{
    const bool prepared = IsValid(kPrepareMask);
    const bool shouldDraw =
        (prepared && IsVisible() && (Alpha() > 0 || IsForceDraw())) || IsForceDraw();
    if (!shouldDraw)
    {
        return;
    }
    Texture* maskTexture = fMask && fMaskUniform ? fMask->GetPaint().GetTexture() : nullptr;
    if (maskTexture)
    {
        renderer.PushMask(maskTexture, fMaskUniform);
    }
    for (const DisplayObject* child : fChildren)
    {
        if (child->IsOffScreen())
        {
            continue;
        }
        child->WillDraw(renderer);
        child->Draw(renderer);
        child->DidDraw(renderer);
    }
    if (maskTexture)
    {
        renderer.PopMask();
    }
}

void GroupObject::GetSelfBounds(Rect& rect) const
{
    rect.SetEmpty();
    for (const DisplayObject* child : fChildren)
    {
        Rect bounds;
        child->GetSelfBounds(bounds);
        if (bounds.IsEmpty())
        {
            continue;
        }
        float dx = 0.f;
        float dy = 0.f;
        if (child->GetTrimmedFrameOffset(dx, dy, false))
        {
            bounds.Translate(dx, dy);
        }
        child->GetMatrix().ApplyToRect(bounds);
        rect.Union(bounds);
    }
}

bool GroupObject::HitTest(float, float)
{
    return true;
}

bool GroupObject::CanCull() const
{
    return false;
}

const LuaProxyVTable& GroupObject::ProxyVTable() const
{
    return GroupProxyVTable();
}

bool GroupObject::ShouldOffsetWithAnchor() const
{
    return IsProperty(kIsAnchorChildren);
}

void GroupObject::DidInsertChild(bool changedParent)
{
    if (changedParent)
    {
        Invalidate(kStageBoundsFlag);
    }
    else
    {
        InvalidateStage();
    }
}

void GroupObject::DidRemoveChild()
{
    Invalidate(kStageBoundsFlag);
}

void GroupObject::Insert(int index, DisplayObject* child, bool resetTransform)
{
    if (!child)
    {
        return;
    }
    const GroupObject* childGroup = child->AsGroupObject();
    if (childGroup && childGroup->GetStage() == childGroup)
    {
        return;
    }
    // A group inside its own subtree would make the tree a cycle. Only a
    // group with children can be an ancestor of this one, so building a deep
    // chain (each new group inserted into the last) never walks the chain.
    // The same holds through a group drawn by an object: a snapshot in its
    // own group, or in a group inside its group.
    if (child == this)
    {
        return;
    }
    if ((childGroup && childGroup->NumChildren() > 0) || child->DrawsGroups())
    {
        for (const DisplayObject* p = this; p;)
        {
            if (p == child)
            {
                return;
            }
            const GroupObject* g = p->AsGroupObject();
            p = g && g->fDrawnBy ? g->fDrawnBy : static_cast<const DisplayObject*>(p->GetParent());
        }
    }
    GroupObject* oldParent = child->IsRoot() ? nullptr : child->GetParent();
    const int count = NumChildren();
    int target = index < 0 ? count : std::min(index, count);

    if (oldParent == this)
    {
        const int current = Find(child);
        if (current == target)
        {
            return;
        }
        fChildren.erase(fChildren.begin() + current);
        if (current < target)
        {
            --target;
        }
        fChildren.insert(fChildren.begin() + target, child);
        DidInsertChild(false);
        return;
    }

    if (resetTransform)
    {
        child->GetTransform().Reset();
    }
    if (oldParent)
    {
        const int at = oldParent->Find(child);
        if (at >= 0)
        {
            oldParent->fChildren.erase(oldParent->fChildren.begin() + at);
        }
        child->fParent = nullptr;
        oldParent->DidRemoveChild();
    }
    child->SetParent(this);
    fChildren.insert(fChildren.begin() + target, child);
    DidInsertChild(true);
}

bool GroupObject::CanNest(const DisplayObject& child) const
{
    // The child's level: one below this group, whose ancestors are counted
    // up to the root (a stage's children are at level 1).
    int level = 1;
    for (const GroupObject* p = this; !p->IsRoot() && p->GetParent(); p = p->GetParent())
    {
        if (++level > kMaxNesting)
        {
            return false;
        }
    }
    // The levels below the child, without recursion: a walk over its groups.
    std::vector<std::pair<const GroupObject*, int>> pending;
    if (const GroupObject* top = child.AsGroupObject())
    {
        pending.emplace_back(top, level);
    }
    while (!pending.empty())
    {
        const GroupObject* group = pending.back().first;
        const int at = pending.back().second;
        pending.pop_back();
        if (group->fChildren.empty())
        {
            continue;
        }
        if (at + 1 > kMaxNesting)
        {
            return false;
        }
        for (const DisplayObject* c : group->fChildren)
        {
            if (const GroupObject* g = c->AsGroupObject())
            {
                pending.emplace_back(g, at + 1);
            }
        }
    }
    return true;
}

DisplayObject* GroupObject::Remove(int index)
{
    if (index < 0 || index >= NumChildren())
    {
        return nullptr;
    }
    DisplayObject* child = fChildren[static_cast<size_t>(index)];
    fChildren.erase(fChildren.begin() + index);
    child->fParent = nullptr;
    DidRemoveChild();
    return child;
}

int GroupObject::Find(const DisplayObject* child) const
{
    auto it = std::find(fChildren.begin(), fChildren.end(), child);
    return it == fChildren.end() ? -1 : static_cast<int>(it - fChildren.begin());
}

void GroupObject::Release(int index)
{
    if (index < 0 || index >= NumChildren())
    {
        return;
    }
    DisplayObject* child = fChildren[static_cast<size_t>(index)];
    fChildren.erase(fChildren.begin() + index);
    delete child;
    DidRemoveChild();
}

namespace
{

void FinalizeTree(lua_State* L, DisplayObject& object, StageObject* currentStage)
{
    if (GroupObject* group = object.AsGroupObject())
    {
        for (int i = group->NumChildren() - 1; i >= 0; --i)
        {
            FinalizeTree(L, group->ChildAt(i), currentStage);
        }
    }
    if (currentStage)
    {
        currentStage->ForgetFocus(&object);
    }
    object.FinalizeSelf(L);
}

} // namespace

void GroupObject::ReleaseChildren(lua_State* L)
{
    StageObject* current = fStage ? &fStage->GetScene().CurrentStage() : nullptr;
    // A finalize listener may insert or remove objects; work from the end
    // and look again every step.
    while (!fChildren.empty())
    {
        const int last = NumChildren() - 1;
        DisplayObject* child = fChildren[static_cast<size_t>(last)];
        FinalizeTree(L, *child, current);
        // Mostly still the last child: a search from the front made
        // releasing a large group quadratic.
        const int at = last < NumChildren() && fChildren[static_cast<size_t>(last)] == child
                           ? last
                           : Find(child);
        if (at >= 0)
        {
            fChildren.erase(fChildren.begin() + at);
            delete child;
            DidRemoveChild();
        }
    }
}

void GroupObject::FinalizeChildren(lua_State* L)
{
    for (int i = NumChildren() - 1; i >= 0; --i)
    {
        FinalizeTree(L, ChildAt(i), nullptr);
    }
}

} // namespace Qel
