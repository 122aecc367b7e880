#pragma once

namespace Qel
{

// One static record per kind of object the engine hands to plugins as a handle.
// Records are registered lazily (EnsureRegistered) and live for the process.
struct HandleType
{
    explicit HandleType(const char* typeName)
        : next(nullptr), parent(nullptr), name(typeName), registered(false)
    {
    }

    // Links the record into the global list of types with the given parent.
    void Register(HandleType* parentType);
    // Registers with no parent the first time; returns this.
    HandleType* EnsureRegistered();
    // True when this type is t or one of t's ancestors.
    bool Accepts(const HandleType* t) const;

    HandleType* next;
    HandleType* parent;
    const char* name;
    bool registered;

    // Head of the global list of registered types.
    static HandleType* First();
};

HandleType* GetDisplayObjectHandleType();
HandleType* GetGroupObjectHandleType();
HandleType* GetRendererHandleType();
HandleType* GetRenderDataHandleType();
HandleType* GetShaderHandleType();
HandleType* GetCommandBufferHandleType();

} // namespace Qel
