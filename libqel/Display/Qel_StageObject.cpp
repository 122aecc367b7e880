/*
 * Acts as the root of a display tree and records which objects hold the touch focus. Per-touch
 * focus is kept in two places that must agree: the list here holds the objects, and each object
 * holds its touch id. Lookups drop entries whose id has been cleared, and ForgetFocus removes an
 * object before it goes away, from this stage and from the scene's current one. Invalidation and
 * display access are forwarded to the scene.
 */
#include "Qel_StageObject.hpp"

#include "Qel_Display.hpp"
#include "Qel_Scene.hpp"

#include <algorithm>

namespace Qel
{

StageObject::StageObject(Qel_Allocator* allocator, Scene& scene)
    : GroupObject(allocator, nullptr), fScene(scene), fPreviousStage(nullptr), fFocus(nullptr),
      fCullingBounds(nullptr)
{
    // A stage is its own root, so the stage pointer refers to the object itself.
    fStage = this;
    SetClassName("StageObject");
}

StageObject::~StageObject()
{
    delete fPreviousStage;
    // Children leave while the focus records they clear still exist.
    std::vector<DisplayObject*> children;
    // The loop walks a local list while fChildren is already empty, so a change to fChildren
    // during a delete cannot disturb the iteration.
    children.swap(fChildren);
    for (DisplayObject* child : children)
    {
        delete child;
    }
    fFocusObjects.clear();
    fFocus = nullptr;
}

// The bounds come from the display's content size and do not depend on the children.
void StageObject::GetSelfBounds(Rect& rect) const
{
    const Display& display = GetDisplay();
    rect = Rect(0.f, 0.f, static_cast<float>(display.ContentWidth()),
                static_cast<float>(display.ContentHeight()));
}

const LuaProxyVTable& StageObject::ProxyVTable() const
{
    return StageProxyVTable();
}

bool StageObject::ShouldOffsetWithAnchor() const
{
    return IsProperty(kIsV1Compatibility) || IsProperty(kIsAnchorChildren);
}

void StageObject::SetV1Compatibility(bool newValue)
{
    GroupObject::SetV1Compatibility(newValue);
    // Turning the mode on moves the anchor to 0, 0. Turning it off leaves the anchor where it is.
    if (newValue)
    {
        SetAnchorX(0.f);
        SetAnchorY(0.f);
    }
}

// An object already in the list keeps its position and just gets the new id. Two objects may hold
// the same id, and clearing by id alone then releases the one added earlier. With both arguments
// null nothing happens.
void StageObject::SetFocus(DisplayObject* object, const void* touchId)
{
    if (object && touchId)
    {
        if (std::find(fFocusObjects.begin(), fFocusObjects.end(), object) == fFocusObjects.end())
        {
            fFocusObjects.push_back(object);
        }
        object->SetFocusId(touchId);
    }
    else if (object)
    {
        auto it = std::find(fFocusObjects.begin(), fFocusObjects.end(), object);
        if (it != fFocusObjects.end())
        {
            fFocusObjects.erase(it);
        }
        object->SetFocusId(nullptr);
    }
    else if (touchId)
    {
        for (auto it = fFocusObjects.begin(); it != fFocusObjects.end(); ++it)
        {
            if ((*it)->GetFocusId() == touchId)
            {
                (*it)->SetFocusId(nullptr);
                fFocusObjects.erase(it);
                break;
            }
        }
    }
}

DisplayObject* StageObject::GetFocus(const void* touchId)
{
    if (!touchId)
    {
        return nullptr;
    }
    // An object's id can be cleared without going through this list, so stale entries are removed
    // before the search.
    fFocusObjects.erase(std::remove_if(fFocusObjects.begin(), fFocusObjects.end(),
                                       [](DisplayObject* o) { return !o->GetFocusId(); }),
                        fFocusObjects.end());
    // Searched from the back, so of two objects with the same touch id the one added later wins.
    for (auto it = fFocusObjects.rbegin(); it != fFocusObjects.rend(); ++it)
    {
        if ((*it)->GetFocusId() == touchId)
        {
            return *it;
        }
    }
    return nullptr;
}

void StageObject::ForgetFocus(DisplayObject* object)
{
    if (fFocus == object)
    {
        fFocus = nullptr;
    }
    auto it = std::find(fFocusObjects.begin(), fFocusObjects.end(), object);
    if (it != fFocusObjects.end())
    {
        fFocusObjects.erase(it);
        object->SetFocusId(nullptr);
    }
    // The current stage keeps the focus of every tree on screen.
    StageObject& current = fScene.CurrentStage();
    if (&current != this && current.fFocus == object)
    {
        current.fFocus = nullptr;
    }
    // Skipped when this is the current stage, since its list was handled above.
    if (&current != this)
    {
        auto jt = std::find(current.fFocusObjects.begin(), current.fFocusObjects.end(), object);
        if (jt != current.fFocusObjects.end())
        {
            current.fFocusObjects.erase(jt);
        }
    }
}

void StageObject::InvalidateScene()
{
    fScene.Invalidate();
}

bool StageObject::IsCurrentStage() const
{
    return &fScene.CurrentStage() == this;
}

Display& StageObject::GetDisplay() const
{
    return fScene.GetDisplay();
}

} // namespace Qel
