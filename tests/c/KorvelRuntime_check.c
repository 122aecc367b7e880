/* The plugin header compiles alone, as C. */
#include "KorvelRuntime.h"

int korvel_runtime_header_compiles(void)
{
    return (int)sizeof(KorvelRuntimeContext);
}
