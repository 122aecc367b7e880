/*
 * KorvelValue.h: structured values exchanged between native plugins and Lua.
 *
 * A KorvelValue is an opaque, reference-counted, immutable-once-shared value:
 * null, boolean, number, byte string, array, dictionary (keys are values
 * themselves, kept in insertion order), data (bytes) or an RGBA image.
 * Every Create function returns a value holding one reference, which the
 * caller gives back with KorvelValueRelease; accessors borrow. Containers
 * take their own reference to what is added. All functions accept null
 * where a value is read and then answer the type's empty result.
 * Main thread only, like the Lua state the values come from.
 */
#ifndef KORVEL_VALUE_H
#define KORVEL_VALUE_H

#include <stddef.h>

#include <lua.h>

#ifndef KORVEL_EXPORT
#ifdef __cplusplus
#define KORVEL_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define KORVEL_EXPORT extern __attribute__((visibility("default")))
#endif
#endif

typedef struct KorvelValue KorvelValue;

typedef enum KorvelValueType
{
    kKorvelValueNull = 0,
    kKorvelValueBoolean,
    kKorvelValueNumber,
    kKorvelValueString,
    kKorvelValueArray,
    kKorvelValueDictionary,
    kKorvelValueData,
    kKorvelValueImage
} KorvelValueType;

KORVEL_EXPORT KorvelValue* KorvelValueCreateNull(void);
KORVEL_EXPORT KorvelValue* KorvelValueCreateBoolean(int value);
KORVEL_EXPORT KorvelValue* KorvelValueCreateNumber(double value);
/* The bytes are copied; a null `bytes` with a zero length is the empty string. */
KORVEL_EXPORT KorvelValue* KorvelValueCreateString(const char* bytes, size_t length);
KORVEL_EXPORT KorvelValue* KorvelValueCreateArray(void);
KORVEL_EXPORT KorvelValue* KorvelValueCreateDictionary(void);
KORVEL_EXPORT KorvelValue* KorvelValueCreateData(const void* bytes, size_t length);
/* width x height pixels of 8-bit premultiplied RGBA, rows top-down without
 * padding; the pixels are copied. Null when a size is not positive. */
KORVEL_EXPORT KorvelValue* KorvelValueCreateImage(const void* rgba, int width, int height);

/* Adds a reference and returns the value. */
KORVEL_EXPORT KorvelValue* KorvelValueRetain(KorvelValue* value);
KORVEL_EXPORT void KorvelValueRelease(KorvelValue* value);

KORVEL_EXPORT KorvelValueType KorvelValueGetType(const KorvelValue* value);
KORVEL_EXPORT int KorvelValueGetBoolean(const KorvelValue* value);
KORVEL_EXPORT double KorvelValueGetNumber(const KorvelValue* value);
/* The bytes (NUL-terminated for convenience; may hold NULs), length in *length. */
KORVEL_EXPORT const char* KorvelValueGetString(const KorvelValue* value, size_t* length);
KORVEL_EXPORT const void* KorvelValueGetData(const KorvelValue* value, size_t* length);
KORVEL_EXPORT const void* KorvelValueGetImage(const KorvelValue* value, int* width, int* height);

/* Elements of an array, pairs of a dictionary; 0 for anything else. */
KORVEL_EXPORT size_t KorvelValueGetCount(const KorvelValue* value);
/* The element at a zero-based position, or null. */
KORVEL_EXPORT const KorvelValue* KorvelValueArrayGet(const KorvelValue* array, size_t position);
/* Appends (retaining the element); 0 when `array` is not an array or element is null. */
KORVEL_EXPORT int KorvelValueArrayAppend(KorvelValue* array, KorvelValue* element);
/* The key or value of the pair at a zero-based position, in insertion order. */
KORVEL_EXPORT const KorvelValue* KorvelValueDictionaryKeyAt(const KorvelValue* dictionary,
                                                            size_t position);
KORVEL_EXPORT const KorvelValue* KorvelValueDictionaryValueAt(const KorvelValue* dictionary,
                                                              size_t position);
/* Looks a key up by value (a number key 1 and a string key "1" differ). */
KORVEL_EXPORT const KorvelValue* KorvelValueDictionaryGet(const KorvelValue* dictionary,
                                                          const KorvelValue* key);
KORVEL_EXPORT const KorvelValue* KorvelValueDictionaryGetString(const KorvelValue* dictionary,
                                                                const char* key);
/* Sets (retaining both) or replaces the value under an equal key; 0 when
 * `dictionary` is not a dictionary or either is null. */
KORVEL_EXPORT int KorvelValueDictionarySet(KorvelValue* dictionary, KorvelValue* key,
                                           KorvelValue* value);
/* Deep equality (numbers by value, strings by bytes). */
KORVEL_EXPORT int KorvelValueEqual(const KorvelValue* a, const KorvelValue* b);

/* Converts the table at the absolute stack index into a new dictionary (the
 * caller releases it); null when index is below 1. Pairs whose key or value
 * does not convert are left out; a table reached again inside itself, and
 * anything nested deeper than 64 levels, is left out with one warning. */
KORVEL_EXPORT KorvelValue* KorvelLuaCreateDictionary(lua_State* L, int index);
/* Pushes the value's Lua form and returns 1, or pushes nothing and returns 0
 * (null, a null value, data and images push nothing). */
KORVEL_EXPORT int KorvelLuaPushValue(lua_State* L, const KorvelValue* value);

#endif /* KORVEL_VALUE_H */
