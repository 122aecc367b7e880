#pragma once

// Plugin objects: each kind's engine class, whose operations first look for
// the plugin's record in the object's method stream. Without a record an
// operation is the engine's own; with one it runs the plugin's before
// callback, the engine's operation unless skipped, then the after callback.
// Callbacks see the object as a handle in a box on the operation's stack.
// Nothing here allocates: the box lives on the stack and a record is copied
// out of its stream slot.

#include "KorvelLua.h"
#include "KorvelObjects.h"
#include "Qel_DisplayObject.hpp"
#include "Qel_GroupObject.hpp"
#include "Qel_HandleBox.hpp"
#include "Qel_HandleType.hpp"
#include "Qel_KorvelObjectsStream.hpp"
#include "Qel_LuaProxyVTable.hpp"
#include "Qel_Matrix.hpp"
#include "Qel_Rect.hpp"

#include <lua.hpp>

#include <cstdint>
#include <memory>
#include <utility>

namespace Qel
{

class Display;
class Renderer;

// What every plugin object holds besides its engine part.
class KorvelObjectsExtension
{
public:
    // The stream's block; null once finalized (the object is stock from then on).
    const std::uint8_t* fStream = nullptr;
    // The plugin's, handed to every callback.
    void* fUserData = nullptr;
    // The object's own registry reference to its stream, released at finalization.
    int fStreamRef = LUA_NOREF;

protected:
    ~KorvelObjectsExtension() = default;
};

namespace KorvelObjects
{

// The stream and user data a push hands to the factory that the creator calls.
struct Pending
{
    const std::uint8_t* stream;
    void* userData;
};
Pending& GetPending();

// The object in box, typed "DisplayObject" ("GroupObject" for a group).
inline KorvelObjectHandle Box(HandleBox& box, const DisplayObject* object)
{
    auto* o = const_cast<DisplayObject*>(object);
    return box.Add(o, GetDisplayObjectHandleType(), o->AsGroupObject() != nullptr);
}

// The second handle some operations add after the object's.
struct Extra
{
    void* object;
    HandleType* type;
};

struct Handles
{
    KorvelObjectHandle object;
    KorvelObjectHandle extra;
};

inline void AddHandles(HandleBox& box, const DisplayObject* self, const Extra* extra, Handles& h)
{
    h.object = Box(box, self);
    h.extra = extra ? box.Add(extra->object, extra->type) : 0;
}

// before, the engine operation (unless skipOriginal), after.
template <typename Call, typename Original>
void RunVoid(const DisplayObject* self, const std::uint8_t* stream, unsigned id, const Extra* extra,
             Call call, Original original)
{
    KorvelObjectVoidHooks r;
    if (!KorvelObjectsStream::Read(stream, id, r))
    {
        original();
        return;
    }
    HandleBox box;
    Handles h{0, 0};
    bool boxed = false;
    if (r.before)
    {
        AddHandles(box, self, extra, h);
        boxed = true;
        call(r.before, h);
        if (r.freshHandlePerCall)
        {
            box.Empty();
            boxed = false;
        }
    }
    if (!r.skipOriginal)
    {
        original();
    }
    if (r.after)
    {
        if (!boxed)
        {
            AddHandles(box, self, extra, h);
        }
        call(r.after, h);
    }
}

// As RunVoid with an answer: result starts at 0; a before leaving 0 answers
// false at once unless stopOnTrue, with which a before setting it answers true.
template <typename Call, typename Original>
bool RunBool(const DisplayObject* self, const std::uint8_t* stream, unsigned id, Call call,
             Original original)
{
    KorvelObjectBoolHooks r;
    if (!KorvelObjectsStream::Read(stream, id, r))
    {
        return original();
    }
    int result = 0;
    HandleBox box;
    Handles h{0, 0};
    bool boxed = false;
    if (r.before)
    {
        AddHandles(box, self, nullptr, h);
        boxed = true;
        call(r.before, h, &result);
        if (r.freshHandlePerCall)
        {
            box.Empty();
            boxed = false;
        }
        if ((r.stopOnTrue == 0) == (result == 0))
        {
            return result != 0;
        }
    }
    if (!r.skipOriginal)
    {
        result = original() ? 1 : 0;
    }
    if (r.after)
    {
        if (!boxed)
        {
            AddHandles(box, self, nullptr, h);
        }
        call(r.after, h, &result);
    }
    return result != 0;
}

// Matrices as callbacks see them: the identity written out, never marked.
inline KorvelObjectMatrix ToPlugin(const Matrix& m)
{
    if (m.IsIdentity())
    {
        return KorvelObjectMatrix{1.f, 0.f, 0.f, 0.f, 1.f, 0.f};
    }
    return KorvelObjectMatrix{m.a, m.b, m.tx, m.c, m.d, m.ty};
}

inline void FromPlugin(const KorvelObjectMatrix& p, Matrix& m)
{
    m = Matrix(p.a, p.b, p.tx, p.c, p.d, p.ty);
    if (p.a == 1.f && p.b == 0.f && p.tx == 0.f && p.c == 0.f && p.d == 1.f && p.ty == 0.f)
    {
        m.SetIdentity();
    }
}

// The number of values a read callback reported, cut to what it pushed.
int ClampReadCount(lua_State* L, int base, int result, const char* key);

template <typename F> F As(KorvelObjectFunction f)
{
    return reinterpret_cast<F>(f);
}

} // namespace KorvelObjects

// A kind's property table: property reads and writes through the plugin's
// records, everything else the kind's stock table (its parent).
template <class Proxy> class KorvelObjectsTable : public LuaProxyVTable
{
public:
    KorvelObjectsTable() = default;

    static const KorvelObjectsTable& Constant()
    {
        static const KorvelObjectsTable sTable;
        return sTable;
    }

    int ValueForKey(lua_State* L, const LuaProxyable& object, const char* key) const override
    {
        using namespace KorvelObjects;
        const Proxy& self = Proxy::Cast(object);
        KorvelObjectLookupHooks r;
        if (!KorvelObjectsStream::Read(self.fStream, kKorvelObjectMethodGetValue, r))
        {
            return Parent().ValueForKey(L, object, key);
        }
        const int base = lua_gettop(L);
        int result = 0;
        if (r.before)
        {
            {
                HandleBox box;
                As<KorvelObjectGetValueCallback>(r.before)(Box(box, &self), self.fUserData, L, key,
                                                           &result);
            }
            result = ClampReadCount(L, base, result, key);
            if (!r.neverStopEarly && (r.stopWhenEmpty == 0) == (result != 0))
            {
                return result;
            }
        }
        if (!r.skipOriginal)
        {
            result += Parent().ValueForKey(L, object, key);
        }
        if (r.after)
        {
            {
                HandleBox box;
                As<KorvelObjectGetValueCallback>(r.after)(Box(box, &self), self.fUserData, L, key,
                                                          &result);
            }
            result = ClampReadCount(L, base, result, key);
        }
        return result;
    }

    bool SetValueForKey(lua_State* L, LuaProxyable& object, const char* key,
                        int valueIndex) const override
    {
        using namespace KorvelObjects;
        const Proxy& self = Proxy::Cast(object);
        KorvelObjectLookupHooks r;
        if (!KorvelObjectsStream::Read(self.fStream, kKorvelObjectMethodSetValue, r))
        {
            return Parent().SetValueForKey(L, object, key, valueIndex);
        }
        int result = 0;
        if (r.before)
        {
            {
                HandleBox box;
                As<KorvelObjectSetValueCallback>(r.before)(Box(box, &self), self.fUserData, L, key,
                                                           valueIndex, &result);
            }
            if (!r.neverStopEarly && result != 0)
            {
                return true;
            }
        }
        if (!r.skipOriginal)
        {
            result = Parent().SetValueForKey(L, object, key, valueIndex) ? 1 : 0;
        }
        if (r.after)
        {
            HandleBox box;
            As<KorvelObjectSetValueCallback>(r.after)(Box(box, &self), self.fUserData, L, key,
                                                      valueIndex, &result);
        }
        return result != 0;
    }

    const LuaProxyVTable& Parent() const override { return Proxy::StockTable(); }
};

// A kind's plugin class over its engine class Base. Stock returns the kind's
// stock property table; Kind tells kinds of one engine class apart.
template <class Base, int Kind, const LuaProxyVTable& (*Stock)()>
class KorvelObjectsProxy : public Base, public KorvelObjectsExtension
{
public:
    typedef KorvelObjectsProxy Self;
    typedef KorvelObjectsTable<Self> Table;

    template <typename... Args>
    explicit KorvelObjectsProxy(Args&&... args) : Base(std::forward<Args>(args)...)
    {
        // The plugin's class may prepare otherwise: in the preparation walk.
        this->SetPropertyFlag(DisplayObject::kPreparesInTransformWalk, false);
    }

    static const LuaProxyVTable& StockTable() { return Stock(); }
    // An object whose property table is Table.
    static const Self& Cast(const LuaProxyable& object)
    {
        return static_cast<const Self&>(static_cast<const DisplayObject&>(object));
    }

    bool UpdateTransform(const Matrix& parentToDstSpace) override
    {
        using namespace KorvelObjects;
        KorvelObjectMatrix parent = ToPlugin(parentToDstSpace);
        return RunBool(
            this, fStream, kKorvelObjectMethodUpdateTransform,
            [&](KorvelObjectFunction f, const Handles& h, int* result)
            { As<KorvelObjectParentMatrixCallback>(f)(h.object, fUserData, &parent, result); },
            [&] { return Base::UpdateTransform(parentToDstSpace); });
    }

    void Prepare(const Display& display) override
    {
        using namespace KorvelObjects;
        RunVoid(
            this, fStream, kKorvelObjectMethodPrepare, nullptr,
            [&](KorvelObjectFunction f, const Handles& h)
            { As<KorvelObjectPlainCallback>(f)(h.object, fUserData); },
            [&] { Base::Prepare(display); });
    }

    void Translate(float dx, float dy) override
    {
        using namespace KorvelObjects;
        RunVoid(
            this, fStream, kKorvelObjectMethodTranslate, nullptr,
            [&](KorvelObjectFunction f, const Handles& h)
            { As<KorvelObjectTranslateCallback>(f)(h.object, fUserData, dx, dy); },
            [&] { Base::Translate(dx, dy); });
    }

    void Draw(Renderer& renderer) const override
    {
        using namespace KorvelObjects;
        const Extra extra{&renderer, GetRendererHandleType()};
        RunVoid(
            this, fStream, kKorvelObjectMethodDraw, &extra,
            [&](KorvelObjectFunction f, const Handles& h)
            {
                As<KorvelObjectDrawCallback>(f)(h.object, fUserData,
                                                reinterpret_cast<KorvelRenderer>(h.extra));
            },
            [&] { Base::Draw(renderer); });
    }

    void GetSelfBounds(Rect& rect) const override
    {
        using namespace KorvelObjects;
        RunVoid(
            this, fStream, kKorvelObjectMethodGetSelfBounds, nullptr,
            [&](KorvelObjectFunction f, const Handles& h)
            {
                As<KorvelObjectBoundsCallback>(f)(h.object, fUserData, &rect.xMin, &rect.yMin,
                                                  &rect.xMax, &rect.yMax);
            },
            [&] { Base::GetSelfBounds(rect); });
    }

    void GetSelfBoundsForAnchor(Rect& rect) const override
    {
        using namespace KorvelObjects;
        RunVoid(
            this, fStream, kKorvelObjectMethodGetSelfBoundsForAnchor, nullptr,
            [&](KorvelObjectFunction f, const Handles& h)
            {
                As<KorvelObjectBoundsCallback>(f)(h.object, fUserData, &rect.xMin, &rect.yMin,
                                                  &rect.xMax, &rect.yMax);
            },
            [&] { Base::GetSelfBoundsForAnchor(rect); });
    }

    // The plugin's finalize callback, the engine's finalization (the "finalize"
    // event), then the stream is let go: the object is stock from here on.
    void FinalizeSelf(lua_State* L) override
    {
        using namespace KorvelObjects;
        KorvelObjectCallback r;
        if (KorvelObjectsStream::Read(fStream, kKorvelObjectMethodFinalize, r) && r.callback)
        {
            HandleBox box;
            As<KorvelObjectPlainCallback>(r.callback)(Box(box, this), fUserData);
        }
        Base::FinalizeSelf(L);
        const int ref = fStreamRef;
        fStreamRef = LUA_NOREF;
        fStream = nullptr;
        luaL_unref(L, LUA_REGISTRYINDEX, ref);
    }

    bool HitTest(float contentX, float contentY) override
    {
        using namespace KorvelObjects;
        return RunBool(
            this, fStream, kKorvelObjectMethodHitTest,
            [&](KorvelObjectFunction f, const Handles& h, int* result) {
                As<KorvelObjectHitTestCallback>(f)(h.object, fUserData, contentX, contentY, result);
            },
            [&] { return Base::HitTest(contentX, contentY); });
    }

    // The callbacks get a copy of the matrix, written back after each.
    void DidUpdateTransform(Matrix& srcToDstSpace) override
    {
        using namespace KorvelObjects;
        RunVoid(
            this, fStream, kKorvelObjectMethodDidUpdateTransform, nullptr,
            [&](KorvelObjectFunction f, const Handles& h)
            {
                KorvelObjectMatrix m = ToPlugin(srcToDstSpace);
                As<KorvelObjectMatrixCallback>(f)(h.object, fUserData, &m);
                FromPlugin(m, srcToDstSpace);
            },
            [&] { Base::DidUpdateTransform(srcToDstSpace); });
    }

    void Scale(float sx, float sy, bool isNewValue) override
    {
        using namespace KorvelObjects;
        RunVoid(
            this, fStream, kKorvelObjectMethodScale, nullptr,
            [&](KorvelObjectFunction f, const Handles& h)
            { As<KorvelObjectScaleCallback>(f)(h.object, fUserData, sx, sy, isNewValue ? 1 : 0); },
            [&] { Base::Scale(sx, sy, isNewValue); });
    }

    void Rotate(float deltaDegrees) override
    {
        using namespace KorvelObjects;
        RunVoid(
            this, fStream, kKorvelObjectMethodRotate, nullptr,
            [&](KorvelObjectFunction f, const Handles& h)
            { As<KorvelObjectRotateCallback>(f)(h.object, fUserData, deltaDegrees); },
            [&] { Base::Rotate(deltaDegrees); });
    }

    void DidMoveOffscreen() override
    {
        using namespace KorvelObjects;
        RunVoid(
            this, fStream, kKorvelObjectMethodDidMoveOffscreen, nullptr,
            [&](KorvelObjectFunction f, const Handles& h)
            { As<KorvelObjectPlainCallback>(f)(h.object, fUserData); },
            [&] { Base::DidMoveOffscreen(); });
    }

    void WillMoveOnscreen() override
    {
        using namespace KorvelObjects;
        RunVoid(
            this, fStream, kKorvelObjectMethodWillMoveOnscreen, nullptr,
            [&](KorvelObjectFunction f, const Handles& h)
            { As<KorvelObjectPlainCallback>(f)(h.object, fUserData); },
            [&] { Base::WillMoveOnscreen(); });
    }

    bool CanCull() const override
    {
        using namespace KorvelObjects;
        return RunBool(
            this, fStream, kKorvelObjectMethodCanCull,
            [&](KorvelObjectFunction f, const Handles& h, int* result)
            { As<KorvelObjectBoolCallback>(f)(h.object, fUserData, result); },
            [&] { return Base::CanCull(); });
    }

    bool CanHitTest() const override
    {
        using namespace KorvelObjects;
        return RunBool(
            this, fStream, kKorvelObjectMethodCanHitTest,
            [&](KorvelObjectFunction f, const Handles& h, int* result)
            { As<KorvelObjectBoolCallback>(f)(h.object, fUserData, result); },
            [&] { return Base::CanHitTest(); });
    }

    void DidInsert(lua_State* L, GroupObject* parent) override
    {
        using namespace KorvelObjects;
        const Extra extra{static_cast<DisplayObject*>(parent), GetGroupObjectHandleType()};
        RunVoid(
            this, fStream, kKorvelObjectMethodDidInsert, &extra,
            [&](KorvelObjectFunction f, const Handles& h)
            { As<KorvelObjectParentCallback>(f)(h.object, fUserData, L, h.extra); },
            [&] { Base::DidInsert(L, parent); });
    }

    void DidRemove(lua_State* L, GroupObject* parent) override
    {
        using namespace KorvelObjects;
        const Extra extra{static_cast<DisplayObject*>(parent), GetGroupObjectHandleType()};
        RunVoid(
            this, fStream, kKorvelObjectMethodDidRemove, &extra,
            [&](KorvelObjectFunction f, const Handles& h)
            { As<KorvelObjectParentCallback>(f)(h.object, fUserData, L, h.extra); },
            [&] { Base::DidRemove(L, parent); });
    }

    // With shareCallerHandles the object is boxed in the sender's box, so
    // what the receiver reserves there lives until the sender returns; a
    // full sender's box gives way to one of the receiver's own.
    void ReceiveMessage(void* a, void* b, void* c) override
    {
        using namespace KorvelObjects;
        KorvelObjectMessageHook r;
        if (!KorvelObjectsStream::Read(fStream, kKorvelObjectMethodMessage, r) || !r.callback)
        {
            return;
        }
        auto callback = As<KorvelObjectMessageCallback>(r.callback);
        if (r.shareCallerHandles)
        {
            if (HandleBox* caller = HandleBox::Current())
            {
                if (KorvelObjectHandle h = Box(*caller, this))
                {
                    callback(h, fUserData, a, b, c);
                    return;
                }
            }
        }
        HandleBox box;
        callback(Box(box, this), fUserData, a, b, c);
    }

    const LuaProxyVTable& ProxyVTable() const override { return Table::Constant(); }
};

// The Group kind also extends the insertion and removal of children.
template <int Kind, const LuaProxyVTable& (*Stock)()>
class KorvelObjectsGroupKind : public KorvelObjectsProxy<GroupObject, Kind, Stock>
{
public:
    typedef KorvelObjectsProxy<GroupObject, Kind, Stock> Proxy;
    using Proxy::Proxy;

    void DidInsertChild(bool changedParent) override
    {
        using namespace KorvelObjects;
        RunVoid(
            this, this->fStream, kKorvelObjectMethodDidInsertChild, nullptr,
            [&](KorvelObjectFunction f, const Handles& h) {
                As<KorvelObjectInsertChildCallback>(f)(h.object, this->fUserData,
                                                       changedParent ? 1 : 0);
            },
            [&] { GroupObject::DidInsertChild(changedParent); });
    }

    void DidRemoveChild() override
    {
        using namespace KorvelObjects;
        RunVoid(
            this, this->fStream, kKorvelObjectMethodDidRemoveChild, nullptr,
            [&](KorvelObjectFunction f, const Handles& h)
            { As<KorvelObjectPlainCallback>(f)(h.object, this->fUserData); },
            [&] { GroupObject::DidRemoveChild(); });
    }
};

} // namespace Qel
