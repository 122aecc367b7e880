/*
 * Builds the physics overlay for one frame: it walks the world's bodies and joints, turns them
 * into coloured triangles and line segments, and hands both batches to the renderer. DrawWorld
 * sets up shader, renderer and scale, collects everything, then flushes and clears that state, so
 * requests made at other times are dropped. The shape calls end in AddFill or AddOutline, which
 * append to two geometries reused from frame to frame. Positions stay in metres until a vertex is
 * written, and only there are they multiplied by the pixels per metre.
 */
#include "Qel_PhysicsDebugDraw.hpp"

#include "Display/Qel_Display.hpp"
#include "Display/Qel_DisplayObject.hpp"
#include "Display/Qel_Shader.hpp"
#include "Display/Qel_ShaderFactory.hpp"
#include "Display/Qel_StageObject.hpp"
#include "Qel_Geometry.hpp"
#include "Qel_MathConstants.hpp"
#include "Qel_PhysicsWorld.hpp"
#include "Qel_Renderer.hpp"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

namespace Qel
{

namespace
{

// The unit circle's step of kPi / 8 and the 16 points of fScratch are both tied to this count;
// change the three together, or circles stay open or overrun the scratch array.
constexpr int kCirclePoints = 16;
const b2Color kJointColor(0.5f, 0.8f, 0.8f);

// A disabled body gets its own colour whatever its type, so that test comes first. The default
// case is the dynamic body.
b2Color BodyColor(const b2Body& body)
{
    if (!body.IsEnabled())
    {
        return b2Color(0.5f, 0.5f, 0.3f);
    }
    switch (body.GetType())
    {
    case b2_staticBody:
        return b2Color(0.5f, 0.9f, 0.5f);
    case b2_kinematicBody:
        return b2Color(0.5f, 0.5f, 0.9f);
    default:
        return body.IsAwake() ? b2Color(0.95f, 0.75f, 0.5f) : b2Color(0.55f, 0.55f, 0.55f);
    }
}

// Where the body is shown: its display object's anchor point in content
// coordinates (so moved groups move the outline too), with the body's turn.
b2Transform ShownTransform(const b2Body& body, const DisplayObject* object, float metersPerPixel)
{
    // The start is the object's own origin. An anchor offset that counts is undone before the
    // conversion, because the body sits at the anchor point: an offset of (10, 0) starts from
    // (-10, 0).
    Vertex2 p = {0.f, 0.f};
    const Vertex2 anchor =
        object->ShouldOffsetWithAnchor() ? object->GetAnchorOffset() : Vertex2{0.f, 0.f};
    if (std::fabs(anchor.x) >= 1.1920929e-7f || std::fabs(anchor.y) >= 1.1920929e-7f)
    {
        p = Vertex2{-anchor.x, -anchor.y};
    }
    object->LocalToContent(p);
    // The library keeps the rotation of the body's angle.
    return b2Transform(b2Vec2(p.x * metersPerPixel, p.y * metersPerPixel), body.GetTransform().q);
}

// Where any body is shown: as above, or where the library has it when no
// object on the stage shows it.
b2Transform DisplayTransform(const b2Body& body, float metersPerPixel, const StageObject* stage)
{
    const DisplayObject* object = PhysicsWorld::GetObject(&body);
    if (!object || object->GetStage() != stage)
    {
        return body.GetTransform();
    }
    return ShownTransform(body, object, metersPerPixel);
}

// Must name the same types as LocalAnchors below: a type listed here alone would leave both
// anchors at zero, and the joint would be drawn from body position to body position.
bool HasLocalAnchors(b2JointType type)
{
    switch (type)
    {
    case e_revoluteJoint:
    case e_prismaticJoint:
    case e_distanceJoint:
    case e_wheelJoint:
    case e_weldJoint:
    case e_frictionJoint:
        return true;
    default:
        return false;
    }
}

void LocalAnchors(b2Joint& j, b2Vec2& a, b2Vec2& b)
{
    switch (j.GetType())
    {
    case e_revoluteJoint:
        a = static_cast<b2RevoluteJoint&>(j).GetLocalAnchorA();
        b = static_cast<b2RevoluteJoint&>(j).GetLocalAnchorB();
        break;
    case e_prismaticJoint:
        a = static_cast<b2PrismaticJoint&>(j).GetLocalAnchorA();
        b = static_cast<b2PrismaticJoint&>(j).GetLocalAnchorB();
        break;
    case e_distanceJoint:
        a = static_cast<b2DistanceJoint&>(j).GetLocalAnchorA();
        b = static_cast<b2DistanceJoint&>(j).GetLocalAnchorB();
        break;
    case e_wheelJoint:
        a = static_cast<b2WheelJoint&>(j).GetLocalAnchorA();
        b = static_cast<b2WheelJoint&>(j).GetLocalAnchorB();
        break;
    case e_weldJoint:
        a = static_cast<b2WeldJoint&>(j).GetLocalAnchorA();
        b = static_cast<b2WeldJoint&>(j).GetLocalAnchorB();
        break;
    case e_frictionJoint:
        a = static_cast<b2FrictionJoint&>(j).GetLocalAnchorA();
        b = static_cast<b2FrictionJoint&>(j).GetLocalAnchorB();
        break;
    default:
        break;
    }
}

} // namespace

PhysicsDebugDraw::PhysicsDebugDraw(Display& display)
    : fDisplay(display), fRenderer(nullptr), fPixelsPerMeter(1.f), fMetersPerPixel(1.f),
      fFills(new Geometry(display.GetAllocator(), Geometry::kTriangles, 256, 0, false)),
      fLines(new Geometry(display.GetAllocator(), Geometry::kLines, 256, 0, false)),
      fShader(nullptr)
{
}

PhysicsDebugDraw::~PhysicsDebugDraw()
{
    delete fFills;
    delete fLines;
}

void PhysicsDebugDraw::DrawWorld(PhysicsWorld& physics, Renderer& renderer)
{
    b2World* world = physics.GetWorld();
    if (!world)
    {
        return;
    }
    if (!fShader)
    {
        ShaderFactory* factory = fDisplay.GetShaderFactory();
        fShader = factory ? factory->GetDefaultColorShader() : nullptr;
        if (!fShader)
        {
            return;
        }
    }
    fShader->Prepare(fData, 0, 0, ShaderResource::kDefaultMod);
    fShader->SetUserUniforms(fData);
    fRenderer = &renderer;
    // Last frame's vertices are dropped but their memory stays, so a steady scene soon stops
    // allocating.
    fFills->SetVerticesUsed(0);
    fLines->SetVerticesUsed(0);
    fPixelsPerMeter = physics.GetPixelsPerMeter();
    fMetersPerPixel = 1.f / fPixelsPerMeter;
    const StageObject* stage = &fDisplay.GetStage();

    const uint32 flags = GetFlags();
    // Bodies and joints are drawn here and not by the library, which knows its own positions but
    // not where the display objects are shown.
    if (flags & (e_shapeBit | e_jointBit | e_centerOfMassBit | kParticleBit))
    {
        for (b2Body* body = world->GetBodyList(); body; body = body->GetNext())
        {
            const DisplayObject* object = PhysicsWorld::GetObject(body);
            // Bodies without an object on this stage are skipped, although joints still reach them
            // through DisplayTransform.
            if (!object || object->GetStage() != stage)
            {
                continue;
            }
            const b2Transform t = ShownTransform(*body, object, fMetersPerPixel);
            if (flags & e_shapeBit)
            {
                DrawBody(*body, t);
            }
            if (flags & e_centerOfMassBit)
            {
                DrawTransform(t);
            }
        }
        if (flags & kParticleBit)
        {
            physics.DrawParticles(*this);
        }
        if (flags & e_jointBit)
        {
            for (b2Joint* joint = world->GetJointList(); joint; joint = joint->GetNext())
            {
                DrawJoint(*joint);
            }
        }
    }
    // The library draws what remains (pairs).
    SetFlags(flags & ~(e_shapeBit | e_jointBit | e_centerOfMassBit | kParticleBit));
    // The bits drawn above are masked out for this call so the library does not draw them a second
    // time; with nothing left the call is skipped. The full set is put back afterwards for the
    // next frame.
    if (GetFlags())
    {
        world->DebugDraw();
    }
    SetFlags(flags);
    // Flush needs fRenderer, so it comes before the reset; from then on a null renderer makes
    // AddFill and AddOutline ignore calls.
    Flush();

    fRenderer = nullptr;
    fPixelsPerMeter = 1.f;
    fMetersPerPixel = 1.f;
}

void PhysicsDebugDraw::DrawBody(b2Body& body, const b2Transform& t)
{
    const b2Color color = BodyColor(body);
    for (b2Fixture* f = body.GetFixtureList(); f; f = f->GetNext())
    {
        switch (f->GetType())
        {
        case b2Shape::e_circle:
        {
            const b2CircleShape* c = static_cast<const b2CircleShape*>(f->GetShape());
            DrawSolidCircle(b2Mul(t, c->m_p), c->m_radius, t.q.GetXAxis(), color);
            break;
        }
        case b2Shape::e_edge:
        {
            // Chains are two-sided edges of one element: each edge with a
            // dot at its ends, as a chain is shown.
            const b2EdgeShape* e = static_cast<const b2EdgeShape*>(f->GetShape());
            const b2Vec2 v1 = b2Mul(t, e->m_vertex1), v2 = b2Mul(t, e->m_vertex2);
            DrawSegment(v1, v2, color);
            DrawCircle(v1, 0.05f, color);
            DrawCircle(v2, 0.05f, color);
            break;
        }
        case b2Shape::e_polygon:
        {
            const b2PolygonShape* p = static_cast<const b2PolygonShape*>(f->GetShape());
            b2Vec2 points[b2_maxPolygonVertices];
            for (int32 i = 0; i < p->m_count; ++i)
            {
                points[i] = b2Mul(t, p->m_vertices[i]);
            }
            DrawSolidPolygon(points, p->m_count, color);
            break;
        }
        case b2Shape::e_chain:
        {
            const b2ChainShape* c = static_cast<const b2ChainShape*>(f->GetShape());
            // Each step draws one segment and the dot at its start, and the last dot follows the
            // loop: 4 vertices give 3 segments and 4 dots. Testing i + 1 keeps chains of 0 or 1
            // vertex out of the loop.
            for (int32 i = 0; i + 1 < c->m_count; ++i)
            {
                const b2Vec2 v1 = b2Mul(t, c->m_vertices[i]);
                DrawSegment(v1, b2Mul(t, c->m_vertices[i + 1]), color);
                DrawCircle(v1, 0.05f, color);
            }
            if (c->m_count > 0)
            {
                DrawCircle(b2Mul(t, c->m_vertices[c->m_count - 1]), 0.05f, color);
            }
            break;
        }
        default:
            break;
        }
    }
}

void PhysicsDebugDraw::DrawJoint(b2Joint& joint)
{
    const StageObject* stage = &fDisplay.GetStage();
    const b2Transform ta = DisplayTransform(*joint.GetBodyA(), fMetersPerPixel, stage);
    const b2Transform tb = DisplayTransform(*joint.GetBodyB(), fMetersPerPixel, stage);
    b2Vec2 p1 = joint.GetAnchorA();
    b2Vec2 p2 = joint.GetAnchorB();
    // Where local anchors can be had, the ends are placed from the shown positions of the bodies,
    // so the lines move with the objects; other types keep the library's world anchors.
    if (HasLocalAnchors(joint.GetType()))
    {
        b2Vec2 a(0.f, 0.f), b(0.f, 0.f);
        LocalAnchors(joint, a, b);
        p1 = ta.p + a;
        p2 = tb.p + b;
    }
    switch (joint.GetType())
    {
    case e_distanceJoint:
        DrawSegment(p1, p2, kJointColor);
        break;
    case e_pulleyJoint:
    {
        // Ground anchors are fixed world points, so they are used as they are: a line from each to
        // its body, and one between the two.
        const b2PulleyJoint& pulley = static_cast<const b2PulleyJoint&>(joint);
        const b2Vec2 ga = pulley.GetGroundAnchorA(), gb = pulley.GetGroundAnchorB();
        DrawSegment(ga, p1, kJointColor);
        DrawSegment(gb, p2, kJointColor);
        DrawSegment(ga, gb, kJointColor);
        break;
    }
    case e_mouseJoint:
    {
        const b2Color green(0.f, 1.f, 0.f);
        DrawSegment(p1, p2, kJointColor);
        // The radius is given in metres to come out as 3 content units: at 30 pixels per metre it
        // is 0.1 m, and AddFill multiplies it back to 3.
        DrawFilledDot(p1, 3.f * fMetersPerPixel, green);
        DrawFilledDot(p2, 3.f * fMetersPerPixel, green);
        break;
    }
    default:
        DrawSegment(ta.p, p1, kJointColor);
        DrawSegment(p1, p2, kJointColor);
        DrawSegment(tb.p, p2, kJointColor);
        break;
    }
}

const Geometry::Vertex& PhysicsDebugDraw::Pattern(float r, float g, float b, float a)
{
    // A frame's requests take turns among a few colours (fills, outlines,
    // axes): one vertex is kept for each, found by the colour's bytes (made
    // as the vertex stores them, so equal bytes mean an equal vertex).
    const auto byte = [](float c)
    { return static_cast<uint32_t>(static_cast<uint8_t>(c * 255.f)); };
    // Each channel is cut, not rounded, to a byte, so 0.5 becomes 127 (from 127.5). Channels must
    // lie between 0 and 1 to fit the uint8_t.
    const uint32_t key = byte(r) | byte(g) << 8 | byte(b) << 16 | byte(a) << 24;
    // The product spreads similar colours apart and the shift keeps its top 4 bits, an index from
    // 0 to 15 that fits fPatterns. Two colours that meet in one slot replace each other, so a
    // reference returned here holds only until the next call.
    PatternEntry& entry = fPatterns[(key * 2654435761u) >> (32 - kPatternBits)];
    // The set flag is tested because the key of transparent black is 0, the same as in a slot not
    // yet filled.
    if (!entry.set || entry.key != key)
    {
        entry.vertex.Zero();
        Geometry::Vertex::SetColor(1, &entry.vertex, r, g, b, a);
        entry.key = key;
        entry.set = true;
    }
    return entry.vertex;
}

// Returns where the n new vertices start and already counts them as used, so the caller must write
// all of them. The pointer is good only until the next Reserve on the same geometry, which may
// move the data.
Geometry::Vertex* PhysicsDebugDraw::Reserve(Geometry& geometry, uint32_t n)
{
    const uint32_t used = geometry.GetVerticesUsed();
    if (n > geometry.GetVerticesAllocated() - used)
    {
        if (n > Geometry::kMaxCount - used)
        {
            return nullptr;
        }
        const uint32_t needed = used + n;
        uint32_t size = std::max<uint32_t>(geometry.GetVerticesAllocated(), 256);
        // With 256 allocated, 250 used and 20 asked for, 270 are needed and the size goes to 512.
        // Past half of kMaxCount it jumps to the limit itself, which ends the loop since needed is
        // no larger.
        while (size < needed)
        {
            size = size > Geometry::kMaxCount / 2 ? Geometry::kMaxCount : 2 * size;
        }
        if (!geometry.Resize(size, true))
        {
            return nullptr;
        }
    }
    geometry.SetVerticesUsed(used + n);
    return geometry.GetVertexData() + used;
}

// The count - 2 triangles share points[0]: 5 points give (0,1,2), (0,2,3) and (0,3,4), 9 vertices.
// If Reserve fails the whole shape is left out rather than drawn in part.
void PhysicsDebugDraw::AddFill(const b2Vec2* points, int count, float r, float g, float b, float a)
{
    if (!fRenderer || count < 3)
    {
        return;
    }
    Geometry::Vertex* v = Reserve(*fFills, 3 * static_cast<uint32_t>(count - 2));
    if (!v)
    {
        return;
    }
    const Geometry::Vertex& pattern = Pattern(r, g, b, a);
    const auto put = [&](const b2Vec2& p)
    {
        *v = pattern;
        v->SetPos(p.x * fPixelsPerMeter, p.y * fPixelsPerMeter);
        ++v;
    };
    for (int i = 1; i + 1 < count; ++i)
    {
        put(points[0]);
        put(points[i]);
        put(points[i + 1]);
    }
}

void PhysicsDebugDraw::AddOutline(const b2Vec2* points, int count, const b2Color& color)
{
    if (!fRenderer || count < 2)
    {
        return;
    }
    // Two points are one segment; more close the loop.
    const int segments = count == 2 ? 1 : count;
    // Each segment stores both of its ends: 4 points take 8 vertices, and the last segment runs
    // from points[3] back to points[0].
    Geometry::Vertex* v = Reserve(*fLines, 2 * static_cast<uint32_t>(segments));
    if (!v)
    {
        return;
    }
    const Geometry::Vertex& pattern = Pattern(color.r, color.g, color.b, 1.f);
    for (int i = 0; i < segments; ++i)
    {
        const b2Vec2& p = points[i];
        const b2Vec2& q = points[i + 1 < count ? i + 1 : 0];
        v[0] = pattern;
        v[0].SetPos(p.x * fPixelsPerMeter, p.y * fPixelsPerMeter);
        v[1] = pattern;
        v[1].SetPos(q.x * fPixelsPerMeter, q.y * fPixelsPerMeter);
        v += 2;
    }
}

// Draws the two geometries with the shader DrawWorld prepared; an empty one is skipped. The order
// of the list is what puts outlines over fills.
void PhysicsDebugDraw::Flush()
{
    if (!fRenderer)
    {
        return;
    }
    for (Geometry* geometry : {fFills, fLines})
    {
        if (geometry->GetVerticesUsed() > 0)
        {
            fData.fGeometry = geometry;
            fShader->Draw(*fRenderer, fData);
        }
    }
    fData.fGeometry = nullptr;
}

void PhysicsDebugDraw::DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& color)
{
    AddOutline(vertices, count, color);
}

void PhysicsDebugDraw::DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& color)
{
    AddFill(vertices, count, 0.5f * color.r, 0.5f * color.g, 0.5f * color.b, 0.5f);
    AddOutline(vertices, count, color);
}

// Overwrites the previous circle in fScratch, so the points have to be used before the next call.
// The cosines and sines are worked out once, on first use: point 4 lies at 4 * 22.5 = 90 degrees,
// and for a centre (1, 1) and radius 2 it becomes (1, 3).
void PhysicsDebugDraw::CirclePoints(const b2Vec2& center, float radius)
{
    struct UnitCircle
    {
        UnitCircle()
        {
            for (int i = 0; i < kCirclePoints; ++i)
            {
                const float angle = static_cast<float>(i) * kPi / 8.f;
                points[i].Set(std::cos(angle), std::sin(angle));
            }
        }
        b2Vec2 points[kCirclePoints];
    };
    static const UnitCircle unit;
    for (int i = 0; i < kCirclePoints; ++i)
    {
        fScratch[i] = center + radius * unit.points[i];
    }
}

void PhysicsDebugDraw::DrawCircle(const b2Vec2& center, float radius, const b2Color& color)
{
    CirclePoints(center, radius);
    AddOutline(fScratch, kCirclePoints, color);
}

void PhysicsDebugDraw::DrawFilledDot(const b2Vec2& center, float radius, const b2Color& color)
{
    CirclePoints(center, radius);
    AddFill(fScratch, kCirclePoints, 0.5f * color.r, 0.5f * color.g, 0.5f * color.b, 0.5f);
    AddOutline(fScratch, kCirclePoints, color);
}

void PhysicsDebugDraw::DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis,
                                       const b2Color& color)
{
    DrawFilledDot(center, radius, color);
    DrawSegment(center, center + radius * axis, color);
}

void PhysicsDebugDraw::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color)
{
    const b2Vec2 points[2] = {p1, p2};
    AddOutline(points, 2, color);
}

void PhysicsDebugDraw::DrawTransform(const b2Transform& xf)
{
    const float length = 0.4f;
    DrawSegment(xf.p, xf.p + length * xf.q.GetXAxis(), b2Color(1.f, 0.f, 0.f));
    DrawSegment(xf.p, xf.p + length * xf.q.GetYAxis(), b2Color(0.f, 1.f, 0.f));
}

// Empty, but needed: DrawPoint is pure virtual in b2Draw, and without it the class could not be
// created.
void PhysicsDebugDraw::DrawPoint(const b2Vec2&, float, const b2Color&) {}

void PhysicsDebugDraw::DrawBoxOutline(const b2AABB& box, const b2Color& color)
{
    // The corners go round the box in order; swapping two neighbours would draw its diagonals.
    const b2Vec2 points[4] = {box.lowerBound, b2Vec2(box.upperBound.x, box.lowerBound.y),
                              box.upperBound, b2Vec2(box.lowerBound.x, box.upperBound.y)};
    DrawPolygon(points, 4, color);
}

} // namespace Qel
