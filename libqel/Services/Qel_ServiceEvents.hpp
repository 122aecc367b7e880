/*
 * Carries event data from native code to Lua: a constructor captures the values, `Name()`
 * identifies the event and `Push()` writes the table. Text, sensor arrays and devices held here
 * are bare pointers that are neither copied nor freed, so they must stay valid until the last
 * `Push()`. Some constructors store -1 as a marker that makes `Push()` skip keys. The type and
 * phase enums index name arrays in the .cpp, so a new entry has to be added in both places, in the
 * same position and before the closing count.
 */
#pragma once

#include "Qel_Event.hpp"

namespace Qel
{

// Sensor, location, web, text-input, network, popup and media events: plain
// value events that build their table and go to `Runtime` or one listener.

class AccelerometerEvent : public MEvent
{
public:
    // Each pointer is either null or the start of three doubles in x, y, z order. The numbers are
    // read in `Push()`, not here, so a change to the arrays in between shows up in the event.
    AccelerometerEvent(const double* gravity, const double* instant, const double* raw,
                       bool isShake, double deltaTime)
        : fGravity(gravity), fInstant(instant), fRaw(raw), fIsShake(isShake), fDeltaTime(deltaTime)
    {
    }
    const char* Name() const override { return "accelerometer"; }
    int Push(lua_State* L) const override;
    // The controller whose sensor measured it (borrowed); none for the
    // machine's own.
    void SetDevice(PlatformInputDevice* device) { fDevice = device; }

private:
    PlatformInputDevice* fDevice = nullptr;
    const double* fGravity;
    const double* fInstant;
    const double* fRaw;
    bool fIsShake;
    double fDeltaTime;
};

class GyroscopeEvent : public MEvent
{
public:
    GyroscopeEvent(double x, double y, double z, double deltaTime)
        : fX(x), fY(y), fZ(z), fDeltaTime(deltaTime)
    {
    }
    const char* Name() const override { return "gyroscope"; }
    int Push(lua_State* L) const override;
    // Optional; without a call the event has no "device" key.
    void SetDevice(PlatformInputDevice* device) { fDevice = device; }

private:
    PlatformInputDevice* fDevice = nullptr;
    double fX, fY, fZ, fDeltaTime;
};

class LocationEvent : public ErrorEvent
{
public:
    LocationEvent(double latitude, double longitude, double altitude, double accuracy, double speed,
                  double direction, double time)
        : fLatitude(latitude), fLongitude(longitude), fAltitude(altitude), fAccuracy(accuracy),
          fSpeed(speed), fDirection(direction), fTime(time)
    {
    }
    // Builds a failure. The accuracy of -1 is what makes `Push()` leave out the whole position,
    // including the zeros stored here.
    LocationEvent(const char* errorMessage, int errorCode)
        : fLatitude(0), fLongitude(0), fAltitude(0), fAccuracy(-1.0), fSpeed(0), fDirection(-1.0),
          fTime(0)
    {
        SetError(errorMessage, errorCode);
    }
    const char* Name() const override { return "location"; }
    int Push(lua_State* L) const override;

private:
    double fLatitude, fLongitude, fAltitude, fAccuracy, fSpeed, fDirection, fTime;
};

class HeadingEvent : public MEvent
{
public:
    HeadingEvent(double geographic, double magnetic) : fGeographic(geographic), fMagnetic(magnetic)
    {
    }
    const char* Name() const override { return "heading"; }
    int Push(lua_State* L) const override;

private:
    double fGeographic, fMagnetic;
};

class ColorSampleEvent : public MEvent
{
public:
    // Copies the four bytes, so the caller's pixel buffer can be reused as soon as the constructor
    // returns.
    ColorSampleEvent(float x, float y, const unsigned char rgba[4]) : fX(x), fY(y)
    {
        for (int i = 0; i < 4; ++i)
        {
            fColor[i] = rgba[i];
        }
    }
    const char* Name() const override { return "colorSample"; }
    int Push(lua_State* L) const override;

private:
    float fX, fY;
    unsigned char fColor[4];
};

class UrlRequestEvent : public ErrorEvent
{
public:
    enum Type
    {
        // Values start at 0 and run without gaps because `Push()` uses them as array indexes;
        // `kNumTypes` is the upper bound of its range check.
        kLink = 0,
        kForm,
        kHistory,
        kReload,
        kFormResubmit,
        kOther,
        kLoaded,
        kNumTypes
    };
    UrlRequestEvent(const char* url, int type) : fUrl(url), fType(type) {}
    // Type -1 lies outside the enum, so a failure is pushed with its error message and code but no
    // "type".
    UrlRequestEvent(const char* url, const char* errorMessage, int errorCode) : fUrl(url), fType(-1)
    {
        SetError(errorMessage, errorCode);
    }
    const char* Name() const override { return "urlRequest"; }
    int Push(lua_State* L) const override;

private:
    const char* fUrl;
    int fType;
};

class UserInputEvent : public MEvent
{
public:
    enum Phase
    {
        kBegan = 0,
        kEditing,
        kSubmitted,
        kEnded,
        kNumPhases
    };
    // Meant for phases without edit details. Passing `kEditing` here would push the -1 positions
    // and no text keys.
    explicit UserInputEvent(int phase)
        : fPhase(phase), fStartPosition(-1), fNumDeleted(-1), fNewCharacters(nullptr),
          fOldText(nullptr), fText(nullptr)
    {
    }
    // Always an editing event. A null text pointer is allowed and leaves its key out.
    UserInputEvent(int startPosition, int numDeleted, const char* newCharacters,
                   const char* oldText, const char* text)
        : fPhase(kEditing), fStartPosition(startPosition), fNumDeleted(numDeleted),
          fNewCharacters(newCharacters), fOldText(oldText), fText(text)
    {
    }
    const char* Name() const override { return "userInput"; }
    int Push(lua_State* L) const override;

private:
    int fPhase;
    int fStartPosition;
    int fNumDeleted;
    const char* fNewCharacters;
    const char* fOldText;
    const char* fText;
};

class NetworkRequestEvent : public MEvent
{
public:
    // Any positive status counts as a completed exchange, so 404 gives `isError` false and a
    // script must look at "status" itself. A status of 0 or below sets `isError` and is not
    // pushed.
    NetworkRequestEvent(const char* url, const char* response, int status, const char* header)
        : fUrl(url), fResponse(response), fStatus(status), fHeader(header), fIsError(status <= 0)
    {
    }
    // For requests that got no answer: the error message travels in `fResponse`, so scripts read
    // it under "response", and "status" and "header" are absent.
    NetworkRequestEvent(const char* url, const char* errorMessage)
        : fUrl(url), fResponse(errorMessage), fStatus(-1), fHeader(nullptr), fIsError(true)
    {
    }
    const char* Name() const override { return "networkRequest"; }
    int Push(lua_State* L) const override;

private:
    const char* fUrl;
    const char* fResponse;
    int fStatus;
    const char* fHeader;
    bool fIsError;
};

class PopupClosedEvent : public MEvent
{
public:
    PopupClosedEvent(const char* type, bool cancelled) : fType(type), fCancelled(cancelled) {}
    const char* Name() const override { return "popupClosed"; }
    int Push(lua_State* L) const override;

private:
    const char* fType;
    bool fCancelled;
};

class VideoEvent : public MEvent
{
public:
    enum Phase
    {
        // The order matches the phase names in `VideoEvent::Push()`, so 1 is pushed as "ended".
        kReady = 0,
        kEnded,
        kFailed,
        kNumPhases
    };
    explicit VideoEvent(int phase) : fPhase(phase) {}
    const char* Name() const override { return "video"; }
    int Push(lua_State* L) const override;

private:
    int fPhase;
};

class WindowStateEvent : public MEvent
{
public:
    // `Push()` reports the flag as a "phase" string, "foreground" or "background", not as a
    // boolean.
    explicit WindowStateEvent(bool foreground) : fForeground(foreground) {}
    const char* Name() const override { return "windowState"; }
    int Push(lua_State* L) const override;

private:
    bool fForeground;
};

} // namespace Qel
