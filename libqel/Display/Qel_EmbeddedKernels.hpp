#pragma once

#include "Qel_EmbeddedModules.hpp"

namespace Qel
{

// The built-in effect kernels and the default shell, as Lua modules named
// "shell_default_gl", "kernel_default_gl" and "kernel_<category>_<name>_gl"
// (see cmake/EmbedKernels.cmake). Terminated by an entry whose name is null.
extern const EmbeddedModule kEmbeddedKernels[];

} // namespace Qel
