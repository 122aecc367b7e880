#include "Qel_CurlLibrary.hpp"

#include "Qel_LinuxLog.hpp"

#include <dlfcn.h>

namespace Qel
{

namespace
{
namespace CurlLibraryLocal
{

// libcurl's soname since 2006.
constexpr char kCurlLibraryFile[] = "libcurl.so.4";

// The stand-ins of a libcurl that cannot be opened: nothing is ever made.
CURLcode NoGlobalInit(long)
{
    return CURLE_FAILED_INIT;
}
CURL* NoEasyInit()
{
    return nullptr;
}
// Variadic because the table's pointer has the type of curl_easy_setopt; the extra arguments are
// never read.
CURLcode NoEasyOption(CURL*, CURLoption, ...)
{
    return CURLE_FAILED_INIT;
}
CURLcode NoEasyInfo(CURL*, CURLINFO, ...)
{
    return CURLE_FAILED_INIT;
}
void NoEasyCleanup(CURL*) {}
const char* NoStrError(CURLcode)
{
    return "the network library (libcurl) is unavailable";
}
void NoFree(void*) {}
CURLM* NoMultiInit()
{
    return nullptr;
}
CURLMcode NoMultiOption(CURLM*, CURLMoption, ...)
{
    return CURLM_BAD_HANDLE;
}
CURLMcode NoMultiHandle(CURLM*, CURL*)
{
    return CURLM_BAD_HANDLE;
}
// The count is zeroed before failing, so a caller that reads it regardless of the result sees no
// running transfers rather than an unset value.
CURLMcode NoMultiPerform(CURLM*, int* running)
{
    *running = 0;
    return CURLM_BAD_HANDLE;
}
// Null ends a loop that drains the messages, such as the one in CurlPump::Pump, at its first test.
CURLMsg* NoMultiInfo(CURLM*, int* left)
{
    *left = 0;
    return nullptr;
}
CURLMcode NoMultiPoll(CURLM*, curl_waitfd*, unsigned int, int, int* ready)
{
    *ready = 0;
    return CURLM_BAD_HANDLE;
}
CURLMcode NoMultiCleanup(CURLM*)
{
    return CURLM_BAD_HANDLE;
}
curl_slist* NoSlistAppend(curl_slist*, const char*)
{
    return nullptr;
}
void NoSlistFree(curl_slist*) {}
CURLU* NoUrl()
{
    return nullptr;
}
CURLUcode NoUrlSet(CURLU*, CURLUPart, const char*, unsigned int)
{
    return CURLUE_OUT_OF_MEMORY;
}
// The output pointer is left untouched: only the returned code tells the caller that there is no
// string to read or free.
CURLUcode NoUrlGet(CURLU*, CURLUPart, char**, unsigned int)
{
    return CURLUE_OUT_OF_MEMORY;
}
void NoUrlCleanup(CURLU*) {}

// Filled by position, so the order must follow the members of CurlLibrary. The compiler does not
// catch every swap: NoEasyCleanup and NoFree have the same type. NoMultiHandle stands twice, for
// adding and for removing a handle.
const CurlLibrary kMissing = {
    NoGlobalInit, NoEasyInit,  NoEasyOption,   NoEasyInfo,    NoEasyCleanup, NoStrError,
    NoFree,       NoMultiInit, NoMultiOption,  NoMultiHandle, NoMultiHandle, NoMultiPerform,
    NoMultiInfo,  NoMultiPoll, NoMultiCleanup, NoSlistAppend, NoSlistFree,   NoUrl,
    NoUrlSet,     NoUrlGet,    NoUrlCleanup,
};

// Function is deduced from the table member, so the cast fits that member; nothing checks that the
// name belongs to it.
template <typename Function> bool Resolve(void* handle, const char* name, Function& out)
{
    out = reinterpret_cast<Function>(dlsym(handle, name));
    return out != nullptr;
}

CurlLibrary Open()
{
    void* handle = dlopen(kCurlLibraryFile, RTLD_NOW | RTLD_LOCAL);
    CurlLibrary curl = {};
    // Kept open for the rest of the run, as a linked library would be.
    const bool ok = handle && Resolve(handle, "curl_global_init", curl.global_init) &&
                    Resolve(handle, "curl_easy_init", curl.easy_init) &&
                    Resolve(handle, "curl_easy_setopt", curl.easy_setopt) &&
                    Resolve(handle, "curl_easy_getinfo", curl.easy_getinfo) &&
                    Resolve(handle, "curl_easy_cleanup", curl.easy_cleanup) &&
                    Resolve(handle, "curl_easy_strerror", curl.easy_strerror) &&
                    Resolve(handle, "curl_free", curl.free) &&
                    Resolve(handle, "curl_multi_init", curl.multi_init) &&
                    Resolve(handle, "curl_multi_setopt", curl.multi_setopt) &&
                    Resolve(handle, "curl_multi_add_handle", curl.multi_add_handle) &&
                    Resolve(handle, "curl_multi_remove_handle", curl.multi_remove_handle) &&
                    Resolve(handle, "curl_multi_perform", curl.multi_perform) &&
                    Resolve(handle, "curl_multi_info_read", curl.multi_info_read) &&
                    Resolve(handle, "curl_multi_poll", curl.multi_poll) &&
                    Resolve(handle, "curl_multi_cleanup", curl.multi_cleanup) &&
                    Resolve(handle, "curl_slist_append", curl.slist_append) &&
                    Resolve(handle, "curl_slist_free_all", curl.slist_free_all) &&
                    Resolve(handle, "curl_url", curl.url) &&
                    Resolve(handle, "curl_url_set", curl.url_set) &&
                    Resolve(handle, "curl_url_get", curl.url_get) &&
                    Resolve(handle, "curl_url_cleanup", curl.url_cleanup);
    if (!ok)
    {
        // The chain of lookups stops at its first failure, so dlerror describes that one. It may
        // return null, which must not reach %s.
        const char* why = dlerror();
        QEL_LINUX_LOG("WARNING: network requests are unavailable: cannot open %s: %s",
                      kCurlLibraryFile, why ? why : "a function is missing");
        return kMissing;
    }
    // Once, before any handle.
    curl.global_init(CURL_GLOBAL_DEFAULT);
    return curl;
}

} // namespace CurlLibraryLocal
} // namespace

const CurlLibrary& Curl()
{
    using namespace CurlLibraryLocal;
    // Threads arriving together wait here until Open has returned, so none sees a partial table
    // and the global initialisation runs once.
    static const CurlLibrary sCurl = Open();
    return sCurl;
}

} // namespace Qel
