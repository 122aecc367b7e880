/*
 * Shows a map without map data: the region is a centre and two spans in degrees, painted as a grid
 * with the user's dot and the markers on top. Lua gets its functions from ValueForKey; they check
 * the object and the arguments, then call the member of the same purpose. ToPixels and
 * ToCoordinate work from the same region fields, so drawing, hit testing and taps agree. Setters
 * that alter the picture end in InvalidateView, and Paint rebuilds it from the fields. Address
 * lookups are answered with an error, through callbacks posted to the overlay.
 */
#include "widgets/Qel_LinuxMapViewObject.hpp"

#include "Display/Qel_HitEvent.hpp"
#include "Qel_Display.hpp"
#include "Qel_DisplayObjectProxyVTable.hpp"
#include "Qel_Log.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaLibSystem.hpp"
#include "Qel_LuaNumber.hpp"
#include "Qel_LuaResource.hpp"
#include "Qel_MapEvents.hpp"
#include "Qel_NativeObjectProxyVTable.hpp"
#include "Qel_String.hpp"
#include "app/Qel_LinuxPlatform.hpp"
#include "graphics/Qel_LinuxFileBitmap.hpp"
#include "input/Qel_SensorInput.hpp"
#include "system/Qel_LinuxDevice.hpp"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace Qel
{

namespace
{
namespace LinuxMapViewObjectLocal
{

// The region a new map shows (the values are single-precision constants).
const float kStartLatitude = 37.47f;
const float kStartLongitude = 122.12f;
const float kStartSpan = 0.01f;
// The narrowest span shown (about ten centimetres): below it a degree's
// fraction is lost in the double's precision.
const double kMinSpan = 1e-6;
// Grid lines drawn across each axis at most.
const int kMaxGridLines = 64;
// A touch that ends within this many pixels of its start is a tap.
const double kTapSlop = 10.0;
const char kNoGeocoding[] = "Geocoding is not available on this device";
const int kNoGeocodingCode = -1;
const char kBadImage[] = "The image file specified was not valid.";

// Pin size in points: a round head on a stick whose tip is the point.
const double kPinHeadRadius = 7.0;
const double kPinHeight = 30.0;

// Accepts a function, or a table whose field `method` is a function. The stack is left as it was
// found, and a negative index works because it is used before anything is pushed.
bool IsListenerFor(lua_State* L, int index, const char* method)
{
    if (lua_isfunction(L, index))
    {
        return true;
    }
    if (!lua_istable(L, index))
    {
        return false;
    }
    lua_getfield(L, index, method);
    const bool ok = lua_isfunction(L, -1);
    lua_pop(L, 1);
    return ok;
}

// Comparing the vtable's address is the type check that makes the cast below valid. The Lua
// functions return no values when this gives null, rather than raising an error.
LinuxMapViewObject* Self(lua_State* L)
{
    if (!lua_istable(L, 1))
    {
        return nullptr;
    }
    DisplayObject* object = DisplayObjectProxyVTable::GetObject(L, 1);
    if (!object || &object->ProxyVTable() != &NativeMapViewProxyVTable::Constant())
    {
        return nullptr;
    }
    return static_cast<LinuxMapViewObject*>(object);
}

// Values given to the map pass through single precision; NaN, the
// infinities and numbers beyond a float are refused.
double Single(lua_State* L, int index)
{
    float value = 0.f;
    if (!LuaNumber::ToFiniteFloat(LuaNumber::CheckFinite(L, index), value))
    {
        // Raises a Lua error and does not come back, so a value such as 1e39, too large for a
        // float, never reaches the map.
        luaL_argerror(L, index, "finite number expected");
    }
    return double(value);
}

int GetUserLocationMethod(lua_State* L)
{
    if (LinuxMapViewObject* map = Self(L))
    {
        return map->GetUserLocation(L);
    }
    return 0;
}

int SetRegionMethod(lua_State* L)
{
    if (LinuxMapViewObject* map = Self(L))
    {
        // The four numbers are converted before SetRegion is entered, so one bad argument leaves
        // the region untouched.
        map->SetRegion(Single(L, 2), Single(L, 3), Single(L, 4), Single(L, 5));
    }
    return 0;
}

int SetCenterMethod(lua_State* L)
{
    if (LinuxMapViewObject* map = Self(L))
    {
        map->SetCenter(Single(L, 2), Single(L, 3));
    }
    return 0;
}

int RequestLocationMethod(lua_State* L)
{
    LinuxMapViewObject* map = Self(L);
    return map ? map->RequestLocation(L) : 0;
}

int GetAddressLocationMethod(lua_State* L)
{
    LinuxMapViewObject* map = Self(L);
    return map ? map->GetAddressLocation(L) : 0;
}

int AddMarkerMethod(lua_State* L)
{
    LinuxMapViewObject* map = Self(L);
    return map ? map->AddMarker(L) : 0;
}

int RemoveMarkerMethod(lua_State* L)
{
    LinuxMapViewObject* map = Self(L);
    // The id is taken from the last argument, whatever stands between it and the map. Called with
    // the map alone, the last argument is a table and nothing happens.
    const int last = lua_gettop(L);
    if (map && last >= 1 && lua_type(L, last) == LUA_TNUMBER)
    {
        map->RemoveMarker(int(Qel::LuaNumber::ToInt64(lua_tonumber(L, last))));
    }
    return 0;
}

int RemoveAllMarkersMethod(lua_State* L)
{
    if (LinuxMapViewObject* map = Self(L))
    {
        map->RemoveAllMarkers();
    }
    return 0;
}

int NearestAddressMethod(lua_State* L)
{
    LinuxMapViewObject* map = Self(L);
    return map ? map->NearestAddress(L) : 0;
}

// ValueForKey searches this table by name, so a new row is enough to make a function reachable
// from Lua.
const struct
{
    const char* name;
    lua_CFunction function;
} kMethods[] = {
    {"getUserLocation", &GetUserLocationMethod},
    {"setRegion", &SetRegionMethod},
    {"setCenter", &SetCenterMethod},
    {"requestLocation", &RequestLocationMethod},
    {"getAddressLocation", &GetAddressLocationMethod},
    {"addMarker", &AddMarkerMethod},
    {"removeMarker", &RemoveMarkerMethod},
    {"removeAllMarkers", &RemoveAllMarkersMethod},
    {"nearestAddress", &NearestAddressMethod},
};

// Indexed by fMapType, so the order must match the numbers that SetValueForKey stores: 0, 1 and 2.
const char* const kMapTypeNames[] = {"standard", "satellite", "hybrid"};

} // namespace LinuxMapViewObjectLocal
} // namespace

LinuxMapViewObject::LinuxMapViewObject(const Rect& bounds, const LinuxPlatform& platform)
    : LinuxDisplayObject(bounds, platform.GetOverlay()), fPlatform(platform),
      fCenterLatitude(LinuxMapViewObjectLocal::kStartLatitude),
      fCenterLongitude(LinuxMapViewObjectLocal::kStartLongitude),
      fLatitudeSpan(LinuxMapViewObjectLocal::kStartSpan),
      fLongitudeSpan(LinuxMapViewObjectLocal::kStartSpan)
{
}

LinuxMapViewObject::~LinuxMapViewObject()
{
    // Undoes the registration made in Initialize, which handed out this pointer. The manager is
    // looked up again because there may be none.
    if (fObserving)
    {
        if (KorvelSystemResourceManager* resources = Resources())
        {
            resources->RemoveObserver(this, "Location");
        }
    }
}

// Self compares against this same constant, so without this override the Lua functions would
// refuse the object.
const LuaProxyVTable& LinuxMapViewObject::ProxyVTable() const
{
    return NativeMapViewProxyVTable::Constant();
}

// Null when the device has no sensor input; callers treat that like having no location fix.
KorvelSystemResourceManager* LinuxMapViewObject::Resources() const
{
    SensorInput* sensors = fPlatform.GetLinuxDevice().GetSensorInput();
    return sensors ? &sensors->GetResources() : nullptr;
}

bool LinuxMapViewObject::Initialize()
{
    const bool ok = LinuxDisplayObject::Initialize();
    // The flag is set only once a manager was found, so a call made without one can be repeated
    // later and still register, and repeated calls do not register twice.
    if (!fObserving)
    {
        if (KorvelSystemResourceManager* resources = Resources())
        {
            // Only to redraw the user's dot: the fix itself is read from the
            // manager.
            resources->AddObserver(this, "Location");
            fObserving = true;
        }
    }
    return ok;
}

// ------------------------------------------------------------ keys

int LinuxMapViewObject::ValueForKey(lua_State* L, const char* key) const
{
    using namespace LinuxMapViewObjectLocal;
    if (!std::strcmp(key, "mapType"))
    {
        lua_pushstring(L, kMapTypeNames[fMapType]);
        return 1;
    }
    if (!std::strcmp(key, "isZoomEnabled"))
    {
        lua_pushboolean(L, fZoomEnabled ? 1 : 0);
        return 1;
    }
    if (!std::strcmp(key, "isScrollEnabled"))
    {
        lua_pushboolean(L, fScrollEnabled ? 1 : 0);
        return 1;
    }
    if (!std::strcmp(key, "isLocationUpdating"))
    {
        lua_pushboolean(L, fShowsUserLocation ? 1 : 0);
        return 1;
    }
    if (!std::strcmp(key, "isLocationVisible"))
    {
        bool visible = false;
        const KorvelSystemResourceManager* resources = Resources();
        const KorvelSystemResourceManager::LocationFix* fix =
            resources ? resources->LastLocation() : nullptr;
        // A fix can only come from a manager, so testing `fix` also covers the use of `resources`
        // after it.
        if (fShowsUserLocation && fix && !resources->IsLocationDenied())
        {
            // The edges count as visible. With a latitude span of 0.01 the user may be up to 0.005
            // degrees north or south of the centre.
            visible = std::fabs(fix->latitude - fCenterLatitude) <= fLatitudeSpan / 2.0 &&
                      std::fabs(fix->longitude - fCenterLongitude) <= fLongitudeSpan / 2.0;
        }
        lua_pushboolean(L, visible ? 1 : 0);
        return 1;
    }
    // Method names are tried after the map's own properties and before the base class, so a base
    // key with the same name as a method would be hidden.
    for (const auto& method : kMethods)
    {
        if (!std::strcmp(key, method.name))
        {
            lua_pushcfunction(L, method.function);
            return 1;
        }
    }
    return LinuxDisplayObject::ValueForKey(L, key);
}

bool LinuxMapViewObject::SetValueForKey(lua_State* L, const char* key, int valueIndex)
{
    if (!std::strcmp(key, "mapType"))
    {
        // A value that is not a string leaves the type as it is, yet the key still counts as
        // handled. An unknown name selects the standard map.
        if (lua_type(L, valueIndex) == LUA_TSTRING)
        {
            const char* name = lua_tostring(L, valueIndex);
            fMapType = !std::strcmp(name, "satellite") ? 1 : !std::strcmp(name, "hybrid") ? 2 : 0;
            InvalidateView();
        }
        return true;
    }
    if (!std::strcmp(key, "isZoomEnabled"))
    {
        fZoomEnabled = lua_toboolean(L, valueIndex) != 0;
        return true;
    }
    if (!std::strcmp(key, "isScrollEnabled"))
    {
        fScrollEnabled = lua_toboolean(L, valueIndex) != 0;
        return true;
    }
    if (!std::strcmp(key, "isLocationUpdating"))
    {
        fShowsUserLocation = lua_toboolean(L, valueIndex) != 0;
        InvalidateView();
        return true;
    }
    if (!std::strcmp(key, "isLocationVisible"))
    {
        return true; // read-only
    }
    return LinuxDisplayObject::SetValueForKey(L, key, valueIndex);
}

// ------------------------------------------------------------ region

void LinuxMapViewObject::ToCoordinate(double x, double y, double& latitude, double& longitude) const
{
    // A frame without size is taken as one pixel, which avoids a division by zero.
    const double w = FrameWidth() > 0.f ? FrameWidth() : 1.0;
    const double h = FrameHeight() > 0.f ? FrameHeight() : 1.0;
    // Latitude grows upwards while y grows downwards, hence the reversed sign. In a frame 200
    // pixels high with a span of 0.01, y = 50 gives (0.5 - 0.25) * 0.01, which is 0.0025 degrees
    // north of the centre.
    latitude = fCenterLatitude + (0.5 - y / h) * fLatitudeSpan;
    longitude = fCenterLongitude + (x / w - 0.5) * fLongitudeSpan;
}

// The inverse of ToCoordinate for a frame that has a size: 0.0025 degrees north of the centre with
// a span of 0.01 and a height of 200 gives y = 50. The divisions rely on spans above zero, which
// the start value and SetRegion's lower limit ensure.
void LinuxMapViewObject::ToPixels(double latitude, double longitude, double& x, double& y) const
{
    const double w = FrameWidth();
    const double h = FrameHeight();
    x = ((longitude - fCenterLongitude) / fLongitudeSpan + 0.5) * w;
    y = (0.5 - (latitude - fCenterLatitude) / fLatitudeSpan) * h;
}

void LinuxMapViewObject::SetRegion(double latitude, double longitude, double latitudeSpan,
                                   double longitudeSpan)
{
    using namespace LinuxMapViewObjectLocal;
    // Spans that are not above 0 (or not numbers) keep the current ones;
    // spans wider than the world are cut to it, narrower than kMinSpan
    // widened to it.
    if (latitudeSpan > 0.0)
    {
        fLatitudeSpan = std::max(kMinSpan, std::min(latitudeSpan, 180.0));
    }
    if (longitudeSpan > 0.0)
    {
        fLongitudeSpan = std::max(kMinSpan, std::min(longitudeSpan, 360.0));
    }
    // Comes last because it also invalidates the view, which covers the new spans even when
    // neither coordinate is finite.
    SetCenter(latitude, longitude);
}

void LinuxMapViewObject::SetCenter(double latitude, double longitude)
{
    // Latitudes are kept on the globe; other coordinates that are not
    // finite change nothing.
    if (std::isfinite(latitude))
    {
        fCenterLatitude = std::max(-90.0, std::min(90.0, latitude));
    }
    if (std::isfinite(longitude))
    {
        // Longitude is stored without wrapping, so 200 stays 200 and is not turned into -160.
        fCenterLongitude = longitude;
    }
    InvalidateView();
}

// ------------------------------------------------------------ location and lookups

int LinuxMapViewObject::GetUserLocation(lua_State* L) const
{
    // Returns one table in each case: the fix with its fields, or an errorCode with an
    // errorMessage. Scripts therefore have to look for errorCode before they use the coordinates.
    const KorvelSystemResourceManager* resources = Resources();
    const KorvelSystemResourceManager::LocationFix* fix =
        resources ? resources->LastLocation() : nullptr;
    lua_createtable(L, 0, 7);
    // Denial is tested before the fix, so a fix left from before the denial is not handed out.
    if (resources && resources->IsLocationDenied())
    {
        lua_pushinteger(L, 2);
        lua_setfield(L, -2, "errorCode");
        lua_pushstring(L, "Location is denied by user.");
        lua_setfield(L, -2, "errorMessage");
        return 1;
    }
    if (!fix)
    {
        lua_pushinteger(L, -1);
        lua_setfield(L, -2, "errorCode");
        lua_pushstring(L, "Location services are disabled.");
        lua_setfield(L, -2, "errorMessage");
        return 1;
    }
    const struct
    {
        const char* key;
        double value;
    } fields[] = {{"latitude", fix->latitude}, {"longitude", fix->longitude},
                  {"altitude", fix->altitude}, {"accuracy", fix->accuracy},
                  {"speed", fix->speed},       {"time", fix->time}};
    for (const auto& field : fields)
    {
        // Narrowed to single precision, as the coordinates that scripts pass in are.
        lua_pushnumber(L, double(float(field.value)));
        lua_setfield(L, -2, field.key);
    }
    lua_pushboolean(L, fShowsUserLocation ? 1 : 0);
    lua_setfield(L, -2, "isUpdating");
    return 1;
}

void LinuxMapViewObject::DidUpdateLocation(double, double, double, double, double, double, double)
{
    // The arguments are not needed, since Paint reads the fix from the manager. While the dot is
    // off, an update changes nothing in the picture.
    if (fShowsUserLocation)
    {
        InvalidateView();
    }
}

void LinuxMapViewObject::DidFailWithError(int, const char*)
{
    // A failure can mean that location is now denied, in which case Paint leaves the dot out.
    if (fShowsUserLocation)
    {
        InvalidateView();
    }
}

int LinuxMapViewObject::RequestLocation(lua_State* L)
{
    using namespace LinuxMapViewObjectLocal;
    // Checked ahead of the address, so when both are wrong the error names the listener.
    if (!IsListenerFor(L, 3, "mapLocation"))
    {
        return luaL_argerror(L, 3,
                             "A function, or an object able to respond to mapLocation, is "
                             "expected");
    }
    // Copied, because the answer is sent after this call has returned and the Lua string may be
    // gone by then.
    const std::string address = luaL_checkstring(L, 2);
    LuaContext* context = LuaContext::GetContext(L);
    if (!context)
    {
        return 0;
    }
    // Shared ownership lets the posted callback keep the listener after this function returns, and
    // copies of the callback refer to the same one.
    auto listener = std::make_shared<LuaResource>(context->GetWeakRef(), 3);
    // There is no geocoder: the lookup fails, one frame later. The answer
    // does not depend on the map, so it still comes if the map goes first.
    Overlay().PostLater(nullptr, 0,
                        [listener, address]()
                        {
                            listener->DispatchEvent(MapLocationEvent(kNoGeocoding, kNoGeocodingCode,
                                                                     address.c_str(),
                                                                     MapLocationEvent::kRequest));
                        });
    return 0;
}

int LinuxMapViewObject::GetAddressLocation(lua_State* L)
{
    Qel_LogPrintf("WARNING: getAddressLocation is deprecated. Use requestLocation instead.");
    // The result is not used; the call is made for the error it raises when the address is not a
    // string.
    luaL_checkstring(L, 2);
    // No geocoder: the lookup finds nothing.
    lua_pushnumber(L, 0.0);
    lua_pushnumber(L, 0.0);
    return 2;
}

int LinuxMapViewObject::NearestAddress(lua_State* L)
{
    using namespace LinuxMapViewObjectLocal;
    // The coordinates are checked but play no part in the answer. A missing listener, unlike in
    // RequestLocation, ends the call quietly instead of raising an error.
    luaL_checknumber(L, 2);
    luaL_checknumber(L, 3);
    LuaContext* context = LuaContext::GetContext(L);
    if (!context || !IsListenerFor(L, 4, "mapAddress"))
    {
        return 0; // nobody to tell
    }
    auto listener = std::make_shared<LuaResource>(context->GetWeakRef(), 4);
    Overlay().PostLater(
        nullptr, 0,
        [listener]() { listener->DispatchEvent(MapAddressEvent(kNoGeocoding, kNoGeocodingCode)); });
    return 0;
}

// ------------------------------------------------------------ markers

std::shared_ptr<LinuxMapViewObject::Image> LinuxMapViewObject::LoadImage(const std::string& path)
{
    // Reads the whole file into memory and decodes it. A file that cannot be opened, is empty,
    // does not decode or has no width or height gives null, which AddMarker reports as a bad
    // image.
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        return nullptr;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                          std::istreambuf_iterator<char>());
    LinuxFileBitmap::Decoded decoded;
    if (bytes.empty() ||
        !LinuxFileBitmap::Decode(bytes.data(), bytes.size(), false, decoded, nullptr) ||
        decoded.fWidth == 0 || decoded.fHeight == 0)
    {
        return nullptr;
    }
    auto image = std::make_shared<Image>();
    image->width = int(decoded.fWidth);
    image->height = int(decoded.fHeight);
    // DrawImage later passes a row length of width * 4 bytes, so the pixels have to be four bytes
    // each with no padding between rows.
    image->pixels = std::move(decoded.fPixels);
    return image;
}

int LinuxMapViewObject::AddMarker(lua_State* L)
{
    using namespace LinuxMapViewObjectLocal;
    // Both coordinates are converted before the id is taken, so a call that raises an error here
    // uses up no number.
    const double latitude = Single(L, 2);
    const double longitude = Single(L, 3);
    // An id is used up even when the marker is refused.
    const int id = fNextMarkerId++;
    // Owned locally until the push_back at the end, so the early return for a bad image discards
    // the half-built marker.
    auto marker = std::make_unique<Marker>();
    marker->id = id;
    marker->latitude = latitude;
    marker->longitude = longitude;
    if (lua_istable(L, 4))
    {
        lua_getfield(L, 4, "title");
        // Only real strings count; a number is ignored although Lua could convert it. The text is
        // copied before the pop, which may let Lua collect the string.
        if (lua_type(L, -1) == LUA_TSTRING)
        {
            marker->title = lua_tostring(L, -1);
            marker->hasTitle = true;
        }
        lua_pop(L, 1);
        lua_getfield(L, 4, "subtitle");
        if (lua_type(L, -1) == LUA_TSTRING)
        {
            marker->subtitle = lua_tostring(L, -1);
            marker->hasSubtitle = true;
        }
        lua_pop(L, 1);
        lua_getfield(L, 4, "listener");
        if (IsListenerFor(L, -1, "mapMarker"))
        {
            if (LuaContext* context = LuaContext::GetContext(L))
            {
                // The listener is on top of the stack here, so lua_gettop gives its absolute
                // index.
                marker->listener =
                    std::make_shared<LuaResource>(context->GetWeakRef(), lua_gettop(L));
            }
        }
        lua_pop(L, 1);
        lua_getfield(L, 4, "imageFile");
        std::string filename;
        int baseDir = MPlatform::kResourceDir;
        bool hasImage = false;
        // The image is named by a string, looked up in the resource directory, or by a table with
        // `filename` and an optional `baseDir`. Other types mean a plain pin.
        if (lua_type(L, -1) == LUA_TSTRING)
        {
            filename = lua_tostring(L, -1);
            hasImage = true;
        }
        else if (lua_istable(L, -1))
        {
            lua_getfield(L, -1, "filename");
            if (lua_type(L, -1) == LUA_TSTRING)
            {
                filename = lua_tostring(L, -1);
                hasImage = true;
            }
            lua_pop(L, 1);
            lua_getfield(L, -1, "baseDir");
            // Passing the top as an absolute index addresses the baseDir value just pushed; the
            // resource directory is the default.
            baseDir = LuaLibSystem::ToDirectory(L, lua_gettop(L), MPlatform::kResourceDir);
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        if (hasImage)
        {
            std::string name = filename;
            // The display may offer another file name for the image. Without a display, or when it
            // has none to offer, the name given by the script is used.
            if (Display* display = GetDisplay())
            {
                std::string scaled;
                if (display->GetImageFilename(filename.c_str(), baseDir, scaled))
                {
                    name = scaled;
                }
            }
            String path;
            fPlatform.PathForFile(name.c_str(), baseDir, MPlatform::kTestFileExists, path);
            // An image that is missing or unreadable refuses the marker: the script gets nil and a
            // message, and fMarkers is not changed.
            if (path.IsEmpty() || !(marker->image = LoadImage(path.GetString())))
            {
                Qel_LogPrintf("%s", kBadImage);
                lua_pushnil(L);
                lua_pushstring(L, kBadImage);
                return 2;
            }
        }
    }
    fMarkers.push_back(std::move(marker));
    InvalidateView();
    lua_pushinteger(L, id);
    return 1;
}

void LinuxMapViewObject::RemoveMarker(int id)
{
    auto it = std::find_if(fMarkers.begin(), fMarkers.end(),
                           [id](const std::unique_ptr<Marker>& m) { return m->id == id; });
    if (it != fMarkers.end())
    {
        // Zero stands for no selection. Clearing it keeps fSelectedMarker from naming a marker
        // that is gone.
        if (fSelectedMarker == id)
        {
            fSelectedMarker = 0;
        }
        fMarkers.erase(it);
        InvalidateView();
    }
}

void LinuxMapViewObject::RemoveAllMarkers()
{
    // The id counter is left alone, so markers added later do not reuse the numbers of those
    // removed.
    fMarkers.clear();
    fSelectedMarker = 0;
    InvalidateView();
}

void LinuxMapViewObject::MarkerRect(const Marker& marker, double rect[4]) const
{
    using namespace LinuxMapViewObjectLocal;
    // Fills in left, top, right and bottom in view pixels. A pin at scale 2 on the point (100,
    // 200) is 2 * 8 * 2 = 32 wide and 60 high, which gives 84, 140, 116, 200. Paint, MarkerAt and
    // DrawCallout share this result, so what is drawn is also what can be tapped.
    double x = 0.0, y = 0.0;
    ToPixels(marker.latitude, marker.longitude, x, y);
    // Whole pixels, so that the picture does not hang on the last bit of a
    // coordinate.
    x = std::round(x);
    y = std::round(y);
    const double scale = ContentToScreenSx();
    // One point wider than the head on each side.
    double w = 2.0 * (kPinHeadRadius + 1.0) * scale;
    double h = kPinHeight * scale;
    if (marker.image)
    {
        w = marker.image->width * scale;
        h = marker.image->height * ContentToScreenSy();
    }
    // The bottom centre stands on the point.
    rect[0] = x - w / 2.0;
    rect[1] = y - h;
    rect[2] = x + w / 2.0;
    rect[3] = y;
}

LinuxMapViewObject::Marker* LinuxMapViewObject::MarkerAt(double x, double y)
{
    // Drawn last, hit first.
    for (auto it = fMarkers.rbegin(); it != fMarkers.rend(); ++it)
    {
        double r[4];
        MarkerRect(**it, r);
        // Two pixels of slack around the rectangle make small markers easier to hit.
        if (x >= r[0] - 2.0 && x <= r[2] + 2.0 && y >= r[1] - 2.0 && y <= r[3] + 2.0)
        {
            return it->get();
        }
    }
    return nullptr;
}

// ------------------------------------------------------------ touches

void LinuxMapViewObject::Touch(int phase, float x, float y)
{
    using namespace LinuxMapViewObjectLocal;
    // A touch runs from began through moves to ended. fTouching ties them together, so moves and
    // ends without a begin are ignored, and a phase not listed here drops the touch without a tap.
    switch (phase)
    {
    case TouchEvent::kBegan:
        fTouching = true;
        fDragging = false;
        fTouchStartX = fTouchLastX = x;
        fTouchStartY = fTouchLastY = y;
        break;
    case TouchEvent::kMoved:
        if (!fTouching)
        {
            break;
        }
        // Once set, the flag holds until the next touch begins, so panning goes on even when the
        // finger comes back near its start.
        if (!fDragging && std::hypot(x - fTouchStartX, y - fTouchStartY) > kTapSlop)
        {
            fDragging = true;
        }
        if (fDragging && fScrollEnabled && FrameWidth() > 0.f && FrameHeight() > 0.f)
        {
            // The map follows the finger.
            SetCenter(fCenterLatitude + (y - fTouchLastY) / FrameHeight() * fLatitudeSpan,
                      fCenterLongitude - (x - fTouchLastX) / FrameWidth() * fLongitudeSpan);
        }
        // Recorded even while nothing is panned. When the drag starts, the map moves by the last
        // step only instead of jumping by the whole distance from the start.
        fTouchLastX = x;
        fTouchLastY = y;
        break;
    case TouchEvent::kEnded:
        // Judged by the end point alone, so a drag that returns to within the slop also counts as
        // a tap. Tap may run script code, so the touch is closed only afterwards.
        if (fTouching && std::hypot(x - fTouchStartX, y - fTouchStartY) <= kTapSlop)
        {
            Tap(x, y);
        }
        fTouching = false;
        break;
    default:
        fTouching = false;
        break;
    }
}

void LinuxMapViewObject::Tap(double x, double y)
{
    // A marker takes the tap for itself: it becomes the selected one, its listener is told, and
    // the map sends no location event. The selection is kept as an id, which stays meaningful when
    // fMarkers changes.
    if (Marker* marker = MarkerAt(x, y))
    {
        fSelectedMarker = marker->id;
        InvalidateView();
        if (marker->listener)
        {
            // The marker (even the map) may go while its listener runs.
            const std::shared_ptr<LuaResource> listener = marker->listener;
            // The event is built from the marker before the listener runs, and neither the marker
            // nor the map is used after the call. Code added below would have to keep to that.
            listener->DispatchEvent(
                MapMarkerEvent(marker->id, marker->latitude, marker->longitude));
        }
        return;
    }
    // A tap beside the markers closes the callout and is still reported as a location.
    if (fSelectedMarker)
    {
        fSelectedMarker = 0;
        InvalidateView();
    }
    double latitude = 0.0, longitude = 0.0;
    ToCoordinate(x, y, latitude, longitude);
    DispatchEvent(MapLocationEvent(latitude, longitude));
}

// ------------------------------------------------------------ drawing

void LinuxMapViewObject::DrawImage(OverlayImage& target, const Image& image, double left,
                                   double top, double scale) const
{
    // A marker far off the map (a coordinate a world away) is not drawn.
    if (!(std::fabs(left) < 1e6) || !(std::fabs(top) < 1e6) || !(scale > 0.0) || !(scale < 1e3))
    {
        // The tests are written as negated comparisons so that NaN, which fails each comparison,
        // ends up here too.
        return;
    }
    // Position and size are rounded separately, which keeps the picture on whole pixels.
    target.DrawImage(image.pixels.data(), image.width, image.height, std::size_t(image.width) * 4u,
                     true, std::round(left), std::round(top), std::round(image.width * scale),
                     std::round(image.height * scale));
}

void LinuxMapViewObject::DrawCallout(OverlayImage& target, const Marker& marker) const
{
    // A marker with neither text gets no callout, although selecting it still changes the colour
    // of a pin.
    if (!marker.hasTitle && !marker.hasSubtitle)
    {
        return;
    }
    const double scale = ContentToScreenSx();
    // Sizes are in points and multiplied by the scale, so the text grows together with the pins.
    const LinuxFont& titleFont = OverlayLayer::SystemFont(float(15.0 * scale), true);
    const LinuxFont& subtitleFont = OverlayLayer::SystemFont(float(12.0 * scale), false);
    OverlayTextLine title, subtitle;
    title.Shape(titleFont, marker.title.c_str(), marker.title.size());
    subtitle.Shape(subtitleFont, marker.subtitle.c_str(), marker.subtitle.size());
    const double pad = 8.0 * scale;
    const double titleHeight = marker.hasTitle ? title.Ascender() - title.Descender() : 0.0;
    const double subtitleHeight =
        marker.hasSubtitle ? subtitle.Ascender() - subtitle.Descender() : 0.0;
    const double w = std::ceil(std::max(title.Width(), subtitle.Width()) + 2.0 * pad);
    const double h = std::ceil(titleHeight + subtitleHeight + 2.0 * pad);
    double r[4];
    MarkerRect(marker, r);
    // The box is centred over the marker with its lower edge 6 points above it. At scale 1, a
    // marker top of 140 and a box height of 40 put the box's top at 94.
    const double cx = (r[0] + r[2]) / 2.0;
    const double left = std::round(cx - w / 2.0);
    const double top = std::round(r[1] - h - 6.0 * scale);
    // The border is a grey box one pixel larger on each side, with the white box painted over it.
    target.FillRoundRect(left - 1.0, top - 1.0, w + 2.0, h + 2.0, 7.0 * scale,
                         MakeOverlayColor(160, 160, 160));
    target.FillRoundRect(left, top, w, h, 6.0 * scale, MakeOverlayColor(255, 255, 255));
    // Starts at the top of the text area. Each line moves it down by its ascender to draw, and the
    // title then moves it on past its descender, so a subtitle without a title takes the first
    // place.
    double baseline = top + pad;
    if (marker.hasTitle)
    {
        baseline = std::round(baseline + title.Ascender());
        target.DrawText(title, std::round(left + pad), baseline, MakeOverlayColor(0, 0, 0), left,
                        left + w);
        baseline -= title.Descender();
    }
    if (marker.hasSubtitle)
    {
        baseline = std::round(baseline + subtitle.Ascender());
        target.DrawText(subtitle, std::round(left + pad), baseline, MakeOverlayColor(90, 90, 90),
                        left, left + w);
    }
}

void LinuxMapViewObject::Paint(OverlayImage& image)
{
    using namespace LinuxMapViewObjectLocal;
    const bool standard = fMapType == 0;
    // What is drawn later covers what came before: ground, grid, the user's dot, markers, the
    // callout and last the frame.
    image.Clear(standard ? MakeOverlayColor(242, 239, 233) : MakeOverlayColor(58, 74, 52));
    const double w = image.Width();
    const double h = image.Height();
    const double scale = ContentToScreenSx();
    // Grid lines at a power of ten of degrees: between about 4 and 40 of
    // them across the wider span.
    const double span = std::max(fLatitudeSpan, fLongitudeSpan);
    // A span of 0.01 gives 0.0025, whose logarithm of about -2.6 is rounded down to -3, so the
    // step is 0.001 and about ten lines cross the map. Both axes share the step, so the narrower
    // span gets fewer lines.
    const double step = std::pow(10.0, std::floor(std::log10(span / 4.0)));
    const OverlayColor line = fMapType == 0   ? MakeOverlayColor(214, 210, 200)
                              : fMapType == 2 ? MakeOverlayColor(235, 200, 90)
                                              : MakeOverlayColor(72, 90, 64);
    const double lineWidth = std::max(1.0, std::round(scale));
    if (step > 0.0 && std::isfinite(step))
    {
        // Lines counted, not stepped to: a step below the coordinate's
        // precision would never move on.
        const double west = fCenterLongitude - fLongitudeSpan / 2.0;
        // The number of the first multiple of the step at or east of the left edge. Multiplying
        // whole numbers by the step keeps lines at fixed coordinates while the map is dragged.
        const double firstLon = std::ceil(west / step);
        for (int i = 0; i < kMaxGridLines; ++i)
        {
            const double lon = (firstLon + i) * step;
            // Ends the loop at the right edge, and also if the value is NaN, since the comparison
            // is negated.
            if (!(lon <= west + fLongitudeSpan))
            {
                break;
            }
            double x = 0.0, y = 0.0;
            ToPixels(fCenterLatitude, lon, x, y);
            image.FillRect(std::round(x), 0.0, lineWidth, h, line);
        }
        const double south = fCenterLatitude - fLatitudeSpan / 2.0;
        // The same count from the southern edge upwards; ToPixels turns the rising latitudes into
        // falling y.
        const double firstLat = std::ceil(south / step);
        for (int i = 0; i < kMaxGridLines; ++i)
        {
            const double lat = (firstLat + i) * step;
            if (!(lat <= south + fLatitudeSpan))
            {
                break;
            }
            double x = 0.0, y = 0.0;
            ToPixels(lat, fCenterLongitude, x, y);
            image.FillRect(0.0, std::round(y), w, lineWidth, line);
        }
    }
    // The user's location.
    const KorvelSystemResourceManager* resources = Resources();
    const KorvelSystemResourceManager::LocationFix* fix =
        resources ? resources->LastLocation() : nullptr;
    // Needs no test of the region: a fix outside it simply gets pixel coordinates outside the
    // picture.
    if (fShowsUserLocation && fix && !resources->IsLocationDenied())
    {
        double x = 0.0, y = 0.0;
        ToPixels(fix->latitude, fix->longitude, x, y);
        x = std::round(x);
        y = std::round(y);
        // A blue disc of radius 6 on a white one of radius 8 leaves a white ring 2 points wide. A
        // corner radius of half the side turns the squares into circles.
        const double outer = 8.0 * scale, inner = 6.0 * scale;
        image.FillRoundRect(x - outer, y - outer, 2 * outer, 2 * outer, outer,
                            MakeOverlayColor(255, 255, 255));
        image.FillRoundRect(x - inner, y - inner, 2 * inner, 2 * inner, inner,
                            MakeOverlayColor(0, 122, 255));
    }
    // Markers: pins or their images, standing on their point.
    for (const auto& marker : fMarkers)
    {
        double r[4];
        MarkerRect(*marker, r);
        if (marker->image)
        {
            DrawImage(image, *marker->image, r[0], r[1], scale);
            continue;
        }
        const double cx = (r[0] + r[2]) / 2.0;
        const double head = kPinHeadRadius * scale;
        const double stick = std::max(1.0, 2.0 * scale);
        // The stick runs from the middle of the head down to the marker's point. The head is
        // painted after it and covers its upper end.
        image.FillRect(cx - stick / 2.0, r[1] + head, stick, r[3] - r[1] - head,
                       MakeOverlayColor(90, 90, 90));
        image.FillRoundRect(cx - head, r[1], 2 * head, 2 * head, head,
                            marker->id == fSelectedMarker ? MakeOverlayColor(255, 120, 100)
                                                          : MakeOverlayColor(220, 40, 40));
    }
    // A second pass, so that the callout also lies over markers that come later in the list.
    for (const auto& marker : fMarkers)
    {
        if (marker->id == fSelectedMarker)
        {
            DrawCallout(image, *marker);
        }
    }
    // The frame.
    image.StrokeRect(0.0, 0.0, w, h, 1.0, MakeOverlayColor(150, 150, 150));
}

} // namespace Qel
