/*
 * Runs the game's build.settings as a Lua script in a short-lived, restricted interpreter and
 * keeps a few launch texts from the table it leaves behind. Load makes the protected call,
 * RunSettings does the work inside it, and an instruction hook ends a script that runs too long.
 * Load then walks settings.iphone.plist and copies strings into the object's fields; a problem on
 * the way clears them and leaves a warning. LaunchOrientation works from those fields, so it gives
 * upright until Load has filled them.
 */
#include "Qel_BuildSettings.hpp"

#include "Qel_DeviceOrientation.hpp"
#include "Qel_LinuxLog.hpp"

#include <lua.hpp>

#include <fstream>

namespace Qel
{

namespace
{

// Only what a settings file needs; no io, os or loading of other code.
void OpenSafeLibraries(lua_State* L)
{
    const luaL_Reg kLibraries[] = {{"", luaopen_base},
                                   {LUA_TABLIBNAME, luaopen_table},
                                   {LUA_STRLIBNAME, luaopen_string},
                                   {LUA_MATHLIBNAME, luaopen_math}};
    for (const luaL_Reg& lib : kLibraries)
    {
        lua_pushcfunction(L, lib.func);
        lua_pushstring(L, lib.name);
        lua_call(L, 1, 0);
    }
    // This has to follow the loop above: opening the base library defines several of these
    // globals, so clearing them earlier would let them come back.
    for (const char* name : {"dofile", "loadfile", "load", "loadstring", "require", "module"})
    {
        lua_pushnil(L);
        lua_setglobal(L, name);
    }
}

// build.settings is a table, not a program: a file that runs on and on is
// stopped after this many instructions.
const int kHookInterval = 1000;
const int kInstructionLimit = 1000000;
// The hook receives no pointer of ours, so the count lives at file level; RunSettings sets it back
// to zero for each run.
int sInstructions = 0;

// Lua calls this once per 1000 instructions. The 1000th call reaches exactly 1000000, which still
// passes; the next makes 1001000 and raises the error, which unwinds to the lua_pcall in Load.
void CountInstructions(lua_State* L, lua_Debug*)
{
    sInstructions += kHookInterval;
    if (sInstructions > kInstructionLimit)
    {
        luaL_error(L, "it ran too long");
    }
}

// Runs under lua_pcall, so a failure to open a library, a syntax error and a runtime error all
// reach Load as one error value instead of ending the process.
int RunSettings(lua_State* L)
{
    // The path is a bare pointer into Load's std::string, which outlives this call.
    const char* path = static_cast<const char*>(lua_touserdata(L, 1));
    OpenSafeLibraries(L);
    sInstructions = 0;
    lua_sethook(L, &CountInstructions, LUA_MASKCOUNT, kHookInterval);
    if (luaL_loadfile(L, path) != 0)
    {
        // luaL_loadfile has left its message on top of the stack, and lua_error raises that value.
        return lua_error(L);
    }
    lua_call(L, 0, 0);
    return 0;
}

} // namespace

// The comparison is exact and case-sensitive. Other text, an empty string included, gives
// kUnknown, which LaunchOrientation takes as "no usable value".
int BuildSettings::DeviceOrientationFromString(const std::string& name)
{
    if (name == "UIInterfaceOrientationPortrait")
    {
        return DeviceOrientation::kUpright;
    }
    if (name == "UIInterfaceOrientationPortraitUpsideDown")
    {
        return DeviceOrientation::kUpsideDown;
    }
    if (name == "UIInterfaceOrientationLandscapeLeft")
    {
        return DeviceOrientation::kSidewaysLeft;
    }
    if (name == "UIInterfaceOrientationLandscapeRight")
    {
        return DeviceOrientation::kSidewaysRight;
    }
    return DeviceOrientation::kUnknown;
}

void BuildSettings::Load(const std::string& gameDirectory)
{
    const std::string path = gameDirectory + "/build.settings";
    // A game without the file is a normal case: no warning is set and the fields stay as they
    // were.
    if (!std::ifstream(path))
    {
        return;
    }
    lua_State* L = luaL_newstate();
    if (!L)
    {
        return;
    }
    lua_pushcfunction(L, &RunSettings);
    lua_pushlightuserdata(L, const_cast<char*>(path.c_str()));
    std::string problem;
    if (lua_pcall(L, 1, 0, 0) != 0)
    {
        problem = lua_isstring(L, -1) ? lua_tostring(L, -1) : "it could not be run";
        lua_pop(L, 1);
    }
    else
    {
        // From here each get pushes one value and has its own pop, so index -1 is again the
        // enclosing table after each pop.
        lua_getglobal(L, "settings");
        if (lua_istable(L, -1))
        {
            lua_getfield(L, -1, "iphone");
            if (lua_istable(L, -1))
            {
                lua_getfield(L, -1, "plist");
                if (lua_istable(L, -1))
                {
                    lua_getfield(L, -1, "KorvelViewSupportedInterfaceOrientations");
                    if (lua_istable(L, -1))
                    {
                        const int n = static_cast<int>(lua_objlen(L, -1));
                        for (int i = 1; i <= n; ++i)
                        {
                            lua_rawgeti(L, -1, i);
                            // lua_isstring would also accept numbers; comparing the type rejects
                            // an entry such as 5.
                            if (lua_type(L, -1) == LUA_TSTRING)
                            {
                                fSupported.push_back(lua_tostring(L, -1));
                            }
                            else
                            {
                                problem = "KorvelViewSupportedInterfaceOrientations holds a "
                                          "value that is not a string";
                            }
                            lua_pop(L, 1);
                        }
                    }
                    else if (!lua_isnil(L, -1))
                    {
                        problem = "KorvelViewSupportedInterfaceOrientations is not an array";
                    }
                    lua_pop(L, 1);
                    const struct
                    {
                        const char* key;
                        std::string* value;
                    } kTexts[] = {{"ContentOrientation", &fContentOrientation},
                                  {"CFBundleDisplayName", &fDisplayName},
                                  {"CFBundleVersion", &fVersion}};
                    for (const auto& text : kTexts)
                    {
                        lua_getfield(L, -1, text.key);
                        if (lua_type(L, -1) == LUA_TSTRING)
                        {
                            *text.value = lua_tostring(L, -1);
                        }
                        else if (!lua_isnil(L, -1))
                        {
                            // A later problem replaces an earlier one, so the warning names the
                            // last one found.
                            problem = std::string(text.key) + " is not a string";
                        }
                        lua_pop(L, 1);
                    }
                }
                lua_pop(L, 1);
            }
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    lua_close(L);
    if (!problem.empty())
    {
        // Whatever was read may be half a file: start again from defaults.
        fSupported.clear();
        fContentOrientation.clear();
        fDisplayName.clear();
        fVersion.clear();
        fWarning = "WARNING: build.settings: " + problem + "; using the default orientations";
        QEL_LINUX_LOG("%s", fWarning.c_str());
    }
}

// fixed becomes true only when ContentOrientation holds a known name. Otherwise the first
// supported entry decides: a list of LandscapeRight then Portrait gives kSidewaysRight with fixed
// false. An unknown first entry gives upright without trying the rest.
int BuildSettings::LaunchOrientation(bool& fixed) const
{
    fixed = false;
    const int content = DeviceOrientationFromString(fContentOrientation);
    if (content != DeviceOrientation::kUnknown)
    {
        fixed = true;
        return content;
    }
    if (!fSupported.empty())
    {
        const int first = DeviceOrientationFromString(fSupported.front());
        return first != DeviceOrientation::kUnknown ? first : DeviceOrientation::kUpright;
    }
    return DeviceOrientation::kUpright;
}

} // namespace Qel
