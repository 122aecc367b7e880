#pragma once

#include "system/Qel_KorvelSystemResourceManager.hpp"
#include "widgets/Qel_LinuxDisplayObject.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Qel
{

class LinuxPlatform;
class LuaResource;

// native.newMapView on this host: a tile-less map drawn by the overlay (a
// coordinate grid, markers standing on their point, the callout of the
// selected marker and the user's location). The visible region maps
// latitude linearly upwards and longitude rightwards. A touch that ends
// within 10 pixels of where it began is a tap: on a marker it goes to the
// marker's listener ("mapMarker"), elsewhere to the map's own "mapLocation"
// listeners; a longer touch drags the map while scrolling is enabled.
// There is no geocoding service: lookups answer with an error on the next
// frame. The user's location is what the host's location source (the input
// player's `location` lines) last reported.
class LinuxMapViewObject : public LinuxDisplayObject, private SensorObserver
{
public:
    LinuxMapViewObject(const Rect& bounds, const LinuxPlatform& platform);
    ~LinuxMapViewObject() override;

    const LuaProxyVTable& ProxyVTable() const override;
    bool Initialize() override;

    // MNativeProperties
    int ValueForKey(lua_State* L, const char* key) const override;
    bool SetValueForKey(lua_State* L, const char* key, int valueIndex) override;

    // MOverlayItem
    void Paint(OverlayImage& image) override;
    void Touch(int phase, float x, float y) override;

    // The methods scripts call (argument 1 is the map).
    int GetUserLocation(lua_State* L) const;
    void SetRegion(double latitude, double longitude, double latitudeSpan, double longitudeSpan);
    void SetCenter(double latitude, double longitude);
    int RequestLocation(lua_State* L);
    int GetAddressLocation(lua_State* L);
    int AddMarker(lua_State* L);
    void RemoveMarker(int id);
    void RemoveAllMarkers();
    int NearestAddress(lua_State* L);

    // Item pixels from the top-left corner to a coordinate and back.
    void ToCoordinate(double x, double y, double& latitude, double& longitude) const;
    void ToPixels(double latitude, double longitude, double& x, double& y) const;

private:
    struct Image
    {
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> pixels; // premultiplied RGBA
    };
    struct Marker
    {
        int id = 0;
        double latitude = 0.0;
        double longitude = 0.0;
        std::string title;
        std::string subtitle;
        bool hasTitle = false;
        bool hasSubtitle = false;
        std::shared_ptr<LuaResource> listener;
        std::shared_ptr<Image> image;
    };

    // SensorObserver: the user's location moved or went away.
    void DidUpdateLocation(double latitude, double longitude, double altitude, double accuracy,
                           double speed, double direction, double time) override;
    void DidFailWithError(int code, const char* message) override;

    KorvelSystemResourceManager* Resources() const;
    // The marker rectangle in item pixels (left, top, right, bottom).
    void MarkerRect(const Marker& marker, double rect[4]) const;
    Marker* MarkerAt(double x, double y);
    void Tap(double x, double y);
    void DrawImage(OverlayImage& target, const Image& image, double left, double top,
                   double scale) const;
    void DrawCallout(OverlayImage& target, const Marker& marker) const;
    std::shared_ptr<Image> LoadImage(const std::string& path);

    const LinuxPlatform& fPlatform;
    double fCenterLatitude;
    double fCenterLongitude;
    double fLatitudeSpan;
    double fLongitudeSpan;
    int fMapType = 0; // 0 standard, 1 satellite, 2 hybrid
    bool fZoomEnabled = true;
    bool fScrollEnabled = true;
    bool fShowsUserLocation = false;
    int fNextMarkerId = 1;
    int fSelectedMarker = 0;
    std::vector<std::unique_ptr<Marker>> fMarkers;
    bool fObserving = false;
    // The touch in progress (item pixels).
    bool fTouching = false;
    bool fDragging = false;
    double fTouchStartX = 0.0;
    double fTouchStartY = 0.0;
    double fTouchLastX = 0.0;
    double fTouchLastY = 0.0;
};

} // namespace Qel
