/*
 * Puts a Box2D particle solver on the display list and gives Lua the calls to fill, push, query
 * and empty it. Initialize reads the Lua options, creates the solver in the physics world, loads
 * the particle image and registers the object with the scene; the Lua methods need that solver and
 * do nothing once DetachSystem has cleared it. Lengths and velocities arrive in pixels, are
 * divided by fPixelsPerMeter for the solver, and are multiplied back for Lua and for drawing.
 * Changes to the particles only mark the vertices dirty through QueueUpdate; the next Prepare
 * rebuilds one quad per particle, and Draw submits them.
 */
#include "Qel_ParticleSystemObject.hpp"

#include "Display/Qel_Display.hpp"
#include "Display/Qel_DisplayObjectProxyVTable.hpp"
#include "Display/Qel_OutlineDecomposition.hpp"
#include "Display/Qel_ParticleSystemObjectProxyVTable.hpp"
#include "Display/Qel_Shader.hpp"
#include "Display/Qel_ShaderFactory.hpp"
#include "Display/Qel_TextureFactory.hpp"
#include "KorvelLua.h"
#include "Qel_Geometry.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaLibSystem.hpp"
#include "Qel_MParticleSolver.hpp"
#include "Qel_MPlatform.hpp"
#include "Qel_PhysicsPolygon.hpp"
#include "Qel_PhysicsWorld.hpp"
#include "Qel_PlatformBitmap.hpp"
#include "Qel_Renderer.hpp"
#include "Qel_Runtime.hpp"

#include <box2d/box2d.h>
#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace Qel
{

namespace
{
namespace ParticleSystemObjectLocal
{

// Entry i here names the bit at entry i of kParticleFlagBits. FlagBits walks both arrays with one
// index, so a new flag must be added at the same place in each.
const char* const kParticleFlagNames[] = {
    "water",
    "zombie",
    "wall",
    "spring",
    "elastic",
    "viscous",
    "powder",
    "tensile",
    "colorMixing",
    "destructionListener",
    "barrier",
    "staticPressure",
    "reactive",
    "repulsive",
    "fixtureContactListener",
    "particleContactListener",
    "fixtureContactFilter",
    "particleContactFilter",
};
// FlagBits takes its loop length from this array, not from the names, so a bit added here without
// a name would make the search read past the name table.
const uint32_t kParticleFlagBits[] = {
    kWaterParticle,
    kZombieParticle,
    kWallParticle,
    kSpringParticle,
    kElasticParticle,
    kViscousParticle,
    kPowderParticle,
    kTensileParticle,
    kColorMixingParticle,
    kDestructionListenerParticle,
    kBarrierParticle,
    kStaticPressureParticle,
    kReactiveParticle,
    kRepulsiveParticle,
    kFixtureContactListenerParticle,
    kParticleContactListenerParticle,
    kFixtureContactFilterParticle,
    kParticleContactFilterParticle,
};
// Paired by index with kGroupFlagBits, in the same way as the particle flags.
const char* const kGroupFlagNames[] = {
    "solid", "rigid", "canBeEmpty", "willBeDestroyed", "needsUpdateDepth", "internalMask"};
const uint32_t kGroupFlagBits[] = {kSolidParticleGroup,
                                   kRigidParticleGroup,
                                   kParticleGroupCanBeEmpty,
                                   kParticleGroupWillBeDestroyed,
                                   kParticleGroupNeedsUpdateDepth,
                                   kParticleGroupInternalMask};

// Linear search by exact, case-sensitive name. An unknown or null name gives 0, which changes
// nothing when ReadFlags ORs it in, so a misspelt flag is dropped silently.
uint32_t FlagBits(const char* name, bool group)
{
    if (!name)
    {
        return 0;
    }
    const size_t n = group ? sizeof(kGroupFlagBits) / sizeof(kGroupFlagBits[0])
                           : sizeof(kParticleFlagBits) / sizeof(kParticleFlagBits[0]);
    for (size_t i = 0; i < n; ++i)
    {
        if (!std::strcmp(name, group ? kGroupFlagNames[i] : kParticleFlagNames[i]))
        {
            return group ? kGroupFlagBits[i] : kParticleFlagBits[i];
        }
    }
    return 0;
}

// The object behind the table at index 1 that still has its system.
ParticleSystemObject* Self(lua_State* L)
{
    // GetObject is asked only when index 1 is a table; dynamic_cast turns both null and an object
    // of another class into null. The solver check lets callers use fSolver without testing it
    // again.
    DisplayObject* object = lua_istable(L, 1) ? DisplayObjectProxyVTable::GetObject(L, 1) : nullptr;
    ParticleSystemObject* system = dynamic_cast<ParticleSystemObject*>(object);
    return system && system->GetSolver() ? system : nullptr;
}

// Tells an absent field from one that is 0, which Field cannot do. The type test is strict: a
// numeric string such as "5" is not a number here, though Field would convert it.
bool IsNumberField(lua_State* L, int table, const char* key)
{
    lua_getfield(L, table, key);
    const bool is = lua_type(L, -1) == LUA_TNUMBER;
    lua_pop(L, 1);
    return is;
}

// lua_tonumber gives 0 for an absent or non-numeric field, so callers that must know whether the
// field was given ask IsNumberField first.
double Field(lua_State* L, int table, const char* key)
{
    lua_getfield(L, table, key);
    const double v = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return v;
}

// Reads number fields into `out`; false, with one warning naming the
// function, when one of them is not finite (absent fields read 0).
bool FiniteFields(lua_State* L, int table, const char* function,
                  std::initializer_list<const char*> keys, float* out)
{
    // Values land in `out` in the order of `keys`, so `out` needs room for as many floats as there
    // are keys. After a failure the entries from the bad key onward are unset, and callers must
    // not read them.
    int i = 0;
    for (const char* key : keys)
    {
        const double v = Field(L, table, key);
        if (!PhysicsWorld::IsFinite(v))
        {
            PhysicsWorld::WarnNotFinite(L, function, key, true, "call");
            return false;
        }
        out[i++] = static_cast<float>(v);
    }
    return true;
}

// Turns the "color" array into bytes by its length: one number is a grey, two are grey and alpha,
// three are red, green and blue, four add alpha. Without a table, or with an empty one, the
// default-constructed colour is returned.
ParticleColor ReadColor(lua_State* L, int table)
{
    ParticleColor c;
    lua_getfield(L, table, "color");
    if (lua_istable(L, -1))
    {
        const int t = lua_gettop(L);
        // Entries past the fourth are ignored.
        const int n = std::min(4, static_cast<int>(lua_objlen(L, t)));
        uint8_t v[4] = {255, 255, 255, 255};
        for (int i = 0; i < n; ++i)
        {
            lua_rawgeti(L, t, i + 1);
            double x = lua_tonumber(L, -1);
            lua_pop(L, 1);
            // NaN is caught first because min and max do not reliably clamp it; converting it, or
            // a value outside 0 to 255, to a byte would be undefined. The cast below truncates, so
            // 0.5 becomes 127.5 and then 127.
            x = std::isnan(x) ? 0.0 : std::min(1.0, std::max(0.0, x));
            v[i] = static_cast<uint8_t>(x * 255.0);
        }
        // For {0.5, 1} the grey 127 goes to red, green and blue, and the second number gives alpha
        // 255.
        if (n == 1 || n == 2)
        {
            c.r = c.g = c.b = v[0];
            c.a = n == 2 ? v[1] : 255;
        }
        else if (n >= 3)
        {
            c.r = v[0];
            c.g = v[1];
            c.b = v[2];
            c.a = n == 4 ? v[3] : 255;
        }
    }
    lua_pop(L, 1);
    return c;
}

// Points of a flat x, y array (at most `max`), divided by the scale; false
// when one is not finite.
bool ReadShapePoints(lua_State* L, int array, float scale, size_t max, std::vector<b2Vec2>& out)
{
    // Halving the length drops an unpaired last number: 7 numbers give 3 points. `array` must be
    // an absolute stack index, because the second lua_rawgeti runs after the first has already
    // pushed a value.
    const size_t n = std::min(max, static_cast<size_t>(lua_objlen(L, array)) / 2);
    for (size_t i = 0; i < n; ++i)
    {
        lua_rawgeti(L, array, static_cast<int>(2 * i + 1));
        lua_rawgeti(L, array, static_cast<int>(2 * i + 2));
        const b2Vec2 p(static_cast<float>(lua_tonumber(L, -2)) / scale,
                       static_cast<float>(lua_tonumber(L, -1)) / scale);
        lua_pop(L, 2);
        // Tested after the division and the narrowing to float, so a double too large for a float
        // is refused too. Points read before the bad one stay in `out`; callers use the list only
        // on true.
        if (!p.IsValid())
        {
            return false;
        }
        out.push_back(p);
    }
    return true;
}

// The polygon set-up's failure leaves the fallback box of half sizes 1 m.
void SetPolygonOrFallback(b2PolygonShape& shape, const std::vector<b2Vec2>& points)
{
    // Set reports failure for points it cannot make a polygon of; the shape is then still usable,
    // but has nothing to do with the points given.
    if (!PhysicsPolygon::Set(shape, points.data(), static_cast<int>(points.size())))
    {
        shape.SetAsBox(1.f, 1.f);
    }
}

PhysicsWorld& WorldOf(lua_State* L)
{
    return LuaContext::GetRuntime(L)->GetPhysicsWorld();
}

} // namespace ParticleSystemObjectLocal
} // namespace

// The object is inert until Initialize runs: with no solver, geometry or shader, Draw returns at
// once. The 30 pixels per metre is a placeholder that Initialize replaces with the world's own
// scale.
ParticleSystemObject::ParticleSystemObject(Display& display)
    : fDisplay(display), fVerticesDirty(true), fPixelsPerMeter(30.f), fMetersPerPixel(1.f / 30.f),
      fImageRadiusX(0.f), fImageRadiusY(0.f), fPhysics(nullptr), fSolver(nullptr),
      fGeometry(nullptr), fShader(nullptr), fPremultiplied(false), fRegistered(false)
{
    SetClassName("ParticleSystemObject");
}

// Leaves the scene first, so that it holds no pointer to a dead object, then gives up the solver
// and the geometry.
ParticleSystemObject::~ParticleSystemObject()
{
    if (fRegistered)
    {
        fDisplay.GetScene().RemoveUpdatable(this);
    }
    // DetachSystem has already nulled fSolver when the system went away by another route, so it is
    // not destroyed twice.
    if (fSolver && fPhysics)
    {
        fPhysics->DestroyParticleSystem(fSolver);
    }
    fSolver = nullptr;
    if (fGeometry)
    {
        // The geometry is handed to the release queue instead of being deleted here.
        QueueRelease(fGeometry);
        fGeometry = nullptr;
    }
}

// Accepts one name or an array of names and ORs their bits: {"spring", "elastic"} gives
// kSpringParticle | kElasticParticle. Entries that are not strings are skipped, and a value that
// is neither string nor table gives 0. `groupFlags` picks which of the two name tables is
// searched.
uint32_t ParticleSystemObject::ReadFlags(lua_State* L, int index, bool groupFlags)
{
    using namespace ParticleSystemObjectLocal;
    // The strict type test matters because lua_tostring would also convert a number, and do so in
    // place on the stack.
    if (lua_type(L, index) == LUA_TSTRING)
    {
        return FlagBits(lua_tostring(L, index), groupFlags);
    }
    uint32_t bits = 0;
    if (lua_istable(L, index))
    {
        const int n = static_cast<int>(lua_objlen(L, index));
        for (int i = 1; i <= n; ++i)
        {
            lua_rawgeti(L, index, i);
            if (lua_type(L, -1) == LUA_TSTRING)
            {
                bits |= FlagBits(lua_tostring(L, -1), groupFlags);
            }
            lua_pop(L, 1);
        }
    }
    return bits;
}

// Builds the system in an order that leaves little to undo: options and checks first, then the
// solver, then the texture, and the scene registration last. The luaL errors do not return, so
// each must be raised while the members are in a state the destructor can handle.
bool ParticleSystemObject::Initialize(lua_State* L, int index)
{
    using namespace ParticleSystemObjectLocal;
    PhysicsWorld& world = WorldOf(L);
    fPhysics = &world;
    fPixelsPerMeter = world.GetPixelsPerMeter();
    fMetersPerPixel = 1.f / fPixelsPerMeter;

    ParticleSystemDef def;
    std::string filename;
    int baseDir = MPlatform::kResourceDir;
    bool hasImageRadius = false;
    bool hasFilename = false;
    float imageRadius = 0.f;
    if (lua_istable(L, index))
    {
        // Only a real boolean overrides the default; Lua's notion of truth is not applied to
        // numbers or strings.
        const auto boolean = [&](const char* key, bool& out)
        {
            lua_getfield(L, index, key);
            if (lua_type(L, -1) == LUA_TBOOLEAN)
            {
                out = lua_toboolean(L, -1) != 0;
            }
            lua_pop(L, 1);
        };
        // Numbers that are not finite keep the default, with a warning.
        const auto number = [&](const char* key, float& out)
        {
            lua_getfield(L, index, key);
            if (lua_type(L, -1) == LUA_TNUMBER)
            {
                const double v = lua_tonumber(L, -1);
                if (PhysicsWorld::IsFinite(v))
                {
                    out = static_cast<float>(v);
                }
                else
                {
                    // The default stays.
                    PhysicsWorld::WarnNotFinite(L, "physics.newParticleSystem()", key, true,
                                                "value");
                }
            }
            lua_pop(L, 1);
        };
        // Sizes the solver divides by: positive only, as their setters take.
        const auto positive = [&](const char* key, float& out)
        {
            // Starting from the current default means that an absent or non-finite field leaves v
            // equal to out, so `number` alone has warned and no second warning follows. Zero or a
            // negative number differs from the default and gets the warning below.
            float v = out;
            number(key, v);
            if (v > 0.f)
            {
                out = v;
            }
            else if (v != out)
            {
                KorvelLuaWarning(L,
                                 "physics.newParticleSystem() \"%s\" requires a positive "
                                 "number; the default is kept",
                                 key);
            }
        };
        boolean("strictContactCheck", def.strictContactCheck);
        boolean("destroyByAge", def.destroyByAge);
        positive("density", def.density);
        number("gravityScale", def.gravityScale);
        number("pressureStrength", def.pressureStrength);
        number("dampingStrength", def.dampingStrength);
        number("elasticStrength", def.elasticStrength);
        number("springStrength", def.springStrength);
        number("viscousStrength", def.viscousStrength);
        number("surfaceTensionPressureStrength", def.surfaceTensionPressureStrength);
        number("surfaceTensionNormalStrength", def.surfaceTensionNormalStrength);
        number("repulsiveStrength", def.repulsiveStrength);
        number("powderStrength", def.powderStrength);
        number("ejectionStrength", def.ejectionStrength);
        number("staticPressureStrength", def.staticPressureStrength);
        number("staticPressureRelaxation", def.staticPressureRelaxation);
        number("colorMixingStrength", def.colorMixingStrength);
        // The option is in pixels and the default in metres, so the default is converted before
        // the read and the result converted back. At 30 pixels per metre, radius = 15 becomes 0.5
        // m.
        float radius = def.radius * fPixelsPerMeter;
        positive("radius", radius);
        def.radius = radius / fPixelsPerMeter;
        float maxCount = 0.f, iterations = static_cast<float>(def.staticPressureIterations);
        number("maxCount", maxCount);
        number("staticPressureIterations", iterations);
        // Clamped before the cast, since converting a float outside the int32_t range is
        // undefined; 2.0e9 lies just inside it. Fractions are truncated.
        def.maxCount = static_cast<int32_t>(std::max(-2.0e9f, std::min(2.0e9f, maxCount)));
        def.staticPressureIterations =
            static_cast<int32_t>(std::max(0.f, std::min(1000.f, iterations)));
        lua_getfield(L, index, "lifetimeGranularity");
        if (lua_type(L, -1) == LUA_TNUMBER)
        {
            const float g = static_cast<float>(lua_tonumber(L, -1));
            // Written as a negation so that NaN fails it too. Positive infinity passes as greater
            // than 0 and is then turned away by the isfinite test, which keeps the default.
            if (!(g > 0.f))
            {
                KorvelLog("Invalid lifetimeGranularity (this value MUST be non-zero). We'll set "
                          "this to 0.01 for now.\n");
                def.lifetimeGranularity = 0.01f;
            }
            else if (std::isfinite(g))
            {
                def.lifetimeGranularity = g;
            }
        }
        lua_pop(L, 1);

        lua_getfield(L, index, "blendEquation");
        if (lua_type(L, -1) == LUA_TSTRING)
        {
            fData.fBlendEquation = RenderTypes::BlendEquationForString(lua_tostring(L, -1));
        }
        lua_pop(L, 1);
        lua_getfield(L, index, "blendMode");
        if (lua_type(L, -1) == LUA_TSTRING)
        {
            fData.fBlendMode =
                BlendMode(RenderTypes::BlendTypeForString(lua_tostring(L, -1)), true);
        }
        else if (lua_istable(L, -1))
        {
            const int t = lua_gettop(L);
            // A factor that is missing, not a string or not recognised keeps the value already in
            // fData, so a table may set just some of the four.
            const auto param = [&](const char* key, BlendMode::Param fallback)
            {
                lua_getfield(L, t, key);
                const BlendMode::Param p = lua_type(L, -1) == LUA_TSTRING
                                               ? BlendMode::ParamForString(lua_tostring(L, -1))
                                               : BlendMode::kUnknown;
                lua_pop(L, 1);
                return p == BlendMode::kUnknown ? fallback : p;
            };
            BlendMode& m = fData.fBlendMode;
            m = BlendMode(param("srcColor", m.fSrcColor), param("dstColor", m.fDstColor),
                          param("srcAlpha", m.fSrcAlpha), param("dstAlpha", m.fDstAlpha));
        }
        lua_pop(L, 1);

        lua_getfield(L, index, "filename");
        if (lua_type(L, -1) == LUA_TSTRING)
        {
            filename = lua_tostring(L, -1);
            hasFilename = true;
        }
        lua_pop(L, 1);
        lua_getfield(L, index, "baseDir");
        baseDir = LuaLibSystem::ToDirectoryOr(L, -1, MPlatform::kResourceDir);
        lua_pop(L, 1);
        lua_getfield(L, index, "imageRadius");
        // An imageRadius that is not finite counts as absent, and the particle radius is used for
        // drawing instead.
        if (lua_type(L, -1) == LUA_TNUMBER && std::isfinite(lua_tonumber(L, -1)))
        {
            hasImageRadius = true;
            imageRadius = static_cast<float>(lua_tonumber(L, -1));
        }
        lua_pop(L, 1);
    }
    // Raised before the solver exists, so there is nothing to take back. An options argument that
    // is not a table ends here as well.
    if (!hasFilename)
    {
        luaL_argerror(L, index, "\"filename\" (a string) expected");
    }
    // The option was checked in pixels as a double; narrowing to float and dividing by the scale
    // can still end in 0 or infinity.
    if (!(def.radius > 0.f) || !std::isfinite(def.radius))
    {
        def.radius = 1.f; // the solver's grid needs a size
    }

    // Tested before CreateParticleSystem, and the error leaves the function with fSolver null and
    // fRegistered false, so the destructor has no system or scene entry to remove.
    if (!world.GetWorld())
    {
        luaL_error(L, "No physics world present.");
    }
    // The object passes itself as owner of the new system.
    fSolver = world.CreateParticleSystem(def, this);

    TextureFactory& factory = fDisplay.GetTextureFactory();
    fTexture = factory.FindOrCreate(filename.c_str(), baseDir, 0, false);
    PlatformBitmap* bitmap = fTexture.NotNull() ? fTexture->GetBitmap() : nullptr;
    // bitmap is null whenever fTexture is, so the short circuit keeps the last test from using a
    // null texture. An image without width or height counts as not found.
    if (!bitmap || !bitmap->Width() || !bitmap->Height() || !fTexture->GetTexture())
    {
        // Nothing of the failed system may stay in the world.
        world.DestroyParticleSystem(fSolver);
        fSolver = nullptr;
        fTexture = SharedPtr<TextureResource>();
        luaL_error(L, "CAN'T find texture name: %s", filename.c_str());
    }
    // RebuildVertices needs this to decide whether the vertex colours must be multiplied by alpha.
    fPremultiplied = bitmap->IsProperty(PlatformBitmap::kIsPremultiplied);

    // Image and particle sizes are separate: imageRadius changes only the drawn quads, while
    // contacts and ray casts go by the solver's radius. The particle radius goes back to pixels to
    // serve as the default.
    const float radius = hasImageRadius ? imageRadius : def.radius * fPixelsPerMeter;
    fImageRadiusX = fImageRadiusY = radius;

    // Starts with room for one quad of two triangles; RebuildVertices grows it as the particle
    // count rises.
    fGeometry = new Geometry(fDisplay.GetAllocator(), Geometry::kTriangles, 6, 0, false);
    fData.fGeometry = fGeometry;
    fData.fFillTexture0 = fTexture->GetTexture();
    ShaderFactory* shaders = fDisplay.GetShaderFactory();
    // Without a shader factory fShader stays null, and Prepare and Draw skip the shader work.
    fShader = shaders ? shaders->GetDefaultShader() : nullptr;
    if (fShader)
    {
        fShader->SetUserUniforms(fData);
    }
    // Comes after the last error exit, so a failed Initialize leaves no entry in the scene.
    // fRegistered records that the entry must be removed exactly once, by DetachSystem or the
    // destructor.
    fDisplay.GetScene().AddUpdatable(this);
    fRegistered = true;
    return fSolver != nullptr;
}

// Drops the solver without destroying it. The display object lives on: Self now returns null, so
// Lua calls on it have no effect, and Draw shows nothing.
void ParticleSystemObject::DetachSystem()
{
    fSolver = nullptr;
    if (fRegistered)
    {
        fDisplay.GetScene().RemoveUpdatable(this);
        fRegistered = false;
    }
    InvalidateStage();
}

// In pixels, and for drawing only. The quads hold their corners already expanded by the radius, so
// they must be rebuilt.
void ParticleSystemObject::SetImageRadius(float radius)
{
    fImageRadiusX = fImageRadiusY = radius;
    fVerticesDirty = true;
    InvalidateStage();
}

// Vertices are stored after the object's matrix has been applied, so a changed transform makes
// them stale even when no particle moved.
bool ParticleSystemObject::UpdateTransform(const Matrix& parentToDstSpace)
{
    const bool changed = DisplayObject::UpdateTransform(parentToDstSpace);
    if (changed)
    {
        fVerticesDirty = true;
    }
    return changed;
}

// Only marks the work. Several changes before the next Prepare cost a single rebuild.
void ParticleSystemObject::QueueUpdate()
{
    fVerticesDirty = true;
    InvalidateStage();
}

// Writes six vertices per particle from the solver's positions and colours. The dirty flag is
// cleared first, so a failed Resize is not tried again until the next transform change, radius
// change or QueueUpdate.
void ParticleSystemObject::RebuildVertices()
{
    fVerticesDirty = false;
    if (!fGeometry)
    {
        return;
    }
    const int32_t count = fSolver ? fSolver->GetCount() : 0;
    // At least one quad is asked for, so an empty system does not request a buffer of size 0.
    const uint32_t needed = static_cast<uint32_t>(std::max(count, 1)) * 6u;
    // The buffer grows but is not shrunk here. If it cannot grow, the used count becomes 0 and
    // Draw submits nothing, instead of a partly filled buffer.
    if (fGeometry->GetVerticesAllocated() < needed && !fGeometry->Resize(needed, false))
    {
        fGeometry->SetVerticesUsed(0);
        return;
    }
    Geometry::Vertex* v = fGeometry->GetVertexData();
    const b2Vec2* positions = fSolver ? fSolver->GetPositions() : nullptr;
    const ParticleColor* colors = fSolver ? fSolver->GetColors() : nullptr;
    const Matrix& m = GetSrcToDstMatrix();
    const float rx = fImageRadiusX, ry = fImageRadiusY;
    const float alpha = static_cast<float>(AlphaCumulative()) / 255.f;
    // Corners of two triangles that share a diagonal, as texture coordinates and as offsets from
    // the centre. The four tables run in step: entry 0 is offset (-1, 1) with texture (0, 1),
    // entry 1 is offset (1, -1) with texture (1, 0).
    static const float kU[6] = {0.f, 1.f, 0.f, 0.f, 1.f, 1.f};
    static const float kV[6] = {1.f, 0.f, 0.f, 1.f, 1.f, 0.f};
    static const float kDx[6] = {-1.f, 1.f, -1.f, -1.f, 1.f, 1.f};
    static const float kDy[6] = {1.f, -1.f, -1.f, 1.f, 1.f, -1.f};
    for (int32_t i = 0; i < count; ++i)
    {
        // Only the centre goes through the matrix. The radii are added afterwards, so the quads
        // stay upright and keep their size when the object is turned or scaled.
        Vertex2 p = {positions[i].x * fPixelsPerMeter, positions[i].y * fPixelsPerMeter};
        m.Apply(p);
        const ParticleColor& c = colors[i];
        const float a = static_cast<float>(c.a) / 255.f * alpha;
        // Premultiplied images need vertex colours scaled by the same alpha. With particle alpha
        // 51, object alpha 255 and red 200, a is 0.2 and red becomes 40; for other images red
        // stays 200. The alpha byte is 51 in both cases.
        const float k = fPremultiplied ? a : 1.f;
        const uint8_t rgba[4] = {static_cast<uint8_t>(static_cast<float>(c.r) * k),
                                 static_cast<uint8_t>(static_cast<float>(c.g) * k),
                                 static_cast<uint8_t>(static_cast<float>(c.b) * k),
                                 static_cast<uint8_t>(a * 255.f)};
        Geometry::Vertex* q = v + 6 * i;
        for (int j = 0; j < 6; ++j)
        {
            q[j].Zero();
            q[j].Set(p.x + kDx[j] * rx, p.y + kDy[j] * ry, kU[j], kV[j], rgba, nullptr);
        }
    }
    // Set last, and to 0 for an empty system, which Draw takes as nothing to do.
    fGeometry->SetVerticesUsed(static_cast<uint32_t>(count) * 6u);
}

// The rebuild comes before the shader's Prepare, so the shader is prepared with the current
// geometry in fData.
void ParticleSystemObject::Prepare(const Display& display)
{
    DisplayObject::Prepare(display);
    if (fVerticesDirty)
    {
        RebuildVertices();
    }
    if (fShader)
    {
        fShader->Prepare(fData, 0, 0, ShaderResource::kDefaultMod);
    }
}

void ParticleSystemObject::Draw(Renderer& renderer) const
{
    if (!fSolver || !fShader || !fGeometry || fGeometry->GetVerticesUsed() == 0 || !ShouldDraw())
    {
        return;
    }
    fShader->Draw(renderer, fData);
}

// A unit box around the origin that does not follow the particles. They may lie far outside it,
// which is why CanCull refuses culling.
void ParticleSystemObject::GetSelfBounds(Rect& rect) const
{
    rect.xMin = -0.5f;
    rect.yMin = -0.5f;
    rect.xMax = 0.5f;
    rect.yMax = 0.5f;
}

// Particles take no touches; with this answer the hit goes to other objects.
bool ParticleSystemObject::HitTest(float, float)
{
    return false;
}

// Culling by the fixed self bounds would hide particles that are still on screen.
bool ParticleSystemObject::CanCull() const
{
    return false;
}

const LuaProxyVTable& ParticleSystemObject::ProxyVTable() const
{
    return ParticleSystemObjectProxyVTable::Constant();
}

// ------------------------------------------------------------ Lua methods

int ParticleSystemObject::CreateParticle(lua_State* L)
{
    using namespace ParticleSystemObjectLocal;
    ParticleSystemObject* self = Self(L);
    // The options table is the last argument, wherever that is, so the top of the stack is taken
    // as its index.
    const int t = lua_gettop(L);
    if (!self || !lua_istable(L, t))
    {
        return 0;
    }
    float v[5];
    // Absent fields read 0: a particle without options starts at the origin, at rest. One bad
    // number creates no particle at all.
    if (!FiniteFields(L, t, "particleSystem:createParticle()",
                      {"x", "y", "velocityX", "velocityY", "lifetime"}, v))
    {
        return 0;
    }
    const float s = self->fPixelsPerMeter;
    ParticleDef def;
    lua_getfield(L, t, "flags");
    def.flags = ReadFlags(L, lua_gettop(L), false);
    lua_pop(L, 1);
    // Position and velocity are divided by the pixel scale; lifetime below is passed on unscaled.
    def.position.Set(v[0] / s, v[1] / s);
    def.velocity.Set(v[2] / s, v[3] / s);
    def.color = ReadColor(L, t);
    def.lifetime = v[4];
    def.userData = self;
    self->fSolver->CreateParticle(def);
    self->QueueUpdate();
    return 0;
}

// Fills a group definition from the table, then picks one source of shapes in a fixed order: box,
// circle, "shape" polygon, "outline". Later sources are not looked at once an earlier one is
// present.
int ParticleSystemObject::CreateGroup(lua_State* L)
{
    using namespace ParticleSystemObjectLocal;
    ParticleSystemObject* self = Self(L);
    const int t = lua_gettop(L);
    if (!self || !lua_istable(L, t))
    {
        return 0;
    }
    float v[12];
    if (!FiniteFields(L, t, "particleSystem:createGroup()",
                      {"x", "y", "angle", "linearVelocityX", "linearVelocityY", "angularVelocity",
                       "strength", "stride", "lifetime", "halfWidth", "halfHeight", "radius"},
                      v))
    {
        return 0;
    }
    const float s = self->fPixelsPerMeter;
    ParticleGroupDef def;
    lua_getfield(L, t, "flags");
    def.flags = ReadFlags(L, lua_gettop(L), false);
    lua_pop(L, 1);
    lua_getfield(L, t, "groupFlags");
    def.groupFlags = ReadFlags(L, lua_gettop(L), true);
    lua_pop(L, 1);
    def.position.Set(v[0] / s, v[1] / s);
    def.angle = PhysicsWorld::ToRadians(v[2]);
    def.linearVelocity.Set(v[3] / s, v[4] / s);
    def.angularVelocity = PhysicsWorld::ToRadians(v[5]);
    def.color = ReadColor(L, t);
    // Needs IsNumberField because an absent strength means 1, while an explicit 0 must stay 0.
    def.strength = IsNumberField(L, t, "strength") ? v[6] : 1.f;
    def.stride = v[7] > 0.f ? v[7] / s : 0.f; // 0 or less: the default
    def.lifetime = v[8];
    def.userData = self;

    // def.shapes holds pointers, so the shapes are declared at function level to live until
    // CreateGroup has read them.
    b2PolygonShape box;
    b2CircleShape circle;
    b2PolygonShape polygon;
    std::vector<b2PolygonShape> parts;
    if (IsNumberField(L, t, "halfWidth") || IsNumberField(L, t, "halfHeight") ||
        IsNumberField(L, t, "angle"))
    {
        // The group's angle turns it; the box sits at the group origin.
        box.SetAsBox(std::fabs(v[9]) / s, std::fabs(v[10]) / s);
        def.shapes.push_back(&box);
    }
    else if (IsNumberField(L, t, "radius"))
    {
        // The radius is at least 0.0625 m. At 30 pixels per metre, 30 pixels give 1 m, while 1
        // pixel would give 0.033 m and is raised to 0.0625.
        circle.m_radius = std::max(0.0625f, v[11] / s);
        def.shapes.push_back(&circle);
    }
    else
    {
        lua_getfield(L, t, "shape");
        // Six numbers are three points, the fewest a polygon can have. A shorter array counts as
        // no shape, and the outline is tried; one with a non-finite point counts as a shape, adds
        // nothing and rules the outline out.
        const bool hasShape = lua_istable(L, -1) && lua_objlen(L, -1) >= 6;
        std::vector<b2Vec2> points;
        const bool finite =
            hasShape && ReadShapePoints(L, lua_gettop(L), s, PhysicsPolygon::kMaxVertices, points);
        lua_pop(L, 1);
        if (hasShape && finite)
        {
            SetPolygonOrFallback(polygon, points);
            def.shapes.push_back(&polygon);
        }
        else if (!hasShape)
        {
            lua_getfield(L, t, "outline");
            if (lua_istable(L, -1))
            {
                const int o = lua_gettop(L);
                OutlinePoints outline;
                const int n = static_cast<int>(lua_objlen(L, o)) / 2;
                bool ok = true;
                for (int i = 0; i < n && ok; ++i)
                {
                    lua_rawgeti(L, o, 2 * i + 1);
                    lua_rawgeti(L, o, 2 * i + 2);
                    const Vertex2 p = {static_cast<float>(lua_tonumber(L, -2)),
                                       static_cast<float>(lua_tonumber(L, -1))};
                    lua_pop(L, 2);
                    // Stops the loop at the first bad point; `ok` then keeps the incomplete
                    // outline from being used.
                    ok = std::isfinite(p.x) && std::isfinite(p.y);
                    outline.push_back(p);
                }
                // The empty test also protects outline[0] below. Only an outline that
                // ValidateOutlinePolygon answers with 0 is cut into parts.
                if (ok && !outline.empty() && ValidateOutlinePolygon(outline) == 0)
                {
                    // Parts relative to the first outline point, in metres.
                    const Vertex2 shift = {-outline[0].x, -outline[0].y};
                    const Vertex2 scale = {1.f / s, 1.f / s};
                    // The callback is a lambda without captures, so the vector reaches it through
                    // this context pointer.
                    struct Context
                    {
                        std::vector<b2PolygonShape>* parts;
                    } context{&parts};
                    b2FixtureDef fixture;
                    CreateOutlineBodyShapes(&context, fixture, shift, scale, outline,
                                            [](void* c, b2FixtureDef& f) {
                                                static_cast<Context*>(c)->parts->push_back(
                                                    *static_cast<const b2PolygonShape*>(f.shape));
                                            });
                    // Pointers are taken only after the last part is stored: a push_back that grew
                    // the vector would move the parts and leave earlier pointers dangling.
                    for (const b2PolygonShape& part : parts)
                    {
                        def.shapes.push_back(&part);
                    }
                }
            }
            lua_pop(L, 1);
        }
    }
    self->fSolver->CreateGroup(def);
    self->QueueUpdate();
    return 0;
}

// Arguments are used as given, without conversion from pixels. The force is multiplied by the
// particle count because the solver divides its total among them: with 4 particles, a force of (2,
// 0) is passed as (8, 0) and comes to (2, 0) each.
int ParticleSystemObject::ApplyForce(lua_State* L)
{
    using namespace ParticleSystemObjectLocal;
    ParticleSystemObject* self = Self(L);
    if (!self || !PhysicsWorld::CheckFinite(L, "particleSystem:applyForce()",
                                            {lua_tonumber(L, 2), lua_tonumber(L, 3)}))
    {
        return 0;
    }
    const b2Vec2 f(static_cast<float>(lua_tonumber(L, 2)), static_cast<float>(lua_tonumber(L, 3)));
    // Spread over every particle at the next step.
    self->fSolver->ApplyForce(static_cast<float>(std::max(1, self->fSolver->GetCount())) * f);
    return 0;
}

// Each particle gets the whole impulse; it is not shared out, so the total momentum added grows
// with the count.
int ParticleSystemObject::ApplyLinearImpulse(lua_State* L)
{
    using namespace ParticleSystemObjectLocal;
    ParticleSystemObject* self = Self(L);
    if (!self || !PhysicsWorld::CheckFinite(L, "particleSystem:applyLinearImpulse()",
                                            {lua_tonumber(L, 2), lua_tonumber(L, 3)}))
    {
        return 0;
    }
    const b2Vec2 impulse(static_cast<float>(lua_tonumber(L, 2)),
                         static_cast<float>(lua_tonumber(L, 3)));
    for (int32_t i = 0; i < self->fSolver->GetCount(); ++i)
    {
        self->fSolver->ApplyLinearImpulse(i, impulse);
    }
    return 0;
}

// Removes the particles inside one shape placed at x, y and turned by angle, and returns how many
// went. It answers 0, not nil, when the system is gone, the argument is no table or a number is
// not finite.
int ParticleSystemObject::DestroyParticles(lua_State* L)
{
    using namespace ParticleSystemObjectLocal;
    ParticleSystemObject* self = Self(L);
    const int t = lua_gettop(L);
    if (!self || !lua_istable(L, t))
    {
        lua_pushinteger(L, 0);
        return 1;
    }
    float v[6];
    if (!FiniteFields(L, t, "particleSystem:destroyParticles()",
                      {"x", "y", "angle", "halfWidth", "halfHeight", "radius"}, v))
    {
        lua_pushinteger(L, 0);
        return 1;
    }
    const float s = self->fPixelsPerMeter;
    const b2Transform xf(b2Vec2(v[0] / s, v[1] / s), b2Rot(PhysicsWorld::ToRadians(v[2])));
    b2PolygonShape polygon;
    b2CircleShape circle;
    const b2Shape* shape = nullptr;
    if (IsNumberField(L, t, "halfWidth"))
    {
        // An absent halfHeight reads 0, so a lone halfWidth gives a box with almost no height. The
        // 1e-6 m floor keeps the polygon from collapsing to zero size.
        polygon.SetAsBox(std::max(std::fabs(v[3]) / s, 1e-6f),
                         std::max(std::fabs(v[4]) / s, 1e-6f));
        shape = &polygon;
    }
    else if (IsNumberField(L, t, "halfHeight"))
    {
        polygon.SetAsBox(1e-6f, std::max(std::fabs(v[4]) / s, 1e-6f));
        shape = &polygon;
    }
    else if (IsNumberField(L, t, "radius"))
    {
        // Same lower limit as in CreateGroup.
        circle.m_radius = std::max(0.0625f, v[5] / s);
        shape = &circle;
    }
    else
    {
        lua_getfield(L, t, "shape");
        if (lua_istable(L, -1) && lua_objlen(L, -1) >= 6)
        {
            std::vector<b2Vec2> points;
            // A non-finite point leaves `shape` null, and nothing is destroyed.
            if (ReadShapePoints(L, lua_gettop(L), s, PhysicsPolygon::kMaxVertices, points))
            {
                SetPolygonOrFallback(polygon, points);
                shape = &polygon;
            }
        }
        lua_pop(L, 1);
    }
    const int32_t count = shape ? self->fSolver->DestroyParticlesInShape(*shape, xf) : 0;
    // The quads are rebuilt only when a particle has actually gone.
    if (count)
    {
        self->QueueUpdate();
    }
    lua_pushinteger(L, count);
    return 1;
}

// Lists the particles inside an axis-aligned box and can move them or change their velocity on the
// way. Arguments 2 to 5 are the lower and upper corners; the optional table at 6 holds the
// changes.
int ParticleSystemObject::QueryRegion(lua_State* L)
{
    using namespace ParticleSystemObjectLocal;
    ParticleSystemObject* self = Self(L);
    if (!self)
    {
        return 0;
    }
    for (int i = 2; i <= 5; ++i)
    {
        if (lua_type(L, i) != LUA_TNUMBER)
        {
            KorvelLuaError(L,
                           "physics.queryRegion() requires 4 parameters (number, number, number, "
                           "number)");
            return 0;
        }
    }
    const float s = self->fPixelsPerMeter;
    const b2Vec2 lower(static_cast<float>(lua_tonumber(L, 2)) / s,
                       static_cast<float>(lua_tonumber(L, 3)) / s);
    const b2Vec2 upper(static_cast<float>(lua_tonumber(L, 4)) / s,
                       static_cast<float>(lua_tonumber(L, 5)) / s);
    bool move = false, setVelocity = false, addVelocity = false;
    b2Vec2 delta(0.f, 0.f), velocity(0.f, 0.f), deltaVelocity(0.f, 0.f);
    if (lua_istable(L, 6))
    {
        const auto pair = [&](const char* kx, const char* ky, bool& on, b2Vec2& out)
        {
            // One key of a pair is enough and the other reads 0, so velocityX = 60 alone also sets
            // the vertical velocity to 0. A pair with a non-finite value is left out whole, with a
            // warning naming the bad key.
            if (IsNumberField(L, 6, kx) || IsNumberField(L, 6, ky))
            {
                const b2Vec2 value(static_cast<float>(Field(L, 6, kx)) / s,
                                   static_cast<float>(Field(L, 6, ky)) / s);
                if (value.IsValid())
                {
                    on = true;
                    out = value;
                }
                else
                {
                    PhysicsWorld::WarnNotFinite(L, "particleSystem:queryRegion()",
                                                std::isfinite(value.x) ? ky : kx, true, "value");
                }
            }
        };
        pair("deltaX", "deltaY", move, delta);
        pair("velocityX", "velocityY", setVelocity, velocity);
        pair("deltaVelocityX", "deltaVelocityY", addVelocity, deltaVelocity);
    }
    MParticleSolver& solver = *self->fSolver;
    // These point straight into the solver's arrays. The loop neither creates nor destroys
    // particles, so the pointers and indices hold until its end.
    b2Vec2* positions = solver.GetPositionsForWrite();
    b2Vec2* velocities = solver.GetVelocities();
    int found = 0;
    for (int32_t i = 0; i < solver.GetCount(); ++i)
    {
        b2Vec2& p = positions[i];
        // Borders count as inside. The test uses the position before the move, while the table
        // below reports the one after it.
        if (p.x < lower.x || p.x > upper.x || p.y < lower.y || p.y > upper.y)
        {
            continue;
        }
        if (move)
        {
            p += delta;
        }
        // Setting comes before adding, so with both given the result is velocity plus
        // deltaVelocity.
        if (setVelocity)
        {
            velocities[i] = velocity;
        }
        if (addVelocity)
        {
            velocities[i] += deltaVelocity;
        }
        // The result table is made at the first match and stays below each entry on the stack,
        // where lua_rawseti finds it at -2.
        if (found == 0)
        {
            lua_createtable(L, 0, 0);
        }
        lua_createtable(L, 0, 2);
        lua_pushnumber(L, p.x * s);
        lua_setfield(L, -2, "x");
        lua_pushnumber(L, p.y * s);
        lua_setfield(L, -2, "y");
        lua_rawseti(L, -2, ++found);
    }
    // Velocity changes alone do not alter the picture, so only a move asks for new vertices.
    if (move)
    {
        self->QueueUpdate();
    }
    // No match returns nothing, which Lua sees as nil, not as an empty table.
    return found ? 1 : 0;
}

// Tests the segment from p1 to p2 against each particle as a circle of the solver's radius.
// Without a known mode only the closest hit is returned; "any" stops at the first in solver order,
// "unsorted" keeps them all in that order, and "sorted" orders them by distance along the ray.
int ParticleSystemObject::RayCast(lua_State* L)
{
    using namespace ParticleSystemObjectLocal;
    ParticleSystemObject* self = Self(L);
    if (!self)
    {
        return 0;
    }
    for (int i = 2; i <= 5; ++i)
    {
        if (lua_type(L, i) != LUA_TNUMBER)
        {
            KorvelLuaError(L, "physics.rayCast() requires at least 4 parameters (number, number, "
                              "number, number)");
            return 0;
        }
    }
    const float s = self->fPixelsPerMeter;
    const b2Vec2 p1(static_cast<float>(lua_tonumber(L, 2)) / s,
                    static_cast<float>(lua_tonumber(L, 3)) / s);
    const b2Vec2 p2(static_cast<float>(lua_tonumber(L, 4)) / s,
                    static_cast<float>(lua_tonumber(L, 5)) / s);
    if (!p1.IsValid() || !p2.IsValid())
    {
        return 0;
    }
    // An absent or unknown mode matches none of the three names and so means the closest hit.
    const char* mode = lua_type(L, 6) == LUA_TSTRING ? lua_tostring(L, 6) : "";
    const bool any = !std::strcmp(mode, "any");
    const bool unsorted = !std::strcmp(mode, "unsorted");
    const bool sorted = !std::strcmp(mode, "sorted");

    struct Hit
    {
        b2Vec2 point, normal;
        float fraction;
    };
    std::vector<Hit> hits;
    MParticleSolver& solver = *self->fSolver;
    const float radius = solver.GetDef().radius;
    const b2Vec2 d = p2 - p1;
    const float dd = d.LengthSquared();
    float limit = 1.f;
    // dd is 0 when both ends coincide; the loop then does not run, which also avoids the division
    // by dd.
    for (int32_t i = 0; i < solver.GetCount() && dd > 0.f; ++i)
    {
        // The segment against the particle's circle.
        const b2Vec2 s0 = p1 - solver.GetPositions()[i];
        // Solves |s0 + t d| = radius with half of the usual linear term. For a ray from (0, 0) to
        // (10, 0) and a particle of radius 1 at (5, 0): b = -50, c = 24, dd = 100 and disc = 100,
        // so t = (50 - 10) / 100 = 0.4 and the hit is at (4, 0).
        const float b = b2Dot(s0, d);
        const float c = b2Dot(s0, s0) - radius * radius;
        const float disc = b * b - dd * c;
        // A negative discriminant means the line misses the circle; 0 means it just touches and
        // counts as a hit.
        if (disc < 0.f)
        {
            continue;
        }
        // The smaller root is where the ray enters. A ray that starts inside a circle gets a
        // negative t and does not hit that particle.
        const float t = (-b - std::sqrt(disc)) / dd;
        if (t < 0.f || t > limit)
        {
            continue;
        }
        const b2Vec2 point = p1 + t * d;
        b2Vec2 normal = point - solver.GetPositions()[i];
        normal.Normalize();
        // In closest mode at most one hit is kept. `limit` stays 1, the full segment, in the other
        // modes, because shortening the ray would lose hits they must return.
        if (!any && !unsorted && !sorted)
        {
            hits.clear();
            limit = t; // the closest so far shortens the ray
        }
        hits.push_back(Hit{point, normal, t});
        if (any)
        {
            break;
        }
    }
    if (hits.empty())
    {
        return 0;
    }
    if (sorted)
    {
        // Stable, so hits at the same fraction keep the solver's order.
        std::stable_sort(hits.begin(), hits.end(),
                         [](const Hit& a, const Hit& b) { return a.fraction < b.fraction; });
    }
    lua_createtable(L, static_cast<int>(hits.size()), 0);
    for (size_t i = 0; i < hits.size(); ++i)
    {
        lua_createtable(L, 0, 5);
        lua_pushnumber(L, hits[i].point.x * s);
        lua_setfield(L, -2, "x");
        lua_pushnumber(L, hits[i].point.y * s);
        lua_setfield(L, -2, "y");
        // The normal is a unit direction and the fraction a share of the ray from 0 to 1, so
        // neither is scaled to pixels as the point is.
        lua_pushnumber(L, hits[i].normal.x);
        lua_setfield(L, -2, "normalX");
        lua_pushnumber(L, hits[i].normal.y);
        lua_setfield(L, -2, "normalY");
        lua_pushnumber(L, hits[i].fraction);
        lua_setfield(L, -2, "fraction");
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 1;
}

} // namespace Qel
