/* The plugin header compiles alone, as C. */
#include "KorvelLua.h"

int korvel_lua_header_compiles(void)
{
    return 0;
}
