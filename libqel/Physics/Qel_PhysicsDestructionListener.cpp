/*
 * Cuts the ties to joints and fixtures that the library destroys along with a body: the joint's
 * Lua object, if still linked, loses its pointer, and the world forgets the fixture.
 */
#include "Qel_PhysicsDestructionListener.hpp"

#include "Qel_PhysicsWorld.hpp"
#include "Qel_UserdataWrapper.hpp"

#include <box2d/b2_joint.h>

namespace Qel
{

void PhysicsDestructionListener::SayGoodbye(b2Joint* joint)
{
    void* data = reinterpret_cast<void*>(joint->GetUserData().pointer);
    if (data && data != UserdataWrapper::FinalizedSentinel())
    {
        static_cast<UserdataWrapper*>(data)->SetObject(nullptr);
    }
}

void PhysicsDestructionListener::SayGoodbye(b2Fixture* fixture)
{
    fWorld.ForgetFixture(fixture);
}

} // namespace Qel
