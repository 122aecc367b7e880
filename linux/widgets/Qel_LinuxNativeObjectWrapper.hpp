#pragma once

#include "KorvelNativeObject.h"
#include "widgets/Qel_LinuxDisplayObject.hpp"

#include <cstdint>
#include <vector>

namespace Qel
{

// A plugin's own view (KorvelPushNativeObject): a native object whose
// picture the plugin's `draw` callback fills and whose keys its `getValue`
// and `setValue` answer before the base keys. It takes the shared native
// property table, so reads and writes on its Lua table reach the plugin;
// `release` runs once, when the object is deleted.
class LinuxNativeObjectWrapper : public LinuxDisplayObject
{
public:
    LinuxNativeObjectWrapper(const Rect& bounds, OverlayLayer& overlay,
                             const KorvelNativeObjectCallbacks& callbacks);
    ~LinuxNativeObjectWrapper() override;

    const LuaProxyVTable& ProxyVTable() const override;

    // MNativeProperties: the plugin's keys, then the base keys.
    int ValueForKey(lua_State* L, const char* key) const override;
    bool SetValueForKey(lua_State* L, const char* key, int valueIndex) override;
    // getNativeProperty / setNativeProperty talk to the plugin as well.
    int GetNativeProperty(lua_State* L, const char* key) const override;
    bool SetNativeProperty(lua_State* L, const char* key, int valueIndex) override;

    // MOverlayItem
    void Paint(OverlayImage& image) override;
    bool Refresh() override;

private:
    // Sizes the picture to the view's frame (cleared when it changes) and
    // lets the plugin draw; true when the picture is new or changed.
    bool DrawPicture();

    KorvelNativeObjectCallbacks fCallbacks;
    std::vector<std::uint8_t> fPixels;
    int fWidth = 0;
    int fHeight = 0;
};

} // namespace Qel
