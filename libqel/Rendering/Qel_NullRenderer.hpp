#pragma once

#include "Qel_Renderer.hpp"

namespace Qel
{

class NullCommandBuffer;

// A renderer over the null backend: it records and replays but draws nothing.
class NullRenderer : public Renderer
{
public:
    explicit NullRenderer(Qel_Allocator* allocator);

    GPUResource* Create(const CPUResource* resource) override;

    NullCommandBuffer& GetBack() const;
    NullCommandBuffer& GetFront() const;
};

} // namespace Qel
