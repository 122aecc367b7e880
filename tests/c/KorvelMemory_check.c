#include "KorvelMemory.h"
