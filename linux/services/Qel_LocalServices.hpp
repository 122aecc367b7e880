#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct lua_State;
struct sqlite3;
struct sqlite3_stmt;

namespace Qel
{

class OverlayLayer;
class Runtime;

// The local stand-ins of the outside services the game's plugins talk to
// (ads, analytics, remote configuration, tracking, notifications): one per
// runtime, made on first use and dropped with the runtime.
//
// - Storage: services.sqlite3 in the application-support directory (WAL,
//   main thread only, the frame's writes committed once at its end,
//   `user_version` 1), opened through `SqliteFile`: a damaged file is moved
//   to services.sqlite3.corrupt and made anew; a newer one, or one that
//   cannot be opened, is left alone and the services keep their records in
//   memory for the run.
// - Time: the runtime clock (the virtual one under --fixed-step); the wall
//   time is the launch time plus that clock.
// - Late results: actions posted for a later frame run at the start of the
//   first frame at or after their time, on the runtime's main Lua state,
//   inside a protected call; they never run within the frame that posts them.
class LocalServices
{
public:
    using Action = std::function<void(lua_State* L)>;

    // The services of the runtime behind L (made on first use); null when L
    // belongs to no runtime.
    static LocalServices* Get(lua_State* L);
    // The remote configuration file given on the command line (empty: the
    // game's remote-config.json).
    static void SetRemoteConfigPath(const std::string& path);
    static const std::string& GetRemoteConfigPath();

    explicit LocalServices(Runtime& runtime);
    ~LocalServices();

    Runtime& GetRuntime() const { return fRuntime; }
    // The layer the services' sheets, prompts and cards are drawn on; null
    // when the runtime is not the Linux host's.
    OverlayLayer* Overlay() const;
    // Screen points to surface pixels (x and y scale).
    void PointsToPixels(double& sx, double& sy) const;
    lua_State* MainState() const;

    // Seconds on the runtime clock; the wall time (seconds since 1970).
    double Now() const;
    double WallTime() const;

    // Runs `action` `delay` seconds from now (0: the next frame). Actions
    // with the same owner can be cancelled together. Returns an id.
    std::uint64_t Post(double delay, Action action, const void* owner = nullptr);
    void Cancel(std::uint64_t id);
    void CancelOwner(const void* owner);
    // Called at the start of every frame: runs what is due, commits.
    void Tick();
    // A callback run every frame before the due actions (notification checks).
    void AddFrameHook(const void* owner, std::function<void()> hook);
    void RemoveFrameHook(const void* owner);
    // Called as the services go with their runtime (before anything is freed).
    void AddShutdownHook(const void* owner, std::function<void()> hook);

    // The analytics rows kept: the newest kMaxEventRows (older ones are
    // removed when the services open and after every kPruneEvery rows).
    static const int kMaxEventRows = 10000;
    static const int kPruneEvery = 1000;
    // One analytics row: plugin, event, parameters as JSON, the wall-clock
    // time (seconds since 1970).
    void Record(const char* plugin, const char* event, const std::string& jsonParameters);
    // Small persistent values per plugin.
    bool GetValue(const char* plugin, const std::string& key, std::string& value);
    void SetValue(const char* plugin, const std::string& key, const std::string& value);
    void DeleteValue(const char* plugin, const std::string& key);
    // Direct use of the database (notifications); may be an in-memory one.
    sqlite3* Database() const { return fDb; }
    // Opens a write transaction for the frame if none is open yet.
    void BeginWrite();
    void Commit();

    // The first 8 hex digits of the text's SHA-256: how keys, secrets and
    // ids appear in logs.
    static std::string Hash8(const std::string& text);
    // A JSON string literal of the bytes (invalid UTF-8 bytes as U+FFFD) and
    // a number's JSON text, as JsonWriter writes them.
    static std::string JsonString(const std::string& text);
    static std::string JsonNumber(double value);

    // The next frame's actions ran; for tests.
    std::size_t PendingCount() const { return fActions.size(); }

private:
    void Open();
    void PruneEvents();

    struct Entry
    {
        std::uint64_t id;
        double due;
        std::uint64_t frame; // posted during this Tick count: never run in it
        const void* owner;
        Action action;
    };

    Runtime& fRuntime;
    sqlite3* fDb = nullptr;
    sqlite3_stmt* fInsert = nullptr; // the analytics row insert, kept prepared
    int fRecordsSincePrune = 0;
    bool fInTransaction = false;
    double fLaunchWall = 0.0;
    double fLaunchClock = 0.0;
    std::uint64_t fNextId = 1;
    std::uint64_t fTickCount = 0;
    // Pending actions by due time, then posting order; their due times by id.
    using ActionKey = std::pair<double, std::uint64_t>;
    std::map<ActionKey, Entry> fActions;
    std::unordered_map<std::uint64_t, double> fDueById;
    std::vector<std::pair<const void*, std::function<void()>>> fHooks;
    std::vector<std::pair<const void*, std::function<void()>>> fShutdownHooks;
};

} // namespace Qel
