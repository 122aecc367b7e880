/*
 * plugin.objtest: makes plugin display objects for the scenarios and prints
 * what its callbacks see.
 *
 *   objtest.push(kind, preset, ...)       the display function's arguments follow
 *   objtest.build(preset)                 a built stream's reference (or -1)
 *   objtest.pushRef(kind, ref, ...)       an object from a built stream
 *   objtest.stream(ref)                   the stream value behind a reference
 *   objtest.release(ref)                  lets a reference go
 *   objtest.numberRef(), objtest.tableRef()  references to things that are not streams
 *   objtest.slot()                        whether a slot can be reserved now
 *   objtest.invalidateKept()              KorvelObjectInvalidate on a handle kept by "keep"
 *
 * A push returns the object, or nil and the stack size the push left. A preset
 * is a list of hook names joined by '+' (see kHooks); "null" pushes with no
 * source at all.
 */
#include "KorvelLua.h"
#include "KorvelObjects.h"

#include <lauxlib.h>
#include <lua.h>

#include <stdint.h>
#include <string.h>

/* V packs a small integer into a void* message argument and N takes it out again. Both go through
   intptr_t, so the value survives the round trip and the cast does not change width directly
   between int and pointer. */
#define V(x) ((void*)(intptr_t)(x))
#define N(p) ((int)(intptr_t)(p))
/* The callbacks have many different parameter lists, and the records store them all as one
   function type. After this cast the compiler no longer checks that a callback fits the method id
   beside it, so a new record has to pair the two by hand. */
#define F(f) ((KorvelObjectFunction)(f))

/* Set by Keep and read by InvalidateKept after the callback has ended. Null until an object with
   the "keep" hook has been translated. */
static KorvelObjectHandle sKept;
/* Carries the handle from RememberHandle to CompareHandle, the two callbacks of one translate. */
static KorvelObjectHandle sBefore;
/* Only the addresses of sReplaced and sUserData matter; their values are never read. They let a
   callback tell by pointer comparison which user data it was given. */
static int sReplaced;
static int sUserData;

/* The registry references this plugin handed out: release and stream take
 * only these, so a script (or the fuzzer, which calls every plugin function
 * with any number) cannot free or read the engine's own entries. */
enum
{
    kMaxRefs = 1024
};
static int sRefs[kMaxRefs];
static int sRefCount;

/* Records a reference on its way out to the script and returns it unchanged. Zero and negative
   values, such as the -1 of a failed build, are returned but not recorded. The same goes for a
   reference made while all 1024 places are taken: the script gets it, but CheckHanded will refuse
   it. */
static int Handed(int ref)
{
    if (ref > 0 && sRefCount < kMaxRefs)
    {
        sRefs[sRefCount++] = ref;
    }
    return ref;
}

/* The place of `ref` among the handed-out references, or -1. */
static int FindHanded(int ref)
{
    for (int i = 0; i < sRefCount; ++i)
    {
        if (sRefs[i] == ref)
        {
            return i;
        }
    }
    return -1;
}

/* Raises a Lua error unless the argument is a reference in sRefs, so callers can use the result
   without a test. */
static int CheckHanded(lua_State* L, int index)
{
    const lua_Integer ref = luaL_checkinteger(L, index);
    /* The range test has to come before the cast. With a 64-bit lua_Integer, 4294967301 would
       narrow to 5 and could match a reference that was never passed. */
    if (ref <= 0 || ref > INT32_MAX || FindHanded((int)ref) < 0)
    {
        /* luaL_argerror does not return, so the line below runs only for a recorded reference. */
        luaL_argerror(L, index, "not a reference made by this plugin");
    }
    return (int)ref;
}

/* Prints a line once per label per run (callbacks that run every frame). */
static int Once(int* done)
{
    if (*done)
    {
        return 0;
    }
    *done = 1;
    return 1;
}

/* ------------------------------------------------------------ callbacks */

static void Nothing(KorvelObjectHandle object, void* userData)
{
    (void)object;
    (void)userData;
}

/* Leaves *result as it was on entry. As the canCull callback of kCullVeto and kCullVetoStop, it
   shows what the value already there leads to. */
static void LeaveResult(KorvelObjectHandle object, void* userData, int* result)
{
    (void)object;
    (void)userData;
    (void)result;
}

/* Answers 1 for any point, as it ignores x and y. */
static void SetResult(KorvelObjectHandle object, void* userData, float x, float y, int* result)
{
    (void)object;
    (void)userData;
    (void)x;
    (void)y;
    *result = 1;
}

static void PrintInsert(KorvelObjectHandle object, void* userData, lua_State* L,
                        KorvelObjectHandle parent)
{
    (void)object;
    (void)userData;
    (void)L;
    KorvelLog("didInsert: parent has %d children\n", KorvelGroupObjectGetNumChildren(parent));
}

static void Shift50(KorvelObjectHandle object, void* userData, KorvelObjectMatrix* m)
{
    (void)object;
    (void)userData;
    /* Adds to the matrix it is given, so a tx of 20 becomes 70; the other terms stay as they were. */
    m->tx += 50.f;
}

/* Moves the right edge only: a box from -5 to 5 becomes one from -5 to 15, so its centre shifts as
   well as its width. */
static void Grow10(KorvelObjectHandle object, void* userData, float* xMin, float* yMin, float* xMax,
                   float* yMax)
{
    (void)object;
    (void)userData;
    (void)xMin;
    (void)yMin;
    (void)yMax;
    *xMax += 10.f;
}

static void PrintOffscreen(KorvelObjectHandle object, void* userData)
{
    (void)object;
    (void)userData;
    KorvelLog("didMoveOffscreen\n");
}

/* Pushes one value and adds one to *result, and the two have to stay in step because the count
   describes the stack. For any other key, or a null one, neither is touched. */
static void Answer(KorvelObjectHandle object, void* userData, lua_State* L, const char* key,
                   int* result)
{
    (void)object;
    (void)userData;
    if (key && !strcmp(key, "answer"))
    {
        lua_pushinteger(L, 42);
        *result += 1;
    }
}

/* Sets *result for the key "x" and leaves it alone for every other key. It pushes nothing, and the
   value at valueIndex is not looked at. */
static void BlockX(KorvelObjectHandle object, void* userData, lua_State* L, const char* key,
                   int valueIndex, int* result)
{
    (void)object;
    (void)userData;
    (void)L;
    (void)valueIndex;
    if (key && !strcmp(key, "x"))
    {
        *result = 1;
    }
}

static void WriteError(KorvelObjectHandle object, void* userData, lua_State* L, const char* key,
                       int valueIndex, int* result)
{
    (void)object;
    (void)userData;
    (void)valueIndex;
    (void)result;
    /* The slot is reserved before the error on purpose of order: luaL_error jumps out and the
       callback never returns normally, so it is left with a reservation still open. A later
       objtest.slot() shows whether slots can be had after that. */
    KorvelObjectGetAvailableSlot();
    luaL_error(L, "objtest refuses %s", key ? key : "?");
}

static void PrintInsertChild(KorvelObjectHandle object, void* userData, int changedParent)
{
    (void)object;
    (void)userData;
    KorvelLog("didInsertChild (changed parent %d)\n", changedParent);
}

static void RememberHandle(KorvelObjectHandle object, void* userData, float dx, float dy)
{
    (void)userData;
    (void)dx;
    (void)dy;
    sBefore = object;
}

/* Runs as the second callback of a translate whose first was RememberHandle. It compares the two
   handles and then tries the earlier one, which was given to a callback that has already returned. */
static void CompareHandle(KorvelObjectHandle object, void* userData, float dx, float dy)
{
    (void)userData;
    (void)dx;
    (void)dy;
    /* The comparison looks only at the pointer values, so it does not matter whether the compiler
       evaluates it before or after the KorvelObjectInvalidate call beside it. */
    KorvelLog("translate: after's handle is %s; invalidate with before's: %d\n",
              object == sBefore ? "before's" : "a new one", KorvelObjectInvalidate(sBefore));
}

/* Stores the handle past the end of the callback and prints what invalidating it gives while the
   callback still runs. InvalidateKept makes the same call later, so a script can compare the two
   answers. */
static void Keep(KorvelObjectHandle object, void* userData, float dx, float dy)
{
    (void)userData;
    (void)dx;
    (void)dy;
    sKept = object;
    KorvelLog("keep: invalidate inside the callback: %d\n", KorvelObjectInvalidate(object));
}

static void ReserveSlots(KorvelObjectHandle object, void* userData, KorvelRenderer renderer)
{
    /* One flag for the whole process, not one per object: if two objects carry this hook, only the
       first draw of either prints. */
    static int done;
    char line[16];
    int i;
    (void)object;
    (void)userData;
    (void)renderer;
    if (!Once(&done))
    {
        return;
    }
    /* Each round writes a space and a digit, so i = 6 fills places 12 and 13 and the terminator
       goes to 14, within the 16 bytes. The leading space is why the format below has none after
       its colon. */
    for (i = 0; i < 7; ++i)
    {
        line[2 * i] = ' ';
        line[2 * i + 1] = KorvelObjectGetAvailableSlot() ? '1' : '0';
    }
    line[14] = '\0';
    KorvelLog("draw: seven slots:%s\n", line);
}

static void WalkChildren(KorvelObjectHandle group, void* userData, KorvelRenderer renderer)
{
    static int done;
    KorvelObjectHandle slot;
    int n, below, past, first, again, parent;
    (void)userData;
    (void)renderer;
    if (!Once(&done))
    {
        return;
    }
    /* One slot serves all four lookups below. The two indexes outside the range, -1 and n, are
       tried while it is still empty; child 0 then fills it, and the last call shows what a lookup
       into a filled slot returns. Changing the order would change what is being tested. */
    slot = KorvelObjectGetAvailableSlot();
    n = KorvelGroupObjectGetNumChildren(group);
    below = KorvelGroupObjectGetChild(group, -1, slot);
    past = KorvelGroupObjectGetChild(group, n, slot);
    first = KorvelGroupObjectGetChild(group, 0, slot);
    again = KorvelGroupObjectGetChild(group, 1, slot);
    KorvelLog(
        "walk: %d children; child -1: %d, child %d: %d, child 0: %d, into the filled slot: %d\n", n,
        below, n, past, first, again);
    /* The parent needs a slot of its own, since the first one still holds child 0 and is read
       again in the next log line. */
    parent = KorvelObjectGetParent(slot, KorvelObjectGetAvailableSlot());
    KorvelLog("walk: child 0 has %d children; its parent: %d\n",
              KorvelGroupObjectGetNumChildren(slot), parent);
}

/* Tries the handle calls while the object is being created, when it may not have a parent yet. */
static void CreateProbe(KorvelObjectHandle object, void** userData)
{
    KorvelObjectHandle slot = KorvelObjectGetAvailableSlot();
    /* These are separate statements because they must run in this order: the lookup has to come
       before the count taken through the same slot. As arguments of one KorvelLog call their order
       would be unspecified. The slot is counted whatever the lookup answered. */
    int parent = KorvelObjectGetParent(object, slot);
    int children = KorvelGroupObjectGetNumChildren(slot);
    int invalidated = KorvelObjectInvalidate(object);
    (void)userData;
    KorvelLog("create: parent %d (children through the slot: %d), invalidate %d\n", parent,
              children, invalidated);
}

/* A create callback gets the address of the user data pointer, so it can put another in its place.
   It first checks for the &sUserData that Push and PushRef hand over; CheckUserData then looks for
   the new pointer on a translate. */
static void ReplaceUserData(KorvelObjectHandle object, void** userData)
{
    (void)object;
    KorvelLog("create: user data is the push's: %d\n", *userData == &sUserData);
    *userData = &sReplaced;
}

static void CheckUserData(KorvelObjectHandle object, void* userData, float dx, float dy)
{
    (void)object;
    (void)dx;
    (void)dy;
    KorvelLog("translate: user data is the replaced one: %d\n", userData == &sReplaced);
}

/* Uses the answer of KorvelObjectInvalidate as the test of whether the handle still works during
   finalize. PrintMessage does the same. */
static void PrintFinalize(KorvelObjectHandle object, void* userData)
{
    (void)userData;
    KorvelLog("finalize callback (handle valid: %d)\n", KorvelObjectInvalidate(object));
}

/* The three arguments are integers made by V, not addresses, so they are turned back with N and
   never dereferenced. */
static void PrintMessage(KorvelObjectHandle object, void* userData, void* a, void* b, void* c)
{
    (void)userData;
    KorvelLog("message %d %d %d (handle valid: %d)\n", N(a), N(b), N(c),
              KorvelObjectInvalidate(object));
}

/* On a group's draw: a message to each child and one to the group itself. */
static void SendAll(KorvelObjectHandle group, void* userData, KorvelRenderer renderer)
{
    static int done;
    int i;
    int n = KorvelGroupObjectGetNumChildren(group);
    (void)userData;
    (void)renderer;
    if (!Once(&done))
    {
        return;
    }
    /* At most five children are sent to, each through a fresh slot. Child 0 receives 1, 20, 30 and
       child 2 receives 3, 20, 30, so the printed message tells which child it reached. */
    for (i = 0; i < n && i < 5; ++i)
    {
        KorvelObjectHandle slot = KorvelObjectGetAvailableSlot();
        KorvelGroupObjectGetChild(group, i, slot);
        KorvelLog("send to child %d: %d\n", i,
                  KorvelObjectSendMessage(slot, V(i + 1), V(20), V(30)));
    }
    /* The group's own handle came with the callback, so this send needs no slot. */
    KorvelLog("send to the group: %d\n", KorvelObjectSendMessage(group, V(7), V(8), V(9)));
}

/* Fills the draw box before sending: the receiver shares a full box. */
static void SendFromFullBox(KorvelObjectHandle group, void* userData, KorvelRenderer renderer)
{
    static int done;
    KorvelObjectHandle child;
    int reserved = 0;
    (void)userData;
    (void)renderer;
    if (!Once(&done))
    {
        return;
    }
    /* The child has to be fetched before the loop below, which takes every slot that is left. */
    child = KorvelObjectGetAvailableSlot();
    KorvelGroupObjectGetChild(group, 0, child);
    /* Ends when no slot can be had, and relies on nothing being given back while this callback
       runs. The count leaves out the slot already used for the child. */
    while (KorvelObjectGetAvailableSlot())
    {
        ++reserved;
    }
    KorvelLog("full box (%d more reserved): send %d\n", reserved,
              KorvelObjectSendMessage(child, V(1), V(2), V(3)));
}

/* ------------------------------------------------------------ presets */

typedef struct Hook
{
    /* Compared in full with one '+'-separated part of a preset. */
    const char* name;
    /* Points at the head inside a larger record. BuildList casts the const away because it has to
       write the head's next link. */
    const KorvelObjectMethodRecord* record;
} Hook;

/* The next link starts as NULL and BuildList overwrites it each time the record is chosen; the
   method id stays fixed. */
#define HEAD(id)                                                                                   \
    {                                                                                              \
        NULL, id                                                                                   \
    }

/* Carries a method id but no callback and no flag set. */
static KorvelObjectLookupHooks kRead = {HEAD(kKorvelObjectMethodGetValue), NULL, NULL, 0, 0, 0};
static KorvelObjectVoidHooks kInsert = {HEAD(kKorvelObjectMethodDidInsert), F(PrintInsert), NULL, 0,
                                        0};
/* No callback at all: the single flag is the only thing that sets this record apart from an empty
   draw hook. */
static KorvelObjectVoidHooks kDrawSkip = {HEAD(kKorvelObjectMethodDraw), NULL, NULL, 1, 0};
static KorvelObjectVoidHooks kShift = {HEAD(kKorvelObjectMethodDidUpdateTransform), F(Shift50),
                                       NULL, 0, 0};
/* The callback stands in the second place, the one CompareHandle calls "after", while Shift50
   above stands in the first. */
static KorvelObjectVoidHooks kGrow = {HEAD(kKorvelObjectMethodGetSelfBounds), NULL, F(Grow10), 0,
                                      0};
static KorvelObjectBoolHooks kHitAll = {
    HEAD(kKorvelObjectMethodHitTest), NULL, F(SetResult), 1, 0, 0};
static KorvelObjectBoolHooks kCullVeto = {
    HEAD(kKorvelObjectMethodCanCull), F(LeaveResult), NULL, 0, 0, 0};
/* The same callback as kCullVeto with one more flag set, so scenarios can compare the two.
   kWriteBlock and kWriteBlockNever form the same kind of pair. */
static KorvelObjectBoolHooks kCullVetoStop = {
    HEAD(kKorvelObjectMethodCanCull), F(LeaveResult), NULL, 0, 1, 0};
static KorvelObjectVoidHooks kOffscreen = {HEAD(kKorvelObjectMethodDidMoveOffscreen),
                                           F(PrintOffscreen), NULL, 0, 0};
static KorvelObjectLookupHooks kAnswer = {
    HEAD(kKorvelObjectMethodGetValue), F(Answer), NULL, 0, 0, 0};
static KorvelObjectLookupHooks kWriteBlock = {
    HEAD(kKorvelObjectMethodSetValue), F(BlockX), NULL, 0, 0, 0};
static KorvelObjectLookupHooks kWriteBlockNever = {
    HEAD(kKorvelObjectMethodSetValue), F(BlockX), NULL, 0, 1, 0};
static KorvelObjectLookupHooks kWriteError = {
    HEAD(kKorvelObjectMethodSetValue), F(WriteError), NULL, 0, 0, 0};
static KorvelObjectVoidHooks kInsertChild = {HEAD(kKorvelObjectMethodDidInsertChild),
                                             F(PrintInsertChild), NULL, 0, 0};
static KorvelObjectVoidHooks kFresh0 = {HEAD(kKorvelObjectMethodTranslate), F(RememberHandle),
                                        F(CompareHandle), 0, 0};
/* Differs from kFresh0 only in the last flag. Both print through CompareHandle, which makes the
   effect of that flag on the handles visible. */
static KorvelObjectVoidHooks kFresh1 = {HEAD(kKorvelObjectMethodTranslate), F(RememberHandle),
                                        F(CompareHandle), 0, 1};
static KorvelObjectVoidHooks kKeep = {HEAD(kKorvelObjectMethodTranslate), F(Keep), NULL, 0, 0};
static KorvelObjectVoidHooks kSlots = {HEAD(kKorvelObjectMethodDraw), F(ReserveSlots), NULL, 0, 0};
static KorvelObjectVoidHooks kWalk = {HEAD(kKorvelObjectMethodDraw), F(WalkChildren), NULL, 0, 0};
/* Create and finalize records hold a single function instead of the pair found in the void, bool
   and lookup records. */
static KorvelObjectCallback kCreateProbe = {HEAD(kKorvelObjectMethodCreate), F(CreateProbe)};
static KorvelObjectCallback kReplace = {HEAD(kKorvelObjectMethodCreate), F(ReplaceUserData)};
static KorvelObjectVoidHooks kCheckUserData = {HEAD(kKorvelObjectMethodTranslate), F(CheckUserData),
                                               NULL, 0, 0};
static KorvelObjectCallback kFinalize = {HEAD(kKorvelObjectMethodFinalize), F(PrintFinalize)};
static KorvelObjectMessageHook kMessage = {HEAD(kKorvelObjectMethodMessage), F(PrintMessage), 0};
/* Prints through the same callback as kMessage, with the last field set. */
static KorvelObjectMessageHook kMessageShared = {HEAD(kKorvelObjectMethodMessage), F(PrintMessage),
                                                 1};
static KorvelObjectVoidHooks kSendAll = {HEAD(kKorvelObjectMethodDraw), F(SendAll), NULL, 0, 0};
static KorvelObjectVoidHooks kSendFull = {HEAD(kKorvelObjectMethodDraw), F(SendFromFullBox), NULL,
                                          0, 0};
/* A record whose method id is 0, with a callback that does nothing. */
static KorvelObjectCallback kNoMethod = {HEAD(0), F(Nothing)};

/* Maps the names used in presets to the static records. A new hook needs both a record above and a
   line here, or BuildList reports its name as unknown. */
static const Hook kHooks[] = {
    {"read", &kRead.head},
    {"insert", &kInsert.head},
    {"drawskip", &kDrawSkip.head},
    {"shift50", &kShift.head},
    {"grow10", &kGrow.head},
    {"hitall", &kHitAll.head},
    {"cullveto", &kCullVeto.head},
    {"cullvetostop", &kCullVetoStop.head},
    {"offscreen", &kOffscreen.head},
    {"answer", &kAnswer.head},
    {"writeblock", &kWriteBlock.head},
    {"writeblocknever", &kWriteBlockNever.head},
    {"writeerror", &kWriteError.head},
    {"insertchild", &kInsertChild.head},
    {"fresh0", &kFresh0.head},
    {"fresh1", &kFresh1.head},
    {"keep", &kKeep.head},
    {"slots", &kSlots.head},
    {"walk", &kWalk.head},
    {"createprobe", &kCreateProbe.head},
    {"replace", &kReplace.head},
    {"checkuserdata", &kCheckUserData.head},
    {"finalize", &kFinalize.head},
    {"message", &kMessage.head},
    {"messageshared", &kMessageShared.head},
    {"sendall", &kSendAll.head},
    {"sendfull", &kSendFull.head},
    {"nomethod", &kNoMethod.head},
};

/* The list a preset names, linked through the static records (the stream
 * copies it at once). */
static KorvelObjectMethodRecord* BuildList(lua_State* L, const char* preset)
{
    /* Holds the records in the order named until they are linked. Entries from an earlier call do
       no harm, since count starts at 0 and only places below it are read. */
    static KorvelObjectMethodRecord* chosen[16];
    KorvelObjectMethodRecord* first = NULL;
    int count = 0;
    const char* p = preset;
    int i;
    while (*p)
    {
        /* For "read+slots" the first part has length 4 and the second 5. An empty preset skips the
           loop and gives a NULL list, and one trailing '+' is accepted, but a leading or doubled
           '+' makes a part of length 0, which matches no hook. */
        size_t length = strcspn(p, "+");
        size_t k;
        int found = 0;
        for (k = 0; k < sizeof(kHooks) / sizeof(kHooks[0]); ++k)
        {
            /* Both tests are needed: strncmp alone would let the part "cullveto" match the longer
               name "cullvetostop". */
            if (strlen(kHooks[k].name) == length && !strncmp(kHooks[k].name, p, length))
            {
                /* Checked before the store, so a seventeenth name raises an error instead of
                   writing past the array. */
                if (count == 16)
                {
                    luaL_error(L, "objtest: too many hooks in %s", preset);
                }
                chosen[count++] = (KorvelObjectMethodRecord*)kHooks[k].record;
                found = 1;
            }
        }
        if (!found)
        {
            /* Prints everything from the unknown name to the end of the preset, since p is not cut
               at the next '+'. */
            luaL_error(L, "objtest: no hook named %s", p);
        }
        p += length;
        if (*p == '+')
        {
            ++p;
        }
    }
    /* Link the records in the order given (each record is in one list at a time). */
    for (i = count - 1; i >= 0; --i)
    {
        /* Going backwards means the next record is already known. For "read+slots", slots gets
           next = NULL first, then read gets next = slots and becomes the head. Every chosen record
           has its link rewritten, which clears whatever an earlier list left there. */
        chosen[i]->next = first;
        first = chosen[i];
    }
    return first;
}

/* ------------------------------------------------------------ kinds */

typedef int (*PushFunction)(lua_State*, void*, const KorvelObjectsStreamSource*);

typedef struct Kind
{
    const char* name;
    PushFunction push;
} Kind;

/* Names are matched exactly, including case, by CheckKind. */
static const Kind kKinds[] = {
    {"Circle", KorvelObjectsPushCircle},
    {"Container", KorvelObjectsPushContainer},
    {"EmbossedText", KorvelObjectsPushEmbossedText},
    {"Emitter", KorvelObjectsPushEmitter},
    {"Group", KorvelObjectsPushGroup},
    {"Image", KorvelObjectsPushImage},
    {"ImageRect", KorvelObjectsPushImageRect},
    {"Line", KorvelObjectsPushLine},
    {"Mesh", KorvelObjectsPushMesh},
    {"Polygon", KorvelObjectsPushPolygon},
    {"Rect", KorvelObjectsPushRect},
    {"RoundedRect", KorvelObjectsPushRoundedRect},
    {"Snapshot", KorvelObjectsPushSnapshot},
    {"Sprite", KorvelObjectsPushSprite},
    {"Text", KorvelObjectsPushText},
};

static PushFunction CheckKind(lua_State* L, int index)
{
    const char* name = luaL_checkstring(L, index);
    size_t k;
    for (k = 0; k < sizeof(kKinds) / sizeof(kKinds[0]); ++k)
    {
        if (!strcmp(kKinds[k].name, name))
        {
            return kKinds[k].push;
        }
    }
    luaL_error(L, "objtest: no kind named %s", name);
    /* Not reached, because luaL_error does not return; it only gives the function a value on every
       path. */
    return NULL;
}

/* The object, or nil and the number of values the failed push left. */
static int Finish(lua_State* L, int pushed)
{
    int left;
    if (pushed)
    {
        return 1;
    }
    /* Measured before nil and the count are pushed, so they are not included. Push and PushRef
       have already removed their own two arguments: a failed push that leaves three display
       arguments in place yields nil and 3. */
    left = lua_gettop(L);
    lua_pushnil(L);
    lua_pushinteger(L, left);
    return 2;
}

static int Push(lua_State* L)
{
    PushFunction push = CheckKind(L, 1);
    const char* preset = luaL_checkstring(L, 2);
    KorvelObjectsStreamSource source;
    const KorvelObjectsStreamSource* given = &source;
    /* Clears the reference fields too, so the source is used through its list alone. */
    memset(&source, 0, sizeof(source));
    /* "null" passes no source, whereas an empty preset passes a source whose list is NULL; the
       push function sees two different cases. */
    if (!strcmp(preset, "null"))
    {
        given = NULL;
    }
    else
    {
        source.list = BuildList(L, preset);
    }
    /* Removing index 1 twice takes off the kind and then the preset, which has moved down to 1.
       The display arguments then start at 1, where the push function looks for them. It has to
       come after the last use of preset, as the string may be collected once it is off the stack. */
    lua_remove(L, 1);
    lua_remove(L, 1);
    return Finish(L, push(L, &sUserData, given));
}

static int PushRef(lua_State* L)
{
    PushFunction push = CheckKind(L, 1);
    KorvelObjectsStreamSource source;
    memset(&source, 0, sizeof(source));
    /* Passed on as given, without CheckHanded, so that references from numberRef and tableRef, or
       numbers that are no reference, can reach the push function. */
    source.reference = (int)luaL_checkinteger(L, 2);
    source.useReference = 1;
    lua_remove(L, 1);
    lua_remove(L, 1);
    return Finish(L, push(L, &sUserData, &source));
}

static int Build(lua_State* L)
{
    const char* preset = luaL_checkstring(L, 1);
    KorvelObjectMethodRecord* list = strcmp(preset, "null") ? BuildList(L, preset) : NULL;
    /* Taken after the preset has been read and before the build. With top at 1 and a build that
       leaves the stack alone, the reference brings it to 2 and the second result is 1 - 2 + 1 = 0. */
    int top = lua_gettop(L);
    int ref = Handed(KorvelObjectsBuildMethodStream(L, list));
    lua_pushinteger(L, ref);
    lua_pushinteger(L, top - lua_gettop(L) + 1); /* values the build left */
    return 2;
}

static int Stream(lua_State* L)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, CheckHanded(L, 1));
    return 1;
}

static int Release(lua_State* L)
{
    const int ref = CheckHanded(L, 1);
    const int at = FindHanded(ref);
    /* The last entry moves into the gap, so releasing 4 from {4, 7, 9} leaves {9, 7}; FindHanded
       does not depend on order. The entry must go along with the reference, because Lua may reuse
       the number for something this plugin did not make. CheckHanded has already proved that the
       place exists. */
    sRefCount -= 1;
    sRefs[at] = sRefs[sRefCount];
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    return 0;
}

static int NumberRef(lua_State* L)
{
    /* luaL_ref pops the value and returns its key in the registry, so only the reference is left
       to return. */
    lua_pushnumber(L, 5);
    lua_pushinteger(L, Handed(luaL_ref(L, LUA_REGISTRYINDEX)));
    return 1;
}

static int TableRef(lua_State* L)
{
    /* The second table becomes the metatable of the first and is popped by lua_setmetatable. The
       reference therefore leads to a table that has a metatable, though an empty one. */
    lua_newtable(L);
    lua_newtable(L);
    lua_setmetatable(L, -2);
    lua_pushinteger(L, Handed(luaL_ref(L, LUA_REGISTRYINDEX)));
    return 1;
}

static int Slot(lua_State* L)
{
    /* Called straight from a script, so it can also ask for a slot when no object callback is
       running. */
    lua_pushboolean(L, KorvelObjectGetAvailableSlot() != 0);
    return 1;
}

static int InvalidateKept(lua_State* L)
{
    lua_pushinteger(L, KorvelObjectInvalidate(sKept));
    return 1;
}

static const luaL_Reg kFunctions[] = {
    {"push", Push},         {"pushRef", PushRef}, {"build", Build},
    {"stream", Stream},     {"release", Release}, {"numberRef", NumberRef},
    {"tableRef", TableRef}, {"slot", Slot},       {"invalidateKept", InvalidateKept},
    {NULL, NULL},
};

KORVEL_EXPORT int luaopen_plugin_objtest(lua_State* L)
{
    lua_newtable(L);
    /* A NULL name makes luaL_register fill the table on top of the stack and create no global. */
    luaL_register(L, NULL, kFunctions);
    return 1;
}
