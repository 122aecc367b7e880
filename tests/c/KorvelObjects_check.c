#include "KorvelObjects.h"
#include <stddef.h>
