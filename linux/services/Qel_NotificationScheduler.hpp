#pragma once

#include "KorvelValue.h"

#include <cstdint>
#include <ctime>
#include <list>
#include <string>

struct lua_State;

namespace Qel
{

class LocalServices;

// Local notifications of plugin.notifications: each record keeps its wall
// fire time and its contents ("alert", "action", "launchImage", "sound",
// "badge", "custom") and is stored in services.sqlite3, so pending ones
// survive a restart (those that came due while the game was closed are
// dropped, and the log says so). Every frame the due ones go, in time order,
// to the application delegate (KorvelAppDelegate), which hands them to the
// plug-in delegate that listens (KorvelNotificationsDelegate).
class NotificationScheduler
{
public:
    struct Record
    {
        std::int64_t id = 0;
        double fire = 0;
        KorvelValue* info = nullptr; // dictionary, owned
        int handles = 0;             // Lua handles still holding the record
        bool done = false;           // fired or cancelled
    };

    // The scheduler of the runtime behind L (made, and its stored records
    // read, on first use). Null without services.
    static NotificationScheduler* Get(lua_State* L);
    // The scheduler of the running game, if one was made.
    static NotificationScheduler* Current();

    explicit NotificationScheduler(LocalServices& services, lua_State* L);
    ~NotificationScheduler();

    // Takes the info's reference. Returns the record with one handle.
    Record* Schedule(double fireWallTime, KorvelValue* info);
    void Cancel(Record* record);
    void CancelAll();
    void Release(Record* record);
    bool Owns(const void* record) const;
    std::size_t PendingCount() const;

    // The fire time of a {year, month, day, hour, min, sec} date in UTC.
    // year/day not numbers and months not whole 1-12 take `now`'s (local)
    // year, month or day; missing hour, min and sec are 0.
    struct DateFields
    {
        bool hasYear = false, hasMonth = false, hasDay = false;
        double year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    };
    static double FireTimeForDate(const DateFields& fields, std::time_t now);

    static std::string ToJson(const KorvelValue* value);

private:
    void Check();
    void Store(const Record& record);
    void Unstore(std::int64_t id);
    void Load(lua_State* L);
    void Collect(Record* record);

    LocalServices& fServices;
    std::list<Record> fRecords;
    bool fWarnedNoDelegate = false;
};

} // namespace Qel
