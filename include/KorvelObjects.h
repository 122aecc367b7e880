/*
 * KorvelObjects.h: display objects whose behaviour a native plugin extends.
 *
 * A plugin describes, per operation of a display object, callbacks that run
 * before or after the engine's own operation (or instead of it) in a linked
 * list of method records. The engine turns the list into a method stream, a
 * compact immutable copy held by Lua: either once, with
 * KorvelObjectsBuildMethodStream (a registry reference the plugin keeps and
 * releases), or afresh for every object pushed from a list. The list itself may
 * be freed as soon as the call that read it returns; the callbacks it names
 * must stay callable while any object made from it lives.
 *
 * A plugin makes an object from its own Lua function, whose arguments are
 * exactly those of the matching display function (display.newRect for
 * KorvelObjectsPushRect, ...), by calling one of the fifteen push functions.
 * The object is the stock object of that kind, made by the stock creator with
 * its defaults, parent insertion and Lua table; only its operations consult
 * the plugin's callbacks.
 *
 * Callbacks name objects by opaque handles (KorvelObjectHandle, 0 = none).
 * A handle is valid only while the callback it was handed to runs; it dies
 * with that callback (or, with freshHandlePerCall, as soon as that one
 * callback returns). Never keep one. Handles for further objects (a parent, a
 * child) are written into slots reserved with KorvelObjectGetAvailableSlot:
 * reserve one slot per result; a slot is filled once.
 *
 * Everything runs on the main thread. Plugins written in C that call back into
 * Lua from a callback should be compiled with -fexceptions: a Lua error raised
 * there unwinds through the plugin's frames.
 */
#ifndef KORVEL_OBJECTS_H
#define KORVEL_OBJECTS_H

#include <stddef.h>
#include <stdint.h>

#include "KorvelRendering.h" /* KorvelRenderer, the renderer handle of Draw */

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

    /* An object during one callback; 0 names nothing. */
    typedef uint64_t KorvelObjectHandle;

    /* Method ids. The id fixes the record type a list element must have. Ids 22
     * and 23 are consulted by Group objects only. */
    enum
    {
        kKorvelObjectMethodDraw = 1,             /* KorvelObjectVoidHooks, draw callback */
        kKorvelObjectMethodCanCull = 2,          /* KorvelObjectBoolHooks, bool callback */
        kKorvelObjectMethodCanHitTest = 3,       /* KorvelObjectBoolHooks, bool callback */
        kKorvelObjectMethodMessage = 4,          /* KorvelObjectMessageHook */
        kKorvelObjectMethodSetValue = 5,         /* KorvelObjectLookupHooks, set-value callback */
        kKorvelObjectMethodGetValue = 6,         /* KorvelObjectLookupHooks, get-value callback */
        kKorvelObjectMethodFinalize = 7,         /* KorvelObjectCallback, plain callback */
        kKorvelObjectMethodDidInsert = 8,        /* KorvelObjectVoidHooks, parent callback */
        kKorvelObjectMethodDidMoveOffscreen = 9, /* KorvelObjectVoidHooks, plain callback */
        kKorvelObjectMethodDidUpdateTransform = 10,     /* KorvelObjectVoidHooks, matrix callback */
        kKorvelObjectMethodGetSelfBounds = 11,          /* KorvelObjectVoidHooks, bounds callback */
        kKorvelObjectMethodGetSelfBoundsForAnchor = 12, /* KorvelObjectVoidHooks, bounds callback */
        kKorvelObjectMethodHitTest = 13,         /* KorvelObjectBoolHooks, hit-test callback */
        kKorvelObjectMethodCreate = 14,          /* KorvelObjectCallback, create callback */
        kKorvelObjectMethodPrepare = 15,         /* KorvelObjectVoidHooks, plain callback */
        kKorvelObjectMethodDidRemove = 16,       /* KorvelObjectVoidHooks, parent callback */
        kKorvelObjectMethodRotate = 17,          /* KorvelObjectVoidHooks, rotate callback */
        kKorvelObjectMethodScale = 18,           /* KorvelObjectVoidHooks, scale callback */
        kKorvelObjectMethodTranslate = 19,       /* KorvelObjectVoidHooks, translate callback */
        kKorvelObjectMethodUpdateTransform = 20, /* KorvelObjectBoolHooks, parent-matrix callback */
        kKorvelObjectMethodWillMoveOnscreen = 21, /* KorvelObjectVoidHooks, plain callback */
        kKorvelObjectMethodDidInsertChild = 22,   /* KorvelObjectVoidHooks, insert-child callback */
        kKorvelObjectMethodDidRemoveChild = 23    /* KorvelObjectVoidHooks, plain callback */
    };

    /* A 2x3 affine matrix: x' = a x + b y + tx, y' = c x + d y + ty. */
    typedef struct KorvelObjectMatrix
    {
        float a, b, tx, c, d, ty;
    } KorvelObjectMatrix;

    /* Callback shapes. Every callback gets the object's handle and the plugin's
     * user data first; results travel through the last, pointer argument. A
     * record stores its callbacks as KorvelObjectFunction: cast them. */
    typedef void (*KorvelObjectFunction)(void);

    /* Finalize, DidMoveOffscreen, WillMoveOnscreen, Prepare, DidRemoveChild. */
    typedef void (*KorvelObjectPlainCallback)(KorvelObjectHandle object, void* userData);
    /* Draw: the renderer (for the KorvelRenderer functions) while the callback runs. */
    typedef void (*KorvelObjectDrawCallback)(KorvelObjectHandle object, void* userData,
                                             KorvelRenderer renderer);
    /* CanCull, CanHitTest. */
    typedef void (*KorvelObjectBoolCallback)(KorvelObjectHandle object, void* userData,
                                             int* result);
    /* Message: the three values given to KorvelObjectSendMessage, never read by
     * the engine. */
    typedef void (*KorvelObjectMessageCallback)(KorvelObjectHandle object, void* userData, void* a,
                                                void* b, void* c);
    /* Property write: the value is at valueIndex on L's stack; set *result to
     * non-zero when the callback took the assignment. key is NULL for a key that
     * is not a string (object[1] = v). */
    typedef void (*KorvelObjectSetValueCallback)(KorvelObjectHandle object, void* userData,
                                                 struct lua_State* L, const char* key,
                                                 int valueIndex, int* result);
    /* Property read: push the answer on L and add the number of values pushed to
     * *result (counts above what was really pushed are cut back, with a log line).
     * key is NULL for a key that is not a string. */
    typedef void (*KorvelObjectGetValueCallback)(KorvelObjectHandle object, void* userData,
                                                 struct lua_State* L, const char* key, int* result);
    /* DidInsert, DidRemove: the parent group's handle. */
    typedef void (*KorvelObjectParentCallback)(KorvelObjectHandle object, void* userData,
                                               struct lua_State* L, KorvelObjectHandle parent);
    /* DidUpdateTransform: a copy of the object's world matrix, written back after
     * the callback (an identity matrix comes as 1, 0, 0, 0, 1, 0). */
    typedef void (*KorvelObjectMatrixCallback)(KorvelObjectHandle object, void* userData,
                                               KorvelObjectMatrix* matrix);
    /* GetSelfBounds, GetSelfBoundsForAnchor: the bounds being computed, in the
     * object's own coordinates. An empty rectangle has *xMin == 2147483648.0f. */
    typedef void (*KorvelObjectBoundsCallback)(KorvelObjectHandle object, void* userData,
                                               float* xMin, float* yMin, float* xMax, float* yMax);
    /* HitTest: the point in content coordinates. */
    typedef void (*KorvelObjectHitTestCallback)(KorvelObjectHandle object, void* userData, float x,
                                                float y, int* result);
    /* Create: runs while the object is made, before it has a parent, a stage or a
     * Lua table; it may store a new user-data pointer. */
    typedef void (*KorvelObjectCreateCallback)(KorvelObjectHandle object, void** userData);
    /* Rotate by degrees. */
    typedef void (*KorvelObjectRotateCallback)(KorvelObjectHandle object, void* userData,
                                               float degrees);
    /* Scale: isNewValue non-zero when sx, sy replace the current scale. */
    typedef void (*KorvelObjectScaleCallback)(KorvelObjectHandle object, void* userData, float sx,
                                              float sy, int isNewValue);
    /* Translate by dx, dy. */
    typedef void (*KorvelObjectTranslateCallback)(KorvelObjectHandle object, void* userData,
                                                  float dx, float dy);
    /* UpdateTransform: a copy of the parent's matrix (changes reach only the
     * later callback, never the engine); result as for the bool callbacks. */
    typedef void (*KorvelObjectParentMatrixCallback)(KorvelObjectHandle object, void* userData,
                                                     KorvelObjectMatrix* parentMatrix, int* result);
    /* DidInsertChild: changedParent non-zero when the child came from another
     * parent. */
    typedef void (*KorvelObjectInsertChildCallback)(KorvelObjectHandle object, void* userData,
                                                    int changedParent);

    /* The head every method record starts with. method 0 marks a record that is
     * skipped. */
    typedef struct KorvelObjectMethodRecord
    {
        const struct KorvelObjectMethodRecord* next; /* NULL ends the list */
        uint16_t method;
    } KorvelObjectMethodRecord;

    /* Integers are flags: non-zero means yes. */

    /* Void operations: before, the engine's operation (unless skipOriginal), after.
     * before and after of one call share the object's handle unless
     * freshHandlePerCall is set. */
    typedef struct KorvelObjectVoidHooks
    {
        KorvelObjectMethodRecord head;
        KorvelObjectFunction before;
        KorvelObjectFunction after;
        int skipOriginal;
        int freshHandlePerCall;
    } KorvelObjectVoidHooks;

    /* Boolean operations: *result starts at 0. Unless stopOnTrue is set, a before
     * that leaves 0 answers false at once; with stopOnTrue, a before that sets it
     * answers true at once. Otherwise the engine's answer (unless skipOriginal)
     * replaces it and after may change it. */
    typedef struct KorvelObjectBoolHooks
    {
        KorvelObjectMethodRecord head;
        KorvelObjectFunction before;
        KorvelObjectFunction after;
        int skipOriginal;
        int stopOnTrue;
        int freshHandlePerCall;
    } KorvelObjectBoolHooks;

    /* Property reads and writes. A read's before that pushes values answers the
     * key alone (unless neverStopEarly); with stopWhenEmpty it is the other way
     * round: the stock values follow it, and a before that pushes nothing answers
     * nothing. A write's before that sets *result takes the assignment (unless
     * neverStopEarly). */
    typedef struct KorvelObjectLookupHooks
    {
        KorvelObjectMethodRecord head;
        KorvelObjectFunction before;
        KorvelObjectFunction after;
        int skipOriginal;
        int neverStopEarly;
        int stopWhenEmpty; /* read by property reads only */
    } KorvelObjectLookupHooks;

    /* Messages sent with KorvelObjectSendMessage. With shareCallerHandles the
     * object's handle is made in the sender's box, so slots the receiver reserves
     * outlive its callback until the sender's callback returns. */
    typedef struct KorvelObjectMessageHook
    {
        KorvelObjectMethodRecord head;
        KorvelObjectFunction callback;
        int shareCallerHandles;
    } KorvelObjectMessageHook;

    /* Create and Finalize. Finalize runs once, before the object's "finalize"
     * event; an object deleted without finalization calls nothing. */
    typedef struct KorvelObjectCallback
    {
        KorvelObjectMethodRecord head;
        KorvelObjectFunction callback;
    } KorvelObjectCallback;

    /* Where a push takes its stream from: the list itself (useReference 0) or a
     * reference made by KorvelObjectsBuildMethodStream. */
    typedef struct KorvelObjectsStreamSource
    {
#if !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
        union
#else
    __extension__ union
#endif
        {
            const KorvelObjectMethodRecord* list;
            int reference;
        };
        int useReference;
    } KorvelObjectsStreamSource;

    /* Builds a stream from a list and keeps it in the Lua registry: returns the
     * reference (release it with luaL_unref on LUA_REGISTRYINDEX when done; objects
     * made from it keep the stream themselves), or -1 when the list is refused:
     * a NULL list, no record with a method, an id of 24 or more, an id given
     * twice. The reason is logged; nothing is left on the stack. */
    KORVEL_EXPORT int KorvelObjectsBuildMethodStream(struct lua_State* L,
                                                     const KorvelObjectMethodRecord* list);

    /* Push functions, one per kind. Call from a Lua C function whose stack holds
     * exactly the display function's arguments (an optional parent group first).
     * They are consumed. Returns 1 with the new object's table as the only value
     * on the stack; 0 with the stack emptied when the source is NULL or refused,
     * when the state belongs to no running game, when the display function is
     * not available, or when it returned nil (it logged why). An argument error of
     * the display function is raised as a Lua error. userData is handed to every
     * callback; the engine never frees it. */
    KORVEL_EXPORT int KorvelObjectsPushCircle(struct lua_State* L, void* userData,
                                              const KorvelObjectsStreamSource* source);
    KORVEL_EXPORT int KorvelObjectsPushContainer(struct lua_State* L, void* userData,
                                                 const KorvelObjectsStreamSource* source);
    KORVEL_EXPORT int KorvelObjectsPushEmbossedText(struct lua_State* L, void* userData,
                                                    const KorvelObjectsStreamSource* source);
    KORVEL_EXPORT int KorvelObjectsPushEmitter(struct lua_State* L, void* userData,
                                               const KorvelObjectsStreamSource* source);
    KORVEL_EXPORT int KorvelObjectsPushGroup(struct lua_State* L, void* userData,
                                             const KorvelObjectsStreamSource* source);
    KORVEL_EXPORT int KorvelObjectsPushImage(struct lua_State* L, void* userData,
                                             const KorvelObjectsStreamSource* source);
    KORVEL_EXPORT int KorvelObjectsPushImageRect(struct lua_State* L, void* userData,
                                                 const KorvelObjectsStreamSource* source);
    KORVEL_EXPORT int KorvelObjectsPushLine(struct lua_State* L, void* userData,
                                            const KorvelObjectsStreamSource* source);
    KORVEL_EXPORT int KorvelObjectsPushMesh(struct lua_State* L, void* userData,
                                            const KorvelObjectsStreamSource* source);
    KORVEL_EXPORT int KorvelObjectsPushPolygon(struct lua_State* L, void* userData,
                                               const KorvelObjectsStreamSource* source);
    KORVEL_EXPORT int KorvelObjectsPushRect(struct lua_State* L, void* userData,
                                            const KorvelObjectsStreamSource* source);
    KORVEL_EXPORT int KorvelObjectsPushRoundedRect(struct lua_State* L, void* userData,
                                                   const KorvelObjectsStreamSource* source);
    KORVEL_EXPORT int KorvelObjectsPushSnapshot(struct lua_State* L, void* userData,
                                                const KorvelObjectsStreamSource* source);
    KORVEL_EXPORT int KorvelObjectsPushSprite(struct lua_State* L, void* userData,
                                              const KorvelObjectsStreamSource* source);
    KORVEL_EXPORT int KorvelObjectsPushText(struct lua_State* L, void* userData,
                                            const KorvelObjectsStreamSource* source);

    /* Accessors, for use inside callbacks. Each returns 0 for a handle that does
     * not name a live object of the expected kind (stale, forged, 0, or a group
     * where only groups are accepted), and never logs. */

    /* Asks the object's stage to redraw; 1 when the handle named an object (an
     * object on no stage yet, as in its create callback, redraws nothing). */
    KORVEL_EXPORT int KorvelObjectInvalidate(KorvelObjectHandle object);
    /* Reserves the next free slot of the innermost live callback's handle box;
     * 0 outside callbacks or when the box's eight slots are used. */
    KORVEL_EXPORT KorvelObjectHandle KorvelObjectGetAvailableSlot(void);
    /* Writes the object's parent group into slot; 1 when stored, also when the
     * object has no parent (the slot then names nothing). 0 when the slot is not
     * a reserved, unfilled slot of the innermost box. */
    KORVEL_EXPORT int KorvelObjectGetParent(KorvelObjectHandle object, KorvelObjectHandle slot);
    /* Writes the group's child at index (0 first, drawing order) into slot; 0
     * for an index outside 0..count-1, and the slot stays free. */
    KORVEL_EXPORT int KorvelGroupObjectGetChild(KorvelObjectHandle group, int index,
                                                KorvelObjectHandle slot);
    KORVEL_EXPORT int KorvelGroupObjectGetNumChildren(KorvelObjectHandle group);
    /* Hands a, b and c unchanged to the object's message callback (objects without
     * one ignore them); 1 when the handle named an object. */
    KORVEL_EXPORT int KorvelObjectSendMessage(KorvelObjectHandle object, void* a, void* b, void* c);

#ifdef __cplusplus
}
#endif

/* Layout checks for LP64 targets (pointers 8 bytes, int 4): the engine copies
 * each record's payload by these sizes. */
#if defined(__LP64__)
#if defined(__cplusplus) && __cplusplus >= 201103L
#define KORVEL_OBJECTS_STATIC_ASSERT(condition, message) static_assert(condition, message)
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define KORVEL_OBJECTS_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#endif
#endif
#ifdef KORVEL_OBJECTS_STATIC_ASSERT
KORVEL_OBJECTS_STATIC_ASSERT(sizeof(KorvelObjectMethodRecord) == 16, "record head");
KORVEL_OBJECTS_STATIC_ASSERT(sizeof(KorvelObjectVoidHooks) == 40, "void hooks");
KORVEL_OBJECTS_STATIC_ASSERT(sizeof(KorvelObjectBoolHooks) == 48, "bool hooks");
KORVEL_OBJECTS_STATIC_ASSERT(sizeof(KorvelObjectLookupHooks) == 48, "lookup hooks");
KORVEL_OBJECTS_STATIC_ASSERT(sizeof(KorvelObjectMessageHook) == 32, "message hook");
KORVEL_OBJECTS_STATIC_ASSERT(sizeof(KorvelObjectCallback) == 24, "callback");
KORVEL_OBJECTS_STATIC_ASSERT(offsetof(KorvelObjectVoidHooks, before) == 16, "void payload");
KORVEL_OBJECTS_STATIC_ASSERT(offsetof(KorvelObjectBoolHooks, before) == 16, "bool payload");
KORVEL_OBJECTS_STATIC_ASSERT(offsetof(KorvelObjectLookupHooks, before) == 16, "lookup payload");
KORVEL_OBJECTS_STATIC_ASSERT(offsetof(KorvelObjectMessageHook, callback) == 16, "message payload");
KORVEL_OBJECTS_STATIC_ASSERT(offsetof(KorvelObjectCallback, callback) == 16, "callback payload");
KORVEL_OBJECTS_STATIC_ASSERT(sizeof(KorvelObjectsStreamSource) == 16, "stream source");
#undef KORVEL_OBJECTS_STATIC_ASSERT
#endif

#endif /* KORVEL_OBJECTS_H */
