/*
 * KorvelNativeObject.h: a native plugin's own view in the scene.
 *
 * KorvelPushNativeObject makes a native display object whose picture the
 * plugin draws and whose properties the plugin may answer. The object moves,
 * turns, scales, resizes, hides while culled and goes away with its Lua table
 * exactly as the engine's own native objects (text fields, maps) do: it is
 * drawn by the overlay layer above the scene, in screen pixels, and touches
 * that begin on it reach no scene or Runtime listener.
 *
 * Everything runs on the main thread; plugins call KorvelPushNativeObject
 * from their own Lua functions.
 */
#ifndef KORVEL_NATIVE_OBJECT_H
#define KORVEL_NATIVE_OBJECT_H

#include <stddef.h>

#ifndef KORVEL_EXPORT
#ifdef __cplusplus
#define KORVEL_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define KORVEL_EXPORT extern __attribute__((visibility("default")))
#endif
#endif

#ifdef __cplusplus
extern "C"
{
#endif

    struct lua_State;

    /* A rectangle in content units; x and y are its top-left corner whatever
     * the display's anchoring defaults are. */
    typedef struct KorvelNativeRect
    {
        double x;
        double y;
        double width;
        double height;
    } KorvelNativeRect;

    /* What the plugin supplies. The engine copies the record (only its first
     * `size` bytes), so it may live on the caller's stack; `context` is handed
     * to every callback. Any callback may be null. */
    typedef struct KorvelNativeObjectCallbacks
    {
        /* sizeof(KorvelNativeObjectCallbacks) as the plugin was built. */
        size_t size;
        void* context;
        /* Fills `rgba`: width x height pixels, 4 bytes each (red, green, blue,
         * alpha, not premultiplied), rows top first, width * 4 bytes a row;
         * width and height are the object's size in screen pixels. Called
         * once a frame while the object is shown, with the picture it left
         * the last time: answers non-zero when it changed the picture (only
         * then is it uploaded again). The first call after a resize gets a
         * cleared buffer and is always shown. */
        int (*draw)(void* context, unsigned char* rgba, int width, int height);
        /* A read of `key` on the object's Lua table (and getNativeProperty):
         * pushes the values and answers how many; 0 when it does not handle
         * the key (the display-object properties then answer). */
        int (*getValue)(void* context, struct lua_State* L, const char* key);
        /* A write of `key`; the new value is at `valueIndex`. Non-zero when
         * handled (the display-object properties are not consulted then). */
        int (*setValue)(void* context, struct lua_State* L, const char* key, int valueIndex);
        /* The object is deleted: called exactly once, after which no callback
         * runs and the engine forgets `context`. */
        void (*release)(void* context);
    } KorvelNativeObjectCallbacks;

    /* Makes the object at `bounds` on the current stage and pushes its Lua
     * table; returns the number of values pushed (1). Returns 0 and pushes
     * nothing, creating nothing, when the width or the height is not above 0,
     * when there is no running game on `L` or `callbacks` is null or too
     * short; `release` is then not called. */
    KORVEL_EXPORT int KorvelPushNativeObject(struct lua_State* L, KorvelNativeRect bounds,
                                             const KorvelNativeObjectCallbacks* callbacks);

#ifdef __cplusplus
}
#endif

#endif /* KORVEL_NATIVE_OBJECT_H */
