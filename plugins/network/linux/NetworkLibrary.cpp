/*
 * Gives Lua the network functions: it checks request arguments, starts transfers and reports
 * connection status. Open creates a library object owned by a userdata that the registry keeps
 * alive, and functions that need the object find it in their first upvalue. A request is parsed
 * into NetworkRequestParameters, which a KorvelURLConnection takes over, builds and starts, and
 * Lua gets the canceller back. Bad arguments are logged and give no result instead of raising an
 * error. Transfers are cancelled at applicationExit and again when the userdata is finalized.
 */
#include "NetworkLibrary.hpp"

#include "KorvelLibrary.h"
#include "KorvelLua.h"
#include "Qel_Log.hpp"
#include "Qel_Lua.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_Reachability.hpp"
#include "Qel_Text.hpp"
#include "app/Qel_LinuxPlatform.hpp"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <sys/stat.h>

namespace Korvel
{

const char NetworkLibrary::kName[] = "network";
const char NetworkLibrary::kMetatableName[] = "plugins/network/linux/NetworkLibrary";

void LogInvalidParameter(lua_State* L, const char* format, ...)
{
    // Level 0 is the running C function and level 1 its caller, so level 2 names the place one
    // call further out. The text is copied before the pop, since Lua may free the string
    // afterwards.
    luaL_where(L, 2);
    const std::string where = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    va_list ap;
    va_start(ap, format);
    char* text = nullptr;
    const int n = Qel_VASPrintf(&text, format, ap);
    va_end(ap);
    Qel_LogPrintf("ERROR: network: %sinvalid parameter: %s", where.c_str(),
                  n >= 0 && text ? text : "");
    free(text);
}

// ---------------------------------------------------------------- parameters

namespace
{

// The text of a header value; false for a value of another type.
bool HeaderValueText(lua_State* L, int index, std::string& out)
{
    switch (lua_type(L, index))
    {
    case LUA_TBOOLEAN:
        out = lua_toboolean(L, index) ? "true" : "false";
        return true;
    case LUA_TNUMBER:
    {
        const double v = lua_tonumber(L, index);
        char text[64];
        // Whole numbers within the bound are written without a fraction, so 5 becomes "5", while
        // 1.5 becomes "1.500000". The finite and range tests come before the cast because
        // converting an out-of-range double to long long is undefined.
        if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) <= 9007199254740992.0)
        {
            std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(v));
        }
        else
        {
            std::snprintf(text, sizeof(text), "%f", v);
        }
        out = text;
        return true;
    }
    case LUA_TSTRING:
    {
        // The explicit length keeps embedded NULs in the copy, so the caller's check for forbidden
        // characters can see them.
        std::size_t n = 0;
        const char* s = lua_tolstring(L, index, &n);
        out.assign(s, n);
        return true;
    }
    default:
        return false;
    }
}

// Calls _network_pathForFile(filename, baseDirectory): the path (when there
// is one) and is-resource-file.
bool ResolvePath(lua_State* L, const std::string& filename, int baseDirIndex, std::string& path,
                 bool& isResourceFile)
{
    // The stack height is saved here and restored on every exit, so callers' indexes stay valid
    // whether the lookup function is missing, fails or returns.
    const int top = lua_gettop(L);
    lua_getglobal(L, "_network_pathForFile");
    if (!lua_isfunction(L, -1))
    {
        lua_settop(L, top);
        return false;
    }
    lua_pushlstring(L, filename.data(), filename.size());
    int nargs = 1;
    if (baseDirIndex && !lua_isnoneornil(L, baseDirIndex))
    {
        lua_pushvalue(L, baseDirIndex);
        nargs = 2;
    }
    bool found = false;
    if (Qel::Lua::DoCall(L, nargs, 2) == 0)
    {
        // Set whenever the call succeeds, even if no path came back, so a caller can get the
        // resource flag together with a false result.
        isResourceFile = lua_toboolean(L, -1) != 0;
        if (lua_type(L, -2) == LUA_TSTRING)
        {
            path = lua_tostring(L, -2);
            found = true;
        }
    }
    lua_settop(L, top);
    return found;
}

} // namespace

// Marks the parameters as invalid and logs why. It does not stop the parsing: callers mostly carry
// on, so one bad call can report several problems at once. The message is formatted first and
// passed on as a "%s" argument, so a percent sign in user text is not read as a format.
void NetworkRequestParameters::Invalid(lua_State* L, const char* format, ...)
{
    fIsValid = false;
    va_list ap;
    va_start(ap, format);
    char* text = nullptr;
    const int n = Qel_VASPrintf(&text, format, ap);
    va_end(ap);
    LogInvalidParameter(L, "%s", n >= 0 && text ? text : "");
    free(text);
}

// Copies the usable entries of the table at index into fRequestHeaders and notes whether a
// Content-Type was among them and which charset it names. The index must be absolute, because
// lua_next works while keys and values are pushed above the table.
void NetworkRequestParameters::ReadHeaders(lua_State* L, int index, bool& contentTypeGiven,
                                           std::string& bodyCharset)
{
    lua_pushnil(L);
    while (lua_next(L, index))
    {
        // Keys of other types are skipped before lua_tolstring sees them: it would turn a number
        // key into a string in place, and lua_next would then lose its position in the table.
        if (lua_type(L, -2) != LUA_TSTRING)
        {
            lua_pop(L, 1);
            continue;
        }
        std::size_t n = 0;
        const char* k = lua_tolstring(L, -2, &n);
        const std::string key(k, n);
        std::string value;
        const std::string lower = Qel::Text::Lower(key);
        // A Content-Length from the caller is dropped without a message, as is a value that is not
        // a boolean, number or string. Only a malformed name or value makes the request invalid.
        if (lower == "content-length" || !HeaderValueText(L, -1, value))
        {
            lua_pop(L, 1);
            continue;
        }
        // Both texts are copied by now. Popping the value leaves the key on top, as the next
        // lua_next expects.
        lua_pop(L, 1);
        // Names and values go out as given: refuse what would change the
        // shape of the request.
        if (!IsHTTPToken(key) || value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        {
            Invalid(L, "'headers' value of params table contained an invalid header: %s",
                    key.c_str());
            continue;
        }
        fHasHeaders = true;
        fRequestHeaders.emplace_back(key, value);
        if (lower == "content-type")
        {
            contentTypeGiven = true;
            const std::string charset = getContentTypeEncoding(value);
            if (!charset.empty())
            {
                // An unknown charset leaves bodyCharset as it was, so the later body conversion is
                // not attempted with a name that was just refused.
                if (!IsKnownCharset(charset))
                {
                    Invalid(L,
                            "'header' value for Content-Type header contained an unsupported "
                            "character encoding: %s",
                            charset.c_str());
                }
                else
                {
                    bodyCharset = charset;
                }
            }
        }
    }
}

// Reads the file table at index into spec. It returns false only when the filename is unusable; a
// name that resolves to no path still returns true with fHasFullPath unset, and the caller decides
// whether that matters. A response without a base directory falls back to
// system.DocumentsDirectory, a body does not.
bool NetworkRequestParameters::ReadFileSpec(lua_State* L, int index, const char* role,
                                            KorvelFileSpec& spec, bool isResponse)
{
    lua_getfield(L, index, "filename");
    if (lua_type(L, -1) != LUA_TSTRING)
    {
        lua_pop(L, 1);
        Invalid(L, "%s 'filename' value is required and must be a string value", role);
        return false;
    }
    if (!Qel::Lua::ToCString(L, -1))
    {
        lua_pop(L, 1);
        Invalid(L, "%s 'filename' value must not contain a NUL character", role);
        return false;
    }
    spec.fFilename = lua_tostring(L, -1);
    lua_pop(L, 1);
    lua_getfield(L, index, "baseDirectory");
    if (lua_isnil(L, -1) && isResponse)
    {
        lua_pop(L, 1);
        lua_getglobal(L, "system");
        if (lua_istable(L, -1))
        {
            lua_getfield(L, -1, "DocumentsDirectory");
            lua_remove(L, -2);
        }
    }
    // Whichever branch ran, one value is on top here: the field itself, the default directory, or
    // a global "system" that was no table. The single pop after the lookup removes it.
    const int baseDir = lua_gettop(L);
    spec.fBaseDirectory = lua_islightuserdata(L, baseDir) ? lua_touserdata(L, baseDir) : nullptr;
    std::string path;
    bool isResource = false;
    const bool found = ResolvePath(L, spec.fFilename, baseDir, path, isResource);
    lua_pop(L, 1);
    spec.fIsResourceFile = isResource;
    if (found)
    {
        spec.fFullPath = path;
        spec.fHasFullPath = true;
    }
    else if (spec.fFilename.compare(0, 8, "file:///") == 0)
    {
        spec.fFullPath = spec.fFilename.substr(7);
        spec.fHasFullPath = true;
        const std::size_t slash = spec.fFullPath.rfind('/');
        spec.fFilename = spec.fFullPath.substr(slash + 1);
    }
    return true;
}

// Parses the arguments by position: URL, optional method, optional listener, optional params
// table. Most failures only clear fIsValid and let the parsing go on, so the result counts only
// once the method returns. The order of the params fields matters, since the body depends on the
// headers and bodyType read before it.
bool NetworkRequestParameters::initWithLuaState(lua_State* L)
{
    fIsValid = true;
    // The type is tested directly because lua_isstring would also accept a number.
    if (lua_type(L, 1) != LUA_TSTRING)
    {
        Invalid(L, "First argument to network.request() should be a URL string (got %s)",
                luaL_typename(L, 1));
    }
    else
    {
        // Read whole: a NUL inside is refused below, never cut at.
        std::size_t n = 0;
        const char* url = lua_tolstring(L, 1, &n);
        fRequestURL.assign(url, n);
        if (!IsSupportedURL(fRequestURL))
        {
            Invalid(L, "URL argument was malformed URL: %s", RedactURL(fRequestURL).c_str());
        }
    }
    // Index of the next unread argument. With (url, "GET", listener, params) it goes from 2 to 3
    // to 4; with (url, listener, params) the method is left out, fMethod keeps its initial value
    // and params is found at 3.
    int next = 2;
    if (lua_type(L, 2) == LUA_TSTRING)
    {
        std::size_t n = 0;
        const char* method = lua_tolstring(L, 2, &n);
        fMethod.assign(method, n);
        if (!IsHTTPToken(fMethod))
        {
            Invalid(L, "Method argument was not a valid HTTP method: %s", fMethod.c_str());
        }
        next = 3;
    }
    if (Qel::Lua::IsListener(L, next, "networkRequest"))
    {
        // The callback owns the new reference, so it is also released when a later check fails and
        // the parameters are thrown away.
        fLuaCallback = std::make_shared<LuaCallback>(L, KorvelLuaNewRef(L, next));
        ++next;
    }
    else if (lua_isnil(L, next) && lua_gettop(L) > next)
    {
        ++next;
    }
    if (lua_isnoneornil(L, next))
    {
        return fIsValid;
    }
    if (!lua_istable(L, next))
    {
        Invalid(L,
                "Fourth argument to network.request(), if provided, should be a params table "
                "(got %s)",
                luaL_typename(L, next));
        return fIsValid;
    }
    const int params = next;
    bool contentTypeGiven = false;
    // Stays UTF-8 unless a Content-Type header names another known charset, so a body without that
    // header is sent as UTF-8.
    std::string bodyCharset = "UTF-8";

    lua_getfield(L, params, "headers");
    if (lua_istable(L, -1))
    {
        // The headers table has just been pushed, so lua_gettop gives its absolute index.
        ReadHeaders(L, lua_gettop(L), contentTypeGiven, bodyCharset);
    }
    else if (!lua_isnil(L, -1))
    {
        Invalid(L, "'headers' value of params table, if provided, should be a table (got %s)",
                luaL_typename(L, -1));
    }
    lua_pop(L, 1);

    lua_getfield(L, params, "bodyType");
    if (lua_type(L, -1) == LUA_TSTRING)
    {
        const std::string t = Qel::Text::Lower(lua_tostring(L, -1));
        if (t == "text" || t == "binary")
        {
            fIsBodyTypeText = t == "text";
        }
        else
        {
            Invalid(L,
                    "'bodyType' value of params table was invalid, must be either \"text\" or "
                    "\"binary\", but was: \"%s\"",
                    lua_tostring(L, -1));
        }
    }
    else if (!lua_isnil(L, -1))
    {
        Invalid(L,
                "'bodyType' value of params table, if provided, should be a string value (got %s)",
                luaL_typename(L, -1));
    }
    lua_pop(L, 1);

    lua_getfield(L, params, "body");
    const int body = lua_gettop(L);
    if (lua_type(L, body) == LUA_TSTRING)
    {
        std::size_t n = 0;
        const char* s = lua_tolstring(L, body, &n);
        const std::string raw(s, n);
        // Set before the conversion is tried, so a body that fails to encode still counts as
        // present.
        fBodyKind = kStringBody;
        if (fIsBodyTypeText)
        {
            std::string encoded;
            // Lua strings are plain bytes, so a text body must prove to be UTF-8 before it is
            // converted to the request's charset. Binary bodies skip both steps and go out
            // unchanged.
            if (!Qel::Text::IsValidUtf8(raw) ||
                !ConvertCharset(raw, "UTF-8", bodyCharset.c_str(), encoded))
            {
                Invalid(L, "'body' string could not be encoded in the request's character set");
            }
            fRequestBody = std::move(encoded);
        }
        else
        {
            fRequestBody = raw;
        }
        // Measured after the conversion, in bytes: "é" takes two bytes in UTF-8 but counts as one
        // if the charset is ISO-8859-1.
        fRequestBodySize = static_cast<std::int64_t>(fRequestBody.size());
        // The default is added only next to headers from the caller. Naming UTF-8 matches the
        // body, because bodyCharset changes only when a Content-Type was given.
        if (!contentTypeGiven && fHasHeaders)
        {
            fRequestHeaders.emplace_back("Content-Type", fIsBodyTypeText
                                                             ? "text/plain; charset=UTF-8"
                                                             : "application/octet-stream");
        }
        // Set even if no header was appended, so the Content-Type check after this block can fail
        // only for a body given as a table.
        contentTypeGiven = true;
    }
    else if (lua_istable(L, body))
    {
        fBodyKind = kFileBody;
        // A body file is taken as binary whatever bodyType said.
        fIsBodyTypeText = false;
        if (ReadFileSpec(L, body, "body", fBodyFile, false))
        {
            struct stat st
            {
            };
            // The size is 0 when the path is unknown or stat fails; neither makes the parameters
            // invalid at this point.
            fRequestBodySize = fBodyFile.fHasFullPath && stat(fBodyFile.fFullPath.c_str(), &st) == 0
                                   ? static_cast<std::int64_t>(st.st_size)
                                   : 0;
        }
    }
    else if (!lua_isnil(L, body))
    {
        Invalid(L, "Either body string or table specifying body file is required if 'body' is "
                   "specified");
    }
    lua_pop(L, 1);
    // Nothing here can tell the type of a file's content, so the caller has to name it in the
    // headers.
    if (fBodyKind != kNoBody && !contentTypeGiven)
    {
        Invalid(L, "Request Content-Type header is required when request 'body' is specified");
    }

    lua_getfield(L, params, "progress");
    if (lua_type(L, -1) == LUA_TSTRING)
    {
        const std::string t = Qel::Text::Lower(lua_tostring(L, -1));
        // The comparison ignores case, and "none" is accepted too. Any other string becomes
        // kUnrecognized, which makes the request invalid.
        fProgressDirection = t == "upload"     ? kUpload
                             : t == "download" ? kDownload
                             : t == "none"     ? kNone
                                               : kUnrecognized;
        if (fProgressDirection == kUnrecognized)
        {
            Invalid(L,
                    "'progress' value of params table was invalid, if provided, must be either "
                    "\"upload\" or \"download\", but was: \"%s\"",
                    lua_tostring(L, -1));
        }
    }
    else if (!lua_isnil(L, -1))
    {
        Invalid(L,
                "'progress' value of params table, if provided, should be a string value (got %s)",
                luaL_typename(L, -1));
    }
    lua_pop(L, 1);

    lua_getfield(L, params, "response");
    if (lua_istable(L, -1))
    {
        auto spec = std::make_unique<KorvelFileSpec>();
        if (ReadFileSpec(L, lua_gettop(L), "response", *spec, true))
        {
            // The resource directory is refused even when the path resolved. Unlike a body file, a
            // response file must also have a full path.
            if (spec->fIsResourceFile)
            {
                Invalid(L, "'response' value of params table cannot save to "
                           "system.ResourceDirectory");
            }
            else if (!spec->fHasFullPath)
            {
                Invalid(L, "'response' value of params table does not name a writable file: %s",
                        spec->fFilename.c_str());
            }
            fResponse = std::move(spec);
        }
    }
    else if (!lua_isnil(L, -1))
    {
        Invalid(L, "'response' value of params table, if provided, should be a table specifying "
                   "response location values");
    }
    lua_pop(L, 1);

    lua_getfield(L, params, "timeout");
    if (lua_type(L, -1) == LUA_TNUMBER)
    {
        const double t = lua_tonumber(L, -1);
        if (!std::isnan(t))
        {
            // The limits are tested before the cast, which would be undefined for a double outside
            // the int range. So 1e12 gives INT_MAX, -3 gives 0 and 2.9 gives 2; NaN leaves the
            // earlier value in place.
            fTimeout = t >= static_cast<double>(INT_MAX) ? INT_MAX
                       : t <= 0                          ? 0
                                                         : static_cast<int>(t);
        }
    }
    else if (!lua_isnil(L, -1))
    {
        Invalid(L,
                "'timeout' value of params table, if provided, should be a numeric value (got %s)",
                luaL_typename(L, -1));
    }
    lua_pop(L, 1);

    lua_getfield(L, params, "debug");
    // Any other type is ignored without a message, unlike handleRedirects below, where it makes
    // the request invalid.
    if (lua_isboolean(L, -1))
    {
        fIsDebug = lua_toboolean(L, -1) != 0;
    }
    lua_pop(L, 1);

    lua_getfield(L, params, "handleRedirects");
    if (lua_isboolean(L, -1))
    {
        fHandleRedirects = lua_toboolean(L, -1) != 0;
    }
    else if (!lua_isnil(L, -1))
    {
        Invalid(L,
                "'handleRedirects' value of params table, if provided, should be a boolean value "
                "(got %s)",
                luaL_typename(L, -1));
    }
    lua_pop(L, 1);
    return fIsValid;
}

// ---------------------------------------------------------------- library

NetworkLibrary::NetworkLibrary(lua_State* L, Qel::CurlPump* pump, Qel::RouteMonitor* routes)
    : fL(L), fPump(pump), fRoutes(routes)
{
}

NetworkLibrary::~NetworkLibrary()
{
    fConnectionManager.cancelAllConnections();
}

NetworkLibrary* NetworkLibrary::ToLibrary(lua_State* L)
{
    return static_cast<NetworkLibrary*>(lua_touserdata(L, lua_upvalueindex(1)));
}

namespace
{

// Loads the module chunk and calls it with the name "network", leaving its one result for the
// library factory. A load failure is raised as a Lua error with the message on top of the stack.
int OpenChunk(lua_State* L)
{
    if (Qel::LuaContext::LoadModule(L, "network") != 0)
    {
        return lua_error(L);
    }
    lua_pushstring(L, "network");
    lua_call(L, 1, 1);
    return 1;
}

} // namespace

int NetworkLibrary::Open(lua_State* L)
{
    // On a platform that is not a LinuxPlatform, host is null and so are the pump and the route
    // monitor. The library still opens: requests then raise an error, and connection status is
    // read directly.
    Qel::MPlatform* platform = Qel::LuaContext::GetPlatform(L);
    Qel::LinuxPlatform* host = dynamic_cast<Qel::LinuxPlatform*>(platform);
    lua_State* main = KorvelLuaGetKorvelThread(L) ? KorvelLuaGetKorvelThread(L) : L;

    Qel::Lua::InitializeGCMetatable(L, kMetatableName, &Finalizer);
    RequestCanceller::registerClassWithLuaState(L);

    // Owned through the userdata pushed below; Finalizer is what deletes it.
    NetworkLibrary* library = new NetworkLibrary(main, host ? &host->GetCurlPump() : nullptr,
                                                 host ? &host->GetRouteMonitor() : nullptr);
    library->AddSystemEventListener(L);

    Qel::Lua::PushUserdata(L, library, kMetatableName);
    // Storing the userdata in the registry keeps it reachable. Without that the collector could
    // finalize the library while closures still hold its raw pointer.
    lua_pushvalue(L, -1);
    lua_pushstring(L, kMetatableName);
    lua_settable(L, LUA_REGISTRYINDEX);
    lua_pop(L, 1);

    static const luaL_Reg kFunctions[] = {
        {"setStatusListener", &NetworkLibrary::setStatusListener},
        {"request_native", &NetworkLibrary::request},
        {"cancel", &NetworkLibrary::cancel},
        {"getConnectionStatus", &NetworkLibrary::getConnectionStatus},
        {nullptr, nullptr},
    };
    const int result = KorvelLibraryNewWithFactory(L, &OpenChunk, kFunctions, library);
    if (result)
    {
        // A light userdata is a bare pointer and does not keep the library alive; the registry
        // entry does.
        lua_pushlightuserdata(L, library);
        lua_pushcclosure(L, &NetworkLibrary::ValueForKey, 1);
        KorvelLibrarySetExtension(L, -2);
    }
    return result;
}

// Tears the library down when its userdata is collected. The box is emptied first, so a second run
// finds null and returns, and the listeners are cleared while L can still be used.
int NetworkLibrary::Finalizer(lua_State* L)
{
    void** box = static_cast<void**>(Qel::Lua::TestUserdata(L, 1, kMetatableName));
    NetworkLibrary* library = box ? static_cast<NetworkLibrary*>(*box) : nullptr;
    if (!library)
    {
        return 0;
    }
    *box = nullptr;
    library->ClearReachability(L);
    library->fConnectionManager.cancelAllConnections();
    // The system listener goes with the state.
    library->fSystemListenerRef = -1;
    delete library;
    return 0;
}

void NetworkLibrary::ClearReachability(lua_State* L)
{
    // The loop walks a local map, so a change to the member map during SetListener cannot upset
    // the iteration. The clear is needed because a moved-from map has no guaranteed content.
    auto map = std::move(fReachabilityMap);
    fReachabilityMap.clear();
    for (auto& entry : map)
    {
        entry.second->SetListener(L, nullptr);
    }
}

void NetworkLibrary::AddSystemEventListener(lua_State* L)
{
    KorvelLuaPushRuntime(L);
    if (lua_istable(L, -1))
    {
        lua_getfield(L, -1, "addEventListener");
        if (lua_isfunction(L, -1))
        {
            lua_pushvalue(L, -2);
            lua_pushstring(L, "system");
            lua_pushlightuserdata(L, this);
            lua_pushcclosure(L, &NetworkLibrary::ProcessSystemEvent, 1);
            // A second copy goes into the registry because removeEventListener must be given this
            // same closure; a newly made one would not compare equal. luaL_ref pops the copy and
            // leaves the call's three arguments in place.
            lua_pushvalue(L, -1);
            fSystemListenerRef = luaL_ref(L, LUA_REGISTRYINDEX);
            Qel::Lua::DoCall(L, 3, 0);
        }
        else
        {
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
}

void NetworkLibrary::RemoveSystemEventListener(lua_State* L)
{
    // A negative value means that nothing is registered, which makes a second call harmless.
    if (fSystemListenerRef < 0)
    {
        return;
    }
    KorvelLuaPushRuntime(L);
    if (lua_istable(L, -1))
    {
        lua_getfield(L, -1, "removeEventListener");
        if (lua_isfunction(L, -1))
        {
            lua_pushvalue(L, -2);
            lua_pushstring(L, "system");
            lua_rawgeti(L, LUA_REGISTRYINDEX, fSystemListenerRef);
            Qel::Lua::DoCall(L, 3, 0);
        }
        else
        {
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    // Released even if the runtime table or its function was not there, so the closure does not
    // stay in the registry.
    luaL_unref(L, LUA_REGISTRYINDEX, fSystemListenerRef);
    fSystemListenerRef = -1;
}

void NetworkLibrary::onExiting()
{
    fConnectionManager.cancelAllConnections();
}

int NetworkLibrary::ProcessSystemEvent(lua_State* L)
{
    NetworkLibrary* library = ToLibrary(L);
    if (!library || !lua_istable(L, 1))
    {
        return 0;
    }
    lua_getfield(L, 1, "type");
    const char* type = lua_tostring(L, -1);
    if (type && !std::strcmp(type, "applicationExit"))
    {
        library->RemoveSystemEventListener(L);
        library->onExiting();
    }
    lua_pop(L, 1);
    return 0;
}

// Starts a transfer and returns its canceller. Invalid arguments return nothing, as they are
// already logged, whereas a host without a pump or a failed Build raises a Lua error.
int NetworkLibrary::request(lua_State* L)
{
    NetworkLibrary* library = ToLibrary(L);
    auto parameters = std::make_unique<NetworkRequestParameters>();
    if (!parameters->initWithLuaState(L) || !library)
    {
        return 0;
    }
    if (!library->fPump)
    {
        return luaL_error(L, "network: this host runs no network transfers");
    }
    auto connection = std::make_shared<KorvelURLConnection>(
        std::move(parameters), library->fConnectionManager, library->fPump);
    std::string error;
    if (!connection->Build(error))
    {
        // luaL_error does not return, so the connection is let go before it and not left to the
        // end of the scope.
        connection.reset();
        return luaL_error(L, "%s", error.c_str());
    }
    connection->start();
    const std::shared_ptr<RequestCanceller> canceller = connection->Canceller();
    connection.reset();
    return RequestCanceller::pushToLuaState(L, canceller);
}

// Returns true for a valid request id. Anything else is logged and returns nothing, so the script
// sees nil and no error.
int NetworkLibrary::cancel(lua_State* L)
{
    std::shared_ptr<RequestCanceller> canceller = RequestCanceller::checkWithLuaState(L, 1);
    if (!canceller)
    {
        LogInvalidParameter(
            L, "network.cancel() expects a requestId returned from a call to network.request()");
        return 0;
    }
    canceller->cancel();
    lua_pushboolean(L, 1);
    return 1;
}

int NetworkLibrary::getConnectionStatus(lua_State* L)
{
    // The route monitor's reading, refreshed at every route change: the
    // routing tables are not read on this thread at every call.
    NetworkLibrary* library = ToLibrary(L);
    std::uint32_t flags = 0;
    if (library && library->fRoutes)
    {
        flags = library->fRoutes->InternetFlags();
    }
    else
    {
        std::unique_ptr<Qel::Qel_Reachability> internet(
            Qel::Qel_Reachability::reachabilityForInternetConnection());
        // With no reading the flags are 0, and both fields come out false.
        flags = internet ? internet->reachabilityFlags() : 0;
    }
    lua_createtable(L, 0, 2);
    lua_pushboolean(L, (flags & Qel::Qel_Reachability::kReachable) != 0);
    lua_setfield(L, -2, "isConnected");
    lua_pushboolean(L, (flags & Qel::Qel_Reachability::kIsWWAN) != 0);
    lua_setfield(L, -2, "isMobile");
    return 1;
}

// Sets, replaces or removes the listener for a host. The map holds one entry per exact host
// string, so "a.com" and "A.com" are watched separately, and a second listener for the same host
// replaces the first on the existing entry.
int NetworkLibrary::setStatusListener(lua_State* L)
{
    NetworkLibrary* library = ToLibrary(L);
    if (lua_type(L, 1) != LUA_TSTRING)
    {
        LogInvalidParameter(
            L, "First argument to network.setStatusListener() should be a host name string");
        return 0;
    }
    if (!library)
    {
        return 0;
    }
    const std::string host = lua_tostring(L, 1);
    auto it = library->fReachabilityMap.find(host);
    if (lua_isnoneornil(L, 2))
    {
        if (it != library->fReachabilityMap.end())
        {
            // This copy keeps the entry alive past the erase, which drops the map's share, so
            // SetListener still has an object to work on.
            std::shared_ptr<PosixReachability> entry = it->second;
            library->fReachabilityMap.erase(it);
            entry->SetListener(L, nullptr);
        }
        return 0;
    }
    if (!Qel::Lua::IsListener(L, 2, PlatformReachability::kReachabilityListenerEvent))
    {
        LogInvalidParameter(L, "Second argument to network.setStatusListener(), if provided, "
                               "must be a listener or nil");
        return 0;
    }
    // Created only after the checks above, so no early return can leave a reference without an
    // owner.
    KorvelLuaRef ref = KorvelLuaNewRef(L, 2);
    if (it == library->fReachabilityMap.end())
    {
        // Built with the library's own state and not L, which may be a coroutine that ends long
        // before the watch does.
        auto entry =
            std::make_shared<PosixReachability>(library->fL, 0, host.c_str(), library->fRoutes);
        entry->Start();
        it = library->fReachabilityMap.emplace(host, entry).first;
    }
    it->second->SetListener(L, ref);
    return 0;
}

// Looks up a property by the key at index 2. An unknown key, or one that is not text, returns no
// value.
int NetworkLibrary::ValueForKey(lua_State* L)
{
    const char* key = lua_tostring(L, 2);
    if (key && !std::strcmp(key, "canDetectNetworkStatusChanges"))
    {
        lua_pushboolean(L, 1);
        return 1;
    }
    return 0;
}

} // namespace Korvel

KORVEL_EXPORT int luaopen_network(lua_State* L)
{
    return Qel::Lua::Boundary<&Korvel::NetworkLibrary::Open>(L);
}

// Hands over the loaded chunk without running it, unlike OpenChunk, which calls it. On failure it
// returns no result and raises no error.
KORVEL_EXPORT int KorvelPluginLuaLoad_network(lua_State* L)
{
    return Qel::LuaContext::LoadModule(L, "network") == 0 ? 1 : 0;
}
