/*
 * Clips a group to a rectangle by drawing it under a mask texture. Whenever the transform or the
 * size changes, UpdateTransform rebuilds a matrix that takes content points to mask coordinates
 * and writes it into the uniform; Draw then pushes the mask, draws the children and pops it.
 * Initialize must run first, or the children are drawn without a clip.
 */
#include "Qel_ContainerObject.hpp"

#include "Qel_Display.hpp"
#include "Qel_MathConstants.hpp"
#include "Qel_Renderer.hpp"
#include "Qel_Uniform.hpp"

#include <cmath>
#include <cstring>

namespace Qel
{

ContainerObject::ContainerObject(Qel_Allocator* allocator, StageObject* stage, float width,
                                 float height)
    : GroupObject(allocator, stage), fMaskTexture(nullptr), fMaskUniform(nullptr), fWidth(width),
      fHeight(height)
{
    SetClassName("ContainerObject");
    SetPropertyFlag(kIsAnchorChildren, true);
    SetDirty(kContainerMaskFlag);
}

ContainerObject::~ContainerObject()
{
    // The uniform is queued for release instead of being deleted here.
    QueueRelease(fMaskUniform);
    fMaskUniform = nullptr;
}

void ContainerObject::Initialize(Display& display)
{
    // The uniform doubles as the mark that this has already run.
    if (fMaskUniform)
    {
        return;
    }
    fMaskTexture = display.GetContainerMaskTexture();
    fMaskUniform = new Uniform(display.GetAllocator(), Uniform::kMat3);
    Invalidate(kContainerMaskFlag);
}

bool ContainerObject::OffsetsClip() const
{
    return !IsProperty(kIsAnchorChildren) && DisplayObject::ShouldOffsetWithAnchor();
}

bool ContainerObject::UpdateTransform(const Matrix& parentToDstSpace)
{
    const bool changed = GroupObject::UpdateTransform(parentToDstSpace);
    // A resize leaves its own flag, so the clip is rebuilt even when the group reports no change.
    if (fMaskUniform && (changed || IsDirty(kContainerMaskFlag)))
    {
        UpdateClip();
    }
    return changed;
}

void ContainerObject::UpdateClip()
{
    // An empty rectangle would divide by zero below; Draw skips such a container as well.
    if (fWidth <= 0.f || fHeight <= 0.f)
    {
        return;
    }
    // Content point -> clip rectangle (origin at its centre) -> 0..1 over
    // the rectangle -> 0.25..0.75, the opaque centre of the mask texture.
    Matrix clip;
    if (OffsetsClip())
    {
        const Vertex2 offset = GetAnchorOffset();
        clip.Translate(offset.x, offset.y);
    }
    clip.Concat(GetSrcToDstMatrix());
    Matrix m;
    clip.Invert(m);
    // With a width of 100, x = -50 goes to 0 and then 0.25, and x = 50 goes to 1 and then 0.75.
    m.Translate(fWidth * 0.5f, fHeight * 0.5f);
    m.Scale(1.f / fWidth, 1.f / fHeight);
    m.Scale(0.5f, 0.5f);
    m.Translate(0.25f, 0.25f);
    float values[9];
    m.ToMat3(values);
    if (float* data = fMaskUniform->GetData())
    {
        std::memcpy(data, values, sizeof(values));
    }
}

void ContainerObject::Draw(Renderer& renderer) const
{
    if (fWidth <= 0.f || fHeight <= 0.f)
    {
        return;
    }
    if (!fMaskTexture || !fMaskUniform)
    {
        GroupObject::Draw(renderer);
        return;
    }
    // Each push needs its pop, or later objects would be clipped as well.
    renderer.PushMask(fMaskTexture, fMaskUniform);
    GroupObject::Draw(renderer);
    renderer.PopMask();
}

void ContainerObject::GetSelfBoundsForAnchor(Rect& rect) const
{
    rect = Rect(-fWidth * 0.5f, -fHeight * 0.5f, fWidth * 0.5f, fHeight * 0.5f);
}

void ContainerObject::GetSelfBounds(Rect& rect) const
{
    GetSelfBoundsForAnchor(rect);
    if (OffsetsClip())
    {
        // With anchorX 0 and width 100 the shift is +50, so -50..50 becomes 0..100.
        rect.Translate(-(GetAnchorX() - 0.5f) * fWidth, -(GetAnchorY() - 0.5f) * fHeight);
    }
}

bool ContainerObject::HitTest(float contentX, float contentY)
{
    // The clip rectangle's stage bounds decide, not the extent of the children.
    return GetStageBounds().HitTest(contentX, contentY);
}

void ContainerObject::SetSelfBounds(float width, float height)
{
    if (std::fabs(width - fWidth) < kEpsilon && std::fabs(height - fHeight) < kEpsilon)
    {
        return;
    }
    // A negative size leaves that dimension as it was, so one can be changed alone.
    if (width >= 0.f)
    {
        fWidth = width;
    }
    if (height >= 0.f)
    {
        fHeight = height;
    }
    GetTransform().Invalidate();
    Invalidate(kContainerMaskFlag | kTransformFlag);
}

} // namespace Qel
