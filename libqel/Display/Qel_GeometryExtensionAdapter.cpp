/*
 * Lets scripts inspect and fill the extra vertex and instance attributes of a geometry through a
 * Lua userdata. Attach finds a format by name and gives the geometry an extension block; Push
 * hands out the userdata for that block, whose metatable routes reads, writes and collection to
 * the functions here. The userdata's record and the block point at each other without owning, so
 * whichever ends first has to null the other's pointer: Finalize does it for Lua, ReleaseProxy for
 * the geometry. Functions that use the block test the link first.
 */
#include "Qel_GeometryExtensionAdapter.hpp"

#include "KorvelLua.h"
#include "Qel_Display.hpp"
#include "Qel_DisplayObject.hpp"
#include "Qel_FormatExtensionList.hpp"
#include "Qel_Geometry.hpp"
#include "Qel_Lua.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaNumber.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_ShaderFactory.hpp"
#include "Qel_WeakProxyTable.hpp"

#include <lua.hpp>

#include <cstring>
#include <memory>
#include <vector>

namespace Qel
{

// The record inside the Lua userdata; the geometry's extension block points
// back at it. Either side cuts the link when it goes first.
class LuaUserdataProxy
{
public:
    // Borrowed pointers, both null once the link is cut. The record itself is Lua's memory, so it
    // must not be deleted from this side.
    DisplayObject* fObject;
    Geometry* fGeometry;
    bool fFill;
};

namespace
{
namespace GeometryExtensionAdapterLocal
{

const char kMetatableName[] = "Qel.GeometryExtension";
// Registry key of the weak table record -> userdata.
const char kProxies = 0;

LuaUserdataProxy* ToRecord(lua_State* L, int index)
{
    // A wrong argument raises a Lua error and does not return, so callers need no null test on the
    // record.
    return static_cast<LuaUserdataProxy*>(luaL_checkudata(L, index, kMetatableName));
}

// The live block of the userdata at index, or null once cut loose.
Geometry::ExtensionBlock* BlockOf(lua_State* L, int index, LuaUserdataProxy** outRecord = nullptr)
{
    LuaUserdataProxy* record = ToRecord(L, index);
    // Filled in before the link is tested, so the caller has the record even when the block comes
    // back null.
    if (outRecord)
    {
        *outRecord = record;
    }
    return record->fGeometry ? record->fGeometry->GetExtensionBlock() : nullptr;
}

// Index of an instance-rate group among the block's instance data buffers.
std::size_t InstanceSlot(const FormatExtensionList& list, int group)
{
    // The block keeps buffers for instance-rate groups alone, so the other groups before this one
    // are not counted: with groups vertex, instance, instance, group 2 has slot 1.
    std::size_t slot = 0;
    for (int g = 0; g < group; ++g)
    {
        slot += list.GetGroups()[g].IsInstanceRate() ? 1 : 0;
    }
    return slot;
}

int GetAttributeDetails(lua_State* L)
{
    Geometry::ExtensionBlock* block = BlockOf(L, 1);
    const char* name = luaL_checkstring(L, 2);
    FormatExtensionList* list = block ? block->fList.get() : nullptr;
    if (!list)
    {
        KorvelLuaWarning(L, "No extension bound.");
        lua_pushnil(L);
        return 1;
    }
    const int index = list->FindName(name);
    if (index < 0)
    {
        KorvelLuaWarning(L, "No attribute named %s.", name);
        lua_pushnil(L);
        return 1;
    }
    const FormatExtensionList::Attribute& attribute = list->GetAttributes()[index];
    lua_createtable(L, 0, 4);
    lua_pushstring(L, attribute.fType == 0 ? "byte" : "float");
    lua_setfield(L, -2, "type");
    lua_pushinteger(L, lua_Integer(attribute.GetComponents()));
    lua_setfield(L, -2, "components");
    lua_pushinteger(L, lua_Integer(attribute.GetOffset()));
    lua_setfield(L, -2, "offset");
    // The field is present only when true; otherwise a script reads nil, which tests as false.
    if (attribute.IsNormalized())
    {
        lua_pushboolean(L, 1);
        lua_setfield(L, -2, "normalized");
    }
    return 1;
}

int SetAttributeValue(lua_State* L)
{
    LuaUserdataProxy* record = nullptr;
    Geometry::ExtensionBlock* block = BlockOf(L, 1, &record);
    // The index counts from 1, and the component values start at argument 4.
    const lua_Integer index = Qel::LuaNumber::ToInt64(Qel::LuaNumber::CheckFinite(L, 2));
    const char* name = luaL_checkstring(L, 3);
    FormatExtensionList* list = block ? block->fList.get() : nullptr;
    if (!list)
    {
        KorvelLuaWarning(L, "No extension bound.");
        return 0;
    }
    if (index < 1)
    {
        KorvelLuaWarning(L, "Index is non-positive");
        return 0;
    }
    const int attributeIndex = list->FindName(name);
    if (attributeIndex < 0)
    {
        KorvelLuaWarning(L, "No attribute named %s.", name);
        return 0;
    }
    const FormatExtensionList::Attribute& attribute = list->GetAttributes()[attributeIndex];

    // Every component the attribute has is written: those the call leaves
    // out are 0.
    const std::uint32_t components = attribute.GetComponents();
    // Values are gathered here first, so an argument error in a later component leaves the buffers
    // untouched. Sixteen bytes hold four floats.
    unsigned char bytes[16] = {};
    for (std::uint32_t c = 0; c < components; ++c)
    {
        const int arg = 4 + int(c);
        const double value = lua_isnoneornil(L, arg) ? 0.0 : luaL_checknumber(L, arg);
        // As a byte, 1.9 is stored as 1, 300 as 44 and -1 as 255. The range test comes before the
        // cast because converting a double that does not fit is undefined in C++; such a value, or
        // NaN, is stored as 0.
        if (attribute.fType == 0)
        {
            // Truncated toward zero; what does not fit a byte keeps its low bits.
            bytes[c] = static_cast<unsigned char>(
                static_cast<long long>(value > -9.0e18 && value < 9.0e18 ? value : 0.0));
        }
        else
        {
            const float f = static_cast<float>(value);
            std::memcpy(bytes + 4 * c, &f, sizeof f);
        }
    }
    const std::uint32_t size = attribute.GetSize();

    const int groupIndex = list->FindGroup(std::uint32_t(attributeIndex));
    const FormatExtensionList::Group& group = list->GetGroups()[groupIndex];
    if (group.IsInstanceRate())
    {
        // When the group has no size of its own, the attribute's size is the step from one value
        // to the next. With a stride of 12 and an offset of 4, index 3 starts at byte 28.
        const std::size_t slot = InstanceSlot(*list, groupIndex);
        const std::uint32_t stride = group.fSize ? group.fSize : size;
        const FormatExtensionList::Attribute& first =
            list->GetAttributes()[list->FirstAttributeOfGroup(std::uint32_t(groupIndex))];
        const std::uint64_t start =
            std::uint64_t(index - 1) * stride + std::uint64_t(attribute.GetOffset());
        // Two limits apply. The buffer never shrinks, so after the count is lowered it can be
        // longer than the data in use, and limit keeps writes within the current count; the size
        // test keeps them within the memory itself.
        const std::uint64_t limit = group.GetDataSize(block->fInstanceCount, first);
        if (slot >= block->fInstanceData.size() || start + size > limit ||
            start + size > block->fInstanceData[slot].size())
        {
            KorvelLuaWarning(L, "Index is out of bounds");
            return 0;
        }
        std::memcpy(block->fInstanceData[slot].data() + start, bytes, size);
    }
    else
    {
        // Each vertex's extension data takes up extra whole Vertex slots, so that is the step
        // between indices, and the attribute's offset counts from the start of those slots. With
        // extra at 0 there is nowhere to write.
        const std::uint32_t extra = list->ExtraVertexCount();
        const std::uint64_t unit = std::uint64_t(extra) * sizeof(Geometry::Vertex);
        const std::uint64_t start = std::uint64_t(index - 1) * unit + attribute.GetOffset();
        const std::uint64_t available =
            std::uint64_t(block->fExtendedVertices.size()) * sizeof(Geometry::Vertex);
        if (extra == 0 || start + size > available)
        {
            KorvelLuaWarning(L, "Index %d is out of bounds.", int(index > 0x7FFFFFFF ? -1 : index));
            return 0;
        }
        std::memcpy(reinterpret_cast<unsigned char*>(block->fExtendedVertices.data()) + start,
                    bytes, size);
    }
    // The bytes alone do not tell the object that its geometry changed, so it is flagged here.
    if (record->fObject)
    {
        record->fObject->Invalidate(DisplayObject::kGeometryFlag);
    }
    return 0;
}

int Index(lua_State* L)
{
    LuaUserdataProxy* record = nullptr;
    Geometry::ExtensionBlock* block = BlockOf(L, 1, &record);
    const char* key = lua_tostring(L, 2);
    if (!block || !key)
    {
        return 0;
    }
    if (std::strcmp(key, "instances") == 0)
    {
        FormatExtensionList* list = block->fList.get();
        // Reports 0 when the block does not use instancing, whatever count is stored.
        lua_pushinteger(
            L, Geometry::UsesInstancing(block, list) ? lua_Integer(block->fInstanceCount) : 0);
        return 1;
    }
    if (std::strcmp(key, "getAttributeDetails") == 0)
    {
        Lua::PushCachedFunction(L, &GetAttributeDetails);
        return 1;
    }
    if (std::strcmp(key, "setAttributeValue") == 0)
    {
        Lua::PushCachedFunction(L, &SetAttributeValue);
        return 1;
    }
    if (std::strcmp(key, "_properties") == 0)
    {
        lua_pushfstring(
            L, "\"instances\": %d",
            Geometry::UsesInstancing(block, block->fList.get()) ? int(block->fInstanceCount) : 0);
        return 1;
    }
    // Pushing nothing makes the script read nil, for an unknown key here and for every key once
    // the link is cut.
    return 0;
}

void SetInstances(lua_State* L, LuaUserdataProxy& record, Geometry::ExtensionBlock* block,
                  int valueIndex)
{
    FormatExtensionList* list = block ? block->fList.get() : nullptr;
    if (!list)
    {
        KorvelLuaWarning(L, "Unable to assign instances without extension.");
        return;
    }
    // lua_tonumber gives 0 for a value that is no number, so such an assignment sets the count to
    // 0.
    const lua_Integer n = Qel::LuaNumber::ToInt64(lua_tonumber(L, valueIndex));
    if (n < 0)
    {
        KorvelLuaWarning(L, "Negative instance count");
        return;
    }
    if (block->fInstanceData.empty() && !list->HasInstanceRateData())
    {
        KorvelLuaWarning(L, "Extension has no instance-rate members.");
        return;
    }
    // Each instance group's buffer in vertices, bounded like any geometry so
    // that a wild count cannot ask for gigabytes.
    const std::uint64_t count = std::uint64_t(n);
    // The sizes of all groups are worked out before the block is changed, so a refused count
    // leaves the old count and data in place.
    std::vector<std::size_t> sizes;
    for (std::uint32_t g = 0; g < list->GetGroupCount(); ++g)
    {
        const FormatExtensionList::Group& group = list->GetGroups()[g];
        if (!group.IsInstanceRate())
        {
            continue;
        }
        const FormatExtensionList::Attribute& first =
            list->GetAttributes()[list->FirstAttributeOfGroup(g)];
        // A divisor makes several instances share one value, so the count is divided and rounded
        // up: 10 instances with divisor 4 need 3 values. A window group reads fCount neighbouring
        // values from each position, so the last one needs fCount - 1 more: 3 values with fCount 4
        // take up 6.
        const std::uint64_t values = (count + group.fDivisor - 1) / group.fDivisor;
        const std::uint64_t bytes =
            group.IsWindow() ? (values + group.fCount - 1) * first.GetSize() : values * group.fSize;
        const std::uint64_t vertices =
            (bytes + sizeof(Geometry::Vertex) - 1) / sizeof(Geometry::Vertex);
        // The count is tested as well as the size. For a huge count the unsigned arithmetic above
        // can wrap to a small size, and the first test refuses it regardless.
        if (count > Geometry::kMaxCount || vertices > Geometry::kMaxCount)
        {
            KorvelLuaWarning(L, "Unable to assign %d instances: too many",
                             int(n > 0x7FFFFFFF ? -1 : n));
            return;
        }
        sizes.push_back(std::size_t(vertices) * sizeof(Geometry::Vertex));
    }
    // One buffer for each instance-rate group, in group order, which is the order InstanceSlot
    // counts in and sizes was filled in.
    if (block->fInstanceData.empty())
    {
        block->fInstanceData.resize(list->InstanceGroupCount());
    }
    block->fInstanceCount = std::uint32_t(count);
    for (std::size_t slot = 0; slot < sizes.size() && slot < block->fInstanceData.size(); ++slot)
    {
        // Grows, never shrinks; the new bytes are zero.
        std::vector<std::uint8_t>& data = block->fInstanceData[slot];
        if (sizes[slot] > data.size())
        {
            data.resize(sizes[slot], 0);
        }
    }
    if (record.fObject)
    {
        record.fObject->Invalidate(DisplayObject::kGeometryFlag);
    }
}

int NewIndex(lua_State* L)
{
    LuaUserdataProxy* record = nullptr;
    Geometry::ExtensionBlock* block = BlockOf(L, 1, &record);
    const char* key = lua_tostring(L, 2);
    // Other keys are ignored silently, and so is every assignment once the link is cut. A geometry
    // without a block still gets the warning from SetInstances.
    if (record->fGeometry && key && std::strcmp(key, "instances") == 0)
    {
        SetInstances(L, *record, block, 3);
    }
    return 0;
}

int Finalize(lua_State* L)
{
    LuaUserdataProxy* record = ToRecord(L, 1);
    Geometry::ExtensionBlock* block =
        record->fGeometry ? record->fGeometry->GetExtensionBlock() : nullptr;
    // Clears the block's pointer only if it names this record, so that collecting one userdata
    // cannot unlink another that the block has since been given.
    if (block && block->fProxy == record)
    {
        block->fProxy = nullptr;
    }
    record->fGeometry = nullptr;
    record->fObject = nullptr;
    return 0;
}

int ToString(lua_State* L)
{
    // Uses the userdata's address and not the record's fields, so it also works after the link is
    // cut.
    lua_pushfstring(L, "ExtensionData: %p", lua_topointer(L, 1));
    return 1;
}

// The null pair ends the list. Without the __gc entry a collected record would leave the block's
// fProxy dangling.
const luaL_Reg kMethods[] = {{"__index", &Index},
                             {"__newindex", &NewIndex},
                             {"__gc", &Finalize},
                             {"__tostring", &ToString},
                             {nullptr, nullptr}};

} // namespace GeometryExtensionAdapterLocal
} // namespace

void GeometryExtensionAdapter::Push(lua_State* L, DisplayObject& object, Geometry& geometry,
                                    bool fill)
{
    using namespace GeometryExtensionAdapterLocal;
    Geometry::ExtensionBlock* block = geometry.GetExtensionBlock();
    // Without an extension the script gets nil, so one value is pushed on this path too.
    if (!block)
    {
        lua_pushnil(L);
        return;
    }
    if (block->fProxy)
    {
        // While the earlier userdata is alive it is pushed again, so scripts comparing two reads
        // see the same object.
        if (WeakProxyTable::PushRecorded(L, &kProxies, block->fProxy, block->fProxy))
        {
            return;
        }
        // Lua drops a dying userdata from a table with weak values before it runs __gc, so the
        // record can still be there although the lookup failed. Cutting it loose now means its
        // later Finalize finds null and leaves the new record alone.
        block->fProxy->fGeometry = nullptr;
        block->fProxy->fObject = nullptr;
        block->fProxy = nullptr;
    }
    auto* record = static_cast<LuaUserdataProxy*>(
        WeakProxyTable::NewBox(L, sizeof(LuaUserdataProxy), kMetatableName, kMethods));
    // The fields are set before the block is linked to the record, so nobody reaches a half-filled
    // one through fProxy.
    record->fObject = &object;
    record->fGeometry = &geometry;
    record->fFill = fill;
    block->fProxy = record;
    WeakProxyTable::Record(L, &kProxies, record);
}

void GeometryExtensionAdapter::Attach(lua_State* L, DisplayObject& object, Geometry& geometry,
                                      bool fill, std::uint32_t vertexCount, int valueIndex,
                                      const char* owner)
{
    const char* name = lua_tostring(L, valueIndex);
    Runtime* runtime = LuaContext::GetRuntime(L);
    ShaderFactory* factory = runtime ? runtime->GetDisplay().GetShaderFactory() : nullptr;
    // A missing runtime, factory or name ends in a null list, so all of these failures share the
    // warning below.
    std::shared_ptr<FormatExtensionList> list =
        factory && name ? factory->FindVertexExtension(name) : nullptr;
    if (!list)
    {
        KorvelLuaWarning(L, "Unable to find attribute `%s`", name ? name : "(null)");
        return;
    }
    // An extension is never replaced: its buffers are laid out for the list it has, and the second
    // request leaves it as it is.
    if (geometry.GetExtensionList())
    {
        KorvelLuaWarning(L, "%s object already has a %s extension.\n", owner,
                         fill ? "fill" : "stroke");
        return;
    }
    Geometry::ExtensionBlock* block = geometry.EnsureExtension();
    block->SetExtensionList(list);
    // The larger of the two counts is used, so the extension data covers every vertex the geometry
    // has allocated, not just those asked for.
    const std::uint32_t count = vertexCount > geometry.GetVerticesAllocated()
                                    ? vertexCount
                                    : geometry.GetVerticesAllocated();
    // Has to follow SetExtensionList, because the room each vertex needs comes from the list.
    Resize(geometry, count);
    object.Invalidate(DisplayObject::kGeometryFlag);
}

void GeometryExtensionAdapter::Resize(Geometry& geometry, std::uint32_t vertexCount)
{
    if (Geometry::ExtensionBlock* block = geometry.GetExtensionBlock())
    {
        // A count above the limit leaves the existing data at its old size, without a warning.
        if (vertexCount <= Geometry::kMaxCount)
        {
            block->UpdateData(false, vertexCount);
        }
    }
}

void GeometryExtensionAdapter::ReleaseProxy(Geometry& geometry)
{
    Geometry::ExtensionBlock* block = geometry.GetExtensionBlock();
    // Has to run while the geometry still exists and before it or the object goes away. A script
    // may keep the userdata longer; it then reads nil and its methods warn that no extension is
    // bound. The block's list and data stay.
    if (block && block->fProxy)
    {
        block->fProxy->fGeometry = nullptr;
        block->fProxy->fObject = nullptr;
        block->fProxy = nullptr;
    }
}

} // namespace Qel
