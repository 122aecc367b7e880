#pragma once

#include "Qel_GroupObject.hpp"

namespace Qel
{

class Display;
class Scene;

// The root group of a tree. Keeps the touch focus of objects and can
// override the culling rectangle.
class StageObject : public GroupObject
{
public:
    StageObject(Qel_Allocator* allocator, Scene& scene);
    ~StageObject() override;

    void GetSelfBounds(Rect& rect) const override;
    const LuaProxyVTable& ProxyVTable() const override;
    bool ShouldOffsetWithAnchor() const override;
    void SetV1Compatibility(bool newValue) override;

    // Per-touch focus: object and id set or replace; object alone clears
    // its entry; id alone clears the first entry with that id.
    void SetFocus(DisplayObject* object, const void* touchId);
    DisplayObject* GetFocus(const void* touchId);
    // The single focus object (hit events go to it first).
    DisplayObject* GetFocus() const { return fFocus; }
    void SetFocus(DisplayObject* object) { fFocus = object; }
    // Drops every focus reference to object (it is going away).
    void ForgetFocus(DisplayObject* object);

    void InvalidateScene();
    bool IsCurrentStage() const;
    Scene& GetScene() const { return fScene; }
    Display& GetDisplay() const;

    // When set, replaces the screen rectangle for culling; an empty
    // rectangle turns culling off.
    const Rect* GetCullingBounds() const { return fCullingBounds; }
    void SetCullingBounds(const Rect* bounds) { fCullingBounds = bounds; }

    // Set by the scene's render around its transform walk, which a
    // preparation walk follows at once: plain shapes are prepared in the
    // transform walk (see kPreparesInTransformWalk). Other transform walks
    // (hit tests, captures) leave preparing to their own preparation walk.
    bool PreparesInTransformWalk() const { return fPreparesInTransformWalk; }
    void SetPreparesInTransformWalk(bool value) { fPreparesInTransformWalk = value; }

    static const LuaProxyVTable& StageProxyVTable();

private:
    Scene& fScene;
    StageObject* fPreviousStage;
    DisplayObject* fFocus;
    std::vector<DisplayObject*> fFocusObjects;
    const Rect* fCullingBounds;
    bool fPreparesInTransformWalk = false;
};

} // namespace Qel
