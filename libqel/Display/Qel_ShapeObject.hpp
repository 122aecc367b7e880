#pragma once

#include "Qel_DisplayObject.hpp"
#include "Qel_MPaintObserver.hpp"
#include "Qel_RenderData.hpp"

#include <cstdint>
#include <memory>

struct Qel_Allocator;

namespace Qel
{

class Paint;
class Shader;
class ShapePath;

// A display object drawn from a closed path: rectangles, rounded
// rectangles, circles, polygons (and, through subclasses, images and
// meshes). The object owns the path; the path owns the tesselator, the
// geometries and the paints. The fill is always drawn before the stroke.
class ShapeObject : public DisplayObject, public MPaintObserver
{
public:
    // Takes ownership of the path.
    ShapeObject(Qel_Allocator* allocator, ShapePath* path);
    ~ShapeObject() override;

    // DisplayObject
    bool UpdateTransform(const Matrix& parentToDstSpace) override;
    void Prepare(const Display& display) override;
    void Draw(Renderer& renderer) const override;
    void GetSelfBounds(Rect& rect) const override;
    void GetSelfBoundsForAnchor(Rect& rect) const override;
    bool HitTest(float contentX, float contentY) override;
    const LuaProxyVTable& ProxyVTable() const override;
    void SetSelfBounds(float width, float height) override;
    void DidSetMask(BitmapMask* mask, Uniform* uniform) override;

    // MPaintObserver (the paints report here)
    void Invalidate(std::uint32_t displayObjectBits) override;
    void InvalidateStage() override { DisplayObject::InvalidateStage(); }
    void QueueRelease(CPUResource* resource) override { DisplayObject::QueueRelease(resource); }
    ShaderFactory* GetShaderFactory() const override;
    Geometry* GetPaintGeometry(const Paint& paint) const override;

    // Whether the fill's texture coordinates are projective (moved corners).
    virtual bool IsProjective() const { return false; }
    // A fill the object keeps and deletes itself (a sprite's frame paints):
    // the path only borrows it. Any other fill belongs to the path.
    virtual bool IsOwnFill(const Paint*) const { return false; }

    // Take ownership (except of a paint the object keeps itself, see
    // IsOwnFill); null removes.
    void SetFill(Paint* paint);
    void SetStroke(Paint* paint);
    Paint* GetFill() const;
    Paint* GetStroke() const;
    // Nothing without the paint.
    void SetFillColor(std::uint32_t rgba);
    void SetStrokeColor(std::uint32_t rgba);

    void SetInnerStrokeWidth(std::uint8_t width);
    void SetOuterStrokeWidth(std::uint8_t width);
    std::uint8_t GetInnerStrokeWidth() const;
    std::uint8_t GetOuterStrokeWidth() const;
    int GetStrokeWidth() const;

    void SetBlend(RenderTypes::BlendType blend);
    // The fill's; normal without a fill.
    RenderTypes::BlendType GetBlend() const;

    ShapePath& GetPath() const { return *fPath; }
    const RenderData& GetFillData() const { return fFillData; }
    // Empty render data while the shape has never had a stroke.
    const RenderData& GetStrokeData() const;

private:
    // Forget the program, textures and uniforms of a paint that left.
    static void ResetPaintData(RenderData& data);
    void PrepareShaders();

    // Made with the first stroke (most shapes never have one).
    RenderData& StrokeData();

    // In the order a frame reads them (the stroke's shader only with a
    // stroke).
    ShapePath* fPath;
    Shader* fFillShader;
    ShaderFactory* fShaderFactory;
    std::unique_ptr<RenderData> fStrokeData;
    RenderData fFillData;
    Shader* fStrokeShader;
};

} // namespace Qel
