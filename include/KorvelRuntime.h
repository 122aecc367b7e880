/*
 * KorvelRuntime.h: the context the engine hands to native plugins.
 *
 * KorvelLuaGetContext(L) returns a KorvelRuntimeContext* for the engine's
 * main state. It is owned by the engine and valid until the Lua state
 * closes; plugins borrow it and never free it. Check `size` before reading
 * fields added in later versions.
 */
#ifndef KORVEL_RUNTIME_H
#define KORVEL_RUNTIME_H

#include <stddef.h>

struct lua_State;

typedef struct KorvelRuntimeContext
{
    /* sizeof(KorvelRuntimeContext) of the engine that filled it in. */
    size_t size;
    /* The engine's main Lua state. */
    struct lua_State* L;
    /* Suspends and resumes the game (frames, audio, timers); nested calls
     * count, so every suspend needs its resume. Never null. */
    void (*suspend)(struct KorvelRuntimeContext* context);
    void (*resume)(struct KorvelRuntimeContext* context);
    /* Converts a point in content units to window pixels. Never null. */
    void (*contentToWindowPoint)(struct KorvelRuntimeContext* context, float x, float y,
                                 float* outX, float* outY);
    /* The native window (an SDL_Window*); null when running headless. */
    void* window;
    /* Engine-private; plugins must not touch it. */
    void* engine;
} KorvelRuntimeContext;

#endif /* KORVEL_RUNTIME_H */
