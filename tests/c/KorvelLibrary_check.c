/* The plugin header compiles alone, as C. */
#include "KorvelLibrary.h"

int korvel_library_header_compiles(void)
{
    return 0;
}
