#pragma once

#include "Qel_BlendMode.hpp"
#include "Qel_RenderTypes.hpp"

namespace Qel
{

class Geometry;
class Program;
class Texture;
class Uniform;

// What one drawable hands the renderer: the geometry and the state it needs.
// Plain value; points at, never owns, its resources. A null texture or user
// uniform means "no such input" and leaves the previous binding in place.
struct RenderData
{
    RenderData()
        : fGeometry(nullptr), fProgram(nullptr), fFillTexture0(nullptr), fFillTexture1(nullptr),
          fMaskTexture(nullptr), fMaskUniform(nullptr), fUserUniform0(nullptr),
          fUserUniform1(nullptr), fUserUniform2(nullptr), fUserUniform3(nullptr), fBlendMode(),
          fBlendEquation(RenderTypes::kAddEquation)
    {
    }

    Geometry* fGeometry;
    Program* fProgram;
    Texture* fFillTexture0;
    Texture* fFillTexture1;
    Texture* fMaskTexture;
    Uniform* fMaskUniform;
    Uniform* fUserUniform0;
    Uniform* fUserUniform1;
    Uniform* fUserUniform2;
    Uniform* fUserUniform3;
    BlendMode fBlendMode;
    RenderTypes::BlendEquation fBlendEquation;

    // Debug dump through the engine log.
    void Log(const char* tag) const;
};

} // namespace Qel
