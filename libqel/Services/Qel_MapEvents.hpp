#pragma once

#include "Qel_Event.hpp"

namespace Qel
{

// "mapLocation": a tap on a map (type "ui"), or the answer to a location
// request (type "request"), which may be an error.
class MapLocationEvent : public ErrorEvent
{
public:
    enum Type
    {
        kRequest = 0,
        kUI = 1
    };
    // A tap on the map.
    MapLocationEvent(double latitude, double longitude)
        : fLatitude(latitude), fLongitude(longitude), fRequest(nullptr), fType(kUI), fIsError(false)
    {
    }
    // A request's result.
    MapLocationEvent(const char* request, double latitude, double longitude)
        : fLatitude(latitude), fLongitude(longitude), fRequest(request), fType(kRequest),
          fIsError(false)
    {
    }
    // A request's failure; a null message means no match.
    MapLocationEvent(const char* message, int code, const char* request, int type)
        : fLatitude(0.0), fLongitude(0.0), fRequest(request), fType(type), fIsError(true)
    {
        SetError(message, code);
    }
    const char* Name() const override { return "mapLocation"; }
    int Push(lua_State* L) const override;

private:
    double fLatitude;
    double fLongitude;
    const char* fRequest;
    int fType;
    bool fIsError;
};

// "mapAddress": the address nearest a point, or why there is none.
class MapAddressEvent : public ErrorEvent
{
public:
    struct Address
    {
        const char* street = nullptr;
        const char* streetDetail = nullptr;
        const char* city = nullptr;
        const char* cityDetail = nullptr;
        const char* region = nullptr;
        const char* regionDetail = nullptr;
        const char* postalCode = nullptr;
        const char* country = nullptr;
        const char* countryCode = nullptr;
    };
    explicit MapAddressEvent(const Address& address) : fAddress(address), fIsError(false) {}
    MapAddressEvent(const char* message, int code) : fIsError(true) { SetError(message, code); }
    const char* Name() const override { return "mapAddress"; }
    int Push(lua_State* L) const override;

private:
    Address fAddress;
    bool fIsError;
};

// "mapMarker": a tap on a marker, to the marker's listener.
class MapMarkerEvent : public MEvent
{
public:
    MapMarkerEvent(int markerId, double latitude, double longitude)
        : fMarkerId(markerId), fLatitude(latitude), fLongitude(longitude)
    {
    }
    const char* Name() const override { return "mapMarker"; }
    int Push(lua_State* L) const override;

private:
    int fMarkerId;
    double fLatitude;
    double fLongitude;
};

} // namespace Qel
