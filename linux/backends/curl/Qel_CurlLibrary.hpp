#pragma once

// libcurl, opened the first time the engine reaches the network. Linked into
// the engine, libcurl and the libraries under it (two TLS stacks, Kerberos,
// LDAP, SSH, RTMP...) were mapped and relocated at every start, about 4 MB
// of resident memory a game that never goes online paid. The engine calls
// curl only through Curl(): a table of libcurl's functions, resolved with
// dlopen on the first call. When libcurl cannot be opened, every function is
// a stand-in that fails (no handle, CURLE_FAILED_INIT), so each caller takes
// the path it has for a handle curl would not make, and the log says why
// once.

#include <curl/curl.h>

namespace Qel
{

struct CurlLibrary
{
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_free) free;
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_setopt) multi_setopt;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_perform) multi_perform;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_multi_poll) multi_poll;
    decltype(&::curl_multi_cleanup) multi_cleanup;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
    decltype(&::curl_url) url;
    decltype(&::curl_url_set) url_set;
    decltype(&::curl_url_get) url_get;
    decltype(&::curl_url_cleanup) url_cleanup;
};

// The table, opened on the first call from any thread and kept.
const CurlLibrary& Curl();

} // namespace Qel
