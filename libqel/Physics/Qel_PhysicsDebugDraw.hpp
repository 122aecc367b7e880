#pragma once

#include "Qel_RenderData.hpp"

#include <box2d/b2_draw.h>

struct b2AABB;
class b2Body;
class b2Joint;
class b2World;

namespace Qel
{

class Display;
class Geometry;
class PhysicsWorld;
class Renderer;
class Shader;

// Draws the world's shapes, joints and particles for the "hybrid" and
// "debug" draw modes: every drawing request becomes a small geometry
// inserted into the renderer, in content coordinates. Bodies are drawn
// where their display objects are shown, so the overlay follows groups.
class PhysicsDebugDraw : public b2Draw
{
public:
    // Drawing flags of our own beside the library's.
    static constexpr uint32 kParticleBit = 0x20;

    explicit PhysicsDebugDraw(Display& display);
    ~PhysicsDebugDraw() override;
    PhysicsDebugDraw(const PhysicsDebugDraw&) = delete;
    PhysicsDebugDraw& operator=(const PhysicsDebugDraw&) = delete;

    void DrawWorld(PhysicsWorld& world, Renderer& renderer);

    void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& color) override;
    void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& color) override;
    void DrawCircle(const b2Vec2& center, float radius, const b2Color& color) override;
    void DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis,
                         const b2Color& color) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) override;
    void DrawTransform(const b2Transform& xf) override;
    void DrawPoint(const b2Vec2& p, float size, const b2Color& color) override;

    // The solid circle without its axis.
    void DrawFilledDot(const b2Vec2& center, float radius, const b2Color& color);
    void DrawBoxOutline(const b2AABB& box, const b2Color& color);

private:
    void DrawBody(b2Body& body, const b2Transform& t);
    void DrawJoint(b2Joint& joint);
    void CirclePoints(const b2Vec2& center, float radius);
    void Emit(int mode, const b2Vec2* points, int count, float r, float g, float b, float a);

    Display& fDisplay;
    Renderer* fRenderer;
    float fPixelsPerMeter;
    float fMetersPerPixel;
    Geometry* fGeometry;
    Shader* fShader;
    RenderData fData;
    b2Vec2 fScratch[16];
};

} // namespace Qel
