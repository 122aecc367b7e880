/*
 * Simulates a mass of equal round particles inside a Box2D world and lets them push its bodies.
 * Step is the driver: it drops expired particles, adds gravity and forces, sorts the particles
 * into a grid, finds their contacts with each other and with fixtures, lets the solver passes
 * adjust velocities, then moves the particles and reports touches. Particle data sits in parallel
 * arrays whose indices change when particles are removed, so whatever outlives a step refers to
 * particles by id. The solver passes share the contact lists and the per-particle scratch arrays
 * that Step prepares, so they work only inside it and in its order. Particles destroyed by
 * listeners are marked doomed and removed when the step ends.
 */
#include "Qel_ParticleSolver.hpp"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

namespace Qel
{

namespace
{

constexpr float kStride = 0.75f;      // lattice spacing of groups, in diameters
constexpr float kMaxWeight = 5.f;     // pressure stops growing beyond this crowding
constexpr float kMaxPressure = 0.25f; // of the critical pressure
// A contact's weight is 1 minus distance over diameter, so 0.25 is the weight at 0.75 diameters,
// the default lattice spacing. Powder laid out on that lattice therefore starts without pushing
// itself apart.
constexpr float kMinPowderWeight = 0.25f;
// Shifts cell numbers from around zero to positive values, so that they keep their order as
// unsigned halves of a key. Cell stays inside this range, which leaves room for the neighbour
// columns and rows FindContacts asks for.
constexpr int32_t kCellBias = 1 << 29;

// Rounds down and not towards zero: -0.5 belongs to cell -1. Truncation would put it in cell 0 and
// make that cell twice as wide.
int32_t Cell(float v, float inverseSize)
{
    const float c = std::floor(v * inverseSize);
    // Written as a negated comparison so that NaN lands here too; converting NaN or a huge float
    // to an integer is undefined.
    if (!(c > -static_cast<float>(kCellBias)))
    {
        return -kCellBias + 1;
    }
    if (!(c < static_cast<float>(kCellBias)))
    {
        return kCellBias - 1;
    }
    return static_cast<int32_t>(c);
}

// The row fills the upper half and the column the lower, so sorted keys run row by row and
// neighbouring columns of a row form one unbroken run. Cell (-1, 0) has the key just before that
// of cell (0, 0).
uint64_t Key(int32_t ix, int32_t iy)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(iy + kCellBias)) << 32) |
           static_cast<uint32_t>(ix + kCellBias);
}

// Signed distance from p to the fixture child's surface (negative inside)
// and the unit direction from the surface to p.
bool SurfaceDistance(const b2Fixture& fixture, int32 child, const b2Vec2& p, float& distance,
                     b2Vec2& outward)
{
    const b2Transform& xf = fixture.GetBody()->GetTransform();
    const b2Shape* shape = fixture.GetShape();
    // The point is taken into the body's own frame, where the shape's vertices can be used as
    // stored; the direction is turned back at the end.
    const b2Vec2 q = b2MulT(xf, p);
    b2Vec2 n(0.f, 0.f);
    float d = 0.f;
    // Finds the nearest point of a segment and leaves the result in n and d. For a segment from
    // (0, 0) to (4, 0) and a point (5, 1), t is 1.25 and is clamped to 1, so the distance is
    // measured from the end point: about 1.41 less the radius.
    const auto segment = [&](const b2Vec2& v1, const b2Vec2& v2, float radius)
    {
        const b2Vec2 e = v2 - v1;
        const float ll = e.LengthSquared();
        // A segment without length is treated as a point, which also avoids dividing by zero.
        float t = ll > 0.f ? b2Dot(q - v1, e) / ll : 0.f;
        t = b2Clamp(t, 0.f, 1.f);
        const b2Vec2 diff = q - (v1 + t * e);
        const float len = diff.Length();
        if (len > b2_epsilon)
        {
            n = (1.f / len) * diff;
        }
        else
        {
            // On the segment itself the difference has no direction, so a perpendicular of the
            // segment stands in for it.
            n.Set(-e.y, e.x);
            n.Normalize();
        }
        d = len - radius;
    };
    switch (shape->GetType())
    {
    case b2Shape::e_circle:
    {
        const b2CircleShape* c = static_cast<const b2CircleShape*>(shape);
        const b2Vec2 diff = q - c->m_p;
        const float len = diff.Length();
        // At the exact centre no way out is shorter than another; a fixed one keeps the result
        // repeatable and avoids dividing by zero.
        n = len > b2_epsilon ? (1.f / len) * diff : b2Vec2(0.f, -1.f);
        d = len - c->m_radius;
        break;
    }
    case b2Shape::e_polygon:
    {
        const b2PolygonShape* poly = static_cast<const b2PolygonShape*>(shape);
        // The largest face separation decides the case: zero or less means the point is behind
        // each face, hence inside the polygon.
        float maxSeparation = -b2_maxFloat;
        int32 edge = 0;
        for (int32 i = 0; i < poly->m_count; ++i)
        {
            const float s = b2Dot(poly->m_normals[i], q - poly->m_vertices[i]);
            if (s > maxSeparation)
            {
                maxSeparation = s;
                edge = i;
            }
        }
        if (maxSeparation <= 0.f)
        {
            // Inside, the face with the largest separation is the nearest one, and its normal is
            // the shortest way out. In a box of half-width 1, a point at (0.9, 0) leaves through
            // the right face at -0.1, less the polygon's radius.
            n = poly->m_normals[edge];
            d = maxSeparation - poly->m_radius;
        }
        else
        {
            // Outside, face separations fall short near corners: for the same box and a point at
            // (2, 2) they give 1, though the corner is 1.41 away. So the edges are measured as
            // segments and the nearest one wins.
            float best = b2_maxFloat;
            b2Vec2 bestN(0.f, 0.f);
            for (int32 i = 0; i < poly->m_count; ++i)
            {
                segment(poly->m_vertices[i], poly->m_vertices[(i + 1) % poly->m_count],
                        poly->m_radius);
                if (d < best)
                {
                    best = d;
                    bestN = n;
                }
            }
            d = best;
            n = bestN;
        }
        break;
    }
    case b2Shape::e_edge:
    {
        const b2EdgeShape* e = static_cast<const b2EdgeShape*>(shape);
        // An edge has no inside. The direction faces whichever side the point is on, and the
        // distance turns negative only within the edge's radius.
        segment(e->m_vertex1, e->m_vertex2, e->m_radius);
        break;
    }
    case b2Shape::e_chain:
    {
        // A chain is a row of edges; the child index picks one, which is copied into a temporary
        // edge and measured in the same way.
        b2EdgeShape e;
        static_cast<const b2ChainShape*>(shape)->GetChildEdge(&e, child);
        segment(e.m_vertex1, e.m_vertex2, e.m_radius);
        break;
    }
    default:
        return false;
    }
    distance = d;
    // Only the rotation is applied, because a direction must not be moved by the body's position.
    outward = b2Mul(xf.q, n);
    return std::isfinite(d);
}

// A touch is identified by its particle id and fixture. The normal is left out, since it changes
// from step to step while the touch goes on.
bool SameTouch(uint32_t id, const b2Fixture* f, uint32_t id2, const b2Fixture* f2)
{
    return id == id2 && f == f2;
}

} // namespace

ParticleSolver::ParticleSolver(const ParticleSystemDef& def)
    : fDef(def), fPaused(false), fOwner(nullptr), fNextId(0), fForce(0.f, 0.f), fUnionFlags(0),
      fInStep(false)
{
}

ParticleSolver::~ParticleSolver() = default;

void* ParticleSolver::GetUserData(int32_t index) const
{
    return index >= 0 && index < GetCount() ? fP.userData[static_cast<size_t>(index)] : nullptr;
}

// The mass is that of one square of the default lattice, so a group filled at that spacing weighs
// about its area times the density. With density 1 and a diameter of 2 the stride is 1.5 and the
// mass 2.25.
float ParticleSolver::GetParticleMass() const
{
    const float stride = kStride * Diameter();
    return fDef.density * stride * stride;
}

// Each array gets one entry, so that one index means the same particle in all of them. A new
// per-particle array has to be added here and in both halves of SwapRemove.
void ParticleSolver::Particles::Push(const ParticleDef& def, uint32_t particleId)
{
    // The size is read before the first push_back, when it still equals the new particle's index.
    indexOfId[particleId] = static_cast<int32_t>(pos.size());
    pos.push_back(def.position);
    vel.push_back(def.velocity);
    color.push_back(def.color);
    flags.push_back(def.flags);
    // Step counts down lifetimes above 0 alone, so 0 is stored for particles without a limit,
    // whatever negative number was given.
    life.push_back(def.lifetime > 0.f ? def.lifetime : 0.f);
    userData.push_back(def.userData);
    id.push_back(particleId);
    // -1 means no group; CreateGroup overwrites it once the particle exists.
    group.push_back(-1);
    doomed.push_back(0);
}

// Removes without shifting the rest: the last particle moves into the gap. Taking out index 1 of
// four puts particle 3 at index 1, so an index held from before may now name another particle,
// while ids still lead to the right one.
void ParticleSolver::Particles::SwapRemove(size_t i)
{
    const size_t last = pos.size() - 1;
    // This has to come first, while id[i] still names the particle being removed.
    indexOfId.erase(id[i]);
    // When the particle is itself the last there is nothing to move, and running the block would
    // put its erased id back into the map.
    if (i != last)
    {
        pos[i] = pos[last];
        vel[i] = vel[last];
        color[i] = color[last];
        flags[i] = flags[last];
        life[i] = life[last];
        userData[i] = userData[last];
        id[i] = id[last];
        group[i] = group[last];
        doomed[i] = doomed[last];
        indexOfId[id[i]] = static_cast<int32_t>(i);
    }
    pos.pop_back();
    vel.pop_back();
    color.pop_back();
    flags.pop_back();
    life.pop_back();
    userData.pop_back();
    id.pop_back();
    group.pop_back();
    doomed.pop_back();
}

// Returns the index of the new particle, which holds until the next removal. A maxCount of 0 or
// less sets no limit.
int32_t ParticleSolver::CreateParticle(const ParticleDef& def)
{
    if (fDef.maxCount > 0 && GetCount() >= fDef.maxCount)
    {
        // Full: the oldest particle makes room, unless the system keeps its
        // particles or is in the middle of its step.
        if (!fDef.destroyByAge || fInStep || GetCount() == 0)
        {
            return -1;
        }
        RemoveOldest();
    }
    const uint32_t id = fNextId++;
    fP.Push(def, id);
    // The queue keeps ids in order of creation, with the oldest in front. Removal does not touch
    // it, so it can hold ids of particles already gone.
    fCreated.push_back(id);
    // Ids of particles gone otherwise are dropped now and then, so the
    // queue stays within twice the particles.
    if (fCreated.size() > 2 * fP.Size() + 64)
    {
        // With 100 particles the clean-up starts at 265 entries. The extra 64 keeps small systems
        // from scanning the queue at nearly each creation.
        fCreated.erase(std::remove_if(fCreated.begin(), fCreated.end(),
                                      [this](uint32_t i) { return !fP.indexOfId.count(i); }),
                       fCreated.end());
    }
    return GetCount() - 1;
}

void ParticleSolver::RemoveOldest()
{
    while (!fCreated.empty())
    {
        const auto it = fP.indexOfId.find(fCreated.front());
        fCreated.pop_front();
        // An id missing from the map belongs to a particle removed earlier. It has just been
        // popped, so the loop goes on to the next oldest.
        if (it != fP.indexOfId.end())
        {
            fP.SwapRemove(static_cast<size_t>(it->second));
            return;
        }
    }
}

void ParticleSolver::Compact()
{
    // From the back: whatever takes a removed particle's place was already
    // looked at and stays.
    for (size_t i = fP.Size(); i-- > 0;)
    {
        // With particles 0 to 3, of which 1 and 3 are doomed, 3 goes first and then 2 moves into
        // place 1. As 2 had already been checked, none is skipped.
        if (fP.doomed[i])
        {
            fP.SwapRemove(i);
        }
    }
}

// Doomed particles count as gone although they still fill a place in the arrays until Compact, so
// springs and touch reports leave them out at once.
int32_t ParticleSolver::IndexOfId(uint32_t id) const
{
    const auto it = fP.indexOfId.find(id);
    if (it == fP.indexOfId.end())
    {
        return -1;
    }
    return fP.doomed[static_cast<size_t>(it->second)] ? -1 : it->second;
}

// Fills the shapes with particles on a square lattice and returns how many were made. That count
// includes particles pushed out again by later ones when the system is full and drops its oldest.
int32_t ParticleSolver::CreateGroup(const ParticleGroupDef& def)
{
    const float stride = def.stride > 0.f ? def.stride : kStride * Diameter();
    // Refuses a zero, NaN or infinite spacing before the group is recorded, as the lattice below
    // divides by it.
    if (!(stride > 0.f) || !std::isfinite(stride))
    {
        return 0;
    }
    // Particles store this number and the solver passes index fGroups with it, so entries must not
    // be erased or moved while particles refer to them.
    const int32_t group = static_cast<int32_t>(fGroups.size());
    fGroups.push_back(Group{def.groupFlags, def.strength, def.userData});
    const b2Transform xf(def.position, b2Rot(def.angle));
    // The group's particles by id: making room for one may move another.
    fGroupIds.clear();
    int32_t made = 0;
    for (const b2Shape* shape : def.shapes)
    {
        for (int32 child = 0; child < shape->GetChildCount(); ++child)
        {
            b2AABB box;
            shape->ComputeAABB(&box, xf, child);
            // A lattice aligned to the stride, as if poured from above.
            const float y0 = std::floor(box.lowerBound.y / stride) * stride;
            // Starting at a multiple of the stride puts lattices of equal stride on the same grid,
            // whatever the shape. With stride 1.5 and a box from 2 to 5, x0 is 1.5 and three
            // columns follow, at 1.5, 3 and 4.5.
            const float x0 = std::floor(box.lowerBound.x / stride) * stride;
            const int32_t rows = static_cast<int32_t>((box.upperBound.y - y0) / stride) + 1;
            const int32_t columns = static_cast<int32_t>((box.upperBound.x - x0) / stride) + 1;
            // The product is taken in 64 bits because 100000 rows by 100000 columns would overflow
            // 32.
            if (rows <= 0 || columns <= 0 || static_cast<int64_t>(rows) * columns > 4000000)
            {
                continue; // no sane group needs more points than this
            }
            for (int32_t r = 0; r < rows; ++r)
            {
                for (int32_t c = 0; c < columns; ++c)
                {
                    const b2Vec2 p(x0 + static_cast<float>(c) * stride,
                                   y0 + static_cast<float>(r) * stride);
                    // The box is larger than most shapes, so each point is tested against the
                    // shape itself. Box2D's edges and chains contain no points and thus yield no
                    // particles.
                    if (!shape->TestPoint(xf, p))
                    {
                        continue;
                    }
                    ParticleDef pd;
                    pd.flags = def.flags;
                    pd.position = p;
                    // The group starts out moving as one turning body: the spin adds speed at
                    // right angles to the offset from the group's position. A spin of 2 adds (0,
                    // 2) at the offset (1, 0).
                    pd.velocity =
                        def.linearVelocity + b2Cross(def.angularVelocity, p - def.position);
                    pd.color = def.color;
                    pd.lifetime = def.lifetime;
                    pd.userData = def.userData;
                    const int32_t i = CreateParticle(pd);
                    // The system is full and cannot make room, so the group ends here and keeps
                    // the particles it already has.
                    if (i < 0)
                    {
                        return made;
                    }
                    // The index is used at once, because the next creation may remove a particle
                    // and move this one.
                    fP.group[static_cast<size_t>(i)] = group;
                    fGroupIds.push_back(fP.id[static_cast<size_t>(i)]);
                    ++made;
                }
            }
        }
    }

    // Spring, elastic and reactive particles hold the distance they were
    // made at to their neighbours in the group.
    if (def.flags & (kSpringParticle | kElasticParticle | kReactiveParticle))
    {
        // The elastic strength wins when several of these flags are set; spring and reactive
        // particles share the spring strength.
        const float strength =
            def.strength *
            ((def.flags & kElasticParticle) ? fDef.elasticStrength : fDef.springStrength);
        // A squared distance, compared without a root. On the default lattice, direct neighbours
        // at 0.75 diameters are joined, while diagonal ones at about 1.06 are not.
        const float reach = Diameter() * Diameter();
        // Those of the group still there (the system may have made room
        // among them).
        fGroupIds.erase(std::remove_if(fGroupIds.begin(), fGroupIds.end(),
                                       [this](uint32_t id) { return IndexOfId(id) < 0; }),
                        fGroupIds.end());
        // Positions are copied out once so that the double loop below needs no id lookups. That
        // loop tests each pair once, which for 1000 particles makes 499500 tests.
        fGroupPos.clear();
        for (uint32_t id : fGroupIds)
        {
            fGroupPos.push_back(fP.pos[static_cast<size_t>(IndexOfId(id))]);
        }
        for (size_t a = 0; a < fGroupIds.size(); ++a)
        {
            for (size_t b = a + 1; b < fGroupIds.size(); ++b)
            {
                const float d2 = b2DistanceSquared(fGroupPos[a], fGroupPos[b]);
                if (d2 < reach)
                {
                    // The pair keeps ids because it lives on through later steps, in which indices
                    // change. The present distance becomes its rest length.
                    fPairs.push_back(Pair{fGroupIds[a], fGroupIds[b], std::sqrt(d2), strength});
                }
            }
        }
    }
    return made;
}

int32_t ParticleSolver::DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf)
{
    int32_t count = 0;
    for (size_t i = 0; i < fP.pos.size(); ++i)
    {
        // Skipping doomed particles keeps a second call in the same step from counting them again.
        if (!fP.doomed[i] && shape.TestPoint(xf, fP.pos[i]))
        {
            fP.doomed[i] = 1;
            ++count;
        }
    }
    // Inside a step (from a listener) the indices stay until it ends.
    if (!fInStep)
    {
        Compact();
    }
    return count;
}

// Forces add up until the next step that runs, which spreads the sum over the particles and clears
// it. A paused system keeps the sum, since Step returns before that.
void ParticleSolver::ApplyForce(const b2Vec2& force)
{
    fForce += force;
}

void ParticleSolver::ApplyLinearImpulse(int32_t index, const b2Vec2& impulse)
{
    if (index >= 0 && index < GetCount())
    {
        // An impulse divided by the mass is a change of velocity, so it takes effect at once and
        // not at the next step.
        fP.vel[static_cast<size_t>(index)] += (1.f / GetParticleMass()) * impulse;
    }
}

// The lists here hold bare fixture pointers, some of them from one step to the next, so this must
// run before the fixture is freed. Dropped touches also get no end report afterwards.
void ParticleSolver::ForgetFixture(const b2Fixture* fixture)
{
    const auto gone = [fixture](const Touch& t) { return t.fixture == fixture; };
    fPreviousTouches.erase(std::remove_if(fPreviousTouches.begin(), fPreviousTouches.end(), gone),
                           fPreviousTouches.end());
    fTouches.erase(std::remove_if(fTouches.begin(), fTouches.end(), gone), fTouches.end());
    fBodyContacts.erase(std::remove_if(fBodyContacts.begin(), fBodyContacts.end(),
                                       [fixture](const BodyContact& c)
                                       { return c.fixture == fixture; }),
                        fBodyContacts.end());
}

// Called by Box2D for fixtures that overlap the queried box. Sensors are left out, so particles
// neither collide with them nor report touching them; returning true lets the query go on.
bool ParticleSolver::ReportFixture(b2Fixture* fixture)
{
    if (!fixture->IsSensor())
    {
        fFixtures.push_back(fixture);
    }
    return true;
}

// Pairs each particle's cell key with its index and sorts them, so a stretch of cells can be found
// by binary search. The result is good only until particles move or are removed.
void ParticleSolver::BuildProxies()
{
    const float inverse = 1.f / Diameter();
    const size_t n = fP.pos.size();
    fProxies.resize(n);
    for (size_t i = 0; i < n; ++i)
    {
        fProxies[i] = {Key(Cell(fP.pos[i].x, inverse), Cell(fP.pos[i].y, inverse)),
                       static_cast<int32_t>(i)};
    }
    std::sort(fProxies.begin(), fProxies.end());
}

// Cells are one diameter wide, so particles close enough to touch lie in the same or in adjoining
// cells. Looking only forward from each particle, to the rest of its cell, the next cell and the
// row after, finds each pair once.
void ParticleSolver::FindContacts()
{
    fContacts.clear();
    const float diameter = Diameter();
    const float reach = diameter * diameter;
    const float inverse = 1.f / diameter;
    const size_t n = fProxies.size();
    const auto lower = [this](uint64_t key)
    {
        return static_cast<size_t>(std::lower_bound(fProxies.begin(), fProxies.end(), key,
                                                    [](const std::pair<uint64_t, int32_t>& p,
                                                       uint64_t k) { return p.first < k; }) -
                                   fProxies.begin());
    };
    const auto pairUp = [&](int32_t a, int32_t b)
    {
        const b2Vec2 d = fP.pos[static_cast<size_t>(b)] - fP.pos[static_cast<size_t>(a)];
        const float d2 = d.LengthSquared();
        if (d2 >= reach)
        {
            return;
        }
        // Holds the flags of both particles together, so a flag found on a contact means that at
        // least one of the two has it.
        const uint32_t flags = fP.flags[static_cast<size_t>(a)] | fP.flags[static_cast<size_t>(b)];
        const int32_t ga = fP.group[static_cast<size_t>(a)], gb = fP.group[static_cast<size_t>(b)];
        // A filtered particle meets its own group alone. Particles without a group share the
        // number -1 and so count as one group here.
        if ((flags & kParticleContactFilterParticle) && ga != gb)
        {
            return;
        }
        const float len = std::sqrt(d2);
        // Two particles in the same spot have no direction between them; a fixed one still lets
        // the passes push them apart.
        const b2Vec2 normal = len > b2_epsilon ? (1.f / len) * d : b2Vec2(0.f, 1.f);
        // The weight runs from 0 at one diameter to 1 at the same spot, so a distance of 0.75
        // diameters gives 0.25. The normal points from a to b, and the signs in the passes depend
        // on that.
        fContacts.push_back(Contact{a, b, 1.f - len * inverse, normal, flags});
    };
    for (size_t s = 0; s < n; ++s)
    {
        const int32_t a = fProxies[s].second;
        const b2Vec2& p = fP.pos[static_cast<size_t>(a)];
        const int32_t ix = Cell(p.x, inverse), iy = Cell(p.y, inverse);
        // This cell after a, the next one on the row, then the row below.
        const size_t end1 = lower(Key(ix + 2, iy));
        // Starts after a itself, since earlier particles in the cell met a on their own turn. The
        // end covers the cell to the right but not the one beyond it.
        for (size_t t = s + 1; t < end1; ++t)
        {
            pairUp(a, fProxies[t].second);
        }
        // Covers columns ix - 1 to ix + 1 of the next row. The left neighbour and the previous row
        // need no search, because their particles look forward to this one.
        const size_t end2 = lower(Key(ix + 2, iy + 1));
        for (size_t t = lower(Key(ix - 1, iy + 1)); t < end2; ++t)
        {
            pairUp(a, fProxies[t].second);
        }
    }
}

// Collects the fixtures near the particles, then for each fixture looks up the particles in the
// cells it covers. It relies on the proxies sorted by BuildProxies for the present positions.
void ParticleSolver::FindBodyContacts(b2World& world)
{
    fBodyContacts.clear();
    fTouches.clear();
    fFixtures.clear();
    const size_t n = fP.pos.size();
    if (n == 0)
    {
        return;
    }
    const float diameter = Diameter();
    const float inverse = 1.f / diameter;
    b2AABB all;
    all.lowerBound = all.upperBound = fP.pos[0];
    for (size_t i = 1; i < n; ++i)
    {
        all.lowerBound = b2Min(all.lowerBound, fP.pos[i]);
        all.upperBound = b2Max(all.upperBound, fP.pos[i]);
    }
    // Contacts reach up to one diameter from a surface, so the box of particle centres is widened
    // by that much, or fixtures just outside it would be missed.
    const b2Vec2 margin(diameter, diameter);
    all.lowerBound -= margin;
    all.upperBound += margin;
    // If positions have made the box invalid, the tree is not queried and the particles go without
    // fixture contacts for this step.
    if (!all.IsValid())
    {
        return;
    }
    world.QueryAABB(this, all);

    for (b2Fixture* fixture : fFixtures)
    {
        // Particles with the contact filter flag pass through fixtures whose mask lacks the lowest
        // category bit.
        const bool letsFilteredThrough = (fixture->GetFilterData().maskBits & 0x0001) == 0;
        for (int32 child = 0; child < fixture->GetShape()->GetChildCount(); ++child)
        {
            b2AABB box = fixture->GetAABB(child);
            box.lowerBound -= margin;
            box.upperBound += margin;
            const int32_t ix0 = Cell(box.lowerBound.x, inverse);
            const int32_t ix1 = Cell(box.upperBound.x, inverse);
            const int32_t iy0 = Cell(box.lowerBound.y, inverse);
            const int32_t iy1 = Cell(box.upperBound.y, inverse);
            for (int32_t iy = iy0; iy <= iy1; ++iy)
            {
                const auto by = [](const std::pair<uint64_t, int32_t>& p, uint64_t k)
                { return p.first < k; };
                auto it = std::lower_bound(fProxies.begin(), fProxies.end(), Key(ix0, iy), by);
                // Adding 1 to the last column's key makes the end exclusive while still taking in
                // that whole column.
                const auto end = std::lower_bound(it, fProxies.end(), Key(ix1, iy) + 1, by);
                for (; it != end; ++it)
                {
                    const int32_t i = it->second;
                    const uint32_t flags = fP.flags[static_cast<size_t>(i)];
                    if ((flags & kFixtureContactFilterParticle) && letsFilteredThrough)
                    {
                        continue;
                    }
                    const b2Vec2& p = fP.pos[static_cast<size_t>(i)];
                    float d = 0.f;
                    b2Vec2 outward;
                    // The cells only narrow the search; the true distance to the surface decides
                    // whether there is a contact.
                    if (!SurfaceDistance(*fixture, child, p, d, outward) || d >= diameter)
                    {
                        continue;
                    }
                    // Unlike between particles, the weight can pass 1 when the centre is inside
                    // the fixture. At 3 diameters deep it would be 4, and the cap holds it at 2.
                    // The normal points from the particle into the fixture.
                    fBodyContacts.push_back(
                        BodyContact{i, fixture, b2Min(1.f - d * inverse, 2.f), -outward, p, d});
                    if (flags & kFixtureContactListenerParticle)
                    {
                        fTouches.push_back(Touch{fP.id[static_cast<size_t>(i)], fixture, -outward});
                    }
                }
            }
        }
    }
}

// Pushes crowded particles apart and away from fixtures, then slows those still closing in. Equal
// and opposite impulses go to the bodies; Box2D ignores them on bodies that are not dynamic, so no
// type test is needed.
void ParticleSolver::SolvePressure(float dt)
{
    const float diameter = Diameter();
    // The speed that crosses one diameter in a step, which sets the scale for the other strengths.
    // With a diameter of 0.2 and 60 steps a second it is 12 metres per second.
    const float criticalVelocity = diameter / dt;
    const float criticalPressure = fDef.density * criticalVelocity * criticalVelocity;
    const float perWeight = fDef.pressureStrength * criticalPressure;
    const float maxPressure = kMaxPressure * criticalPressure;
    const float perPressure = dt / (fDef.density * diameter);
    const float mass = GetParticleMass();
    const float inverseMass = 1.f / mass;
    const size_t n = fP.pos.size();
    for (size_t i = 0; i < n; ++i)
    {
        // Pressure starts once the weights add up to more than 1. A sum of 0.5 gives 0, 3 gives 2,
        // and 8 is first cut to 5 and gives 4, so a dense pile cannot blow up.
        const float crowding = std::max(0.f, std::min(fWeight[i], kMaxWeight) - 1.f);
        float h = perWeight * crowding;
        if (fP.flags[i] & kStaticPressureParticle)
        {
            h += fDef.staticPressureStrength * criticalPressure * crowding;
        }
        if (fP.flags[i] & (kPowderParticle | kTensileParticle))
        {
            // This comes after the static pressure, so powder and tensile particles lose that part
            // as well. They can still be pushed by the pressure of a neighbour.
            h = 0.f; // these keep their own rules
        }
        // With the default strength of 0.05 the greatest crowding gives 0.2 of the critical
        // pressure, under the limit of 0.25; adding static pressure takes it to 1 and the limit
        // applies.
        fPressure[i] = std::min(h, maxPressure);
    }
    for (const BodyContact& c : fBodyContacts)
    {
        // The fixture adds a pressure of its own from the contact's weight, so even a lone
        // particle without crowding is pushed off.
        const float h = fPressure[static_cast<size_t>(c.index)] + perWeight * c.weight;
        const b2Vec2 f = (perPressure * c.weight * mass * h) * c.normal;
        fP.vel[static_cast<size_t>(c.index)] -= inverseMass * f;
        c.fixture->GetBody()->ApplyLinearImpulse(f, c.point, true);
    }
    for (const Contact& c : fContacts)
    {
        const float h = fPressure[static_cast<size_t>(c.a)] + fPressure[static_cast<size_t>(c.b)];
        // No mass appears here, unlike in the body loop: particles weigh the same, so the push is
        // worked out directly as a change of velocity.
        const b2Vec2 f = (perPressure * c.weight * h) * c.normal;
        fP.vel[static_cast<size_t>(c.a)] -= f;
        fP.vel[static_cast<size_t>(c.b)] += f;
    }

    // Damping of approaching particles (and particles approaching bodies).
    const float linear = fDef.dampingStrength;
    const float quadratic = 1.f / criticalVelocity;
    for (const BodyContact& c : fBodyContacts)
    {
        b2Body* body = c.fixture->GetBody();
        const b2Vec2 v =
            body->GetLinearVelocityFromWorldPoint(c.point) - fP.vel[static_cast<size_t>(c.index)];
        const float vn = b2Dot(v, c.normal);
        // A negative value means the two are closing in; those already parting are left alone, so
        // damping does not make particles stick.
        if (vn < 0.f)
        {
            // Takes the greater of a share by weight and a share by speed, the latter held at 0.5.
            // At a critical velocity of 12 and a closing speed of 3 the speed share is 0.25, which
            // beats a weight share of 0.1.
            const float damping = std::max(linear * c.weight, std::min(-quadratic * vn, 0.5f));
            const b2Vec2 f = (damping * mass * vn) * c.normal;
            fP.vel[static_cast<size_t>(c.index)] += inverseMass * f;
            body->ApplyLinearImpulse(-f, c.point, true);
        }
    }
    for (const Contact& c : fContacts)
    {
        const b2Vec2 v = fP.vel[static_cast<size_t>(c.b)] - fP.vel[static_cast<size_t>(c.a)];
        const float vn = b2Dot(v, c.normal);
        if (vn < 0.f)
        {
            const float damping = std::max(linear * c.weight, std::min(-quadratic * vn, 0.5f));
            // Each particle takes half of the change, so the closing speed falls by the damping
            // share as a whole: at 0.5, a closing speed of 4 becomes 2.
            const b2Vec2 f = (0.5f * damping * vn) * c.normal;
            fP.vel[static_cast<size_t>(c.a)] += f;
            fP.vel[static_cast<size_t>(c.b)] -= f;
        }
    }
}

// Applies the behaviour of the special particle kinds. fUnionFlags, gathered by Step, lets a kind
// with no particles be skipped without walking the contacts.
void ParticleSolver::SolveFlags(float dt)
{
    const uint32_t any = fUnionFlags;
    const float criticalVelocity = Diameter() / dt;
    const float mass = GetParticleMass();
    const float inverseMass = 1.f / mass;
    bool solidGroups = false;
    // Being solid belongs to a group and not to a particle, so fUnionFlags cannot show it and the
    // groups are searched.
    for (const Group& g : fGroups)
    {
        solidGroups = solidGroups || (g.flags & kSolidParticleGroup);
    }

    if (any & kViscousParticle)
    {
        for (const BodyContact& c : fBodyContacts)
        {
            const size_t a = static_cast<size_t>(c.index);
            if (fP.flags[a] & kViscousParticle)
            {
                b2Body* body = c.fixture->GetBody();
                const b2Vec2 v = body->GetLinearVelocityFromWorldPoint(c.point) - fP.vel[a];
                // Viscosity acts on the whole relative velocity, sideways motion included and
                // parting as well as closing, where the damping above acts along the normal alone.
                const b2Vec2 f = (fDef.viscousStrength * mass * c.weight) * v;
                fP.vel[a] += inverseMass * f;
                body->ApplyLinearImpulse(-f, c.point, true);
            }
        }
        for (const Contact& c : fContacts)
        {
            if (c.flags & kViscousParticle)
            {
                const size_t a = static_cast<size_t>(c.a), b = static_cast<size_t>(c.b);
                const b2Vec2 f = (fDef.viscousStrength * c.weight) * (fP.vel[b] - fP.vel[a]);
                fP.vel[a] += f;
                fP.vel[b] -= f;
            }
        }
    }
    if (any & kPowderParticle)
    {
        const float strength = fDef.powderStrength * criticalVelocity;
        for (const BodyContact& c : fBodyContacts)
        {
            const size_t a = static_cast<size_t>(c.index);
            // Powder pushes back only beyond the resting weight: at 0.45 the excess 0.2 counts,
            // and at 0.25 or less there is no force, so the grains do not cling.
            if ((fP.flags[a] & kPowderParticle) && c.weight > kMinPowderWeight)
            {
                const b2Vec2 f = (strength * (c.weight - kMinPowderWeight) * mass) * c.normal;
                fP.vel[a] -= inverseMass * f;
                c.fixture->GetBody()->ApplyLinearImpulse(f, c.point, true);
            }
        }
        for (const Contact& c : fContacts)
        {
            if ((c.flags & kPowderParticle) && c.weight > kMinPowderWeight)
            {
                const b2Vec2 f = (strength * (c.weight - kMinPowderWeight)) * c.normal;
                fP.vel[static_cast<size_t>(c.a)] -= f;
                fP.vel[static_cast<size_t>(c.b)] += f;
            }
        }
    }
    if (any & kTensileParticle)
    {
        // Step resizes this array without clearing it, so old sums must be wiped before adding up.
        std::fill(fAccum.begin(), fAccum.end(), b2Vec2(0.f, 0.f));
        for (const Contact& c : fContacts)
        {
            if (c.flags & kTensileParticle)
            {
                // Each sum points away from the particle's neighbours. Inside the liquid they
                // cancel out, while at its surface they add up, and so the sum shows where the
                // surface is. It must be complete before the next loop reads it.
                fAccum[static_cast<size_t>(c.a)] -= c.weight * c.normal;
                fAccum[static_cast<size_t>(c.b)] += c.weight * c.normal;
            }
        }
        for (const Contact& c : fContacts)
        {
            if (c.flags & kTensileParticle)
            {
                const size_t a = static_cast<size_t>(c.a), b = static_cast<size_t>(c.b);
                const float h = fWeight[a] + fWeight[b];
                const b2Vec2 s = fAccum[b] - fAccum[a];
                // Contacts pull together when the two weights add up to less than 2 and push apart
                // above that: 1.5 gives -0.5 times the pressure strength. The second part evens
                // out the surface by comparing the two sums.
                const float fn = (fDef.surfaceTensionPressureStrength * (h - 2.f) +
                                  fDef.surfaceTensionNormalStrength * b2Dot(s, c.normal)) *
                                 criticalVelocity * c.weight;
                fP.vel[a] -= fn * c.normal;
                fP.vel[b] += fn * c.normal;
            }
        }
    }
    if ((any & kRepulsiveParticle) || solidGroups || (any & kBarrierParticle))
    {
        for (const Contact& c : fContacts)
        {
            const size_t a = static_cast<size_t>(c.a), b = static_cast<size_t>(c.b);
            const int32_t ga = fP.group[a], gb = fP.group[b];
            // These pushes act between groups. Two particles without a group both hold -1 and are
            // skipped as well.
            if (ga == gb)
            {
                continue;
            }
            if (c.flags & kRepulsiveParticle)
            {
                const b2Vec2 f = (fDef.repulsiveStrength * criticalVelocity * c.weight) * c.normal;
                fP.vel[a] -= f;
                fP.vel[b] += f;
            }
            // The test for 0 or more comes first because -1 would index outside fGroups.
            const bool solid =
                (ga >= 0 && (fGroups[static_cast<size_t>(ga)].flags & kSolidParticleGroup)) ||
                (gb >= 0 && (fGroups[static_cast<size_t>(gb)].flags & kSolidParticleGroup));
            if (solid)
            {
                const b2Vec2 f = (fDef.ejectionStrength * criticalVelocity * c.weight) * c.normal;
                fP.vel[a] -= f;
                fP.vel[b] += f;
            }
            const bool barrierA = (fP.flags[a] & kBarrierParticle) != 0;
            const bool barrierB = (fP.flags[b] & kBarrierParticle) != 0;
            if (barrierA != barrierB)
            {
                // A barrier is a wall to the particles of other groups.
                const float vn = b2Dot(fP.vel[b] - fP.vel[a], c.normal);
                // Measured after the pushes above have changed the velocities. Only the particle
                // that is not a barrier loses its closing speed, and the barrier is not moved by
                // it.
                if (vn < 0.f)
                {
                    if (barrierA)
                    {
                        fP.vel[b] -= vn * c.normal;
                    }
                    else
                    {
                        fP.vel[a] += vn * c.normal;
                    }
                }
            }
        }
    }
    if (any & kColorMixingParticle)
    {
        // Halved because both particles change: at strength 1 the two would meet in the middle.
        // With the default of 0.5 the share is 0.25, so 200 and 100 become 175 and 125.
        const float strength = 0.5f * fDef.colorMixingStrength;
        for (const Contact& c : fContacts)
        {
            const size_t a = static_cast<size_t>(c.a), b = static_cast<size_t>(c.b);
            // Mixing needs the flag on both particles, so the joined flags of the contact are not
            // enough.
            if ((fP.flags[a] & fP.flags[b] & kColorMixingParticle) == 0)
            {
                continue;
            }
            ParticleColor& ca = fP.color[a];
            ParticleColor& cb = fP.color[b];
            const auto mix = [strength](uint8_t& x, uint8_t& y)
            {
                // One colour gains what the other loses, which keeps their sum and stays between
                // the two values. The cast drops fractions, so at a share of 0.25 a difference
                // below 4 no longer changes.
                const int d = static_cast<int>(strength * static_cast<float>(y - x));
                x = static_cast<uint8_t>(x + d);
                y = static_cast<uint8_t>(y - d);
            };
            mix(ca.r, cb.r);
            mix(ca.g, cb.g);
            mix(ca.b, cb.b);
            mix(ca.a, cb.a);
        }
    }
}

// Pulls or pushes joined particles back towards the distance they were made at, and drops pairs
// that have lost a particle.
void ParticleSolver::SolvePairs(float dt)
{
    if (fPairs.empty())
    {
        return;
    }
    const float inverseDt = 1.f / dt;
    size_t kept = 0;
    for (size_t k = 0; k < fPairs.size(); ++k)
    {
        // Copied because the compaction below writes into the same vector.
        const Pair pair = fPairs[k];
        const int32_t ia = IndexOfId(pair.idA), ib = IndexOfId(pair.idB);
        if (ia < 0 || ib < 0)
        {
            continue; // one of them is gone
        }
        // Surviving pairs move to the front as the loop runs. `kept` does not overtake k, so no
        // unread pair is overwritten.
        fPairs[kept++] = pair;
        const size_t a = static_cast<size_t>(ia), b = static_cast<size_t>(ib);
        // Uses the distance the two would have after this step, so motion that already restores it
        // is not corrected again.
        const b2Vec2 d = (fP.pos[b] + dt * fP.vel[b]) - (fP.pos[a] + dt * fP.vel[a]);
        const float r1 = d.Length();
        // No direction can be taken from two points that fall together; the pair is kept and acts
        // again in a later step.
        if (r1 <= b2_epsilon)
        {
            continue;
        }
        // With rest length 1, a predicted distance of 1.2 and strength 0.25, each particle gets
        // the speed to move 0.05 closer in this step, so together they undo half of the stretch.
        const b2Vec2 f = (inverseDt * pair.strength * (pair.rest - r1) / r1) * d;
        fP.vel[a] -= f;
        fP.vel[b] += f;
    }
    fPairs.resize(kept);
}

// Replaces the velocities within each rigid group by one common motion. It runs after the pressure
// and spring passes, so their effect on single particles is averaged over the group.
void ParticleSolver::SolveRigid()
{
    for (size_t g = 0; g < fGroups.size(); ++g)
    {
        if (!(fGroups[g].flags & kRigidParticleGroup))
        {
            continue;
        }
        // The group moves as one body: the particles' mean velocity and
        // their mean turn about the group's centre.
        b2Vec2 centre(0.f, 0.f), velocity(0.f, 0.f);
        int32_t count = 0;
        for (size_t i = 0; i < fP.pos.size(); ++i)
        {
            if (fP.group[i] == static_cast<int32_t>(g))
            {
                centre += fP.pos[i];
                velocity += fP.vel[i];
                ++count;
            }
        }
        if (count == 0)
        {
            continue;
        }
        const float inverse = 1.f / static_cast<float>(count);
        centre *= inverse;
        velocity *= inverse;
        float angular = 0.f, inertia = 0.f;
        for (size_t i = 0; i < fP.pos.size(); ++i)
        {
            if (fP.group[i] == static_cast<int32_t>(g))
            {
                const b2Vec2 r = fP.pos[i] - centre;
                // Adds up each particle's turning about the centre, and below its squared
                // distance. Masses are left out because they are equal and would cancel in the
                // division.
                angular += b2Cross(r, fP.vel[i] - velocity);
                inertia += r.LengthSquared();
            }
        }
        // Two particles at (-1, 0) and (1, 0) with velocities (0, -2) and (0, 2) give 4 over 2, a
        // turn of 2. A single particle has no spread to divide by and gets no turn.
        const float omega = inertia > b2_epsilon ? angular / inertia : 0.f;
        for (size_t i = 0; i < fP.pos.size(); ++i)
        {
            if (fP.group[i] == static_cast<int32_t>(g))
            {
                fP.vel[i] = velocity + b2Cross(omega, fP.pos[i] - centre);
            }
        }
    }
}

void ParticleSolver::SolveBodies(float dt)
{
    // Particles keep their centres a radius away from fixtures: what would
    // come closer is stopped, and a dynamic body takes the push.
    const float radius = fDef.radius;
    const float mass = GetParticleMass();
    const float inverseDt = 1.f / dt;
    for (const BodyContact& c : fBodyContacts)
    {
        const size_t a = static_cast<size_t>(c.index);
        // Wall particles have their velocity zeroed before the move in Step, so correcting them
        // here would only push the body for nothing.
        if (fP.flags[a] & kWallParticle)
        {
            continue;
        }
        b2Body* body = c.fixture->GetBody();
        const b2Vec2 outward = -c.normal;
        const b2Vec2 vb = body->GetLinearVelocityFromWorldPoint(c.point);
        const float vn = b2Dot(fP.vel[a] - vb, outward);
        // The least outward speed allowed. With radius 0.1 and 60 steps a second, a distance of
        // 0.16 allows closing at 3.6, which just uses up the gap, while a distance of 0.04 asks
        // for 1.8 outwards. That corrects half of the overlap and avoids a jolt.
        const float target = c.distance < radius ? 0.5f * (radius - c.distance) * inverseDt
                                                 : -(c.distance - radius) * inverseDt;
        b2Vec2 dv(0.f, 0.f);
        if (vn < target)
        {
            dv = (target - vn) * outward;
        }
        // The fixture's friction takes speed along its surface from
        // particles resting on it.
        if (c.distance < radius + b2_linearSlop)
        {
            const b2Vec2 rel = fP.vel[a] - vb;
            const b2Vec2 tangent = rel - b2Dot(rel, outward) * outward;
            // At a distance of one radius the weight is 0.5, so a friction of 0.3 takes 15 percent
            // of the sliding speed. The clamp keeps friction from turning the motion round.
            dv -= b2Clamp(c.fixture->GetFriction() * c.weight, 0.f, 1.f) * tangent;
        }
        // The impulse below wakes the body, so leaving early when there is no change lets bodies
        // sleep next to particles that do not press on them.
        if (dv.x == 0.f && dv.y == 0.f)
        {
            continue;
        }
        fP.vel[a] += dv;
        // The body takes the opposite of what the particle gained, which keeps the momentum of the
        // two together unchanged.
        body->ApplyLinearImpulse(-mass * dv, c.point, true);
    }
}

// Compares this step's touches with those of the step before: what is only in the new list has
// begun, what is only in the old one has ended. Particles that are gone or doomed get no report,
// not even an end.
void ParticleSolver::ReportTouches(MParticleContactListener* listener)
{
    // Ordered by id, then by fixture through std::less, which gives unrelated pointers a defined
    // order where a plain comparison does not.
    const auto less = [](const Touch& x, const Touch& y)
    { return x.id != y.id ? x.id < y.id : std::less<const b2Fixture*>()(x.fixture, y.fixture); };
    if (listener && (!fTouches.empty() || !fPreviousTouches.empty()))
    {
        // Membership through sorted copies; reports follow the lists' own
        // order (fixtures as found, particles in creation order).
        fSortedTouches.assign(fPreviousTouches.begin(), fPreviousTouches.end());
        std::sort(fSortedTouches.begin(), fSortedTouches.end(), less);
        // A listener may cause ForgetFixture to erase from fTouches, so the loop walks a copy and
        // its iterators stay valid. The same goes for `previous` below.
        const std::vector<Touch> current = fTouches;
        for (const Touch& t : current)
        {
            if (!std::binary_search(fSortedTouches.begin(), fSortedTouches.end(), t, less))
            {
                const int32_t index = IndexOfId(t.id);
                if (index >= 0)
                {
                    listener->BeginParticleContact(*this, index, t.fixture, t.normal);
                }
            }
        }
        fSortedTouches.assign(current.begin(), current.end());
        std::sort(fSortedTouches.begin(), fSortedTouches.end(), less);
        const std::vector<Touch> previous = fPreviousTouches;
        for (const Touch& t : previous)
        {
            if (!std::binary_search(fSortedTouches.begin(), fSortedTouches.end(), t, less))
            {
                const int32_t index = IndexOfId(t.id);
                // A listener may have let go of the fixture's body meanwhile.
                const bool known = std::any_of(
                    fPreviousTouches.begin(), fPreviousTouches.end(),
                    [&t](const Touch& u) { return SameTouch(u.id, u.fixture, t.id, t.fixture); });
                if (index >= 0 && known)
                {
                    listener->EndParticleContact(t.fixture, *this, index);
                }
            }
        }
    }
    // Done without a listener too, so one added later hears of changes from then on and not of
    // touches long under way. The list swapped in is stale until FindBodyContacts clears it.
    fPreviousTouches.swap(fTouches);
}

// Advances the particles by dt seconds. The solver passes change velocities alone; positions move
// once, near the end, so the contacts found stay true for all the passes.
void ParticleSolver::Step(b2World& world, float dt, MParticleContactListener* listener)
{
    // The negated comparison also stops NaN, and the passes divide by dt, so a zero step must not
    // get through.
    if (fPaused || !(dt > 0.f))
    {
        return;
    }
    // From here to the end of the reports, DestroyParticlesInShape only marks particles and a full
    // system refuses new ones, so that listeners cannot shift the indices in use.
    fInStep = true;
    const size_t before = fP.pos.size();
    for (size_t i = 0; i < before; ++i)
    {
        if (fP.flags[i] & kZombieParticle)
        {
            fP.doomed[i] = 1;
        }
        else if (fP.life[i] > 0.f)
        {
            // The time is counted down before the test, so a particle goes in the step in which
            // its life runs out. Particles without a limit hold 0 and do not come here.
            fP.life[i] -= dt;
            if (fP.life[i] <= 0.f)
            {
                fP.doomed[i] = 1;
            }
        }
    }
    // Must come before the scratch arrays are sized and the proxies built, as both go by the final
    // indices.
    Compact();

    const size_t n = fP.pos.size();
    // The weights are added up below and have to start at zero. The other two arrays are filled by
    // the passes that use them, so resizing is enough.
    fWeight.assign(n, 0.f);
    fPressure.resize(n);
    fAccum.resize(n);
    fUnionFlags = 0;
    for (size_t i = 0; i < n; ++i)
    {
        fUnionFlags |= fP.flags[i];
    }

    const float mass = GetParticleMass();
    const b2Vec2 gravity = (dt * fDef.gravityScale) * world.GetGravity();
    // The force is divided by the mass of the whole system, so the particles share it and each
    // gets the same change of velocity. Without particles it is dropped.
    const b2Vec2 force = n > 0 ? (dt / (mass * static_cast<float>(n))) * fForce : b2Vec2(0.f, 0.f);
    fForce.SetZero();
    for (size_t i = 0; i < n; ++i)
    {
        fP.vel[i] += gravity + force;
    }

    // The order matters: both searches need the sorted proxies, and the weight sums after them
    // need both contact lists.
    BuildProxies();
    FindContacts();
    FindBodyContacts(world);
    for (const Contact& c : fContacts)
    {
        fWeight[static_cast<size_t>(c.a)] += c.weight;
        fWeight[static_cast<size_t>(c.b)] += c.weight;
    }
    for (const BodyContact& c : fBodyContacts)
    {
        fWeight[static_cast<size_t>(c.index)] += c.weight;
    }

    // Pressure comes first, as it reads the finished weights, and SolveBodies last, so that no
    // other pass can drive particles back into a fixture after it.
    SolvePressure(dt);
    SolveFlags(dt);
    SolvePairs(dt);
    SolveRigid();
    SolveBodies(dt);
    for (size_t i = 0; i < n; ++i)
    {
        if (fP.flags[i] & kWallParticle)
        {
            // Cleared after the passes, which may have given a wall particle speed, and before the
            // move, so it stays in place.
            fP.vel[i].SetZero();
        }
        fP.pos[i] += dt * fP.vel[i];
    }

    // Reports go out after the move, so listeners see the new positions, and before fInStep is
    // cleared, so the indices handed to them hold throughout.
    ReportTouches(listener);
    fInStep = false;
    Compact(); // particles destroyed by listeners
}

} // namespace Qel
