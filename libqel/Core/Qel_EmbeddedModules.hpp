#pragma once

#include <cstddef>

namespace Qel
{

// A Lua module compiled into the binary at build time (see cmake/EmbedModules.cmake).
struct EmbeddedModule
{
    const char* name;          // module name as `require` sees it ("socket.http")
    const unsigned char* data; // Lua source or chunk bytes, NUL-terminated
    size_t size;               // bytes, without the terminating NUL
};

// Terminated by an entry whose name is null.
extern const EmbeddedModule kEmbeddedModules[];

} // namespace Qel
