/*
 * Implements the native popups available on this host by handing them to other programs. A mail
 * popup turns the Lua options into an argument list and starts xdg-email with it, while the two
 * store popups build a URL for the platform to open. Availability is answered separately, without
 * looking at the options. The helpers that read options leave the Lua stack as they found it,
 * which the option parsing relies on. Success means the request was handed over, not that the user
 * finished it.
 */
#include "widgets/Qel_LinuxPopups.hpp"

#include "KorvelLua.h"
#include "Qel_LinuxLog.hpp"
#include "Qel_LuaLibSystem.hpp"
#include "Qel_MPlatform.hpp"
#include "Qel_Text.hpp"
#include "system/Qel_LinuxLocale.hpp"

#include <lua.hpp>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace Qel
{

namespace
{

// The program's path in a folder of PATH, or "" when none holds it.
std::string FindOnPath(const char* name)
{
    // An unset and an empty PATH are treated alike and get the default folders.
    const char* path = std::getenv("PATH");
    std::string directories = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::string::size_type start = 0;
    // The bound includes the size itself, so a trailing colon gives one last empty entry, which is
    // skipped. For "/a::/b" the folders tried are "/a" and "/b".
    while (start <= directories.size())
    {
        std::string::size_type colon = directories.find(':', start);
        std::string directory = directories.substr(
            start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!directory.empty())
        {
            std::string candidate = directory + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0)
            {
                return candidate;
            }
        }
        if (colon == std::string::npos)
        {
            break;
        }
        start = colon + 1;
    }
    return std::string();
}

// A string field, or an array of strings (its string elements from 1 to its
// length), as a list; empty for anything else.
std::vector<std::string> StringList(lua_State* L, int table, const char* field)
{
    std::vector<std::string> out;
    lua_getfield(L, table, field);
    // Tests the exact type because lua_isstring would accept numbers too, and lua_tostring would
    // then convert them in place.
    if (lua_type(L, -1) == LUA_TSTRING)
    {
        out.push_back(lua_tostring(L, -1));
    }
    else if (lua_istable(L, -1))
    {
        const int n = static_cast<int>(lua_objlen(L, -1));
        for (int i = 1; i <= n; ++i)
        {
            lua_rawgeti(L, -1, i);
            if (lua_type(L, -1) == LUA_TSTRING)
            {
                out.push_back(lua_tostring(L, -1));
            }
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    return out;
}

// Adds an option and its value to xdg-email's arguments; a value that
// starts with "-" would read as an option of its own and is left out.
void AddMailArgument(std::vector<std::string>& arguments, const char* option,
                     const std::string& value)
{
    // Checked before the option is added, so that option and value are dropped together; a lone
    // "--cc" would take the next argument as its value. Recipients pass a null option and are
    // added bare.
    if (!value.empty() && value[0] == '-')
    {
        QEL_LINUX_LOG("WARNING: native.showPopup(\"mail\"): the value \"%s\" starts with \"-\" "
                      "and is left out",
                      value.c_str());
        return;
    }
    if (option)
    {
        arguments.push_back(option);
    }
    arguments.push_back(value);
}

// Starts the program with these arguments (no shell); its exit is reaped
// by a thread of its own.
bool Spawn(const std::string& program, const std::vector<std::string>& arguments)
{
    // The array borrows the strings' memory, so program and arguments must stay unchanged until
    // posix_spawnp returns. The list has to end with a null pointer.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments)
    {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
    {
        return false;
    }
    // Without a waitpid the finished child would remain as a zombie. The thread captures just the
    // process id by value, so it can outlive this call; the exit status is dropped.
    std::thread(
        [child]()
        {
            int status = 0;
            waitpid(child, &status, 0);
        })
        .detach();
    return true;
}

} // namespace

bool CanShowLinuxPopup(const char* name)
{
    const std::string kind = Text::Lower(name ? name : "");
    if (kind == "mail")
    {
        return !FindOnPath("xdg-email").empty();
    }
    // The store popups count as available here, yet showing one still fails without a string
    // iOSAppId in its options.
    return kind == "rateapp" || kind == "appstore";
}

bool ShowLinuxPopup(const MPlatform& platform, lua_State* L, const char* name, int optionsIndex)
{
    const std::string kind = Text::Lower(name ? name : "");
    // A relative index is made absolute because the code below pushes values, which would shift
    // it: with 3 values on the stack, -1 becomes 3. Zero stands for no options table.
    const int options = L && optionsIndex != 0 && lua_istable(L, optionsIndex)
                            ? (optionsIndex > 0 ? optionsIndex : lua_gettop(L) + optionsIndex + 1)
                            : 0;
    if (kind == "mail")
    {
        if (FindOnPath("xdg-email").empty())
        {
            return false;
        }
        std::vector<std::string> arguments;
        std::vector<std::string> recipients;
        const int optionsTop = L ? lua_gettop(L) : 0;
        if (options)
        {
            // Read first but appended after the options, since xdg-email takes the addresses at
            // the end of its command line.
            recipients = StringList(L, options, "to");
            for (const std::string& cc : StringList(L, options, "cc"))
            {
                AddMailArgument(arguments, "--cc", cc);
            }
            for (const std::string& bcc : StringList(L, options, "bcc"))
            {
                AddMailArgument(arguments, "--bcc", bcc);
            }
            lua_getfield(L, options, "subject");
            if (lua_type(L, -1) == LUA_TSTRING)
            {
                AddMailArgument(arguments, "--subject", lua_tostring(L, -1));
            }
            lua_pop(L, 1);
            lua_getfield(L, options, "body");
            if (lua_type(L, -1) == LUA_TSTRING)
            {
                AddMailArgument(arguments, "--body", lua_tostring(L, -1));
            }
            lua_pop(L, 1);
            // One path table, or an array of them.
            lua_getfield(L, options, "attachment");
            const int attachments = lua_gettop(L);
            if (lua_istable(L, attachments))
            {
                lua_getfield(L, attachments, "filename");
                // A filename field marks the table as one attachment. With {filename="a.png"} the
                // loop runs once on a copy of the table itself; with an array of two such tables
                // it runs twice, on the elements.
                const bool single = !lua_isnil(L, -1);
                lua_pop(L, 1);
                const int n = single ? 1 : static_cast<int>(lua_objlen(L, attachments));
                for (int i = 1; i <= n; ++i)
                {
                    if (single)
                    {
                        lua_pushvalue(L, attachments);
                    }
                    else
                    {
                        lua_rawgeti(L, attachments, i);
                    }
                    const int entry = lua_gettop(L);
                    bool isImage = false;
                    // PathForTable leaves the path on top of the stack when it succeeds. Entries
                    // that are not tables, or that give no path, are skipped and the mail goes on.
                    if (lua_istable(L, entry) && LuaLibSystem::PathForTable(L, entry, isImage))
                    {
                        // A file that is not there is not sent: no mail at all.
                        const char* path = lua_tostring(L, -1);
                        if (!path || access(path, R_OK) != 0)
                        {
                            lua_getfield(L, entry, "filename");
                            const char* file = lua_tostring(L, -1);
                            KorvelLuaWarning(L,
                                             "native.showPopup() mail attachment '%s' does not "
                                             "exist",
                                             file ? file : "");
                            // The stack is reset after the warning because file points into a Lua
                            // string that the stack keeps alive.
                            lua_settop(L, optionsTop);
                            return false;
                        }
                        // The path is copied into the arguments here, before the settop below
                        // drops the Lua string it points to.
                        AddMailArgument(arguments, "--attach", path);
                    }
                    lua_settop(L, entry - 1);
                }
            }
            lua_settop(L, attachments - 1);
        }
        for (const std::string& to : recipients)
        {
            AddMailArgument(arguments, nullptr, to);
        }
        return Spawn("xdg-email", arguments);
    }
    if (kind == "rateapp" || kind == "appstore")
    {
        if (!options)
        {
            return false;
        }
        lua_getfield(L, options, "iOSAppId");
        // An id given as a Lua number does not count, and the popup is refused. The id is copied
        // before the pop, after which Lua may collect the string.
        const bool hasId = lua_type(L, -1) == LUA_TSTRING;
        const std::string id = hasId ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        if (!hasId)
        {
            return false;
        }
        // The country is lowercased for the address: "US" with id "123" ends in "/us/app/id123".
        const std::string country = Text::Lower(CurrentLocale().country);
        const std::string url = "itms-apps://apps.apple.com/" + country + "/app/id" + id;
        return platform.OpenURL(url.c_str());
    }
    return false;
}

bool HideLinuxPopup(const char*)
{
    // The programs started above are not tracked, so no popup can be withdrawn, whatever the name.
    return false;
}

} // namespace Qel
