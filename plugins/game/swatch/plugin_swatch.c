/*
 * plugin.swatch: a native plugin that puts a view of its own in the scene
 * (KorvelNativeObject.h). A swatch is a rectangle of one colour with a dark
 * border; its "color" key reads and writes the colour as "#rrggbb".
 *
 *   local swatch = require("plugin.swatch")
 *   local s = swatch.newSwatch(10, 20, 100, 50, "#3080ff") -- top-left, size
 *   s.color = "#ff8000"      -- redrawn on the next frame
 *   print(s.color, s.x, s.y) -- "#ff8000", 60, 45 (its centre)
 *   s:removeSelf()           -- the engine calls release once
 */
#include "KorvelLibrary.h"
#include "KorvelNativeObject.h"

#include <lauxlib.h>
#include <lua.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct Swatch
{
    unsigned char rgb[3];
    int dirty; /* the colour changed since the last draw */
} Swatch;

/* Swatches released by the engine so far. */
static int sReleased = 0;

static int ParseColor(const char* text, unsigned char rgb[3])
{
    unsigned int r, g, b;
    char end;
    if (!text || sscanf(text, "#%2x%2x%2x%c", &r, &g, &b, &end) != 3 || strlen(text) != 7)
    {
        return 0;
    }
    rgb[0] = (unsigned char)r;
    rgb[1] = (unsigned char)g;
    rgb[2] = (unsigned char)b;
    return 1;
}

static int Draw(void* context, unsigned char* rgba, int width, int height)
{
    Swatch* swatch = (Swatch*)context;
    int x, y;
    /* The buffer keeps the last picture: nothing to do unless the colour
     * changed or the buffer is new (its alpha is still 0). */
    if (!swatch->dirty && rgba[3] != 0)
    {
        return 0;
    }
    for (y = 0; y < height; ++y)
    {
        unsigned char* p = rgba + (size_t)y * (size_t)width * 4u;
        for (x = 0; x < width; ++x, p += 4)
        {
            const int border = x < 2 || y < 2 || x >= width - 2 || y >= height - 2;
            p[0] = border ? swatch->rgb[0] / 3 : swatch->rgb[0];
            p[1] = border ? swatch->rgb[1] / 3 : swatch->rgb[1];
            p[2] = border ? swatch->rgb[2] / 3 : swatch->rgb[2];
            p[3] = 255;
        }
    }
    swatch->dirty = 0;
    return 1;
}

static int GetValue(void* context, lua_State* L, const char* key)
{
    Swatch* swatch = (Swatch*)context;
    if (strcmp(key, "color") == 0)
    {
        char text[8];
        snprintf(text, sizeof text, "#%02x%02x%02x", swatch->rgb[0], swatch->rgb[1],
                 swatch->rgb[2]);
        lua_pushstring(L, text);
        return 1;
    }
    return 0; /* not ours: the display-object properties answer */
}

static int SetValue(void* context, lua_State* L, const char* key, int valueIndex)
{
    Swatch* swatch = (Swatch*)context;
    if (strcmp(key, "color") == 0)
    {
        if (lua_type(L, valueIndex) == LUA_TSTRING &&
            ParseColor(lua_tostring(L, valueIndex), swatch->rgb))
        {
            swatch->dirty = 1;
        }
        return 1; /* handled, even when the value was not a colour */
    }
    return 0;
}

static void Release(void* context)
{
    free(context);
    ++sReleased;
}

/* swatch.newSwatch(left, top, width, height [, "#rrggbb"]) -> the object, or
 * nothing for a size that is not above 0. */
static int NewSwatch(lua_State* L)
{
    KorvelNativeRect bounds;
    KorvelNativeObjectCallbacks callbacks;
    Swatch* swatch;
    int top, pushed;
    bounds.x = luaL_checknumber(L, 1);
    bounds.y = luaL_checknumber(L, 2);
    bounds.width = luaL_checknumber(L, 3);
    bounds.height = luaL_checknumber(L, 4);
    swatch = (Swatch*)calloc(1, sizeof(Swatch));
    if (!swatch)
    {
        return luaL_error(L, "out of memory");
    }
    if (!ParseColor(luaL_optstring(L, 5, "#808080"), swatch->rgb))
    {
        free(swatch);
        return luaL_argerror(L, 5, "a colour \"#rrggbb\" expected");
    }
    swatch->dirty = 1;
    memset(&callbacks, 0, sizeof callbacks);
    callbacks.size = sizeof callbacks;
    callbacks.context = swatch;
    callbacks.draw = Draw;
    callbacks.getValue = GetValue;
    callbacks.setValue = SetValue;
    callbacks.release = Release;
    top = lua_gettop(L);
    pushed = KorvelPushNativeObject(L, bounds, &callbacks);
    if (pushed == 0)
    {
        /* Nothing was made: the swatch is still ours, and the engine left
         * the stack as it was. */
        free(swatch);
        if (lua_gettop(L) != top)
        {
            return luaL_error(L, "KorvelPushNativeObject pushed values it did not count");
        }
    }
    return pushed;
}

/* swatch.released() -> how many swatches the engine has released */
static int Released(lua_State* L)
{
    lua_pushinteger(L, sReleased);
    return 1;
}

static const luaL_Reg kFunctions[] = {
    {"newSwatch", NewSwatch},
    {"released", Released},
    {NULL, NULL},
};

KORVEL_EXPORT int luaopen_plugin_swatch(lua_State* L)
{
    return KorvelLibraryNew(L, "plugin.swatch", "org.korvel.swatch", 1, 0, kFunctions, NULL);
}
