#include "KorvelRendering.h"
