#include "Qel_EmbeddedModules.hpp"

#include <cstdio>

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    int n = 0;
    for (const Qel::EmbeddedModule* m = Qel::kEmbeddedModules; m->name; ++m)
    {
        ++n;
    }
    std::printf("korvel: %d built-in modules\n", n);
    return 0;
}
