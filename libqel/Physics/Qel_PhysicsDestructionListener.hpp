#pragma once

#include <box2d/b2_world_callbacks.h>

namespace Qel
{

// A joint destroyed along with one of its bodies leaves its Lua object inert.
class PhysicsWorld;

class PhysicsDestructionListener : public b2DestructionListener
{
public:
    explicit PhysicsDestructionListener(PhysicsWorld& world) : fWorld(world) {}
    void SayGoodbye(b2Joint* joint) override;
    // Particle contacts with the fixture are forgotten.
    void SayGoodbye(b2Fixture* fixture) override;

private:
    PhysicsWorld& fWorld;
};

} // namespace Qel
