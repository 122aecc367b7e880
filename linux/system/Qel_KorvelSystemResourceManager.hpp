#pragma once

#include <map>
#include <set>
#include <string>

namespace Qel
{

// What a client of the shared sensor resources hears. Every callback is
// optional.
class SensorObserver
{
public:
    virtual ~SensorObserver() = default;
    // "Gyroscope" observers: polling should start or stop.
    virtual void StartPolling() {}
    virtual void StopPolling() {}
    // "Location" observers.
    virtual void DidUpdateLocation(double latitude, double longitude, double altitude,
                                   double accuracy, double speed, double direction, double time)
    {
    }
    virtual void DidFailWithError(int code, const char* message) {}
    // "Heading" observers.
    virtual void DidUpdateHeading(double geographic, double magnetic) {}
};

// The one owner of the sensor services several parts want at once: clients
// register observers under "Accelerometer", "Location", "Orientation",
// "Gyroscope" or "Heading"; a service runs while its key has an observer,
// and location and heading updates fan out to the key's observers. One per
// runtime on this host; the services are the input player's stand-ins.
class KorvelSystemResourceManager
{
public:
    static bool IsValidKey(const std::string& key);

    // False for an invalid key; "Gyroscope" only when the host has one.
    bool ResourceAvailableForKey(const std::string& key) const;
    bool HasObserversForKey(const std::string& key) const;
    // Null for an invalid key.
    const std::set<SensorObserver*>* ObserversForKey(const std::string& key);
    void AddObserver(SensorObserver* observer, const std::string& key);
    void RemoveObserver(SensorObserver* observer, const std::string& key);
    void RemoveObserversForKey(const std::string& key);
    void RemoveObservers();

    // Whether each service is running (it has observers).
    bool IsRunning(const std::string& key) const { return fRunning.count(key) != 0; }
    void SetHasGyroscope(bool has) { fHasGyroscope = has; }

    // The location manager's callbacks, sent on to the observers.
    void UpdateLocation(double latitude, double longitude, double altitude, double accuracy,
                        double speed, double direction, double time);
    void FailLocation(int code, const char* message);
    void UpdateHeading(double geographic, double magnetic);

    // The last position the location service reported (null before the
    // first), and whether the user refused location since (code 1).
    struct LocationFix
    {
        double latitude, longitude, altitude, accuracy, speed, direction, time;
    };
    const LocationFix* LastLocation() const { return fHasFix ? &fLastFix : nullptr; }
    bool IsLocationDenied() const { return fLocationDenied; }

private:
    void Added(SensorObserver* observer, const std::string& key);
    void Removed(SensorObserver* observer, const std::string& key);

    std::map<std::string, std::set<SensorObserver*>> fObservers;
    std::set<std::string> fRunning;
    bool fHasGyroscope = false;
    LocationFix fLastFix = {};
    bool fHasFix = false;
    bool fLocationDenied = false;
};

} // namespace Qel
