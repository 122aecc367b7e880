#pragma once

#include "KorvelValue.h"

#include <cstddef>

namespace Qel
{

// For converters that build a dictionary from keys known to be distinct (a
// Lua table's number, string and boolean keys): appends the pair without
// looking the key up, taking over the caller's reference to both.
void KorvelValueDictionaryAdopt(KorvelValue* dictionary, KorvelValue* key, KorvelValue* value);
// Makes room for `count` pairs of a dictionary or elements of an array.
void KorvelValueReserve(KorvelValue* container, std::size_t count);

} // namespace Qel
