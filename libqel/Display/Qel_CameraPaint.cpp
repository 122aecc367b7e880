/*
 * Makes a paint over the factory's video texture and turns its texture coordinates by 90 degrees.
 */
#include "Qel_CameraPaint.hpp"

#include "Qel_TextureFactory.hpp"
#include "Qel_Transform.hpp"

namespace Qel
{

CameraPaint* CameraPaint::New(TextureFactory& factory)
{
    ResourceHandle resource = factory.GetVideo();
    // Without a video texture the caller gets null and must check for it.
    return resource.NotNull() ? new CameraPaint(factory.GetAllocator(), resource) : nullptr;
}

// A null resource is accepted too and leaves the paint with an empty texture handle.
CameraPaint::CameraPaint(Qel_Allocator* allocator, const ResourceHandle& resource)
    : Paint(allocator, resource.NotNull() ? resource->GetTextureHandle() : TextureHandle()),
      fResource(resource)
{
    SetType(kCamera);
    // The first use builds texture coordinates with the turn.
    Invalidate(kTextureTransformFlag);
}

Paint* CameraPaint::AsPaint(Type type)
{
    return type == kCamera ? this : nullptr;
}

void CameraPaint::GetTextureTransform(Transform& out) const
{
    out.Rotate(90.f);
}

} // namespace Qel
