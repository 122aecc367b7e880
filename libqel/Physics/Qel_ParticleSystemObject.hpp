#pragma once

#include "Display/Qel_DisplayObject.hpp"
#include "Display/Qel_Scene.hpp"
#include "Display/Qel_TextureResource.hpp"
#include "Qel_RenderData.hpp"
#include "Qel_SharedPtr.hpp"

struct lua_State;

namespace Qel
{

class Display;
class Geometry;
class MParticleSolver;
class PhysicsWorld;
class Shader;

// The display object of physics.newParticleSystem: draws every particle of
// its particle system as a textured square and gives scripts the system's
// settings and operations. The physics world owns the particle system; on
// physics.stop() the world detaches it and the object falls inert.
class ParticleSystemObject : public DisplayObject, public MUpdatable
{
public:
    explicit ParticleSystemObject(Display& display);
    ~ParticleSystemObject() override;

    // Reads the parameter table at `index` and makes the particle system;
    // raises the Lua errors of physics.newParticleSystem. False when it
    // failed without one.
    bool Initialize(lua_State* L, int index);

    // DisplayObject
    bool UpdateTransform(const Matrix& parentToDstSpace) override;
    void Prepare(const Display& display) override;
    void Draw(Renderer& renderer) const override;
    void GetSelfBounds(Rect& rect) const override;
    bool HitTest(float contentX, float contentY) override;
    bool CanCull() const override;
    const LuaProxyVTable& ProxyVTable() const override;

    // MUpdatable: called before the physics step of each display update.
    void QueueUpdate() override;

    // The world has gone (physics.stop): the system no longer exists.
    void DetachSystem();

    MParticleSolver* GetSolver() const { return fSolver; }
    float GetPixelsPerMeter() const { return fPixelsPerMeter; }
    float GetImageRadius() const { return fImageRadiusX; }
    void SetImageRadius(float radius);

    // The Lua methods (object first).
    static int CreateParticle(lua_State* L);
    static int CreateGroup(lua_State* L);
    static int ApplyForce(lua_State* L);
    static int ApplyLinearImpulse(lua_State* L);
    static int DestroyParticles(lua_State* L);
    static int QueryRegion(lua_State* L);
    static int RayCast(lua_State* L);

    // Flag names (one string or an array of them) to bits.
    static uint32_t ReadFlags(lua_State* L, int index, bool groupFlags);

private:
    void RebuildVertices();

    Display& fDisplay;
    bool fVerticesDirty;
    float fPixelsPerMeter;
    float fMetersPerPixel;
    float fImageRadiusX;
    float fImageRadiusY;
    PhysicsWorld* fPhysics;
    MParticleSolver* fSolver;
    SharedPtr<TextureResource> fTexture;
    RenderData fData;
    Geometry* fGeometry;
    Shader* fShader;
    bool fPremultiplied;
    bool fRegistered;
};

} // namespace Qel
