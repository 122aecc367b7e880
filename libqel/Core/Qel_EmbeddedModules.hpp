#pragma once

#include <cstddef>
#include <cstring>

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

// The entry called `name` in such a table (the modules, the effect kernels);
// null when there is none.
inline const EmbeddedModule* FindEmbeddedModule(const EmbeddedModule* table, const char* name)
{
    for (const EmbeddedModule* m = table; m->name; ++m)
    {
        if (std::strcmp(m->name, name) == 0)
        {
            return m;
        }
    }
    return nullptr;
}

} // namespace Qel
