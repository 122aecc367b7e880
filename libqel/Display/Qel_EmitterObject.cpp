/*
 * Simulates a particle emitter and draws it as one triangle list. Initialize comes first: it reads
 * the Lua table, allocates particles and vertices for the full capacity, finds the texture and
 * joins the scene's updatables. After that Prepare calls Update, which emits, ages and removes
 * particles and rebuilds their quads, and Draw hands the result to the shader. Live particles stay
 * packed at the front of fParticles, and the one in slot i owns vertices 6i to 6i+5. fReference
 * selects the space particles live in: the world, the emitter or an ancestor group.
 */
#include "Qel_EmitterObject.hpp"

#include "KorvelLua.h"
#include "Qel_Display.hpp"
#include "Qel_DisplayDefaults.hpp"
#include "Qel_EmitterObjectProxyVTable.hpp"
#include "Qel_Geometry.hpp"
#include "Qel_GroupObject.hpp"
#include "Qel_LuaLibSystem.hpp"
#include "Qel_LuaNumber.hpp"
#include "Qel_MathConstants.hpp"
#include "Qel_PlatformBitmap.hpp"
#include "Qel_Rect.hpp"
#include "Qel_Renderer.hpp"
#include "Qel_Shader.hpp"
#include "Qel_ShaderFactory.hpp"
#include "Qel_TextureFactory.hpp"
#include "Qel_TextureResource.hpp"
#include "Qel_Vertex2.hpp"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Qel
{

namespace
{

constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;
// Frames longer than a second are simulated as one frame of 1/30 s.
constexpr float kLongFrameStep = 1.f / 30.f;
// The vertex count of a geometry caps the capacity.
constexpr int kMaxParticleCapacity = int(Geometry::kMaxCount / 6);

// The C library's generator in [-1, 1): Lua's math.random draws from it too,
// so math.randomseed makes runs repeatable.
float Random()
{
    return float(double(std::rand()) / 1073741824.0 - 1.0);
}

float Clamp01(float value)
{
    value = value > 1.f ? 1.f : value;
    return value < 0.f ? 0.f : value;
}

// A missing or non-numeric field reads as 0, which is what lua_tonumber returns for it.
float NumberField(lua_State* L, int index, const char* key)
{
    lua_getfield(L, index, key);
    const float value = float(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return value;
}

// Entry i names the i-th float of Parameters, counted from gravityx. ReadParameters and FindNumber
// both index the struct that way, so a key and its member must be added or moved together.
const char* const kNumberKeys[] = {
    "gravityx",
    "gravityy",
    "startColorRed",
    "startColorGreen",
    "startColorBlue",
    "startColorAlpha",
    "startColorVarianceRed",
    "startColorVarianceGreen",
    "startColorVarianceBlue",
    "startColorVarianceAlpha",
    "finishColorRed",
    "finishColorGreen",
    "finishColorBlue",
    "finishColorAlpha",
    "finishColorVarianceRed",
    "finishColorVarianceGreen",
    "finishColorVarianceBlue",
    "finishColorVarianceAlpha",
    "startParticleSize",
    "startParticleSizeVariance",
    "finishParticleSize",
    "finishParticleSizeVariance",
    "maxRadius",
    "maxRadiusVariance",
    "minRadius",
    "minRadiusVariance",
    "rotatePerSecond",
    "rotatePerSecondVariance",
    "rotationStart",
    "rotationStartVariance",
    "rotationEnd",
    "rotationEndVariance",
    "speed",
    "speedVariance",
    "emissionRateInParticlesPerSeconds",
    "radialAcceleration",
    "radialAccelVariance",
    "tangentialAcceleration",
    "tangentialAccelVariance",
    "sourcePositionVariancex",
    "sourcePositionVariancey",
    "angle",
    "angleVariance",
    "particleLifespan",
    "particleLifespanVariance",
    "duration",
};
constexpr int kNumNumberKeys = int(sizeof(kNumberKeys) / sizeof(kNumberKeys[0]));
// Catches a key or member added on one side alone, but not two entries that changed places.
static_assert(kNumNumberKeys * sizeof(float) == sizeof(EmitterObject::Parameters),
              "one key per designer number");

// The position of a name is its mapping constant, since MappingForString returns the index.
const char* const kMappingNames[] = {"legacy",     "rescale",    "rescaleX",   "rescaleY",
                                     "rescaleMin", "rescaleMax", "rescaleMean"};

float Length(const Vertex2& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

} // namespace

// The state starts as playing, yet nothing runs before Initialize: Update returns while fParticles
// is null.
EmitterObject::EmitterObject(Qel_Allocator* allocator)
    : fAllocator(allocator), fScene(nullptr), fReference(kWorldFixed), fParams(), fEmitterType(0),
      fMaxParticles(1), fBlendFuncSource(0), fBlendFuncDestination(0), fEmitCounter(0.f),
      fElapsed(0.f), fParticles(nullptr), fParticleCount(0), fState(kStatePlaying),
      fMapping(kMappingLegacy), fShader(nullptr), fPremultiplied(false), fShouldUpdate(false)
{
    SetClassName("EmitterObject");
}

EmitterObject::~EmitterObject()
{
    Cleanup();
}

// Shared by the destructor and the failure paths of Initialize, so it may run twice on one emitter
// and has to cope with members that were not set yet.
void EmitterObject::Cleanup()
{
    if (fScene)
    {
        fScene->RemoveUpdatable(this);
        fScene = nullptr;
    }
    delete[] fParticles;
    fParticles = nullptr;
    fParticleCount = 0;
    if (fRenderData.fGeometry)
    {
        QueueRelease(fRenderData.fGeometry);
        fRenderData.fGeometry = nullptr;
    }
    // A plain pointer into what fTexture holds, so it is cleared before that reference is dropped.
    fRenderData.fFillTexture0 = nullptr;
    fTexture = SharedPtr<TextureResource>();
    fTextureFileName.clear();
}

// The result points into fParams, so a caller can read or write through it; a write skips the
// lower bounds in SetEmissionRate and SetParticleLifespan. Null for an unknown or null key.
float* EmitterObject::FindNumber(const char* key)
{
    float* values = &fParams.gravityx;
    for (int i = 0; key && i < kNumNumberKeys; ++i)
    {
        if (!std::strcmp(key, kNumberKeys[i]))
        {
            return values + i;
        }
    }
    return nullptr;
}

void EmitterObject::ReadParameters(lua_State* L, int index, std::uint8_t defaultMapping)
{
    if (index < 0)
    {
        index = lua_gettop(L) + index + 1;
    }
    lua_getfield(L, index, "absolutePosition");
    // The creation key's sense is the opposite of the property's.
    fReference = lua_toboolean(L, -1) ? kEmitterRelative : kWorldFixed;
    lua_pop(L, 1);

    float* values = &fParams.gravityx;
    // Entry 34 is emissionRateInParticlesPerSeconds, whose value in the table is ignored. A key
    // inserted above it in kNumberKeys would shift that number.
    for (int i = 0; i < kNumNumberKeys; ++i)
    {
        // The rate comes from the capacity and the lifespan.
        values[i] = i == 34 ? 0.f : NumberField(L, index, kNumberKeys[i]);
    }
    fEmitterType = LuaNumber::IntField(L, index, "emitterType");
    fMaxParticles = LuaNumber::IntField(L, index, "maxParticles");
    fBlendFuncSource = LuaNumber::IntField(L, index, "blendFuncSource");
    fBlendFuncDestination = LuaNumber::IntField(L, index, "blendFuncDestination");

    if (fMaxParticles < 1)
    {
        fMaxParticles = 1;
        KorvelLuaWarning(L, "Invalid Particle Designer file - \"maxParticles\" MUST be non-zero. "
                            "We'll set this to 1 for now. Please adjust this value in Particle "
                            "Designer and re-export the effect");
    }
    // Written as a negated test so that NaN is replaced as well as zero and negative values.
    if (!(fParams.particleLifespan > 0.f))
    {
        fParams.particleLifespan = kMinLifespan;
        KorvelLuaWarning(L,
                         "Invalid Particle Designer file - \"particleLifespan\" MUST be non-zero. "
                         "We'll set this to %g for now. Please adjust this value in Particle "
                         "Designer and re-export the effect",
                         double(kMinLifespan));
    }
    // Fills the capacity once per lifespan: 300 particles living 2 s give 150 a second. It has to
    // follow the two corrections above, which keep both operands positive.
    SetEmissionRate(float(fMaxParticles) / fParams.particleLifespan);
    fEmitCounter = 0.f;

    lua_getfield(L, index, "emitterMapping");
    // A string selects a mapping by name, and an unknown name means rescale. Of other values, true
    // also means rescale, while false or a missing key takes the display's default.
    if (lua_type(L, -1) == LUA_TSTRING)
    {
        fMapping = MappingForString(lua_tostring(L, -1), kMappingRescale);
    }
    else
    {
        fMapping = lua_toboolean(L, -1) ? int(kMappingRescale) : defaultMapping;
    }
    lua_pop(L, 1);

    lua_getfield(L, index, "textureFileName");
    const char* name = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
    // Copied before the pop, since Lua guarantees the characters just while the string is on the
    // stack.
    fTextureFileName = name ? name : "";
    lua_pop(L, 1);
}

// On failure some members may already be set, such as fParticles when the geometry falls short;
// the caller runs Cleanup to release them.
bool EmitterObject::AllocateParticles()
{
    if (fMaxParticles > kMaxParticleCapacity)
    {
        return false;
    }
    fParticles = new (std::nothrow) Particle[std::size_t(fMaxParticles)];
    if (!fParticles)
    {
        return false;
    }
    fParticleCount = 0;
    const std::uint32_t vertexCount = std::uint32_t(fMaxParticles) * 6u;
    Geometry* geometry = new Geometry(fAllocator, Geometry::kTriangles, vertexCount, 0, false);
    // BuildParticleQuad writes by slot without a bounds check, so a geometry shorter than asked
    // for is refused here.
    if (geometry->GetVerticesAllocated() != vertexCount)
    {
        delete geometry;
        return false;
    }
    // Texture corners in the same order as the corners array in BuildParticleQuad. They are
    // written once, because later updates change just positions and colours; the two orders must
    // be changed together.
    static const float kUV[6][2] = {{0, 1}, {1, 0}, {0, 0}, {0, 1}, {1, 1}, {1, 0}};
    Geometry::Vertex* v = geometry->GetVertexData();
    for (std::uint32_t i = 0; i < vertexCount; ++i)
    {
        v[i].Zero();
        v[i].u = kUV[i % 6][0];
        v[i].v = kUV[i % 6][1];
        v[i].q = 1.f;
    }
    geometry->SetVerticesUsed(0);
    fRenderData.fGeometry = geometry;
    return true;
}

bool EmitterObject::Initialize(lua_State* L, Display& display)
{
    ReadParameters(L, 1, display.GetDefaults().fEmitterMapping);
    if (!AllocateParticles())
    {
        KorvelLuaError(L, "emitter initialization: can't allocate %d particles", fMaxParticles);
        Cleanup();
        return false;
    }
    if (fTextureFileName.empty())
    {
        Cleanup();
        KorvelLuaError(L, "emitter initialization: textureFileName hasn't been specified");
        return false;
    }
    // The directory is an optional light userdata in argument 2; anything else there means the
    // resource directory.
    const int directory = lua_islightuserdata(L, 2)
                              ? LuaLibSystem::ToDirectory(L, 2, LuaLibSystem::kResourceDir)
                              : LuaLibSystem::kResourceDir;
    fTexture = display.GetTextureFactory().FindOrCreate(
        fTextureFileName.c_str(), directory,
        TextureFactory::kScaledImageLookupFlag | TextureFactory::kFullResolutionFlag, false);
    if (fTexture.IsNull())
    {
        // Cleanup clears fTextureFileName, so the message needs its own copy.
        const std::string name = fTextureFileName;
        Cleanup();
        KorvelLuaError(L, "emitter initialization: can't find texture name: %s", name.c_str());
        return false;
    }
    fRenderData.fFillTexture0 = fTexture->GetTexture();
    const PlatformBitmap* bitmap = fTexture->GetBitmap();
    if (bitmap && PlatformBitmap::SizeInBytes(*bitmap) == 0)
    {
        // Made all the same, as an image of such a file is.
        KorvelLuaWarning(L, "file '%s' does not contain a valid image", fTextureFileName.c_str());
    }
    fPremultiplied = bitmap && bitmap->IsProperty(PlatformBitmap::kIsPremultiplied);

    fShader = display.GetShaderFactory() ? display.GetShaderFactory()->GetDefaultShader() : nullptr;
    if (fShader)
    {
        fShader->SetUserUniforms(fRenderData);
    }
    const BlendMode::Param source = BlendMode::ParamForGLenum(fBlendFuncSource);
    const BlendMode::Param destination = BlendMode::ParamForGLenum(fBlendFuncDestination);
    // The same pair of factors serves the colour channels and the alpha channel.
    fRenderData.fBlendMode = BlendMode(source, destination, source, destination);

    // Registration comes last, after the steps that can fail, so a rejected emitter was not added
    // to the scene's list.
    fScene = &display.GetScene();
    fScene->AddUpdatable(this);
    return true;
}

void EmitterObject::Start()
{
    // After a stop, leftover particles get zero life, so the next unpaused Update removes them and
    // emission begins afresh. After a pause they simply carry on.
    if (fState == kStateStopped)
    {
        for (int i = 0; i < fParticleCount; ++i)
        {
            fParticles[i].life = 0.f;
        }
        fEmitCounter = 0.f;
    }
    fState = kStatePlaying;
}

// Ends emission alone: Update keeps ageing the live particles until they run out.
void EmitterObject::Stop()
{
    fState = kStateStopped;
}

// Update does nothing in this state, while Draw does not look at it, so the last quads stay on
// screen.
void EmitterObject::Pause()
{
    fState = kStatePaused;
}

void EmitterObject::SetEmissionRate(float value)
{
    // Update divides by this rate, hence the lower bound. NaN fails the comparison and becomes the
    // bound too.
    fParams.emissionRate = value > kMinEmissionRate ? value : kMinEmissionRate;
}

// Leaves the emission rate alone, although ReadParameters first derived it from the lifespan.
void EmitterObject::SetParticleLifespan(float value)
{
    fParams.particleLifespan = value > kMinLifespan ? value : kMinLifespan;
}

const char* EmitterObject::StringForState(int state)
{
    switch (state)
    {
    case kStatePlaying:
        return "playing";
    case kStateStopped:
        return "stopped";
    case kStatePaused:
        return "paused";
    default:
        return "UNKNOWN";
    }
}

int EmitterObject::MappingForString(const char* name, int defaultMapping)
{
    for (int i = 0; name && i < 7; ++i)
    {
        if (!std::strcmp(name, kMappingNames[i]))
        {
            return i;
        }
    }
    return defaultMapping;
}

const char* EmitterObject::StringForMapping(int)
{
    return kMappingNames[kMappingLegacy];
}

// fReference holds either one of two constants or a group's address in the same integer, so the
// constants are ruled out before the cast.
GroupObject* EmitterObject::GetReferenceGroup() const
{
    return fReference == kWorldFixed || fReference == kEmitterRelative
               ? nullptr
               : reinterpret_cast<GroupObject*>(fReference);
}

void EmitterObject::SetWorldFixed(bool worldFixed)
{
    fReference = worldFixed ? kWorldFixed : kEmitterRelative;
}

// Returns false when the group is not an ancestor of the emitter; the reference has then already
// fallen back to world fixed.
bool EmitterObject::SetReferenceGroup(GroupObject* group)
{
    fReference = reinterpret_cast<std::intptr_t>(group);
    return ValidateReferenceGroup();
}

// Update calls this before EmissionMatrix and BuildParticleQuad follow the pointer. The walk
// compares each parent before stepping to it, so the root itself is accepted as a reference group.
bool EmitterObject::ValidateReferenceGroup()
{
    const GroupObject* group = GetReferenceGroup();
    if (!group)
    {
        return true;
    }
    // Only compared, never followed: the group may be gone.
    for (const DisplayObject* o = this; o && !o->IsRoot();)
    {
        const GroupObject* parent = o->GetParent();
        if (parent == group)
        {
            return true;
        }
        o = parent;
    }
    fReference = kWorldFixed;
    return false;
}

// Gives emitter to world or, with a reference group, emitter to world followed by world to group.
// BuildParticleQuad later applies the group's current matrix, so the particles move along with the
// group.
void EmitterObject::EmissionMatrix(Matrix& out) const
{
    const GroupObject* group = GetReferenceGroup();
    if (!group)
    {
        out = GetSrcToDstMatrix();
        return;
    }
    group->GetSrcToDstMatrix().Invert(out);
    out.Prepend(GetSrcToDstMatrix());
}

// Values are drawn as base plus variance times Random(): a speed of 100 with variance 20 falls
// between 80 and 120. The number and order of the Random calls decide what a seeded run looks
// like, so adding or moving one changes existing effects.
void EmitterObject::InitParticle(Particle& p, const Matrix& emission)
{
    const Parameters& e = fParams;
    // Kept from birth, so that in world or group space the particle stays on its course when the
    // emitter moves on.
    p.matrix = emission;
    p.x = e.sourcePositionVariancex * Random();
    p.y = e.sourcePositionVariancey * Random();
    const double a = double(e.angle + e.angleVariance * Random()) * kDegreesToRadians;
    const float speed = std::max(e.speed + e.speedVariance * Random(), 0.f);
    p.vx = float(double(speed) * std::cos(a));
    p.vy = float(double(speed) * std::sin(a));
    const float life = std::max(e.particleLifespan + e.particleLifespanVariance * Random(), 0.f);
    p.life = life;
    // A particle born dead goes at its first update: no rates for it.
    const float perLife = life > 0.f ? 1.f / life : 0.f;

    const float r0 = std::max(e.maxRadius + e.maxRadiusVariance * Random(), 0.f);
    const float r1 = std::max(e.minRadius + e.minRadiusVariance * Random(), 0.f);
    p.radius = r0;
    // Rates are the whole change divided by the lifetime, here and for size, colour and rotation.
    // A size going from 10 to 30 over 2 s grows by 10 a second.
    p.radiusDelta = (r1 - r0) * perLife;
    p.angle = float(double(e.angle + e.angleVariance * Random()) * kDegreesToRadians);
    p.angleDelta =
        float(double(e.rotatePerSecond + e.rotatePerSecondVariance * Random()) * kDegreesToRadians);
    p.radialAcceleration = e.radialAcceleration + e.radialAccelVariance * Random();
    p.tangentialAcceleration = e.tangentialAcceleration + e.tangentialAccelVariance * Random();

    const float s0 = std::max(e.startParticleSize + e.startParticleSizeVariance * Random(), 0.f);
    const float s1 = std::max(e.finishParticleSize + e.finishParticleSizeVariance * Random(), 0.f);
    p.size = s0;
    p.sizeDelta = (s1 - s0) * perLife;

    float start[4];
    // Red, green, blue and alpha are read as four consecutive floats, so those members must stay
    // adjacent and in this order.
    const float* startBase = &e.startColorRed;
    const float* startVariance = &e.startColorVarianceRed;
    for (int k = 0; k < 4; ++k)
    {
        start[k] = Clamp01(startBase[k] + startVariance[k] * Random());
    }
    float finish[4];
    const float* finishBase = &e.finishColorRed;
    const float* finishVariance = &e.finishColorVarianceRed;
    for (int k = 0; k < 4; ++k)
    {
        finish[k] = Clamp01(finishBase[k] + finishVariance[k] * Random());
    }
    p.r = start[0];
    p.g = start[1];
    p.b = start[2];
    p.a = start[3];
    p.dr = (finish[0] - start[0]) * perLife;
    p.dg = (finish[1] - start[1]) * perLife;
    p.db = (finish[2] - start[2]) * perLife;
    p.da = (finish[3] - start[3]) * perLife;

    const float rot0 = e.rotationStart + e.rotationStartVariance * Random();
    const float rot1 = e.rotationEnd + e.rotationEndVariance * Random();
    p.rotation = rot0;
    p.rotationDelta = (rot1 - rot0) * perLife;
}

// Returns as soon as the life runs out, leaving the other fields stale; Update then discards the
// particle.
void EmitterObject::UpdateParticle(Particle& p, float dt) const
{
    p.life -= dt;
    if (p.life <= 0.f)
    {
        return;
    }
    // Type 1 moves particles on a circle around the emitter and overwrites x and y, so velocity,
    // gravity and the source variance play no part. An angle of 0 with radius 50 gives (-50, 0).
    if (fEmitterType == 1)
    {
        p.angle += p.angleDelta * dt;
        p.radius += p.radiusDelta * dt;
        p.x = -std::cos(p.angle) * p.radius;
        p.y = -std::sin(p.angle) * p.radius;
    }
    else
    {
        // n is the direction from the emitter's origin to the particle, and (-n.y, n.x) is the
        // tangent. At (3, 4) n is (0.6, 0.8), so a radial acceleration of 10 adds (6, 8). Close to
        // the origin n is left undivided, which avoids a division by zero.
        Vertex2 n{p.x, p.y};
        const float length = Length(n);
        if (length >= kEpsilon)
        {
            n.x /= length;
            n.y /= length;
        }
        const float ax =
            n.x * p.radialAcceleration - n.y * p.tangentialAcceleration + fParams.gravityx;
        const float ay =
            n.y * p.radialAcceleration + n.x * p.tangentialAcceleration + fParams.gravityy;
        p.vx += ax * dt;
        p.vy += ay * dt;
        // Uses the velocity just updated; swapping the two steps would change the paths.
        p.x += p.vx * dt;
        p.y += p.vy * dt;
    }
    p.r += p.dr * dt;
    p.g += p.dg * dt;
    p.b += p.db * dt;
    p.a += p.da * dt;
    // The last step can overshoot, and a negative size would flip the quad. Colours may overshoot
    // as well and are clamped when the quad is built.
    p.size = std::max(p.size + p.sizeDelta * dt, 0.f);
    p.rotation += p.rotationDelta * dt;
}

// Moves the centre into the output space, picks two edge directions u and v according to fMapping,
// turns them by the particle's rotation, and writes two triangles into slot index.
void EmitterObject::BuildParticleQuad(const Particle& p, int index)
{
    const GroupObject* group = GetReferenceGroup();
    auto transform = [this, &p, group](Vertex2 q)
    {
        if (fReference == kEmitterRelative)
        {
            GetSrcToDstMatrix().Apply(q);
        }
        else
        {
            p.matrix.Apply(q);
            if (group)
            {
                group->GetSrcToDstMatrix().Apply(q);
            }
        }
        return q;
    };
    const Vertex2 p0 = transform(Vertex2{p.x, p.y});
    Vertex2 u{1.f, 0.f};
    Vertex2 v{0.f, 1.f};
    const float rho = float(double(p.rotation) * kDegreesToRadians);
    // Legacy takes unit axes in the output space, so scaling or rotating the emitter moves
    // particles without resizing or turning them.
    if (fMapping == kMappingLegacy)
    {
        if (p.rotation != 0.f)
        {
            u = Vertex2{std::cos(rho), std::sin(rho)};
            v = Vertex2{-std::sin(rho), std::cos(rho)};
        }
    }
    else
    {
        // x and y are what one unit along each local axis becomes after the transform; subtracting
        // p0 removes the translation.
        Vertex2 x{0.f, 0.f};
        if (fMapping != kMappingRescaleY)
        {
            x = transform(Vertex2{p.x + 1.f, p.y});
            x.x -= p0.x;
            x.y -= p0.y;
        }
        Vertex2 y = transform(Vertex2{p.x, p.y + 1.f});
        y.x -= p0.x;
        y.y -= p0.y;
        // Forms a square from one axis by adding its quarter turn; formY does the same from the
        // other axis.
        const auto formX = [&]
        {
            u = x;
            v = Vertex2{-x.y, x.x};
        };
        const auto formY = [&]
        {
            v = y;
            u = Vertex2{y.y, -y.x};
        };
        const float lx = Length(x);
        const float ly = Length(y);
        // With x = (2, 0) and y = (0, 1), rescale gives a 2 by 1 quad, rescaleX and rescaleMax a
        // square of 2, rescaleY and rescaleMin a square of 1, and rescaleMean a square of 1.5, all
        // times the particle size.
        switch (fMapping)
        {
        case kMappingRescale:
            u = x;
            v = y;
            break;
        case kMappingRescaleX:
            formX();
            break;
        case kMappingRescaleY:
            formY();
            break;
        case kMappingRescaleMin:
            lx < ly ? formX() : formY();
            break;
        case kMappingRescaleMean:
            // Both lengths are divisors here; when one is near zero the larger axis is used
            // instead.
            if (lx >= kEpsilon && ly >= kEpsilon)
            {
                const float m = (lx + ly) * 0.5f;
                u = Vertex2{x.x * m / lx, x.y * m / lx};
                v = Vertex2{y.x * m / ly, y.y * m / ly};
                break;
            }
            [[fallthrough]];
        default: // rescaleMax
            lx < ly ? formY() : formX();
            break;
        }
        if (p.rotation != 0.f)
        {
            const float c = std::cos(rho);
            const float s = std::sin(rho);
            u = Vertex2{u.x * c - u.y * s, u.y * c + u.x * s};
            v = Vertex2{v.x * c - v.y * s, v.y * c + v.x * s};
        }
    }
    // u and v span a full edge, so half the size goes each way. Size 10 at (100, 50) with unit
    // axes puts a at (95, 45) and d at (105, 55).
    const float h = p.size * 0.5f;
    const Vertex2 a{p0.x - h * u.x - h * v.x, p0.y - h * u.y - h * v.y};
    const Vertex2 b{p0.x + h * u.x - h * v.x, p0.y + h * u.y - h * v.y};
    const Vertex2 c{p0.x - h * u.x + h * v.x, p0.y - h * u.y + h * v.y};
    const Vertex2 d{p0.x + h * u.x + h * v.x, p0.y + h * u.y + h * v.y};

    // Brings the object's alpha from 0..255 to 0..1. For a premultiplied texture the colour
    // channels are scaled by it as well; the particle's own alpha enters just the alpha channel.
    const float alpha = float(AlphaCumulative()) * 0.003921569f;
    const float r = fPremultiplied ? p.r * alpha : p.r;
    const float g = fPremultiplied ? p.g * alpha : p.g;
    const float bl = fPremultiplied ? p.b * alpha : p.b;
    const float al = p.a * alpha;

    Geometry::Vertex* out = fRenderData.fGeometry->GetVertexData() + 6 * index;
    const Vertex2* corners[6] = {&c, &b, &a, &c, &d, &b};
    for (int k = 0; k < 6; ++k)
    {
        out[k].x = corners[k]->x;
        out[k].y = corners[k]->y;
    }
    Geometry::Vertex::SetColor(6, out, Clamp01(r), Clamp01(g), Clamp01(bl), Clamp01(al));
}

void EmitterObject::Update(float dt)
{
    if (!fShouldUpdate)
    {
        return;
    }
    // Cleared before the pause test, so a request made while paused is used up rather than kept
    // for later.
    fShouldUpdate = false;
    if (fState == kStatePaused || !fParticles)
    {
        return;
    }
    if (dt > 1.f)
    {
        dt = kLongFrameStep;
    }
    if (GetReferenceGroup())
    {
        // The group may have been removed since the last frame, and the code below follows its
        // pointer.
        ValidateReferenceGroup();
    }
    Geometry* geometry = fRenderData.fGeometry;
    if (fState != kStateStopped)
    {
        if (fParticleCount < fMaxParticles)
        {
            const float interval = 1.f / fParams.emissionRate;
            // Time is counted only while there is room, so a full emitter saves up no backlog to
            // release in a burst.
            fEmitCounter += dt;
            if (fEmitCounter > interval)
            {
                // Computed once and shared by the particles born in this frame. At 100 a second
                // the interval is 0.01, so a step of 0.035 from zero emits three and carries 0.005
                // over.
                Matrix emission;
                EmissionMatrix(emission);
                InitParticle(fParticles[fParticleCount++], emission);
                fEmitCounter -= interval;
                while (fParticleCount < fMaxParticles && fEmitCounter > interval)
                {
                    InitParticle(fParticles[fParticleCount++], emission);
                    fEmitCounter -= interval;
                }
            }
        }
        fElapsed += dt;
        // A duration of -1 runs without end. The test follows emission, so the frame that passes
        // the limit still emits.
        if (fParams.duration != -1.f && fParams.duration < fElapsed)
        {
            fState = kStateStopped;
        }
    }
    // Particles emitted above are aged by the full step here too. The index advances just for
    // survivors, because a removal puts a new particle into slot i.
    for (int i = 0; i < fParticleCount;)
    {
        Particle& p = fParticles[i];
        UpdateParticle(p, dt);
        if (p.life > 0.f)
        {
            // Rebuilt even for a particle that did not move slots, as its position, colour and the
            // matrices may have changed.
            BuildParticleQuad(p, i);
            ++i;
            continue;
        }
        // The last particle takes the dead one's place and is updated in
        // this pass; a dead last particle simply goes.
        --fParticleCount;
        if (i != fParticleCount)
        {
            p = fParticles[fParticleCount];
        }
    }
    geometry->SetVerticesUsed(std::uint32_t(fParticleCount) * 6u);
}

void EmitterObject::Prepare(const Display& display)
{
    DisplayObject::Prepare(display);
    // An emitter that fails this test is not simulated, and the flags below are not marked valid
    // for it.
    if (!ShouldHitTest())
    {
        return;
    }
    Update(display.GetDeltaTime());
    if (fShader)
    {
        fShader->Prepare(fRenderData, 1, 1, ShaderResource::kDefaultMod);
    }
    SetValid(kGeometryFlag | kTransformFlag | kPaintFlag | kColorFlag | kProgramFlag |
             kContentsFlag);
}

void EmitterObject::Draw(Renderer& renderer) const
{
    if (!ShouldDraw() || !fShader || !fRenderData.fGeometry || fParticleCount == 0)
    {
        return;
    }
    fShader->Draw(renderer, fRenderData);
}

void EmitterObject::GetSelfBounds(Rect& rect) const
{
    // A fixed unit square around the origin, whatever the particles cover, so bounds do not follow
    // the effect.
    rect = Rect(-0.5f, -0.5f, 0.5f, 0.5f);
}

bool EmitterObject::HitTest(float, float)
{
    return false;
}

const LuaProxyVTable& EmitterObject::ProxyVTable() const
{
    return EmitterObjectProxyVTable::Constant();
}

} // namespace Qel
