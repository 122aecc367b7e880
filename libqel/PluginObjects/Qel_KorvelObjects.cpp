// The fifteen push functions and the plugin factories behind them.
//
// A push names the stream, arms the display's one-shot factory for its kind
// and calls the stock display creator from the display's own table of
// creators, so argument checks, defaults, insertion and the Lua table are the
// stock object's. The creator calls the kind's factory, which builds the
// plugin class and hands it the stream and user data.
//
// The emitter and snapshot kinds exist once their engine classes do (the
// factories below are compiled when their headers are present).

#include "KorvelLua.h"
#include "KorvelObjects.h"
#include "Qel_ContainerObject.hpp"
#include "Qel_Display.hpp"
#include "Qel_DisplayObjectProxyVTable.hpp"
#include "Qel_EmbossedTextObject.hpp"
#include "Qel_EmbossedTextObjectProxyVTable.hpp"
#include "Qel_KorvelObjectsProxy.hpp"
#include "Qel_LineObject.hpp"
#include "Qel_LineObjectProxyVTable.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_RectObject.hpp"
#include "Qel_RectPath.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_ShapeObject.hpp"
#include "Qel_ShapeObjectProxyVTable.hpp"
#include "Qel_SpriteObject.hpp"
#include "Qel_SpriteObjectProxyVTable.hpp"
#include "Qel_TextObject.hpp"
#include "Qel_TextObjectProxyVTable.hpp"

#if __has_include("Qel_EmitterObject.hpp") && __has_include("Qel_EmitterObjectProxyVTable.hpp")
#include "Qel_EmitterObject.hpp"
#include "Qel_EmitterObjectProxyVTable.hpp"
#define QEL_HAS_EMITTER_OBJECT 1
#endif
#if __has_include("Qel_SnapshotObject.hpp") && __has_include("Qel_SnapshotObjectProxyVTable.hpp")
#include "Qel_SnapshotObject.hpp"
#include "Qel_SnapshotObjectProxyVTable.hpp"
#define QEL_HAS_SNAPSHOT_OBJECT 1
#endif

#include <lua.hpp>

#include <memory>

namespace Qel
{

namespace KorvelObjects
{

Pending& GetPending()
{
    static Pending sPending{nullptr, nullptr};
    return sPending;
}

int ClampReadCount(lua_State* L, int base, int result, const char* key)
{
    const int pushed = lua_gettop(L) - base;
    if (result >= 0 && result <= pushed)
    {
        return result;
    }
    KorvelLog("ERROR: the property read callback for '%s' counted %d values but pushed %d\n",
              key ? key : "(not a string)", result, pushed < 0 ? 0 : pushed);
    return result < 0 || pushed < 0 ? 0 : pushed;
}

} // namespace KorvelObjects

namespace
{
namespace KorvelObjectsLocal
{

using namespace KorvelObjects;

// Stock property tables as the proxy template takes them.
const LuaProxyVTable& ShapeStock()
{
    return ShapeObjectProxyVTable::Constant();
}
const LuaProxyVTable& GroupStock()
{
    return GroupObjectProxyVTable::Constant();
}
const LuaProxyVTable& TextStock()
{
    return TextObjectProxyVTable::Constant();
}
const LuaProxyVTable& EmbossedTextStock()
{
    return EmbossedTextObjectProxyVTable::Constant();
}
const LuaProxyVTable& LineStock()
{
    return LineObjectProxyVTable::Constant();
}
const LuaProxyVTable& SpriteStock()
{
    return SpriteObjectProxyVTable::Constant();
}

typedef KorvelObjectsProxy<ShapeObject, ObjectFactory::kCircle, &ShapeStock>
    KorvelObjectsCircleProxy;
typedef KorvelObjectsProxy<ShapeObject, ObjectFactory::kPolygon, &ShapeStock>
    KorvelObjectsPolygonProxy;
typedef KorvelObjectsProxy<ShapeObject, ObjectFactory::kRoundedRect, &ShapeStock>
    KorvelObjectsRoundedRectProxy;
typedef KorvelObjectsProxy<ShapeObject, ObjectFactory::kMesh, &ShapeStock> KorvelObjectsMeshProxy;
// Rectangles keep the rectangle object's projective texturing of moved corners.
typedef KorvelObjectsProxy<RectObject, ObjectFactory::kRect, &ShapeStock> KorvelObjectsRectProxy;
typedef KorvelObjectsProxy<RectObject, ObjectFactory::kImage, &ShapeStock> KorvelObjectsImageProxy;
typedef KorvelObjectsProxy<RectObject, ObjectFactory::kImageRect, &ShapeStock>
    KorvelObjectsImageRectProxy;
typedef KorvelObjectsProxy<LineObject, ObjectFactory::kLine, &LineStock> KorvelObjectsLineProxy;
typedef KorvelObjectsGroupKind<ObjectFactory::kGroup, &GroupStock> KorvelObjectsGroupProxy;
// A container keeps the group's own child hooks.
typedef KorvelObjectsProxy<ContainerObject, ObjectFactory::kContainer, &GroupStock>
    KorvelObjectsContainerProxy;
typedef KorvelObjectsProxy<TextObject, ObjectFactory::kText, &TextStock> KorvelObjectsTextProxy;
typedef KorvelObjectsProxy<EmbossedTextObject, ObjectFactory::kEmbossedText, &EmbossedTextStock>
    KorvelObjectsEmbossedTextProxy;
typedef KorvelObjectsProxy<SpriteObject, ObjectFactory::kSprite, &SpriteStock>
    KorvelObjectsSpriteProxy;

// Builds the plugin class, hands it the pending stream and user data, then runs
// the plugin's create callback (which may replace the user data). A Lua error
// raised there deletes the half-made object on the way out.
template <class P, typename... Args> P* Make(Args&&... args)
{
    std::unique_ptr<P> object(new P(std::forward<Args>(args)...));
    Pending& pending = GetPending();
    object->fStream = pending.stream;
    object->fUserData = pending.userData;
    object->fStreamRef = LUA_NOREF;
    pending = Pending{nullptr, nullptr};

    KorvelObjectCallback r;
    if (KorvelObjectsStream::Read(object->fStream, kKorvelObjectMethodCreate, r) && r.callback)
    {
        void* userData = object->fUserData;
        {
            HandleBox box;
            As<KorvelObjectCreateCallback>(r.callback)(Box(box, object.get()), &userData);
        }
        object->fUserData = userData;
    }
    return object.release();
}

// --- factories, as the creators call them ---

ShapeObject* NewCircle(Qel_Allocator* allocator, ShapePath* path)
{
    return Make<KorvelObjectsCircleProxy>(allocator, path);
}
ShapeObject* NewPolygon(Qel_Allocator* allocator, ShapePath* path)
{
    return Make<KorvelObjectsPolygonProxy>(allocator, path);
}
ShapeObject* NewRoundedRect(Qel_Allocator* allocator, ShapePath* path)
{
    return Make<KorvelObjectsRoundedRectProxy>(allocator, path);
}
ShapeObject* NewMesh(Qel_Allocator* allocator, ShapePath* path)
{
    return Make<KorvelObjectsMeshProxy>(allocator, path);
}
RectObject* NewRect(Qel_Allocator* allocator, float width, float height)
{
    return Make<KorvelObjectsRectProxy>(allocator, RectPath::NewRect(allocator, width, height));
}
RectObject* NewImage(Qel_Allocator* allocator, float width, float height)
{
    return Make<KorvelObjectsImageProxy>(allocator, RectPath::NewRect(allocator, width, height));
}
RectObject* NewImageRect(Qel_Allocator* allocator, float width, float height)
{
    return Make<KorvelObjectsImageRectProxy>(allocator,
                                             RectPath::NewRect(allocator, width, height));
}
LineObject* NewLine(Qel_Allocator* allocator, OpenPath* path)
{
    return Make<KorvelObjectsLineProxy>(allocator, path);
}
GroupObject* NewGroup(Qel_Allocator* allocator)
{
    return Make<KorvelObjectsGroupProxy>(allocator, nullptr);
}
ContainerObject* NewContainer(Qel_Allocator* allocator, StageObject* stage, float width,
                              float height)
{
    return Make<KorvelObjectsContainerProxy>(allocator, stage, width, height);
}
TextObject* NewText(Qel_Allocator* allocator, Display& display, const char* text,
                    PlatformFont* font, float width, float height, const char* alignment)
{
    return Make<KorvelObjectsTextProxy>(allocator, display, text, font, width, height, alignment);
}
TextObject* NewEmbossedText(Qel_Allocator* allocator, Display& display, const char* text,
                            PlatformFont* font, float width, float height, const char* alignment)
{
    return Make<KorvelObjectsEmbossedTextProxy>(allocator, display, text, font, width, height,
                                                alignment);
}
SpriteObject* NewSprite(Qel_Allocator* allocator, RectPath* path, const ImageSheetHandle& sheet,
                        SpritePlayer& player)
{
    return Make<KorvelObjectsSpriteProxy>(path, allocator, sheet, player);
}

#ifdef QEL_HAS_EMITTER_OBJECT
const LuaProxyVTable& EmitterStock()
{
    return EmitterObjectProxyVTable::Constant();
}
typedef KorvelObjectsProxy<EmitterObject, ObjectFactory::kEmitter, &EmitterStock>
    KorvelObjectsEmitterProxy;
EmitterObject* NewEmitter(Qel_Allocator* allocator)
{
    return Make<KorvelObjectsEmitterProxy>(allocator);
}
#endif

#ifdef QEL_HAS_SNAPSHOT_OBJECT
const LuaProxyVTable& SnapshotStock()
{
    return SnapshotObjectProxyVTable::Constant();
}
typedef KorvelObjectsProxy<SnapshotObject, ObjectFactory::kSnapshot, &SnapshotStock>
    KorvelObjectsSnapshotProxy;
SnapshotObject* NewSnapshot(Qel_Allocator* allocator, Display& display, float width, float height)
{
    return Make<KorvelObjectsSnapshotProxy>(allocator, display, width, height);
}
#endif

// One kind as a push sees it.
struct KindInfo
{
    const char* exportName;
    const char* creator; // the display function
    ObjectFactory::Kind kind;
    ObjectFactory::Any factory; // null while the kind cannot be built
    const LuaProxyVTable* table;
};

template <typename F> ObjectFactory::Any AnyOf(F f)
{
    return reinterpret_cast<ObjectFactory::Any>(f);
}

template <class P> const LuaProxyVTable* TableOf()
{
    return &P::Table::Constant();
}

// Arms the display's factory and the pending values for one creator call and
// disarms both however the call ends.
class Armed
{
public:
    Armed(Display& display, const KindInfo& info, const std::uint8_t* stream, void* userData)
        : fDisplay(display)
    {
        GetPending() = Pending{stream, userData};
        fDisplay.SetPendingFactory(info.kind, info.factory);
    }
    ~Armed()
    {
        fDisplay.SetPendingFactory(ObjectFactory::kNone, nullptr);
        GetPending() = Pending{nullptr, nullptr};
    }
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;

private:
    Display& fDisplay;
};

int Fail(lua_State* L)
{
    lua_settop(L, 0);
    return 0;
}

int Push(lua_State* L, void* userData, const KorvelObjectsStreamSource* source,
         const KindInfo& info)
{
    if (!L)
    {
        return 0;
    }
    if (!source)
    {
        return Fail(L);
    }
    Runtime* runtime = LuaContext::GetRuntime(L);
    if (!runtime)
    {
        KorvelLog("ERROR: %s() called on a Lua state that no running game owns\n", info.exportName);
        return Fail(L);
    }
    if (!KorvelObjectsStream::PushFromSource(L, source))
    {
        return Fail(L);
    }
    // stream, the plugin's arguments
    lua_insert(L, 1);
    const auto* stream = static_cast<const std::uint8_t*>(lua_touserdata(L, 1));

    // The display's own table of creators: replacing display.newRect in a
    // script changes no plugin object. Pushed on the calling state (a
    // coroutine's push works its own stack).
    Display& display = runtime->GetDisplay();
    bool available = info.factory && display.PushLibrary(L);
    if (available)
    {
        lua_getfield(L, -1, info.creator);
        lua_remove(L, -2);
        available = lua_isfunction(L, -1);
    }
    if (!available)
    {
        KorvelLog("ERROR: display.%s() is not available\n", info.creator);
        return Fail(L);
    }
    // stream, creator, the plugin's arguments
    lua_insert(L, 2);
    {
        Armed armed(display, info, stream, userData);
        lua_call(L, lua_gettop(L) - 2, 1);
    }

    // stream, result
    DisplayObject* object = lua_istable(L, 2) ? DisplayObjectProxyVTable::GetObject(L, 2) : nullptr;
    if (!object)
    {
        return Fail(L);
    }
    auto* extension = dynamic_cast<KorvelObjectsExtension*>(object);
    if (&object->ProxyVTable() != info.table || !extension || extension->fStream != stream)
    {
        KorvelLog("ERROR: display.%s() made an object %s() cannot extend; it is removed\n",
                  info.creator, info.exportName);
        lua_getfield(L, 2, "removeSelf");
        if (lua_isfunction(L, -1))
        {
            lua_pushvalue(L, 2);
            lua_call(L, 1, 0);
        }
        return Fail(L);
    }
    // result, stream: the object's own reference keeps the stream while it lives.
    lua_insert(L, 1);
    extension->fStreamRef = luaL_ref(L, LUA_REGISTRYINDEX);
    return 1;
}

} // namespace KorvelObjectsLocal
} // namespace

} // namespace Qel

// Each export looks its helpers up in the engine's namespace (a using
// directive at file scope would reach every file built after this one).
#define QEL_PUSH(name, creator, kind, factory, proxy)                                              \
    KORVEL_EXPORT int KorvelObjectsPush##name(lua_State* L, void* userData,                        \
                                              const KorvelObjectsStreamSource* source)             \
    {                                                                                              \
        using namespace Qel;                                                                       \
        using namespace Qel::KorvelObjectsLocal;                                                   \
        static const KindInfo sInfo = {"KorvelObjectsPush" #name, creator, ObjectFactory::kind,    \
                                       AnyOf(&KorvelObjectsLocal::factory), TableOf<proxy>()};     \
        return Push(L, userData, source, sInfo);                                                   \
    }

#define QEL_PUSH_MISSING(name, creator, kind)                                                      \
    KORVEL_EXPORT int KorvelObjectsPush##name(lua_State* L, void* userData,                        \
                                              const KorvelObjectsStreamSource* source)             \
    {                                                                                              \
        using namespace Qel;                                                                       \
        using namespace Qel::KorvelObjectsLocal;                                                   \
        static const KindInfo sInfo = {"KorvelObjectsPush" #name, creator, ObjectFactory::kind,    \
                                       nullptr, nullptr};                                          \
        return Push(L, userData, source, sInfo);                                                   \
    }

QEL_PUSH(Circle, "newCircle", kCircle, NewCircle, KorvelObjectsCircleProxy)
QEL_PUSH(Container, "newContainer", kContainer, NewContainer, KorvelObjectsContainerProxy)
QEL_PUSH(EmbossedText, "newEmbossedText", kEmbossedText, NewEmbossedText,
         KorvelObjectsEmbossedTextProxy)
QEL_PUSH(Group, "newGroup", kGroup, NewGroup, KorvelObjectsGroupProxy)
QEL_PUSH(Image, "newImage", kImage, NewImage, KorvelObjectsImageProxy)
QEL_PUSH(ImageRect, "newImageRect", kImageRect, NewImageRect, KorvelObjectsImageRectProxy)
QEL_PUSH(Line, "newLine", kLine, NewLine, KorvelObjectsLineProxy)
QEL_PUSH(Mesh, "newMesh", kMesh, NewMesh, KorvelObjectsMeshProxy)
QEL_PUSH(Polygon, "newPolygon", kPolygon, NewPolygon, KorvelObjectsPolygonProxy)
QEL_PUSH(Rect, "newRect", kRect, NewRect, KorvelObjectsRectProxy)
QEL_PUSH(RoundedRect, "newRoundedRect", kRoundedRect, NewRoundedRect, KorvelObjectsRoundedRectProxy)
QEL_PUSH(Sprite, "newSprite", kSprite, NewSprite, KorvelObjectsSpriteProxy)
QEL_PUSH(Text, "newText", kText, NewText, KorvelObjectsTextProxy)
#ifdef QEL_HAS_EMITTER_OBJECT
QEL_PUSH(Emitter, "newEmitter", kEmitter, NewEmitter, KorvelObjectsEmitterProxy)
#else
QEL_PUSH_MISSING(Emitter, "newEmitter", kEmitter)
#endif
#ifdef QEL_HAS_SNAPSHOT_OBJECT
QEL_PUSH(Snapshot, "newSnapshot", kSnapshot, NewSnapshot, KorvelObjectsSnapshotProxy)
#else
QEL_PUSH_MISSING(Snapshot, "newSnapshot", kSnapshot)
#endif
