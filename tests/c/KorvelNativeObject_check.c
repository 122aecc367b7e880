/* The plugin view header compiles alone, as C. */
#include "KorvelNativeObject.h"

int korvel_native_object_header_compiles(void)
{
    KorvelNativeRect bounds = {0.0, 0.0, 1.0, 1.0};
    KorvelNativeObjectCallbacks callbacks = {sizeof(KorvelNativeObjectCallbacks), 0, 0, 0, 0, 0};
    return (int)(bounds.width + (double)callbacks.size) > 0;
}
