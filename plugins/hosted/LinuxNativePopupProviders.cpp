// The "activity" and "social" popups of native.showPopup: a share sheet
// offering Copy, Save Image and Cancel, and the social compose sheet, which
// has no accounts on this system.
#include "LinuxNativePopupProviders.hpp"

#include "KorvelLibrary.h"
#include "KorvelLua.h"
#include "services/Qel_HostedPluginHost.hpp"
#include "services/Qel_LocalServices.hpp"
#include "services/Qel_PluginSupport.hpp"
#include "services/Qel_ScriptedAnswers.hpp"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using Qel::LocalServices;

namespace Korvel
{

namespace
{

// Gives Lua two popup providers, each a table with canShowPopup and showPopup built by
// PushProvider. For "activity", showPopup reads the options, stores texts, images and listener in
// gSheet, and shows the sheet. A button press or a scripted answer then leads to Complete, which
// carries out the choice, clears the sheet and posts the listener's event for a later frame. For
// "social", showPopup checks the service and posts a "cancelled" event straight away, without
// touching gSheet. The posted callback deletes the listener reference after its event.
const char* const kActivityTypes[] = {"UIActivityTypePostToFacebook",
                                      "UIActivityTypePostToTwitter",
                                      "UIActivityTypePostToWeibo",
                                      "UIActivityTypeMessage",
                                      "UIActivityTypeMail",
                                      "UIActivityTypePrint",
                                      "UIActivityTypeCopyToPasteboard",
                                      "UIActivityTypeAssignToContact",
                                      "UIActivityTypeSaveToCameraRoll",
                                      "UIActivityTypeAddToReadingList",
                                      "UIActivityTypePostToFlickr",
                                      "UIActivityTypePostToVimeo",
                                      "UIActivityTypePostToTencentWeibo",
                                      "UIActivityTypeAirDrop"};

const char* const kServices[] = {"twitter", "facebook", "sinaWeibo", "tencentWeibo"};

// These two must stay spelled as in kActivityTypes: Perform acts on them, the excludedActivities
// option is compared with them, and an activity absent from that list reaches the listener without
// a name.
const char kCopy[] = "UIActivityTypeCopyToPasteboard";
const char kSaveImage[] = "UIActivityTypeSaveToCameraRoll";

// The sheet on screen (one at a time), its listener and what it shares.
struct Sheet
{
    LocalServices* services = nullptr;
    // An owned reference, or null when the script gave no usable listener. Complete takes it out
    // of here and passes it to the callback that deletes it.
    KorvelLuaRef listener = nullptr;
    bool open = false;
    std::vector<std::string> texts;  // strings and URLs, in order
    std::vector<std::string> images; // image files, in order
    std::shared_ptr<Qel::OverlaySheet> view;
};

Sheet gSheet;

Qel::LinuxPlatform* PlatformOf(LocalServices* services)
{
    return services ? dynamic_cast<Qel::LinuxPlatform*>(&services->GetRuntime().Platform())
                    : nullptr;
}

// Carries out the activity chosen: Copy puts the texts on the clipboard
// (the window's, or the overlay's own without a window), Save Image writes
// the images as PNG files into the pictures folder.
void Perform(const std::string& activity)
{
    Qel::LinuxPlatform* platform = PlatformOf(gSheet.services);
    if (!platform)
    {
        return;
    }
    if (activity == kCopy)
    {
        std::string text;
        for (const std::string& t : gSheet.texts)
        {
            // A newline goes in only once something is gathered: "a" and "b" give "a", a newline
            // and "b", while a leading empty text adds no blank line.
            text += (text.empty() ? "" : "\n") + t;
        }
        platform->GetOverlay().SetClipboardText(text);
        KorvelLog("[activity] copied %d item(s) to the %s\n", int(gSheet.texts.size()),
                  platform->GetOverlay().GetHost() ? "clipboard" : "run's own clipboard");
    }
    else if (activity == kSaveImage)
    {
        for (const std::string& path : gSheet.images)
        {
            // Full size: no screen limit applies to a saved picture.
            Qel::LinuxFileBitmap bitmap(path.c_str(), false, Qel::LinuxFileBitmap::Limits());
            if (!platform->AddBitmapToPhotoLibrary(&bitmap))
            {
                KorvelLog("WARNING: [activity] the image could not be saved: %s\n",
                          platform->GetLastSaveError());
            }
        }
    }
}

// Leaves the event table on top of the stack, ready for the dispatch that follows. Each value is
// pushed above the table, which makes the table -2 for lua_setfield. A null activity adds no
// field, so the script reads nil.
void PushEvent(lua_State* L, const char* type, const char* action, const char* activity)
{
    KorvelLuaNewEvent(L, KorvelEventPopupName());
    lua_pushstring(L, type);
    lua_setfield(L, -2, KorvelEventTypeKey());
    if (activity)
    {
        lua_pushstring(L, activity);
        lua_setfield(L, -2, "activity");
    }
    lua_pushstring(L, action);
    lua_setfield(L, -2, "action");
}

// Completes the sheet on a later frame, on the main state.
void Complete(const std::string& action, const std::string* activity)
{
    // Makes completion happen once per sheet: a second press or answer finds open false and does
    // nothing.
    if (!gSheet.open || !gSheet.services)
    {
        return;
    }
    if (activity)
    {
        // Runs before the lists are cleared below, since it reads texts and images from gSheet.
        Perform(*activity);
    }
    gSheet.open = false;
    // Ownership moves to this local and gSheet.listener becomes null, so a sheet opened before the
    // callback runs can store its own listener without clashing with this one.
    KorvelLuaRef listener = gSheet.listener;
    gSheet.listener = nullptr;
    gSheet.texts.clear();
    gSheet.images.clear();
    if (gSheet.view)
    {
        // Hidden now, freed on a later frame: this may run inside its touch.
        std::shared_ptr<Qel::OverlaySheet> view = gSheet.view;
        gSheet.view.reset();
        view->Hide();
        gSheet.services->Post(0, [view](lua_State*) {});
    }
    Qel::ScriptedAnswers::Popup() = nullptr;
    // activity may point into the list held by the view's press handler, which is one more reason
    // for the view to outlive the block above. A cancelled sheet gives an empty string here, and
    // that becomes a missing activity field.
    const std::string lua =
        activity ? LinuxActivityPluginUtils::ToLuaActivityType(*activity) : std::string();
    LocalServices* services = gSheet.services;
    // The lambda copies the strings and the services pointer, because the arguments may be gone
    // and gSheet may describe another sheet by the time it runs.
    services->Post(0,
                   [listener, action, lua, services](lua_State*)
                   {
                       if (!listener)
                       {
                           return;
                       }
                       lua_State* L = services->MainState();
                       PushEvent(L, "activity", action.c_str(),
                                 lua.empty() ? nullptr : lua.c_str());
                       KorvelLuaDispatchEvent(L, listener, 0);
                       // The callback is the last owner of the reference, so it deletes it only
                       // after the dispatch that still needs it.
                       KorvelLuaDeleteRef(L, listener);
                   });
}

int PushProvider(lua_State* L, lua_CFunction canShow, lua_CFunction show)
{
    const char* name = lua_tostring(L, 1);
    KorvelLibraryProviderDefine(L, "native.popup");
    if (!KorvelLibraryProviderNew(L, "native.popup", name ? name : "", "org.korvel"))
    {
        // Used when no provider object was made, so the two lua_setfield calls still have a table
        // at -2.
        lua_newtable(L);
    }
    Qel::PluginSupport::PushFunction(L, canShow);
    lua_setfield(L, -2, "canShowPopup");
    Qel::PluginSupport::PushFunction(L, show);
    lua_setfield(L, -2, "showPopup");
    return 1;
}

// Raises the message at the position of the script that called the popup
// function (the native library's wrapper sits in between).
int RaiseError(lua_State* L, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    // Level 0 is the running C function, level 1 the wrapper and level 2 the script. The position
    // text and the message are pushed one after the other and joined into one string.
    luaL_where(L, 2);
    // Lua's own formatter knows only a few conversions such as %s, %d and %f, without widths or
    // precision, so messages must keep to those.
    lua_pushvfstring(L, format, arguments);
    va_end(arguments);
    lua_concat(L, 2);
    return lua_error(L);
}

bool IsService(const char* service)
{
    for (const char* s : kServices)
    {
        if (service && !std::strcmp(s, service))
        {
            return true;
        }
    }
    return false;
}

} // namespace

// ------------------------------------------------------------ utilities

std::string LinuxActivityPluginUtils::ToLuaActivityType(const std::string& type)
{
    // A known type comes back unchanged and an unknown one as an empty string, which Complete
    // turns into an event without an activity field.
    for (const char* t : kActivityTypes)
    {
        if (type == t)
        {
            return type;
        }
    }
    return std::string();
}

// Turns the option into a bit mask: up 1, down 2, left 4, right 8, and 15 for all four. "left"
// gives 4, { "up", "left" } gives 1 | 4 = 5, and a missing option or an empty table gives 15. The
// result is never 0.
int LinuxActivityPluginUtils::ArrowDirections(lua_State* L, int index)
{
    auto one = [](const char* s)
    {
        if (!std::strcmp(s, "up"))
        {
            return 1;
        }
        if (!std::strcmp(s, "down"))
        {
            return 2;
        }
        if (!std::strcmp(s, "left"))
        {
            return 4;
        }
        if (!std::strcmp(s, "right"))
        {
            return 8;
        }
        return 15; // "any" and any other word
    };
    int mask = 15;
    switch (lua_type(L, index))
    {
    case LUA_TNUMBER:
    {
        const double n = lua_tonumber(L, index);
        // The range is tested before the cast, because converting NaN or a value too large for int
        // is undefined in C++. A number in range loses its fraction: 4.7 gives 4.
        mask = std::isfinite(n) && std::fabs(n) < 2147483647.0 ? static_cast<int>(n) : 15;
        break;
    }
    case LUA_TSTRING:
        mask = one(lua_tostring(L, index));
        break;
    case LUA_TTABLE:
    {
        mask = 0;
        const int count = static_cast<int>(lua_objlen(L, index));
        for (int i = 1; i <= count; ++i)
        {
            lua_rawgeti(L, index, i);
            if (lua_type(L, -1) == LUA_TSTRING)
            {
                const int bit = one(lua_tostring(L, -1));
                // one() answers 15 both for "any" and for an unknown word, so the text is compared
                // again: { "up", "sideways" } stays 1, while { "up", "any" } becomes 15.
                mask |= bit == 15 && std::strcmp(lua_tostring(L, -1), "any") ? 0 : bit;
            }
            lua_pop(L, 1);
        }
        break;
    }
    default:
        break;
    }
    return mask == 0 ? 15 : mask;
}

// ------------------------------------------------------------ activity

int LinuxActivityNativePopupProvider::Open(lua_State* L)
{
    return PushProvider(L, &canShowPopup, &showPopup);
}

int LinuxActivityNativePopupProvider::canShowPopup(lua_State* L)
{
    lua_pushboolean(L, lua_type(L, 2) == LUA_TNONE || lua_type(L, 2) != LUA_TSTRING ||
                           lua_tostring(L, 2) != nullptr);
    return 1;
}

int LinuxActivityNativePopupProvider::showPopup(lua_State* L)
{
    if (!lua_istable(L, 2))
    {
        return RaiseError(L, "native.showPopup( %s, options ). The 2nd 'options' param is required",
                          "activity");
    }
    int items = 0;
    std::vector<std::string> texts;
    std::vector<std::string> images;
    lua_getfield(L, 2, "items");
    if (lua_istable(L, -1))
    {
        const int list = lua_gettop(L);
        const int count = static_cast<int>(lua_objlen(L, list));
        for (int i = 1; i <= count; ++i)
        {
            lua_rawgeti(L, list, i);
            if (!lua_istable(L, -1))
            {
                KorvelLog("WARNING: [%s] Cannot process item at index (%d). It's a %s instead of a "
                          "table.\n",
                          "options.items", i, luaL_typename(L, -1));
                lua_pop(L, 1);
                continue;
            }
            lua_getfield(L, -1, "type");
            // The item is at -2 here, below the type just pushed. After this call the item is at
            // -3, the type at -2 and the value at -1, and the lua_pop of 3 at the end of the pass
            // removes them together.
            lua_getfield(L, -2, "value");
            const char* type = lua_type(L, -2) == LUA_TSTRING ? lua_tostring(L, -2) : nullptr;
            if (lua_isnil(L, -2))
            {
                KorvelLog("WARNING: [%s] The item at index(%d) is missing the 'type' property.\n",
                          "options.items", i);
            }
            else
            {
                bool ok = false;
                if (type && (!std::strcmp(type, "string") || !std::strcmp(type, "url")))
                {
                    // Numbers are accepted as text: a value of 42 is shared as "42". The
                    // conversion changes only the stack slot, not the script's table, and the
                    // length is kept so that embedded zero bytes survive.
                    ok = lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER;
                    if (ok)
                    {
                        size_t length = 0;
                        const char* text = lua_tolstring(L, -1, &length);
                        texts.emplace_back(text, length);
                    }
                }
                else if (type && !std::strcmp(type, "image"))
                {
                    ok = lua_istable(L, -1);
                    if (ok)
                    {
                        // The value table is on top of the stack and goes to system.pathForTable;
                        // the image is accepted only when the call reports 1 and a string is
                        // there.
                        ok = KorvelLibraryCallFunction(L, "system", "pathForTable", "t>s",
                                                       lua_gettop(L)) == 1 &&
                             lua_isstring(L, -1);
                        if (ok)
                        {
                            images.emplace_back(lua_tostring(L, -1));
                        }
                        lua_pop(L, ok ? 1 : 0);
                    }
                }
                if (ok)
                {
                    ++items;
                }
                else
                {
                    KorvelLog("WARNING: [%s] The item type(%s) at index(%d) is not supported.\n",
                              "options.items", type ? type : luaL_typename(L, -2), i);
                }
            }
            lua_pop(L, 3);
        }
    }
    lua_pop(L, 1);
    bool copyExcluded = false;
    bool saveExcluded = false;
    lua_getfield(L, 2, "excludedActivities");
    if (lua_istable(L, -1))
    {
        const int count = static_cast<int>(lua_objlen(L, -1));
        for (int i = 1; i <= count; ++i)
        {
            lua_rawgeti(L, -1, i);
            if (lua_type(L, -1) != LUA_TSTRING)
            {
                KorvelLog("WARNING: [%s] Item at index (%d) was not a valid activity string.\n",
                          "options.excludedActivities", i);
            }
            else
            {
                copyExcluded = copyExcluded || !std::strcmp(lua_tostring(L, -1), kCopy);
                saveExcluded = saveExcluded || !std::strcmp(lua_tostring(L, -1), kSaveImage);
            }
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    // The popover's anchor: all four coordinates numbers, else not given.
    bool hasOrigin = false;
    float origin[4] = {0, 0, 0, 0};
    lua_getfield(L, 2, "origin");
    if (lua_istable(L, -1))
    {
        const char* const keys[] = {"xMin", "yMin", "xMax", "yMax"};
        hasOrigin = true;
        for (int i = 0; i < 4; ++i)
        {
            lua_getfield(L, -1, keys[i]);
            // One coordinate that is missing or not a number makes the whole origin count as not
            // given, and whatever was read into the other slots is then not used.
            hasOrigin = hasOrigin && lua_type(L, -1) == LUA_TNUMBER;
            origin[i] = float(lua_tonumber(L, -1));
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    LocalServices* services = LocalServices::Get(L);
    if (!services)
    {
        return 0;
    }
    // A sheet still open is cancelled by the new one.
    if (gSheet.open)
    {
        // Must come before gSheet is filled: Complete still needs the old listener and view, and
        // it also removes the old scripted answer handler.
        Complete("cancelled", nullptr);
    }
    lua_getfield(L, 2, "listener");
    KorvelLuaRef listener = KorvelLuaIsListener(L, -1, "popup") ? KorvelLuaNewRef(L, -1) : nullptr;
    lua_pop(L, 1);
    lua_getfield(L, 2, "permittedArrowDirections");
    const int arrows = LinuxActivityPluginUtils::ArrowDirections(L, lua_gettop(L));
    lua_pop(L, 1);
    gSheet.services = services;
    gSheet.listener = listener;
    gSheet.open = true;
    gSheet.texts = texts;
    gSheet.images = images;
    services->AddShutdownHook(&gSheet,
                              []
                              {
                                  gSheet = Sheet();
                                  Qel::ScriptedAnswers::Popup() = nullptr;
                              });
    // The activities this sheet can carry out, then Cancel.
    std::vector<std::pair<std::string, std::string>> offered;
    // The order of this list sets the button order and the index a press is matched by. With texts
    // and images and nothing excluded, Copy is 0, Save Image 1 and Cancel 2.
    if (!texts.empty() && !copyExcluded)
    {
        offered.emplace_back("Copy", kCopy);
    }
    if (!images.empty() && !saveExcluded)
    {
        offered.emplace_back("Save Image", kSaveImage);
    }
    std::string names;
    for (const auto& o : offered)
    {
        names += o.first + ", ";
    }
    names += "Cancel";
    Qel::ScriptedAnswers::Popup() = [](const std::string& action, const std::string* activity)
    {
        if (!gSheet.open)
        {
            return false;
        }
        Complete(action, action == "sent" ? activity : nullptr);
        return true;
    };
    Qel::LinuxPlatform* platform = PlatformOf(services);
    // Without this platform there is no view, yet the sheet stays open in gSheet and a scripted
    // answer can still complete it.
    if (platform)
    {
        auto view = std::make_shared<Qel::OverlaySheet>(platform->GetOverlay(),
                                                        Qel::OverlaySheet::kActionSheet);
        std::string preview = texts.empty() ? std::string() : texts.front();
        // Limits the preview to 120 bytes: a longer text keeps its first 117 and gets three dots,
        // so 150 bytes become 117 + 3 = 120. Copy still uses the full text.
        if (preview.size() > 120)
        {
            preview = preview.substr(0, 117) + "...";
        }
        view->SetTitle(items == 1 ? "Share 1 item" : "Share " + std::to_string(items) + " items");
        view->SetMessage(preview);
        for (const auto& o : offered)
        {
            view->AddButton(o.first);
        }
        view->AddButton("Cancel", true);
        // Not a phone: a popover from "origin", or from the middle of the
        // bottom edge without one.
        Qel::Display& display = services->GetRuntime().GetDisplay();
        // The shorter side decides, so orientation does not matter: 1920 by 1080 is tested as 1080
        // and gets an anchor, 1280 by 720 as 720 and gets none.
        if (std::min(display.DeviceWidth(), display.DeviceHeight()) >= 768)
        {
            double sx = 1, sy = 1;
            services->PointsToPixels(sx, sy);
            // Both corners start at the same point, which gives an anchor of zero width and
            // height. On a 1024 by 768 display that is (512, 768) before scaling.
            float x0 = float(display.DeviceWidth()) / 2.f, y0 = float(display.DeviceHeight());
            float x1 = x0, y1 = y0;
            if (hasOrigin)
            {
                x0 = origin[0];
                y0 = origin[1];
                x1 = origin[2];
                y1 = origin[3];
                display.ContentToScreen(x0, y0);
                display.ContentToScreen(x1, y1);
            }
            // The smaller coordinate and the absolute difference give a proper rectangle even when
            // the corners come in reverse: x values 300 and 100 yield left 100 and width 200, each
            // then multiplied by sx.
            view->SetAnchor(float(std::min(x0, x1) * sx), float(std::min(y0, y1) * sy),
                            float(std::fabs(x1 - x0) * sx), float(std::fabs(y1 - y0) * sy));
        }
        view->SetOnPress(
            [offered](int index)
            {
                // An index past the list belongs to Cancel, which was added last; that and a
                // negative index count as cancelled. The list was captured by copy, as a press can
                // come after showPopup has returned.
                if (index >= 0 && index < int(offered.size()))
                {
                    Complete("sent", &offered[std::size_t(index)].second);
                }
                else
                {
                    Complete("cancelled", nullptr);
                }
            });
        view->Show();
        // Keeps the view alive once the local pointer goes out of scope, until Complete or the
        // shutdown hook releases it.
        gSheet.view = view;
    }
    KorvelLog("[activity] the share sheet is shown with %d item(s): %s (arrows %d)\n", items,
              names.c_str(), arrows);
    return 0;
}

// ------------------------------------------------------------ social

int LinuxSocialNativePopupProvider::Open(lua_State* L)
{
    return PushProvider(L, &canShowPopup, &showPopup);
}

int LinuxSocialNativePopupProvider::canShowPopup(lua_State* L)
{
    // The service is taken from the last argument, however many there are. With "social" alone,
    // that word itself is tested and refused by the service check below.
    const int last = lua_gettop(L);
    if (lua_type(L, last) != LUA_TSTRING)
    {
        return RaiseError(L,
                          "native.canShowPopup( '%s' ) expects 2 arguments `popupType`, `service`. "
                          "For example: native.canShowPopup( '%s', '%s' )",
                          "social", "social", "twitter");
    }
    if (!IsService(lua_tostring(L, last)))
    {
        return RaiseError(L,
                          "native.canShowPopup( '%s' ): the service must be one of \"twitter\", "
                          "\"facebook\", \"sinaWeibo\" or \"tencentWeibo\"",
                          "social");
    }
    // No social accounts are set up on this system.
    lua_pushboolean(L, 0);
    return 1;
}

int LinuxSocialNativePopupProvider::showPopup(lua_State* L)
{
    if (!lua_istable(L, 2))
    {
        return RaiseError(L, "native.showPopup( %s, options ). The 2nd 'options' param is required",
                          "social");
    }
    // The service is checked before the listener is kept, so an error keeps
    // nothing.
    lua_getfield(L, 2, "service");
    if (lua_type(L, -1) != LUA_TSTRING)
    {
        return RaiseError(L, "native.showPopup( %s ) service expected, got nil", "social");
    }
    const std::string service = lua_tostring(L, -1);
    lua_pop(L, 1);
    if (!IsService(service.c_str()))
    {
        return RaiseError(L,
                          "native.showPopup( %s ): the service must be one of \"twitter\", "
                          "\"facebook\", \"sinaWeibo\" or \"tencentWeibo\"",
                          "social");
    }
    lua_getfield(L, 2, "message");
    if (lua_type(L, -1) == LUA_TSTRING && service == "facebook")
    {
        KorvelLuaWarning(L,
                         "native.showPopup( %s ) cannot accept pre-filled messages for Facebook as "
                         "of iOS 8.0. The service's platform policy asks for the user's own words.",
                         "social");
    }
    lua_pop(L, 1);
    LocalServices* services = LocalServices::Get(L);
    lua_getfield(L, 2, "listener");
    // No reference is made without services, since nothing could then deliver the event or delete
    // the reference.
    KorvelLuaRef listener =
        services && KorvelLuaIsListener(L, -1, "popup") ? KorvelLuaNewRef(L, -1) : nullptr;
    lua_pop(L, 1);
    if (!listener)
    {
        return 0;
    }
    // Without an account the compose sheet closes at once: "cancelled".
    services->Post(0,
                   [listener, services](lua_State*)
                   {
                       lua_State* main = services->MainState();
                       PushEvent(main, "social", "cancelled", nullptr);
                       KorvelLuaDispatchEvent(main, listener, 0);
                       KorvelLuaDeleteRef(main, listener);
                   });
    return 0;
}

} // namespace Korvel

// The name follows Lua's luaopen_ convention, in which the dots of a module name become
// underscores, so it has to change together with the module name.
KORVEL_EXPORT int luaopen_KorvelProvider_native_popup_activity(lua_State* L)
{
    return Korvel::LinuxActivityNativePopupProvider::Open(L);
}

KORVEL_EXPORT int luaopen_KorvelProvider_native_popup_social(lua_State* L)
{
    return Korvel::LinuxSocialNativePopupProvider::Open(L);
}
