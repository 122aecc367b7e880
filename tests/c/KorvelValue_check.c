/* The plugin header compiles alone, as C. */
#include "KorvelValue.h"

int korvel_value_header_compiles(void)
{
    return (int)sizeof(KorvelValueType);
}
