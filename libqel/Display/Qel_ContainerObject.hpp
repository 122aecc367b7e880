#pragma once

#include "Qel_GroupObject.hpp"

namespace Qel
{

class Texture;
class Uniform;

// A group that clips its children to its own width x height rectangle: it
// draws through a mask over the display's shared container-mask texture,
// hit-tests only inside the rectangle and, unlike a plain group, is culled.
class ContainerObject : public GroupObject
{
public:
    ContainerObject(Qel_Allocator* allocator, StageObject* stage, float width, float height);
    ~ContainerObject() override;

    // Once: takes the display's container-mask texture and makes the uniform.
    void Initialize(Display& display);

    bool UpdateTransform(const Matrix& parentToDstSpace) override;
    void Draw(Renderer& renderer) const override;
    void GetSelfBounds(Rect& rect) const override;
    void GetSelfBoundsForAnchor(Rect& rect) const override;
    bool HitTest(float contentX, float contentY) override;
    bool CanCull() const override { return true; }
    void SetSelfBounds(float width, float height) override;

    float GetWidth() const { return fWidth; }
    float GetHeight() const { return fHeight; }

private:
    // The anchor offset when the children do not move with the anchor.
    bool OffsetsClip() const;
    void UpdateClip();

    Texture* fMaskTexture;
    Uniform* fMaskUniform;
    float fWidth;
    float fHeight;
};

} // namespace Qel
