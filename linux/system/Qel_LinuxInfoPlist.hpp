#pragma once

#include <map>
#include <string>
#include <vector>

struct lua_State;

namespace Qel
{

// The bundle keys of a game: build.settings' table settings.iphone.plist,
// which stands for the Info.plist of a phone bundle here. The file is run in
// a private Lua state with only the base library (no io, os, package or
// debug, no file loading) under an instruction and memory limit, and its
// table is read under the same protection and limits (a metatable may run
// the file's code); the table keeps its strings, numbers, booleans and
// arrays of strings. Anything wrong with the file gives one warning, naming
// the key being read, and no keys.
class LinuxInfoPlist
{
public:
    struct Value
    {
        enum Kind
        {
            kString,
            kNumber,
            kBoolean,
            kStringArray,
            // Present, but of a type the table does not keep (a function, an
            // array holding other things than strings).
            kOther
        } kind = kString;
        std::string text;
        double number = 0.0;
        bool flag = false;
        std::vector<std::string> texts;
    };

    LinuxInfoPlist() = default;
    // Reads RESOURCE_DIRECTORY/build.settings; `warnings` collects the warning
    // lines (at most one) for the caller to log. A missing file is no warning
    // here: `WasFound` tells, and the caller decides when it matters.
    void Read(const std::string& resourceDirectory, std::vector<std::string>& warnings);
    bool WasFound() const { return fFound; }

    // The value under the key, or null.
    const Value* Find(const char* key) const;
    // The key's string, or null when it is absent or not a string.
    const char* FindString(const char* key) const;

    // The URL schemes CFBundleURLTypes declares, in order.
    const std::vector<std::string>& URLSchemes() const { return fURLSchemes; }

    // Instructions a build.settings may run before it is stopped.
    static const int kInstructionLimit = 1000000;

private:
    struct Reading;
    // Reads settings.iphone.plist into the plist, as a protected call.
    static int ReadValues(lua_State* L);
    static void ReadURLSchemes(lua_State* L, int types, std::vector<std::string>& out);

    std::map<std::string, Value> fValues;
    bool fFound = false;
    std::vector<std::string> fURLSchemes;
};

} // namespace Qel
