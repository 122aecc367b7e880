/*
 * Keeps a process-wide linked list of handle types and makes one record per kind on demand. A
 * getter's first call allocates its record and puts it at the head of the list; later calls return
 * the same pointer, so types are compared by address. Accepts makes that comparison along the
 * parent chain.
 */
#include "Qel_HandleType.hpp"

namespace Qel
{

namespace
{

HandleType* sFirstType = nullptr;

} // namespace

void HandleType::Register(HandleType* parentType)
{
    parent = parentType;
    next = sFirstType;
    sFirstType = this;
    registered = true;
}

HandleType* HandleType::EnsureRegistered()
{
    if (!registered)
    {
        Register(nullptr);
    }
    return this;
}

bool HandleType::Accepts(const HandleType* t) const
{
    // The walk goes up from t: if A is the parent of B, A accepts B but B does not accept A.
    for (; t; t = t->parent)
    {
        if (t == this)
        {
            return true;
        }
    }
    return false;
}

HandleType* HandleType::First()
{
    return sFirstType;
}

#define QEL_HANDLE_TYPE(getter, typeName)                                                          \
    HandleType* getter()                                                                           \
    {                                                                                              \
        static HandleType* type = (new HandleType(typeName))->EnsureRegistered();                  \
        return type;                                                                               \
    }

QEL_HANDLE_TYPE(GetDisplayObjectHandleType, "DisplayObject")
QEL_HANDLE_TYPE(GetGroupObjectHandleType, "GroupObject")
QEL_HANDLE_TYPE(GetRendererHandleType, "Renderer")
QEL_HANDLE_TYPE(GetRenderDataHandleType, "RenderData")
QEL_HANDLE_TYPE(GetShaderHandleType, "Shader")
QEL_HANDLE_TYPE(GetCommandBufferHandleType, "CommandBuffer")

#undef QEL_HANDLE_TYPE

} // namespace Qel
