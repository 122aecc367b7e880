/*
 * Keeps one set of plugin services per runtime: a queue of delayed actions, frame and shutdown
 * hooks, and an SQLite store for events and small values. Get finds the instance, or makes it and
 * hands it to a scheduler task that calls Tick and deletes it at the end. Tick commits the writes
 * made since the last one, then runs the hooks, then the due actions. The writing methods call
 * BeginWrite first, so writes between two ticks share one transaction. The store methods return
 * early when not even an in-memory database could be opened.
 */
#include "Qel_LocalServices.hpp"

#include "Display/Qel_Display.hpp"
#include "KorvelLua.h"
#include "Qel_Clock.hpp"
#include "Qel_JsonWriter.hpp"
#include "Qel_LinuxLog.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_MPlatform.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_Scheduler.hpp"
#include "app/Qel_LinuxPlatform.hpp"
#include "system/Qel_SqliteFile.hpp"

#include <lua.hpp>
#include <openssl/evp.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <sys/time.h>

namespace Qel
{

namespace
{

// Goes with kSchema: IF NOT EXISTS leaves an existing table as it is, so a changed column needs
// more than an edit to the text below.
const int kSchemaVersion = 1;

// Finds services by runtime without owning them; the constructor adds the entry and the destructor
// removes it.
std::map<const Runtime*, LocalServices*>& Instances()
{
    static std::map<const Runtime*, LocalServices*> instances;
    return instances;
}

std::string& RemoteConfigPath()
{
    static std::string path;
    return path;
}

// Owns the services; the scheduler runs it every frame and deletes it with
// the runtime.
class ServicesTask : public Task
{
public:
    explicit ServicesTask(LocalServices* services) : fServices(services) { fKeep = true; }
    ~ServicesTask() override { delete fServices; }
    void operator()(Scheduler&) override { fServices->Tick(); }

private:
    LocalServices* fServices;
};

// Runs the action whose address Tick stored as the closure's upvalue. The pointer is to a local of
// Tick, so the closure must not outlive that call.
int RunAction(lua_State* L)
{
    auto* action = static_cast<LocalServices::Action*>(lua_touserdata(L, lua_upvalueindex(1)));
    (*action)(L);
    return 0;
}

// The primary key of kv is what lets SetValue replace a row instead of adding a second one for the
// same plugin and key.
const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS events(id INTEGER PRIMARY KEY, plugin TEXT NOT NULL, "
    "event TEXT NOT NULL, params TEXT NOT NULL, time REAL NOT NULL);"
    "CREATE TABLE IF NOT EXISTS kv(plugin TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL, "
    "PRIMARY KEY(plugin, key));"
    "CREATE TABLE IF NOT EXISTS notifications(id INTEGER PRIMARY KEY, fire REAL NOT NULL, "
    "record TEXT NOT NULL);";

} // namespace

LocalServices* LocalServices::Get(lua_State* L)
{
    Runtime* runtime = L ? LuaContext::GetRuntime(L) : nullptr;
    if (!runtime)
    {
        return nullptr;
    }
    auto found = Instances().find(runtime);
    if (found != Instances().end())
    {
        return found->second;
    }
    // The constructor enters itself in Instances, so the next Get for this runtime finds it. From
    // Append on, the task owns it.
    LocalServices* services = new LocalServices(*runtime);
    runtime->GetScheduler().Append(new ServicesTask(services));
    return services;
}

void LocalServices::SetRemoteConfigPath(const std::string& path)
{
    // One path for the whole process, shared by the services of every runtime.
    RemoteConfigPath() = path;
}

const std::string& LocalServices::GetRemoteConfigPath()
{
    return RemoteConfigPath();
}

LocalServices::LocalServices(Runtime& runtime) : fRuntime(runtime)
{
    Instances()[&runtime] = this;
    // Both clocks are sampled together, since WallTime adds the runtime time elapsed since this
    // moment to the wall time read here.
    fLaunchClock = static_cast<double>(Clock::TicksToMicroseconds(Clock::Now())) / 1e6;
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    fLaunchWall = static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
    Open();
}

LocalServices::~LocalServices()
{
    // The hooks run first, while the database and the instance entry still exist, and from a copy,
    // so a hook that changes the list does not disturb the loop. The commit follows them so that
    // what they write is saved as well.
    const auto shutdown = fShutdownHooks;
    for (const auto& hook : shutdown)
    {
        hook.second();
    }
    Commit();
    fActions.clear();
    fDueById.clear();
    fHooks.clear();
    // The statement has to go before its connection is closed; finalizing null does nothing.
    sqlite3_finalize(fInsert);
    fInsert = nullptr;
    if (fDb)
    {
        sqlite3_close_v2(fDb);
    }
    Instances().erase(&fRuntime);
}

OverlayLayer* LocalServices::Overlay() const
{
    LinuxPlatform* platform = dynamic_cast<LinuxPlatform*>(&fRuntime.Platform());
    return platform ? &platform->GetOverlay() : nullptr;
}

void LocalServices::PointsToPixels(double& sx, double& sy) const
{
    const Display& display = fRuntime.GetDisplay();
    // A surface 1280 wide for a device width of 640 gives a scale of 2. If either size is not
    // positive the scale is 1, which also avoids dividing by zero.
    sx = display.DeviceWidth() > 0 && display.SurfaceWidth() > 0
             ? double(display.SurfaceWidth()) / display.DeviceWidth()
             : 1.0;
    sy = display.DeviceHeight() > 0 && display.SurfaceHeight() > 0
             ? double(display.SurfaceHeight()) / display.DeviceHeight()
             : 1.0;
}

lua_State* LocalServices::MainState() const
{
    return fRuntime.VMContext();
}

double LocalServices::Now() const
{
    return static_cast<double>(Clock::TicksToMicroseconds(Clock::Now())) / 1e6;
}

double LocalServices::WallTime() const
{
    // Launched at wall time 1000 with the clock at 5, a clock of 12.5 gives 1007.5. Changing the
    // system's clock during the run does not move it.
    return fLaunchWall + (Now() - fLaunchClock);
}

void LocalServices::Open()
{
    const std::string path = fRuntime.Platform().PathForApplicationSupportFile("services.sqlite3");
    SqliteFile::Options options;
    options.fLabel = "services file";
    options.fFormat = kSchemaVersion;
    options.fBusyTimeoutMs = 1000;
    const auto setup = [](sqlite3* db)
    {
        return sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) ==
                   SQLITE_OK &&
               sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK;
    };
    std::string problem;
    if (!path.empty())
    {
        const SqliteFile::Status status = SqliteFile::Open(path, options, setup, fDb, problem);
        if (status == SqliteFile::kNewer)
        {
            QEL_LINUX_LOG("ERROR: %s was written by a newer version of Korvel; it is left as it "
                          "is and the plugin services keep their records in memory for this run",
                          path.c_str());
        }
        else if (status == SqliteFile::kFailed)
        {
            QEL_LINUX_LOG("ERROR: %s cannot be opened (%s); the plugin services keep their "
                          "records in memory for this run",
                          path.c_str(), problem.c_str());
        }
    }
    // Reached with no path as well as after a failed open. If this fails too, fDb stays null.
    if (!fDb)
    {
        SqliteFile::Open(":memory:", options, setup, fDb, problem);
    }
    PruneEvents();
}

std::uint64_t LocalServices::Post(double delay, Action action, const void* owner)
{
    Entry e;
    e.id = fNextId++;
    // A negative, infinite or NaN delay counts as 0. A NaN in particular must not reach the key,
    // as it would break the map's ordering.
    e.due = Now() + (std::isfinite(delay) && delay > 0 ? delay : 0.0);
    // Tick has already raised fTickCount when its hooks and actions run, so an entry posted from
    // them carries a number above the running tick and is held back until the next one.
    e.frame = fTickCount;
    e.owner = owner;
    e.action = std::move(action);
    // Built before the entry is moved into the map. Ids rise with each post, so entries due at the
    // same time sort in posting order.
    const ActionKey key{e.due, e.id};
    fDueById.emplace(e.id, e.due);
    fActions.emplace(key, std::move(e));
    return key.second;
}

void LocalServices::Cancel(std::uint64_t id)
{
    // The due time is needed to rebuild the map key. An id that has already run or been cancelled
    // is not found, and nothing happens.
    auto found = fDueById.find(id);
    if (found != fDueById.end())
    {
        fActions.erase(ActionKey{found->second, id});
        fDueById.erase(found);
    }
}

// Walks all pending actions. Null is the default owner, so passing null cancels everything that
// was posted without one.
void LocalServices::CancelOwner(const void* owner)
{
    for (auto it = fActions.begin(); it != fActions.end();)
    {
        if (it->second.owner == owner)
        {
            fDueById.erase(it->second.id);
            it = fActions.erase(it);
        }
        else
        {
            ++it;
        }
    }
}

void LocalServices::AddFrameHook(const void* owner, std::function<void()> hook)
{
    // One hook per owner: adding again replaces the old one and moves it to the end of the order.
    RemoveFrameHook(owner);
    fHooks.emplace_back(owner, std::move(hook));
}

void LocalServices::AddShutdownHook(const void* owner, std::function<void()> hook)
{
    // An owner's second hook replaces its first but, unlike a frame hook, keeps its place in the
    // order.
    for (auto& h : fShutdownHooks)
    {
        if (h.first == owner)
        {
            h.second = std::move(hook);
            return;
        }
    }
    fShutdownHooks.emplace_back(owner, std::move(hook));
}

void LocalServices::RemoveFrameHook(const void* owner)
{
    fHooks.erase(std::remove_if(fHooks.begin(), fHooks.end(),
                                [owner](const std::pair<const void*, std::function<void()>>& h)
                                { return h.first == owner; }),
                 fHooks.end());
}

void LocalServices::Tick()
{
    // The previous frame's writes are committed as this one starts.
    Commit();
    // With fTickCount at 7, this tick is 7 and the count becomes 8. An action posted from here on
    // has frame 8, above 7, and is passed over; in the next frame the tick is 8 and it may run.
    const std::uint64_t tick = fTickCount++;
    for (size_t i = 0; i < fHooks.size(); ++i)
    {
        // Indexed and copied because a hook may add or remove hooks, which can move the vector's
        // storage or destroy the function that is running.
        auto hook = fHooks[i].second;
        hook();
    }
    // Read once, so the set of due actions does not grow while slow ones run.
    const double now = Now();
    lua_State* L = MainState();
    for (;;)
    {
        // The earliest due action posted before this frame; ties by posting
        // order. The actions are kept in that order: only those posted in
        // this frame are stepped over.
        auto next = fActions.begin();
        // Starts from the front every time, as the action just run may have posted or cancelled
        // others and left an old iterator invalid.
        while (next != fActions.end() && next->second.due <= now && next->second.frame > tick)
        {
            ++next;
        }
        if (next == fActions.end() || next->second.due > now)
        {
            break;
        }
        // Taken out of both maps before it runs, so an action that cancels its own id or owner
        // does not destroy itself midway.
        Action action = std::move(next->second.action);
        fDueById.erase(next->second.id);
        fActions.erase(next);
        if (!L)
        {
            continue;
        }
        const int top = lua_gettop(L);
        lua_pushlightuserdata(L, &action);
        lua_pushcclosure(L, &RunAction, 1);
        KorvelLuaDoCall(L, 0, 0);
        // Puts the stack back to its height before the call, whatever the call left on it.
        lua_settop(L, top);
    }
}

void LocalServices::BeginWrite()
{
    if (fDb && !fInTransaction)
    {
        // If BEGIN fails the flag stays false: the writes that follow commit one by one, and the
        // next write tries BEGIN again.
        fInTransaction = sqlite3_exec(fDb, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
}

void LocalServices::Commit()
{
    if (fDb && fInTransaction)
    {
        if (sqlite3_exec(fDb, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        {
            QEL_LINUX_LOG("ERROR: the plugin services could not save their records: %s",
                          sqlite3_errmsg(fDb));
            // Ends the failed transaction, losing its writes, so that a later BEGIN is not refused
            // for being nested.
            sqlite3_exec(fDb, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        fInTransaction = false;
    }
}

void LocalServices::Record(const char* plugin, const char* event, const std::string& params)
{
    if (!fDb)
    {
        return;
    }
    BeginWrite();
    static const char kInsert[] = "INSERT INTO events(plugin, event, params, time) VALUES(?,?,?,?)";
    // Prepared on the first record and reused. After a failure fInsert is still null, so the next
    // record tries again.
    if (!fInsert && sqlite3_prepare_v3(fDb, kInsert, -1, SQLITE_PREPARE_PERSISTENT, &fInsert,
                                       nullptr) != SQLITE_OK)
    {
        return;
    }
    // SQLITE_STATIC makes no copy; the strings live until this method returns, and the bindings
    // are cleared before that.
    sqlite3_bind_text(fInsert, 1, plugin, -1, SQLITE_STATIC);
    sqlite3_bind_text(fInsert, 2, event ? event : "", -1, SQLITE_STATIC);
    sqlite3_bind_text(fInsert, 3, params.c_str(), static_cast<int>(params.size()), SQLITE_STATIC);
    // Wall-clock seconds: rows of different runs order by time.
    sqlite3_bind_double(fInsert, 4, WallTime());
    sqlite3_step(fInsert);
    sqlite3_reset(fInsert);
    sqlite3_clear_bindings(fInsert);
    if (++fRecordsSincePrune >= kPruneEvery)
    {
        PruneEvents();
    }
}

void LocalServices::PruneEvents()
{
    fRecordsSincePrune = 0;
    if (!fDb)
    {
        return;
    }
    sqlite3_stmt* st = nullptr;
    // With a highest id of 10500 and 10000 rows to keep, ids up to 500 go. On an empty table MAX
    // is null, the comparison is never true and nothing is deleted.
    if (sqlite3_prepare_v2(fDb, "DELETE FROM events WHERE id <= (SELECT MAX(id) FROM events) - ?",
                           -1, &st, nullptr) == SQLITE_OK)
    {
        sqlite3_bind_int64(st, 1, kMaxEventRows);
        sqlite3_step(st);
    }
    sqlite3_finalize(st);
}

// Reads on the same connection as the writes, so it also sees values not yet committed. When
// nothing is found, the value is left untouched.
bool LocalServices::GetValue(const char* plugin, const std::string& key, std::string& value)
{
    if (!fDb)
    {
        return false;
    }
    sqlite3_stmt* st = nullptr;
    bool found = false;
    if (sqlite3_prepare_v2(fDb, "SELECT value FROM kv WHERE plugin=? AND key=?", -1, &st,
                           nullptr) == SQLITE_OK)
    {
        sqlite3_bind_text(st, 1, plugin, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW)
        {
            const unsigned char* text = sqlite3_column_text(st, 0);
            // The length comes from the column, not from a terminator, so a value with zero bytes
            // inside comes back whole.
            value.assign(text ? reinterpret_cast<const char*>(text) : "",
                         static_cast<size_t>(sqlite3_column_bytes(st, 0)));
            found = true;
        }
    }
    sqlite3_finalize(st);
    return found;
}

void LocalServices::SetValue(const char* plugin, const std::string& key, const std::string& value)
{
    if (!fDb)
    {
        return;
    }
    BeginWrite();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(fDb, "INSERT OR REPLACE INTO kv(plugin, key, value) VALUES(?,?,?)", -1,
                           &st, nullptr) == SQLITE_OK)
    {
        sqlite3_bind_text(st, 1, plugin, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, value.c_str(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        sqlite3_step(st);
    }
    sqlite3_finalize(st);
}

// Deleting a key that does not exist matches no row and changes nothing.
void LocalServices::DeleteValue(const char* plugin, const std::string& key)
{
    if (!fDb)
    {
        return;
    }
    BeginWrite();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(fDb, "DELETE FROM kv WHERE plugin=? AND key=?", -1, &st, nullptr) ==
        SQLITE_OK)
    {
        sqlite3_bind_text(st, 1, plugin, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        sqlite3_step(st);
    }
    sqlite3_finalize(st);
}

std::string LocalServices::Hash8(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    // Four digest bytes at two digits each, plus the terminator. The text "abc" gives ba7816bf.
    char hex[9];
    std::snprintf(hex, sizeof(hex), "%02x%02x%02x%02x", digest[0], digest[1], digest[2], digest[3]);
    return hex;
}

std::string LocalServices::JsonString(const std::string& text)
{
    return JsonWriter::Quote(text);
}

std::string LocalServices::JsonNumber(double value)
{
    return JsonWriter::NumberText(value);
}

} // namespace Qel
