#pragma once

#include "KorvelRendering.h"

namespace Qel
{

class Renderer;

// What the plugin rendering functions need of the layers above the renderer
// (runtime, display, texture and shader factories). The display installs
// these once it exists; a missing entry makes the matching function fail.
struct RenderingHooks
{
    Renderer* (*fRendererForState)(lua_State* L);
    void (*fInvalidate)(lua_State* L);
    // Creates, registers and pushes the external texture named `name`; 1 or 0.
    int (*fPushExternalTexture)(lua_State* L, const char* name,
                                const KorvelExternalTextureCallbacks* callbacks, void* context);
    void* (*fExternalUserData)(lua_State* L);
    int (*fRegisterVertexExtension)(lua_State* L, const char* name,
                                    const KorvelVertexExtension* extension);
    int (*fUnregisterVertexExtension)(lua_State* L, const char* name);
    int (*fRegisterShellTransform)(lua_State* L, const char* name,
                                   const struct KorvelShellTransform* transform);
    int (*fUnregisterShellTransform)(lua_State* L, const char* name);
    int (*fRegisterEffectDataType)(lua_State* L, const char* name,
                                   const struct KorvelEffectDataType* dataType);
    int (*fUnregisterEffectDataType)(lua_State* L, const char* name);
    int (*fGetEffectDetail)(void* shader, int index, KorvelEffectDetail* detail);
    // Draws the render data with the shader (no writer list, writer count 1).
    int (*fRawDraw)(void* shader, void* renderData, Renderer* renderer);
};

void SetRenderingHooks(const RenderingHooks* hooks);

} // namespace Qel
