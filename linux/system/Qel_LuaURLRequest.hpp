#pragma once

#include "system/Qel_CustomURLConnection.hpp"

struct lua_State;

namespace Qel
{

// The request network.request describes: the URL, the method (GET when
// empty) and the params table's headers, body and timeout (30 seconds by
// default). A method or header that cannot be sent as given is named in
// fInvalid.
CustomMutableURLRequest URLRequestFromLua(lua_State* L, const char* url, const char* method,
                                          int paramsIndex);

} // namespace Qel
