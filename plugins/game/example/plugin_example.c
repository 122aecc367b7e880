/*
 * plugin.example: a native plugin built against the public headers alone.
 * It shows the three things a plugin does: publish a library, call back into
 * the engine (events to Runtime listeners), and hand scripts native objects
 * whose lifetime the Lua collector decides.
 */
#include "KorvelLibrary.h"
#include "KorvelLua.h"
#include "KorvelMemory.h"
#include "KorvelRendering.h"
#include "KorvelRuntime.h"

#include <lauxlib.h>
#include <lua.h>

#include <limits.h>
#include <stdlib.h>
#include <string.h>

static const char kCounterMetatable[] = "plugin.example.Counter";

typedef struct Counter
{
    int value;
} Counter;

/* Counters the collector has finalised so far, for scripts to check. */
static int sCollected = 0;

static int CounterGC(lua_State* L)
{
    /* Checked: a script can reach __gc through the metatable and hand it
     * any value. The box is emptied so that a second call frees nothing. */
    Counter** box = (Counter**)luaL_checkudata(L, 1, kCounterMetatable);
    if (*box)
    {
        free(*box);
        *box = NULL;
        ++sCollected;
    }
    return 0;
}

/* example.newCounter(start) -> a native counter object */
static int NewCounter(lua_State* L)
{
    /* Arguments are checked before anything is allocated: a failing check
     * raises a Lua error, and memory taken before it would be lost. */
    const lua_Number start = luaL_optnumber(L, 1, 0);
    Counter* counter;
    luaL_argcheck(L, start >= INT_MIN && start <= INT_MAX, 1, "integer expected");
    counter = (Counter*)malloc(sizeof(Counter));
    if (!counter)
    {
        return luaL_error(L, "out of memory");
    }
    counter->value = (int)start;
    KorvelLuaPushUserdata(L, counter, kCounterMetatable);
    return 1;
}

/* example.increment(counter) -> its new value */
static int Increment(lua_State* L)
{
    Counter* counter = (Counter*)KorvelLuaCheckUserdata(L, 1, kCounterMetatable);
    lua_pushinteger(L, ++counter->value);
    return 1;
}

static int Collected(lua_State* L)
{
    lua_pushinteger(L, sCollected);
    return 1;
}

/* example.greet(name): dispatches "exampleGreeting" to Runtime listeners and
 * returns what the first of them answered. */
static int Greet(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    KorvelLuaNewEvent(L, "exampleGreeting");
    lua_pushstring(L, name);
    lua_setfield(L, -2, "who");
    KorvelLuaDispatchRuntimeEvent(L, 1);
    return 1;
}

/* example.byteCount(bytes) -> the number of bytes the engine sees */
static int ByteCount(lua_State* L)
{
    KorvelMemoryAcquireState state;
    if (!KorvelMemoryAcquireInterface(L, 1, &state))
    {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, (lua_Integer)state.getByteCount(&state));
    return 1;
}

/* example.pushImage(withPixels): a 2x2 image object (red, green / blue,
 * half-transparent white); without pixels, what KorvelLuaPushImage answered
 * and how much the stack grew. */
static int PushImage(lua_State* L)
{
    static const unsigned char kPixels[16] = {255, 0, 0,   255, 0,   255, 0,   255,
                                              0,   0, 255, 255, 255, 255, 255, 128};
    int top;
    int pushed;
    if (lua_toboolean(L, 1))
    {
        if (!KorvelLuaPushImage(L, kPixels, 2, 2, 8, 4))
        {
            lua_pushnil(L);
        }
        return 1;
    }
    top = lua_gettop(L);
    pushed = KorvelLuaPushImage(L, NULL, 2, 2, 8, 4);
    lua_pushinteger(L, pushed);
    lua_pushinteger(L, lua_gettop(L) - 1 - top);
    return 2;
}

/* An external texture of 2x1 pixels: the colour given, then white. */
typedef struct ExampleTexture
{
    unsigned char pixels[8];
    int requests;
} ExampleTexture;

static int sTexturesFinalized = 0;

static unsigned TextureWidth(void* context)
{
    (void)context;
    return 2;
}

static unsigned TextureHeight(void* context)
{
    (void)context;
    return 1;
}

static const void* TexturePixels(void* context)
{
    ExampleTexture* texture = (ExampleTexture*)context;
    ++texture->requests;
    return texture->pixels;
}

static void TextureFinalize(void* context)
{
    free(context);
    ++sTexturesFinalized;
}

/* Lua reads the engine leaves to the plugin: "requests" counts uploads. */
static int TextureField(lua_State* L, const char* field, void* context)
{
    if (field && strcmp(field, "requests") == 0)
    {
        lua_pushinteger(L, ((ExampleTexture*)context)->requests);
        return 1;
    }
    return 0;
}

/* Reads the three components (0..255, NaN and others refused) before any
 * pixel changes. */
static void ReadColor(lua_State* L, int index, unsigned char color[3])
{
    int i;
    for (i = 0; i < 3; ++i)
    {
        const lua_Number v = luaL_optnumber(L, index + i, 0);
        luaL_argcheck(L, v >= 0 && v <= 255, index + i, "0..255 expected");
        color[i] = (unsigned char)v;
    }
}

static void SetTextureColor(ExampleTexture* texture, const unsigned char color[3])
{
    int i;
    for (i = 0; i < 3; ++i)
    {
        texture->pixels[i] = color[i];
        texture->pixels[4 + i] = 255;
    }
    texture->pixels[3] = texture->pixels[7] = 255;
}

/* example.newTexture(r, g, b) -> an external texture object.
 * example.newTexture("size") and ("callbacks") pass broken blocks and
 * answer what the engine returned. */
static int NewTexture(lua_State* L)
{
    KorvelExternalTextureCallbacks callbacks;
    ExampleTexture* texture;
    unsigned char color[3];
    memset(&callbacks, 0, sizeof(callbacks));
    callbacks.size = sizeof(callbacks);
    callbacks.queryWidth = TextureWidth;
    callbacks.queryHeight = TextureHeight;
    callbacks.acquireBitmap = TexturePixels;
    callbacks.finalize = TextureFinalize;
    callbacks.indexField = TextureField;
    if (lua_type(L, 1) == LUA_TSTRING)
    {
        if (strcmp(lua_tostring(L, 1), "size") == 0)
        {
            callbacks.size = 56;
        }
        else
        {
            callbacks.queryHeight = NULL;
        }
        lua_pushinteger(L, KorvelExternalPushTexture(L, &callbacks, NULL));
        return 1;
    }
    ReadColor(L, 1, color);
    texture = (ExampleTexture*)calloc(1, sizeof(ExampleTexture));
    if (!texture)
    {
        return luaL_error(L, "out of memory");
    }
    SetTextureColor(texture, color);
    if (!KorvelExternalPushTexture(L, &callbacks, texture))
    {
        free(texture);
        lua_pushnil(L);
    }
    return 1;
}

/* example.setTextureColor(texture, r, g, b): new pixels on the next
 * texture:invalidate(); false for anything but an external texture. */
static int SetTextureColorLua(lua_State* L)
{
    ExampleTexture* texture = (ExampleTexture*)KorvelExternalGetUserData(L);
    if (texture)
    {
        unsigned char color[3];
        ReadColor(L, 2, color);
        SetTextureColor(texture, color);
    }
    lua_pushboolean(L, texture != NULL);
    return 1;
}

static int TexturesFinalized(lua_State* L)
{
    lua_pushinteger(L, sTexturesFinalized);
    return 1;
}

static int BuildString(lua_State* L)
{
    lua_pushstring(L, KorvelVersionBuildString());
    return 1;
}

/* Where content point (x, y) lies in the window, and whether the game has a
 * native window at all: hasWindow, windowX, windowY. */
static int ContentToWindow(lua_State* L)
{
    KorvelRuntimeContext* context = (KorvelRuntimeContext*)KorvelLuaGetContext(L);
    float x = (float)luaL_optnumber(L, 1, 0.0);
    float y = (float)luaL_optnumber(L, 2, 0.0);
    if (!context || context->size < sizeof(KorvelRuntimeContext))
    {
        return luaL_error(L, "no engine context");
    }
    context->contentToWindowPoint(context, x, y, &x, &y);
    lua_pushboolean(L, context->window != NULL);
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    return 3;
}

static const luaL_Reg kFunctions[] = {
    {"newCounter", NewCounter},
    {"increment", Increment},
    {"collected", Collected},
    {"greet", Greet},
    {"byteCount", ByteCount},
    {"buildString", BuildString},
    {"contentToWindow", ContentToWindow},
    {"pushImage", PushImage},
    {"newTexture", NewTexture},
    {"setTextureColor", SetTextureColorLua},
    {"texturesFinalized", TexturesFinalized},
    {NULL, NULL},
};

KORVEL_EXPORT int luaopen_plugin_example(lua_State* L)
{
    KorvelLuaInitializeGCMetatable(L, kCounterMetatable, CounterGC);
    return KorvelLibraryNew(L, "plugin.example", "org.korvel.example", 1, 0, kFunctions, NULL);
}
