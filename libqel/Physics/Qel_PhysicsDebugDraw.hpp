#pragma once

#include "Qel_Geometry.hpp"
#include "Qel_RenderData.hpp"

#include <box2d/b2_draw.h>

struct b2AABB;
class b2Body;
class b2Joint;
class b2World;

namespace Qel
{

class Display;
class PhysicsWorld;
class Renderer;
class Shader;

// Draws the world's shapes, joints and particles for the "hybrid" and
// "debug" draw modes, in content coordinates. A frame's requests gather in
// two geometries, the fills as triangles and the outlines as lines, each
// inserted into the renderer once: all fills, then all outlines over them.
// Bodies are drawn where their display objects are shown, so the overlay
// follows groups.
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
    // The vertex every point of a request starts from: zeroed, in its colour.
    const Geometry::Vertex& Pattern(float r, float g, float b, float a);
    // Room for n more vertices at the end of `geometry` (grown by doubling,
    // kept between frames); null when it cannot grow.
    static Geometry::Vertex* Reserve(Geometry& geometry, uint32_t n);
    // A convex polygon filled (as the triangles of a fan), its outline (as
    // the segments of a loop), a segment.
    void AddFill(const b2Vec2* points, int count, float r, float g, float b, float a);
    void AddOutline(const b2Vec2* points, int count, const b2Color& color);
    void Flush();

    Display& fDisplay;
    Renderer* fRenderer;
    float fPixelsPerMeter;
    float fMetersPerPixel;
    Geometry* fFills;
    Geometry* fLines;
    Shader* fShader;
    RenderData fData;
    struct PatternEntry
    {
        Geometry::Vertex vertex;
        uint32_t key = 0;
        bool set = false;
    };
    static constexpr int kPatternBits = 4;
    PatternEntry fPatterns[1 << kPatternBits];
    b2Vec2 fScratch[16];
};

} // namespace Qel
