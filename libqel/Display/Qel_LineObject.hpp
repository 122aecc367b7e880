#pragma once

#include "Qel_DisplayObject.hpp"
#include "Qel_MPaintObserver.hpp"
#include "Qel_RenderData.hpp"
#include "Qel_RenderTypes.hpp"

#include <cstdint>

struct Qel_Allocator;

namespace Qel
{

class OpenPath;
class Paint;
class Shader;

// A stroked open polyline (display.newLine). Only a stroke is drawn.
class LineObject : public DisplayObject, public MPaintObserver
{
public:
    // A line over a path holding the two points.
    static LineObject* NewLine(Qel_Allocator* allocator, float x1, float y1, float x2, float y2);

    // Takes ownership of the path.
    LineObject(Qel_Allocator* allocator, OpenPath* path);
    ~LineObject() override;

    // DisplayObject
    bool UpdateTransform(const Matrix& parentToDstSpace) override;
    void Prepare(const Display& display) override;
    void Draw(Renderer& renderer) const override;
    void GetSelfBounds(Rect& rect) const override;
    bool HitTest(float contentX, float contentY) override;
    const LuaProxyVTable& ProxyVTable() const override;
    bool ShouldOffsetWithAnchor() const override;

    // MPaintObserver
    void Invalidate(std::uint32_t displayObjectBits) override;
    void InvalidateStage() override { DisplayObject::InvalidateStage(); }
    void QueueRelease(CPUResource* resource) override { DisplayObject::QueueRelease(resource); }
    ShaderFactory* GetShaderFactory() const override;
    Geometry* GetPaintGeometry(const Paint& paint) const override;

    // Takes ownership; null removes.
    void SetStroke(Paint* paint);
    Paint* GetStroke() const;
    // Nothing without a stroke paint.
    void SetStrokeColor(std::uint32_t rgba);
    void SetStrokeWidth(float width);
    float GetStrokeWidth() const;
    // A point in the parent's coordinates, made relative to the line.
    void Append(float x, float y);
    void SetBlend(RenderTypes::BlendType blend);
    RenderTypes::BlendType GetBlend() const;
    virtual void SetAnchorSegments(bool value);
    bool GetAnchorSegments() const { return fAnchorSegments; }

    OpenPath& GetPath() const { return *fPath; }
    const RenderData& GetStrokeData() const { return fStrokeData; }

private:
    RenderData fStrokeData;
    OpenPath* fPath;
    Shader* fStrokeShader;
    ShaderFactory* fShaderFactory;
    bool fAnchorSegments;
};

} // namespace Qel
