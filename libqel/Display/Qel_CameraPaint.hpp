#pragma once

#include "Qel_Paint.hpp"
#include "Qel_TextureResource.hpp"

namespace Qel
{

class TextureFactory;

// The paint that shows the live camera picture: the display's shared video
// texture, its coordinates turned by 90 degrees.
class CameraPaint : public Paint
{
public:
    typedef SharedPtr<TextureResource> ResourceHandle;

    // The paint over the factory's camera texture.
    static CameraPaint* New(TextureFactory& factory);

    CameraPaint(Qel_Allocator* allocator, const ResourceHandle& resource);

    Paint* AsPaint(Type type) override;
    void GetTextureTransform(Transform& out) const override;

    const ResourceHandle& GetTextureResource() const { return fResource; }

private:
    ResourceHandle fResource;
};

} // namespace Qel
