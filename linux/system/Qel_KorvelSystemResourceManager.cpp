/*
 * Keeps a set of observers for each sensor key and works out from it which services count as
 * running. Joining and leaving go through Added and Removed, which look at whether the set is
 * empty before the insert or after the erase to spot the first and last observer. Location and
 * heading reports fan out to a copied list of that key's observers. Observers are raw pointers
 * that are not owned here, so one must be removed before it is destroyed.
 */
#include "system/Qel_KorvelSystemResourceManager.hpp"

#include <vector>

namespace Qel
{

namespace
{

const char* const kResourceKeys[] = {"Accelerometer", "Location", "Orientation", "Gyroscope",
                                     "Heading"};

} // namespace

bool KorvelSystemResourceManager::IsValidKey(const std::string& key)
{
    for (const char* k : kResourceKeys)
    {
        if (key == k)
        {
            return true;
        }
    }
    return false;
}

bool KorvelSystemResourceManager::ResourceAvailableForKey(const std::string& key) const
{
    if (!IsValidKey(key))
    {
        return false;
    }
    return key == "Gyroscope" ? fHasGyroscope : true;
}

bool KorvelSystemResourceManager::HasObserversForKey(const std::string& key) const
{
    auto it = fObservers.find(key);
    return it != fObservers.end() && !it->second.empty();
}

const std::set<SensorObserver*>*
KorvelSystemResourceManager::ObserversForKey(const std::string& key)
{
    // For a valid key, operator[] makes an empty set if needed, so null means an invalid key and
    // nothing else. Map entries are cleared but not erased, so the pointer stays valid as long as
    // the manager.
    return IsValidKey(key) ? &fObservers[key] : nullptr;
}

// Runs before the observer joins: an empty set means the first one.
void KorvelSystemResourceManager::Added(SensorObserver* observer, const std::string& key)
{
    const bool first = !HasObserversForKey(key);
    if (key == "Gyroscope")
    {
        if (!fHasGyroscope)
        {
            return;
        }
        if (first)
        {
            fRunning.insert(key);
        }
        // Runs for each gyroscope observer that joins, not just the first, as polling is per
        // observer while fRunning is per key.
        observer->StartPolling();
    }
    else if (key != "Accelerometer" && first)
    {
        fRunning.insert(key);
    }
}

// Runs after the observer left: an empty set means the last one went.
void KorvelSystemResourceManager::Removed(SensorObserver* observer, const std::string& key)
{
    const bool last = !HasObserversForKey(key);
    if (key == "Gyroscope")
    {
        if (!fHasGyroscope)
        {
            return;
        }
        if (last)
        {
            fRunning.erase(key);
        }
        observer->StopPolling();
    }
    else if (last)
    {
        // Erases nothing for "Accelerometer", which Added keeps out of fRunning.
        fRunning.erase(key);
    }
}

void KorvelSystemResourceManager::AddObserver(SensorObserver* observer, const std::string& key)
{
    if (!observer || !IsValidKey(key))
    {
        return;
    }
    Added(observer, key);
    fObservers[key].insert(observer);
}

void KorvelSystemResourceManager::RemoveObserver(SensorObserver* observer, const std::string& key)
{
    if (!observer || !IsValidKey(key))
    {
        return;
    }
    fObservers[key].erase(observer);
    Removed(observer, key);
}

void KorvelSystemResourceManager::RemoveObserversForKey(const std::string& key)
{
    if (!IsValidKey(key))
    {
        return;
    }
    const std::set<SensorObserver*> copy = fObservers[key];
    // The set is emptied before the loop so that Removed sees no observers left. With two
    // gyroscope observers, both calls find the key empty and each observer still gets its
    // StopPolling.
    fObservers[key].clear();
    for (SensorObserver* observer : copy)
    {
        Removed(observer, key);
    }
}

void KorvelSystemResourceManager::RemoveObservers()
{
    for (const char* key : kResourceKeys)
    {
        RemoveObserversForKey(key);
    }
}

void KorvelSystemResourceManager::UpdateLocation(double latitude, double longitude, double altitude,
                                                 double accuracy, double speed, double direction,
                                                 double time)
{
    // Stored before the fan-out, so an observer that asks for LastLocation during its callback
    // gets this fix. A new fix also lifts an earlier denial.
    fLastFix = LocationFix{latitude, longitude, altitude, accuracy, speed, direction, time};
    fHasFix = true;
    fLocationDenied = false;
    // A copy: an observer may leave while it hears of the update.
    const std::vector<SensorObserver*> observers(fObservers["Location"].begin(),
                                                 fObservers["Location"].end());
    for (SensorObserver* o : observers)
    {
        o->DidUpdateLocation(latitude, longitude, altitude, accuracy, speed, direction, time);
    }
}

void KorvelSystemResourceManager::FailLocation(int code, const char* message)
{
    // Other codes are passed on but leave the denial flag alone; the last fix is kept in either
    // case.
    if (code == 1)
    {
        fLocationDenied = true;
    }
    const std::vector<SensorObserver*> observers(fObservers["Location"].begin(),
                                                 fObservers["Location"].end());
    for (SensorObserver* o : observers)
    {
        o->DidFailWithError(code, message);
    }
}

void KorvelSystemResourceManager::UpdateHeading(double geographic, double magnetic)
{
    const std::vector<SensorObserver*> observers(fObservers["Heading"].begin(),
                                                 fObservers["Heading"].end());
    for (SensorObserver* o : observers)
    {
        o->DidUpdateHeading(geographic, magnetic);
    }
}

} // namespace Qel
