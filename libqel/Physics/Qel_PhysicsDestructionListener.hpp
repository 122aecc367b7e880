#pragma once

#include <box2d/b2_world_callbacks.h>

namespace Qel
{

// A joint destroyed along with one of its bodies leaves its Lua object inert.
class PhysicsDestructionListener : public b2DestructionListener
{
public:
    void SayGoodbye(b2Joint* joint) override;
    void SayGoodbye(b2Fixture* fixture) override;
};

} // namespace Qel
