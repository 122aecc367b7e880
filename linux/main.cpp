/*
 * Runs the archive or compile tool when the first argument names it, passing on the arguments
 * after that word; otherwise prints how many built-in modules there are.
 */
#include "../tools/Qel_Tools.hpp"
#include "Qel_EmbeddedModules.hpp"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "archive") == 0)
    {
        return Qel::ArchiveToolMain(argc - 2, argv + 2);
    }
    if (argc >= 2 && std::strcmp(argv[1], "compile") == 0)
    {
        return Qel::CompileToolMain(argc - 2, argv + 2);
    }
    (void)argc;
    (void)argv;
    int n = 0;
    // The table ends at an entry without a name.
    for (const Qel::EmbeddedModule* m = Qel::kEmbeddedModules; m->name; ++m)
    {
        ++n;
    }
    std::printf("korvel: %d built-in modules\n", n);
    return 0;
}
