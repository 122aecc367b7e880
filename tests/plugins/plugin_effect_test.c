/*
 * plugin.effectTest: registers effect data types, shell transforms and
 * vertex extensions through the plugin interface, for the effect scenarios.
 */
#include "KorvelLibrary.h"
#include "KorvelLua.h"
#include "KorvelRendering.h"

#include <lauxlib.h>
#include <lua.h>

#include <string.h>

/* ---- the "strength" data type: one float property, one that fails */

typedef struct Strength
{
    /* Lives in the extra space that MakeType asks for, and reaches the getter and setter as
       userData. */
    float value;
} Strength;

/* The numbers returned here are the ones StrengthGet and StrengthSet receive. "broken" gets a real
   index so that the lookup succeeds and the failure comes later, from the getter or setter; -1
   means the name is unknown. */
static int StrengthIndex(const char* name)
{
    if (strcmp(name, "strength") == 0)
        return 0;
    if (strcmp(name, "broken") == 0)
        return 1;
    return -1;
}

static int StrengthGet(lua_State* L, int index, void* userData, int* hadError)
{
    if (index == 0)
    {
        lua_pushnumber(L, ((Strength*)userData)->value);
        return 1;
    }
    /* Any index but 0 ends here. The message is left on the stack in place of a value, which is
       why this path also returns 1. */
    lua_pushstring(L, "cannot read it");
    *hadError = 1;
    return 1;
}

static int StrengthSet(lua_State* L, int index, int valueIndex, void* userData, int* changed,
                       int* hadError)
{
    /* lua_type is used because lua_tonumber would also convert a string such as "5"; only a real
       number is stored. Index 1 and other value types fall through to the error. */
    if (index == 0 && lua_type(L, valueIndex) == LUA_TNUMBER)
    {
        ((Strength*)userData)->value = (float)lua_tonumber(L, valueIndex);
        return 1;
    }
    (void)changed;
    lua_pushstring(L, "cannot write it");
    *hadError = 1;
    return 0;
}

/* MakeType pairs this with StrengthGet and StrengthSet, so "other" at index 0 reads and writes the
   same float that "strength" does. */
static int OtherIndex(const char* name)
{
    return strcmp(name, "other") == 0 ? 0 : -1;
}

/* ---- the "rawDraw" data type: skips the normal draw and draws once itself,
 * with a writer that paints every vertex (0, 128, 0, 255). */

static const unsigned char kGreen[4] = {0, 128, 0, 255};
/* These counters run for the life of the process and nothing resets them, so a script has to
   compare two calls of counts() to measure one step. */
static int sBeforeDraws = 0;
static int sAfterDraws = 0;
static int sRawDraws = 0;
static int sPrepares = 0;
static int sProgramBinds = 0;

/* Copies the same four bytes to each vertex. The source does not advance because it is one colour,
   not an array; the destination moves by the stride, so with a stride of 24 vertex 2 is written at
   byte 48. */
static void WriteColor(void* destination, const void* source,
                       const KorvelGeometryWriterDetails* details, unsigned index, unsigned count)
{
    unsigned i;
    (void)index;
    for (i = 0; i < count; ++i)
    {
        memcpy((unsigned char*)destination + (size_t)i * details->destinationStride, source, 4);
    }
}

static void BeforeDraw(KorvelShader shader, void* userData, KorvelRenderer renderer,
                       KorvelRenderData renderData)
{
    (void)userData;
    ++sBeforeDraws;
    /* The raw draw happens only if the writer was accepted, and the counter grows by what the draw
       returns. The cast drops const to fit the parameter; WriteColor only reads through it. */
    if (KorvelGeometrySetComponentWriter(renderer, "color", WriteColor, (void*)kGreen, 0))
    {
        sRawDraws += KorvelShaderRawDraw(shader, renderData, renderer);
    }
}

static void AfterDraw(KorvelShader shader, void* userData, KorvelRenderer renderer,
                      KorvelRenderData renderData)
{
    (void)shader;
    (void)userData;
    (void)renderer;
    (void)renderData;
    ++sAfterDraws;
}

static void Prepare(KorvelShader shader, void* userData, KorvelRenderData renderData, int width,
                    int height, int mod)
{
    (void)shader;
    (void)userData;
    (void)renderData;
    (void)width;
    (void)height;
    (void)mod;
    ++sPrepares;
}

static int ProgramBind(KorvelRenderer renderer, void* userData)
{
    (void)renderer;
    (void)userData;
    ++sProgramBinds;
    return 0;
}

/* Fills in the fields common to all the types registered here. Zeroing first leaves the draw
   callbacks null and the flags off unless the caller sets them afterwards. */
static KorvelEffectDataType MakeType(int (*index)(const char*))
{
    KorvelEffectDataType type;
    memset(&type, 0, sizeof type);
    type.size = sizeof(KorvelEffectDataType);
    type.getPropertyIndex = index;
    type.getProperty = StrengthGet;
    type.setProperty = StrengthSet;
    type.extraSpace = sizeof(Strength);
    return type;
}

/* effectTest.registerDataType(name, kind): kind "strength", "other" (a
 * property "other" only) or "rawDraw"; returns the registration's answer. */
static int RegisterDataType(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    const char* kind = luaL_checkstring(L, 2);
    /* Only "other" changes the property lookup. "rawDraw" keeps the strength properties and adds
       its callbacks below, and an unknown kind is treated as "strength" without an error. */
    KorvelEffectDataType type = MakeType(strcmp(kind, "other") == 0 ? OtherIndex : StrengthIndex);
    if (strcmp(kind, "rawDraw") == 0)
    {
        type.skipNormalDraw = 1;
        type.onBeforeDraw = BeforeDraw;
        type.onAfterDraw = AfterDraw;
        type.onPrepare = Prepare;
        type.onProgramBind = ProgramBind;
    }
    lua_pushboolean(L, KorvelShaderRegisterEffectDataType(L, name, &type));
    return 1;
}

static int UnregisterDataType(lua_State* L)
{
    lua_pushboolean(L, KorvelShaderUnregisterEffectDataType(L, luaL_checkstring(L, 1)));
    return 1;
}

/* effectTest.counts(): before-draws, raw draws, after-draws, prepares, and
 * whether program binds were seen. */
static int Counts(lua_State* L)
{
    lua_pushinteger(L, sBeforeDraws);
    lua_pushinteger(L, sRawDraws);
    lua_pushinteger(L, sAfterDraws);
    lua_pushinteger(L, sPrepares);
    lua_pushboolean(L, sProgramBinds > 0);
    return 5;
}

/* ---- blocks of a wrong size: the three registrations answer false */

static const char** NoEdit(KorvelShellTransformParams* params, void* scratch, void* key)
{
    (void)params;
    (void)scratch;
    (void)key;
    return NULL;
}

static int RegisterWrongSizes(lua_State* L)
{
    KorvelEffectDataType type = MakeType(StrengthIndex);
    KorvelShellTransform transform;
    KorvelVertexExtensionAttribute attribute = {"tint", 1, 0, 4, 0, 0, 0};
    /* This size is 8 bytes too large, while the transform and data type below are 8 too small, so
       mismatches in both directions are tried. */
    KorvelVertexExtension extension = {sizeof(KorvelVertexExtension) + 8, 0, 1, &attribute};
    memset(&transform, 0, sizeof transform);
    transform.size = sizeof(KorvelShellTransform) - 8;
    transform.begin = NoEdit;
    type.size = sizeof(KorvelEffectDataType) - 8;
    lua_pushboolean(L, KorvelShaderRegisterEffectDataType(L, "wrong", &type));
    lua_pushboolean(L, KorvelShaderRegisterShellTransform(L, "wrong", &transform));
    lua_pushboolean(L, KorvelGeometryRegisterVertexExtension(L, "wrong", &extension));
    return 3;
}

/* ---- a shell transform that swaps the kernel's marker colour */

static const char* sEdited[16];

/* Returns a static array because the pointers must outlive this call. Each run overwrites it, so
   it holds only the latest edit. */
static const char** SwapColour(KorvelShellTransformParams* params, void* scratch, void* key)
{
    unsigned i;
    (void)scratch;
    (void)key;
    /* Returns NULL, as NoEdit does, for shaders other than fragment ones and for more sources than
       sEdited can hold. */
    if (strcmp(params->type, "fragment") != 0 || params->sourceCount > 16)
        return NULL;
    for (i = 0; i < params->sourceCount; ++i)
    {
        /* Sources are passed on by pointer unless their hint matches. The matching one is replaced
           whole, so the new text has to define the highp macro itself as well as PLUGIN_COLOUR. */
        sEdited[i] = params->sources[i];
        if (strcmp(params->hints[i], "highpSupport") == 0)
            sEdited[i] = "#define FRAGMENT_SHADER_SUPPORTS_HIGHP 0\n#define PLUGIN_COLOUR 1\n";
    }
    return sEdited;
}

static int RegisterShellTransform(lua_State* L)
{
    KorvelShellTransform transform;
    memset(&transform, 0, sizeof transform);
    transform.size = sizeof(KorvelShellTransform);
    transform.begin = SwapColour;
    lua_pushboolean(L, KorvelShaderRegisterShellTransform(L, luaL_checkstring(L, 1), &transform));
    return 1;
}

static int UnregisterShellTransform(lua_State* L)
{
    lua_pushboolean(L, KorvelShaderUnregisterShellTransform(L, luaL_checkstring(L, 1)));
    return 1;
}

static const luaL_Reg kFunctions[] = {
    {"registerDataType", RegisterDataType},
    {"unregisterDataType", UnregisterDataType},
    {"registerWrongSizes", RegisterWrongSizes},
    {"registerShellTransform", RegisterShellTransform},
    {"unregisterShellTransform", UnregisterShellTransform},
    {"counts", Counts},
    {NULL, NULL},
};

KORVEL_EXPORT int luaopen_plugin_effectTest(lua_State* L)
{
    /* The function table goes in with the library name, and the result of KorvelLibraryNew is
       passed on as the count of values returned to Lua. */
    return KorvelLibraryNew(L, "plugin.effectTest", "org.korvel.tests", 1, 0, kFunctions, NULL);
}
