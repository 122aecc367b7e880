#pragma once

#include "Qel_TextObjectProxyVTable.hpp"

namespace Qel
{

// Properties of embossed text: setText, setSize, setEmbossColor, and the
// colour methods that make the emboss follow the text colour again.
class EmbossedTextObjectProxyVTable : public TextObjectProxyVTable
{
public:
    static const EmbossedTextObjectProxyVTable& Constant();

    int ValueForKey(lua_State* L, const LuaProxyable& object, const char* key) const override;
    const char* const* Keys(std::uint32_t& count) const override;
    const LuaProxyVTable& Parent() const override;

protected:
    EmbossedTextObjectProxyVTable() = default;
    ~EmbossedTextObjectProxyVTable() = default;
};

} // namespace Qel
