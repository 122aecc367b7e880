#pragma once

#include "Qel_PlatformSurface.hpp"

namespace Qel
{

// A screen surface with a size and no pixels, for the null renderer: the
// display lays content out on it, and nothing is ever drawn.
class NullSurface : public PlatformSurface
{
public:
    NullSurface(int width, int height) : fWidth(width), fHeight(height) {}

    void MakeCurrent() override {}
    void Flush() override {}
    int Width() const override { return fWidth; }
    int Height() const override { return fHeight; }

private:
    int fWidth;
    int fHeight;
};

} // namespace Qel
