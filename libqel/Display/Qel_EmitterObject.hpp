#pragma once

#include "Qel_DisplayObject.hpp"
#include "Qel_Matrix.hpp"
#include "Qel_RenderData.hpp"
#include "Qel_Scene.hpp"
#include "Qel_SharedPtr.hpp"

#include <cstdint>
#include <string>

struct lua_State;
struct Qel_Allocator;

namespace Qel
{

class Display;
class Geometry;
class GroupObject;
class Shader;
class TextureResource;

// A 2-D particle system configured by a particle-designer table (gravity
// and radial emitters): simulated once a frame while it is drawn, drawn as
// one textured quad (two triangles) per particle in content coordinates.
// The particle array and the geometry are allocated once for maxParticles.
class EmitterObject : public DisplayObject, public MUpdatable
{
public:
    enum State
    {
        kStatePlaying = 0,
        kStateStopped = 1,
        kStatePaused = 2,
    };

    enum Mapping
    {
        kMappingLegacy = 0,
        kMappingRescale,
        kMappingRescaleX,
        kMappingRescaleY,
        kMappingRescaleMin,
        kMappingRescaleMax,
        kMappingRescaleMean,
    };

    struct Particle
    {
        Matrix matrix; // the emission matrix
        float x, y;    // relative to the emission matrix
        float vx, vy;
        float r, g, b, a;
        float dr, dg, db, da; // colour change per second
        float rotation, rotationDelta;
        float radialAcceleration, tangentialAcceleration;
        float radius, radiusDelta;
        float angle, angleDelta; // radians
        float size, sizeDelta;
        float life; // seconds left
    };

    static constexpr float kMinLifespan = 0.05f;
    static constexpr float kMinEmissionRate = 1.1920929e-7f;

    explicit EmitterObject(Qel_Allocator* allocator);
    ~EmitterObject() override;

    // Reads the designer table at stack index 1 (and an optional base
    // directory at index 2), loads the texture and joins the scene's
    // updatables. False (with the error logged) when the texture cannot be
    // had or the particles cannot be allocated.
    bool Initialize(lua_State* L, Display& display);

    // The parts of Initialize that need no display: the designer values
    // (with their corrections) and the particle and vertex arrays.
    void ReadParameters(lua_State* L, int index, std::uint8_t defaultMapping);
    bool AllocateParticles();

    // Advances the simulation by dt seconds when an update was queued.
    void Update(float dt);

    void Start();
    void Stop();
    void Pause();

    void SetEmissionRate(float value);
    void SetParticleLifespan(float value);

    static const char* StringForState(int state);
    static int MappingForString(const char* name, int defaultMapping);
    static const char* StringForMapping(int mapping);

    // True when the reference is no group, or a group among the emitter's
    // ancestors; otherwise the reference becomes world-fixed.
    bool ValidateReferenceGroup();
    // -1 world-fixed, 0 emitter-relative (group: use GetReferenceGroup).
    bool IsWorldFixed() const { return fReference == kWorldFixed; }
    GroupObject* GetReferenceGroup() const;
    void SetWorldFixed(bool worldFixed);
    // False, leaving the reference world-fixed, when group is no ancestor.
    bool SetReferenceGroup(GroupObject* group);

    int GetState() const { return fState; }
    int GetParticleCount() const { return fParticleCount; }
    int GetMaxParticles() const { return fMaxParticles; }
    const Particle* GetParticles() const { return fParticles; }
    const Geometry* GetGeometry() const { return fRenderData.fGeometry; }
    int GetMapping() const { return fMapping; }

    // The designer values by Lua key (gravityx ... particleLifespanVariance
    // and duration); null for any other key.
    float* FindNumber(const char* key);

    // MUpdatable
    void QueueUpdate() override { fShouldUpdate = true; }

    // DisplayObject
    void Prepare(const Display& display) override;
    void Draw(Renderer& renderer) const override;
    void GetSelfBounds(Rect& rect) const override;
    bool HitTest(float contentX, float contentY) override;
    bool CanCull() const override { return false; }
    const LuaProxyVTable& ProxyVTable() const override;

    // The designer's number fields, in the order of the Lua keys.
    struct Parameters
    {
        float gravityx, gravityy;
        float startColorRed, startColorGreen, startColorBlue, startColorAlpha;
        float startColorVarianceRed, startColorVarianceGreen, startColorVarianceBlue,
            startColorVarianceAlpha;
        float finishColorRed, finishColorGreen, finishColorBlue, finishColorAlpha;
        float finishColorVarianceRed, finishColorVarianceGreen, finishColorVarianceBlue,
            finishColorVarianceAlpha;
        float startParticleSize, startParticleSizeVariance, finishParticleSize,
            finishParticleSizeVariance;
        float maxRadius, maxRadiusVariance, minRadius, minRadiusVariance;
        float rotatePerSecond, rotatePerSecondVariance;
        float rotationStart, rotationStartVariance, rotationEnd, rotationEndVariance;
        float speed, speedVariance;
        float emissionRate;
        float radialAcceleration, radialAccelVariance, tangentialAcceleration,
            tangentialAccelVariance;
        float sourcePositionVariancex, sourcePositionVariancey;
        float angle, angleVariance;
        float particleLifespan, particleLifespanVariance;
        float duration;
    };
    const Parameters& GetParameters() const { return fParams; }

private:
    static constexpr std::intptr_t kWorldFixed = -1;
    static constexpr std::intptr_t kEmitterRelative = 0;

    void Cleanup();
    void InitParticle(Particle& p, const Matrix& emission);
    void UpdateParticle(Particle& p, float dt) const;
    void BuildParticleQuad(const Particle& p, int index);
    void EmissionMatrix(Matrix& out) const;

    Qel_Allocator* fAllocator;
    Scene* fScene;
    std::intptr_t fReference;
    Parameters fParams;
    int fEmitterType;
    int fMaxParticles;
    int fBlendFuncSource;
    int fBlendFuncDestination;
    float fEmitCounter;
    float fElapsed;
    std::string fTextureFileName;
    Particle* fParticles;
    int fParticleCount;
    int fState;
    int fMapping;
    SharedPtr<TextureResource> fTexture;
    RenderData fRenderData;
    Shader* fShader;
    bool fPremultiplied;
    bool fShouldUpdate;
};

} // namespace Qel
