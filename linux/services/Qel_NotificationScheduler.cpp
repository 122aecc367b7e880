/*
 * Keeps local notifications in a list mirrored by a database table and hands each due one to the
 * application delegate. Stored rows are read back at construction; after that a frame hook looks
 * for records whose fire time has passed. Callers hold raw pointers to list nodes, so an entry
 * stays until it is both done (fired or cancelled) and free of handles, and entry points that take
 * such a pointer first look it up by address. Rows are deleted as soon as a record is done, even
 * if a handle keeps the record in memory.
 */
#include "Qel_NotificationScheduler.hpp"

#include "KorvelLua.h"
#include "Qel_DesktopNotifications.hpp"
#include "Qel_JsonWriter.hpp"
#include "Qel_LocalServices.hpp"
#include "Qel_Runtime.hpp"
#include "app/KorvelAppDelegate.hpp"
#include "app/KorvelView.hpp"
#include "app/Qel_LinuxPlatform.hpp"
#include "system/Qel_KorvelLuaValue.hpp"

#include <lua.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Qel
{

namespace
{

// Set by the constructor and cleared by the destructor; while it is set, Get returns it whatever
// Lua state is passed.
NotificationScheduler* gCurrent = nullptr;

std::string StringAt(const KorvelValue* dictionary, const char* key)
{
    const KorvelValue* value = KorvelValueDictionaryGetString(dictionary, key);
    size_t length = 0;
    const char* text = KorvelValueGetType(value) == kKorvelValueString
                           ? KorvelValueGetString(value, &length)
                           : nullptr;
    // The explicit length keeps text with embedded zero bytes whole; a value of another type gives
    // an empty string.
    return text ? std::string(text, length) : std::string();
}

// The notification on the desktop too, when the game's window lacks the
// focus: the alert's title (else the game's name) and its body.
void ShowOnDesktop(LocalServices& services, const KorvelValue* info)
{
    const KorvelValue* alert = KorvelValueDictionaryGetString(info, "alert");
    std::string title;
    std::string body;
    if (KorvelValueGetType(alert) == kKorvelValueString)
    {
        size_t length = 0;
        const char* text = KorvelValueGetString(alert, &length);
        body.assign(text, length);
    }
    else if (KorvelValueGetType(alert) == kKorvelValueDictionary)
    {
        title = StringAt(alert, "title");
        body = StringAt(alert, "body");
    }
    if (title.empty())
    {
        // The cast gives null for another kind of platform, and the fixed title is then used.
        LinuxPlatform* platform = dynamic_cast<LinuxPlatform*>(&services.GetRuntime().Platform());
        title = platform && !platform->GetGameName().empty() ? platform->GetGameName() : "Korvel";
    }
    if (alert)
    {
        DesktopNotifications::Get().Notify(title, body);
    }
}

// Walks from the Lua state through its context to the view; a null at any step gives null, which
// Check treats as having no delegate.
KorvelAppDelegate* AppDelegate(lua_State* L)
{
    KorvelRuntimeContext* context =
        L ? static_cast<KorvelRuntimeContext*>(KorvelLuaGetContext(L)) : nullptr;
    KorvelView* view = context ? static_cast<KorvelView*>(context->engine) : nullptr;
    return view ? view->GetAppDelegate() : nullptr;
}

void AppendJson(JsonWriter& out, const KorvelValue* v, int depth)
{
    switch (KorvelValueGetType(v))
    {
    case kKorvelValueBoolean:
        out.Boolean(KorvelValueGetBoolean(v));
        break;
    case kKorvelValueNumber:
        out.Number(KorvelValueGetNumber(v));
        break;
    case kKorvelValueString:
    {
        size_t length = 0;
        const char* s = KorvelValueGetString(v, &length);
        out.String(std::string_view(s, length));
        break;
    }
    case kKorvelValueArray:
    case kKorvelValueDictionary:
    {
        // Bounds the recursion, so a deeply nested or self-containing value still ends. The
        // outermost value has depth 0, so containers at depths 0 to 64 are written and one at
        // depth 65 becomes null.
        if (depth > 64)
        {
            out.Null();
            break;
        }
        const bool array = KorvelValueGetType(v) == kKorvelValueArray;
        if (array)
        {
            out.BeginArray();
        }
        else
        {
            out.BeginObject();
        }
        const size_t count = KorvelValueGetCount(v);
        for (size_t i = 0; i < count; ++i)
        {
            if (array)
            {
                AppendJson(out, KorvelValueArrayGet(v, i), depth + 1);
                continue;
            }
            const KorvelValue* key = KorvelValueDictionaryKeyAt(v, i);
            if (KorvelValueGetType(key) == kKorvelValueString)
            {
                size_t length = 0;
                const char* s = KorvelValueGetString(key, &length);
                out.Key(std::string_view(s, length));
            }
            else
            {
                // JSON names must be strings, so a numeric key is written as its text and is no
                // longer a number when the row is decoded.
                out.Key(JsonWriter::NumberText(KorvelValueGetNumber(key)));
            }
            AppendJson(out, KorvelValueDictionaryValueAt(v, i), depth + 1);
        }
        if (array)
        {
            out.EndArray();
        }
        else
        {
            out.EndObject();
        }
        break;
    }
    default:
        // Types without a JSON form become null rather than being skipped, which keeps array
        // positions and leaves no key without a value.
        out.Null();
        break;
    }
}

} // namespace

std::string NotificationScheduler::ToJson(const KorvelValue* value)
{
    JsonWriter out;
    AppendJson(out, value, 0);
    return out.Text();
}

NotificationScheduler* NotificationScheduler::Current()
{
    return gCurrent;
}

NotificationScheduler* NotificationScheduler::Get(lua_State* L)
{
    if (gCurrent)
    {
        return gCurrent;
    }
    LocalServices* services = LocalServices::Get(L);
    if (!services)
    {
        return nullptr;
    }
    NotificationScheduler* scheduler = new NotificationScheduler(*services, L);
    // The shutdown hook owns the scheduler and deletes it; callers of Get must not. The
    // constructor has already set gCurrent, so later calls find this same object.
    services->AddShutdownHook(scheduler, [scheduler] { delete scheduler; });
    return scheduler;
}

NotificationScheduler::NotificationScheduler(LocalServices& services, lua_State* L)
    : fServices(services)
{
    gCurrent = this;
    // Loading comes before the frame hook is added, so the first Check already sees the stored
    // records.
    Load(L);
    fServices.AddFrameHook(this, [this] { Check(); });
}

NotificationScheduler::~NotificationScheduler()
{
    // The hook captures this object, so it goes first. Rows of pending records are left in the
    // database, which lets the next run load them.
    fServices.RemoveFrameHook(this);
    for (Record& r : fRecords)
    {
        KorvelValueRelease(r.info);
    }
    if (gCurrent == this)
    {
        gCurrent = nullptr;
    }
}

void NotificationScheduler::Load(lua_State* L)
{
    sqlite3* db = fServices.Database();
    sqlite3_stmt* st = nullptr;
    if (!db || sqlite3_prepare_v2(db, "SELECT id, fire, record FROM notifications ORDER BY fire",
                                  -1, &st, nullptr) != SQLITE_OK)
    {
        return;
    }
    const double now = fServices.WallTime();
    int dropped = 0;
    // Ids to delete are gathered here and removed after the SELECT is finalized, so the table is
    // not changed while it is being read.
    std::vector<std::int64_t> gone;
    while (sqlite3_step(st) == SQLITE_ROW)
    {
        const std::int64_t id = sqlite3_column_int64(st, 0);
        const double fire = sqlite3_column_double(st, 1);
        // A fire time equal to now counts as missed: with now at 1000, a row at 1000 is dropped
        // and one at 1000.5 is kept.
        if (fire <= now)
        {
            ++dropped;
            gone.push_back(id);
            continue;
        }
        const unsigned char* text = sqlite3_column_text(st, 2);
        KorvelValue* info = nullptr;
        // The calls below leave a varying number of values on the stack (a module, a result or an
        // error message), so the height is noted here and restored afterwards on every path.
        const int top = lua_gettop(L);
        lua_getglobal(L, "require");
        lua_pushliteral(L, "json");
        if (text && lua_pcall(L, 1, 1, 0) == 0 && lua_istable(L, -1))
        {
            lua_getfield(L, -1, "decode");
            lua_pushstring(L, reinterpret_cast<const char*>(text));
            if (lua_pcall(L, 1, 1, 0) == 0 && lua_istable(L, -1))
            {
                info = KorvelLuaValue::ToDictionary(L, lua_gettop(L));
            }
        }
        lua_settop(L, top);
        if (!info)
        {
            // A row whose text can't be decoded into a table is deleted too, but it isn't counted
            // in the log line about dropped notifications.
            gone.push_back(id);
            continue;
        }
        // The handle count stays 0, since no Lua object refers to a restored record; it is
        // therefore freed as soon as it fires or is cancelled.
        Record r;
        r.id = id;
        r.fire = fire;
        r.info = info;
        fRecords.push_back(r);
    }
    sqlite3_finalize(st);
    for (std::int64_t id : gone)
    {
        Unstore(id);
    }
    if (dropped)
    {
        KorvelLog("[notifications] %d scheduled notification(s) came due while the game was "
                  "closed and were dropped\n",
                  dropped);
    }
}

// Writes or replaces the row for this id. Without a database, or if the statement can't be
// prepared, the record lives in memory only and is lost at exit.
void NotificationScheduler::Store(const Record& record)
{
    sqlite3* db = fServices.Database();
    sqlite3_stmt* st = nullptr;
    if (!db)
    {
        return;
    }
    fServices.BeginWrite();
    if (sqlite3_prepare_v2(db,
                           "INSERT OR REPLACE INTO notifications(id, fire, record) VALUES(?,?,?)",
                           -1, &st, nullptr) == SQLITE_OK)
    {
        const std::string json = ToJson(record.info);
        sqlite3_bind_int64(st, 1, record.id);
        sqlite3_bind_double(st, 2, record.fire);
        // SQLITE_TRANSIENT makes SQLite take its own copy, needed because the json string is
        // destroyed before the statement is finalized.
        sqlite3_bind_text(st, 3, json.c_str(), static_cast<int>(json.size()), SQLITE_TRANSIENT);
        sqlite3_step(st);
    }
    // Finalizing a null statement does nothing, so a failed prepare needs no separate path.
    sqlite3_finalize(st);
}

void NotificationScheduler::Unstore(std::int64_t id)
{
    sqlite3* db = fServices.Database();
    sqlite3_stmt* st = nullptr;
    if (!db)
    {
        return;
    }
    fServices.BeginWrite();
    if (sqlite3_prepare_v2(db, "DELETE FROM notifications WHERE id=?", -1, &st, nullptr) ==
        SQLITE_OK)
    {
        sqlite3_bind_int64(st, 1, id);
        sqlite3_step(st);
    }
    sqlite3_finalize(st);
}

// Picks an id above both the table's and the list's highest. The list matters because a done
// record still held by a handle has no row: with an empty table and such a record at id 9, the
// query gives 1 and the loop raises it to 10.
NotificationScheduler::Record* NotificationScheduler::Schedule(double fire, KorvelValue* info)
{
    std::int64_t id = 1;
    sqlite3* db = fServices.Database();
    sqlite3_stmt* st = nullptr;
    if (db &&
        sqlite3_prepare_v2(db, "SELECT COALESCE(MAX(id), 0) + 1 FROM notifications", -1, &st,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
    {
        id = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
    for (const Record& r : fRecords)
    {
        id = std::max(id, r.id + 1);
    }
    Record r;
    r.id = id;
    r.fire = fire;
    r.info = info;
    r.handles = 1;
    fRecords.push_back(r);
    Store(fRecords.back());
    // List nodes don't move when others are added or removed, so this pointer stays valid until
    // Collect erases the record. A vector would break it.
    return &fRecords.back();
}

// Frees the record once it is done and no handle is left. The caller must not touch the pointer
// afterwards, as it may be gone.
void NotificationScheduler::Collect(Record* record)
{
    if (record->done && record->handles <= 0)
    {
        KorvelValueRelease(record->info);
        fRecords.remove_if([record](const Record& r) { return &r == record; });
    }
}

void NotificationScheduler::Cancel(Record* record)
{
    // Owns is tested first, so a pointer to an erased record is never dereferenced. Cancelling
    // twice, or after firing, does nothing.
    if (!Owns(record) || record->done)
    {
        return;
    }
    record->done = true;
    // The row is removed before Collect, which may free the record holding the id.
    Unstore(record->id);
    Collect(record);
}

void NotificationScheduler::CancelAll()
{
    // Cancel can erase list nodes, so the pointers are copied first instead of walking the list
    // while it shrinks. Each call erases at most its own record, so the remaining pointers stay
    // good.
    std::vector<Record*> all;
    for (Record& r : fRecords)
    {
        all.push_back(&r);
    }
    for (Record* r : all)
    {
        Cancel(r);
    }
}

void NotificationScheduler::Release(Record* record)
{
    if (!Owns(record))
    {
        return;
    }
    // Dropping the last handle doesn't cancel: a pending record stays with 0 handles and still
    // fires.
    --record->handles;
    Collect(record);
}

// Compares addresses without reading through the argument, so a stale pointer may be passed.
bool NotificationScheduler::Owns(const void* record) const
{
    for (const Record& r : fRecords)
    {
        if (&r == record)
        {
            return true;
        }
    }
    return false;
}

std::size_t NotificationScheduler::PendingCount() const
{
    return static_cast<std::size_t>(
        std::count_if(fRecords.begin(), fRecords.end(), [](const Record& r) { return !r.done; }));
}

// Delivers due records earliest first. With fire times 30, 10 and 20 and now at 25, it delivers
// 10, then 20, and leaves 30. The list is searched afresh each round because the delegate may
// schedule or cancel records; one scheduled there with a time not after this now fires in the same
// call.
void NotificationScheduler::Check()
{
    const double now = fServices.WallTime();
    for (;;)
    {
        Record* next = nullptr;
        for (Record& r : fRecords)
        {
            // The strict comparison lets the earlier list entry win when two fire times are equal.
            if (!r.done && r.fire <= now && (!next || r.fire < next->fire))
            {
                next = &r;
            }
        }
        if (!next)
        {
            return;
        }
        // Marked done before the delegate runs, so a Cancel from there does nothing and the next
        // search passes over it.
        next->done = true;
        Unstore(next->id);
        // Collect may free the record and release its reference, so an extra one keeps the
        // contents alive through delivery.
        KorvelValue* info = KorvelValueRetain(next->info);
        Collect(next);
        ShowOnDesktop(fServices, info);
        lua_State* L = fServices.MainState();
        KorvelAppDelegate* app = AppDelegate(L);
        if (app && app->RespondsTo(KorvelDelegate::kDidReceiveLocalNotification))
        {
            app->DidReceiveLocalNotification(info);
        }
        else if (!fWarnedNoDelegate)
        {
            // Warns once per scheduler; the notification is used up even though nobody took it.
            fWarnedNoDelegate = true;
            KorvelLog("WARNING: a notification came due, but no application delegate takes "
                      "notifications: add \"KorvelNotificationsDelegate\" to KorvelDelegates in "
                      "build.settings (settings.iphone.plist)\n");
        }
        KorvelValueRelease(info);
    }
}

double NotificationScheduler::FireTimeForDate(const DateFields& f, std::time_t now)
{
    struct tm local = {};
    localtime_r(&now, &local);
    // Truncates toward zero, then clamps, which keeps the casts to int in range; NaN and
    // infinities become 0.
    auto whole = [](double v, double lo, double hi)
    { return std::isfinite(v) ? std::min(hi, std::max(lo, std::trunc(v))) : 0.0; };
    struct tm t = {};
    t.tm_year = (f.hasYear && std::isfinite(f.year) ? static_cast<int>(whole(f.year, 1, 9999))
                                                    : local.tm_year + 1900) -
                1900;
    // An unusable month falls back to the current one instead of rolling over: 13 or 2.5 gives the
    // local month.
    const bool monthOk = f.hasMonth && std::isfinite(f.month) && f.month == std::trunc(f.month) &&
                         f.month >= 1 && f.month <= 12;
    t.tm_mon = monthOk ? static_cast<int>(f.month) - 1 : local.tm_mon;
    // The day may lie outside the month, because timegm carries it over: day 0 of March is the
    // last day of February.
    t.tm_mday = f.hasDay && std::isfinite(f.day) ? static_cast<int>(whole(f.day, -100000, 100000))
                                                 : local.tm_mday;
    t.tm_hour = static_cast<int>(whole(f.hour, -1000000, 1000000));
    t.tm_min = static_cast<int>(whole(f.minute, -1000000, 1000000));
    t.tm_sec = static_cast<int>(whole(f.second, -1000000, 1000000));
    // Reads the fields as UTC and normalizes them, so hour 25 becomes 01:00 on the next day.
    return static_cast<double>(timegm(&t));
}

} // namespace Qel
