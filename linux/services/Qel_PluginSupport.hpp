#pragma once

#include "Qel_JsonWriter.hpp"

#include <cstdint>
#include <string>

struct lua_State;
struct luaL_Reg;

namespace Qel
{

// Helpers the local-service plugins share.
namespace PluginSupport
{

// Pushes a library table named `name` whose functions share one upvalue: a
// userdata with the registry metatable `metatableName` (with a finalizer)
// holding an empty listener slot.
void PushLibrary(lua_State* L, const char* metatableName, const luaL_Reg functions[]);
// Pushes `f` inside the engine's boundary (a C++ exception it throws becomes
// a Lua error), as the library functions above are.
void PushFunction(lua_State* L, int (*f)(lua_State*));

// Argument i as text: a string, or a number's text. Otherwise logs one
// warning naming the function and the argument and answers false.
// `outcome` ends the warning: what the call does instead.
bool Text(lua_State* L, int i, const char* function, const char* what, std::string& out,
          const char* outcome = "nothing was sent");
// The value at i as a whole number, truncated toward zero: 0 when it is not
// a number or NaN; values beyond [minimum, maximum] are clamped with a
// warning naming `what` (a field: "'badge'"), or argument #i when it is null.
std::int64_t Whole(lua_State* L, int i, const char* function, const char* what,
                   std::int64_t minimum, std::int64_t maximum);
inline std::int64_t Whole(lua_State* L, int i, const char* function, std::int64_t minimum,
                          std::int64_t maximum)
{
    return Whole(L, i, function, nullptr, minimum, maximum);
}
// A number truncated the same way (no Lua involved).
std::int64_t Truncate(double value, std::int64_t minimum, std::int64_t maximum, bool& clamped);

// A new random UUID (upper-case text); empty when the system has no
// randomness to give.
std::string NewUuid();

// A JSON object built pair by pair (through the host's one JSON writer).
class JsonObject
{
public:
    JsonObject() { fWriter.BeginObject(); }
    JsonObject& Add(const char* key, const std::string& text);
    JsonObject& Add(const char* key, double number);
    JsonObject& AddInteger(const char* key, std::int64_t number);
    std::string Text() const;

private:
    JsonWriter fWriter;
};

} // namespace PluginSupport
} // namespace Qel
