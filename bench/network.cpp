// Network transfers through the host's curl pump, as the network library runs
// them: a body from a server on 127.0.0.1 into memory and into a file against
// the curl tool, and the cost of one pump with transfers in flight that have
// nothing to say.
#include "Qel_CurlPump.hpp"
#include "Qel_LogSwitch.hpp"
#include "Qel_Runtime.hpp"
#include "app/KorvelView.hpp"
#include "app/Qel_LinuxPlatform.hpp"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fstream>
#include <lua.hpp>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

// Answers every connection with a body of `size` bytes, or with headers only
// and then silence when `size` is 0 (until it is stopped).
class BodyServer
{
public:
    explicit BodyServer(long long size) : fSize(size)
    {
        fFd = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(fFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fFd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t n = sizeof(a);
        getsockname(fFd, reinterpret_cast<sockaddr*>(&a), &n);
        fPort = ntohs(a.sin_port);
        listen(fFd, 64);
        fThread = std::thread([this] { Run(); });
    }
    ~BodyServer()
    {
        fStop = true;
        shutdown(fFd, SHUT_RDWR);
        close(fFd);
        fThread.join();
        for (auto& t : fClients)
        {
            t.join();
        }
    }
    std::string URL() const { return "http://127.0.0.1:" + std::to_string(fPort) + "/"; }

private:
    void Run()
    {
        while (!fStop)
        {
            const int c = accept(fFd, nullptr, nullptr);
            if (c < 0)
            {
                return;
            }
            fClients.emplace_back([this, c] { Serve(c); });
        }
    }
    void Serve(int c)
    {
        char buffer[4096];
        std::string request;
        while (request.find("\r\n\r\n") == std::string::npos)
        {
            const ssize_t n = recv(c, buffer, sizeof(buffer), 0);
            if (n <= 0)
            {
                close(c);
                return;
            }
            request.append(buffer, static_cast<std::size_t>(n));
        }
        const long long length = fSize ? fSize : 1;
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                 "Content-Length: " +
                                 std::to_string(length) + "\r\n\r\n";
        send(c, head.data(), head.size(), MSG_NOSIGNAL);
        if (fSize == 0)
        {
            while (!fStop)
            {
                usleep(10000);
            }
            close(c);
            return;
        }
        static const std::vector<char> block(1 << 20, 'x');
        long long left = fSize;
        while (left > 0 && !fStop)
        {
            const std::size_t n = static_cast<std::size_t>(std::min<long long>(left, block.size()));
            const ssize_t sent = send(c, block.data(), n, MSG_NOSIGNAL);
            if (sent <= 0)
            {
                break;
            }
            left -= sent;
        }
        close(c);
    }
    int fFd;
    int fPort = 0;
    long long fSize;
    std::atomic<bool> fStop{false};
    std::thread fThread;
    std::vector<std::thread> fClients;
};

// One transfer, written the way the library writes a body: appended to a
// buffer, or written to a file descriptor.
struct Sink : Qel::CurlTransfer
{
    int fd = -1;
    std::string data;
    long long bytes = 0;
    bool done = false;
    void Deliver() override {}
    void Finished(int, const char*) override { done = true; }
    static std::size_t Write(char* p, std::size_t size, std::size_t n, void* user)
    {
        Sink* s = static_cast<Sink*>(user);
        const std::size_t len = size * n;
        if (s->fd >= 0)
        {
            if (write(s->fd, p, len) != static_cast<ssize_t>(len))
            {
                return 0;
            }
        }
        else
        {
            s->data.append(p, len);
        }
        s->bytes += static_cast<long long>(len);
        return len;
    }
};

CURL* MakeHandle(const std::string& url, Sink& sink)
{
    CURL* e = curl_easy_init();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Sink::Write);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_NOPROXY, "127.0.0.1");
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 512L * 1024L);
    return e;
}

const long long kBody = 256ll << 20;

double Now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

long long FileSize(const std::string& path)
{
    struct stat st
    {
    };
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// A game whose script fetches a URL into memory (`network.request`, the body
// handed to the listener as a Lua string) or downloads it to a file
// (`network.download`), pumped as the headless host pumps between frames.
const char kFetchMain[] = R"(
local network = require("network")
function fetch(url)
    done, size, failed, path = false, 0, nil, nil
    network.request(url, "GET", function(e)
        if e.phase == "ended" then
            size, failed, done = #e.response, e.isError, true
        end
    end)
end
function download(url)
    done, size, failed, path = false, 0, nil, nil
    network.download(url, "GET", function(e)
        if e.phase == "ended" then
            failed, done = e.isError, true
            path = not failed and e.response.fullPath or nil
        end
    end, "body.bin", system.TemporaryDirectory)
end
)";

class Game
{
public:
    Game()
    {
        char dir[] = "/tmp/korvel-bench-network-XXXXXX";
        if (!mkdtemp(dir))
        {
            return;
        }
        fFolder = dir;
        std::ofstream(fFolder + "/main.lua") << kFetchMain;
        std::ofstream(fFolder + "/config.lua") << "application = {}\n";
        fPlatform = new Qel::LinuxPlatform(fFolder.c_str(), (fFolder + "/home").c_str());
        fPlatform->UseNullRenderer(320, 480);
        Qel_LogDisable();
        fView.InitializeRuntime(fPlatform, nullptr);
        Qel::Runtime* runtime = fView.GetRuntime();
        runtime->SetProperty(Qel::Runtime::kLoadFromFiles, true);
        runtime->SetProperty(Qel::Runtime::kNoInitialFrame, true);
        if (fView.Run(fFolder.c_str(), KorvelView::Parameters()) == 0)
        {
            fView.DrawView();
            fL = runtime->VMContext();
        }
        Qel_LogEnable();
    }
    ~Game()
    {
        fView.Terminate();
        if (!fFolder.empty())
        {
            std::system(("rm -rf '" + fFolder + "'").c_str());
        }
    }
    bool Ready() const { return fL != nullptr; }

    // Runs `function(url)` to its "ended" event and returns the seconds it
    // took, or a negative number when the body did not arrive whole.
    double Run(const char* function, const std::string& url)
    {
        Collect();
        const double start = Now();
        lua_getglobal(fL, function);
        lua_pushstring(fL, url.c_str());
        lua_pcall(fL, 1, 0, 0);
        // The headless host's loop: a frame, then a wait for the transfers
        // of at most a frame interval.
        Qel::CurlPump& pump = fPlatform->GetCurlPump();
        while (!Global("done"))
        {
            pump.Pump();
            pump.Wait(16);
        }
        const double seconds = Now() - start;
        lua_getglobal(fL, "path");
        fPath = lua_isstring(fL, -1) ? lua_tostring(fL, -1) : "";
        lua_pop(fL, 1);
        const bool whole =
            !Global("failed") && (fPath.empty() ? Global("size") == static_cast<double>(kBody)
                                                : FileSize(fPath) == kBody);
        Collect();
        return whole ? seconds : -1;
    }
    // The downloaded file (after a download).
    const std::string& Path() const { return fPath; }

private:
    double Global(const char* name)
    {
        lua_getglobal(fL, name);
        const double v = lua_isnumber(fL, -1) ? lua_tonumber(fL, -1) : lua_toboolean(fL, -1);
        lua_pop(fL, 1);
        return v;
    }
    // The last body goes before the next is timed, as a game would drop it.
    void Collect()
    {
        lua_pushnil(fL);
        lua_setglobal(fL, "size");
        lua_gc(fL, LUA_GCCOLLECT, 0);
    }

    std::string fFolder;
    Qel::LinuxPlatform* fPlatform = nullptr;
    KorvelView fView;
    lua_State* fL = nullptr;
    std::string fPath;
};

// The curl tool into a file, as `curl -o` (and with the file then flushed to
// the disk, as the library does before it replaces a download's target).
double CurlToFile(const std::string& url, const std::string& path, bool synced)
{
    const std::string command = "curl -s --noproxy 127.0.0.1 -o '" + path + "' " + url;
    const double start = Now();
    int status = std::system(command.c_str());
    if (synced && status == 0)
    {
        const int fd = open(path.c_str(), O_RDONLY);
        status = fd >= 0 && fsync(fd) == 0 ? 0 : 1;
        if (fd >= 0)
        {
            close(fd);
        }
    }
    const double seconds = Now() - start;
    return status == 0 && FileSize(path) == kBody ? seconds : -1;
}

// The curl tool writing to a pipe that this process reads: dropping what it
// reads, or keeping the body in memory taken as the Lua heap takes a block
// that large (huge pages, taken at once), as a game gets it.
double CurlToPipe(const std::string& url, bool keep)
{
    const std::string command = "curl -s --noproxy 127.0.0.1 " + url;
    static std::vector<char> buffer(1 << 20);
    const double start = Now();
    char* kept = nullptr;
    if (keep)
    {
        kept = static_cast<char*>(std::aligned_alloc(2u << 20, static_cast<std::size_t>(kBody)));
        madvise(kept, static_cast<std::size_t>(kBody), MADV_HUGEPAGE);
        madvise(kept, static_cast<std::size_t>(kBody), MADV_POPULATE_WRITE);
    }
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
    {
        std::free(kept);
        return -1;
    }
    long long bytes = 0;
    std::size_t n = 0;
    while (true)
    {
        char* to = kept && bytes < kBody ? kept + bytes : buffer.data();
        const std::size_t room =
            kept && bytes < kBody
                ? static_cast<std::size_t>(std::min<long long>(kBody - bytes, 1 << 20))
                : buffer.size();
        if ((n = fread(to, 1, room, pipe)) == 0)
        {
            break;
        }
        bytes += static_cast<long long>(n);
    }
    const int status = pclose(pipe);
    const double seconds = Now() - start;
    std::free(kept);
    return status == 0 && bytes == kBody ? seconds : -1;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// 256 MiB from a server on 127.0.0.1, the library's two paths and the curl
// tool's, interleaved: each round runs every way once, starting each round
// with another one, so that load from other processes falls on all alike.
// Rates are the medians over the rounds (KORVEL_BENCH_ROUNDS, default 5).
void BM_AgainstCurlTool(benchmark::State& state)
{
    BodyServer server(kBody);
    Game game;
    if (!game.Ready())
    {
        state.SkipWithError("the game did not load");
        return;
    }
    const char* roundsText = std::getenv("KORVEL_BENCH_ROUNDS");
    const int rounds = roundsText ? std::max(1, std::atoi(roundsText)) : 5;
    const std::string url = server.URL();
    std::string folder; // the library's download folder; curl writes beside it
    enum Way
    {
        kLibraryFile,
        kCurlFile,
        kCurlFileSynced,
        kLibraryMemory,
        kCurlPipe,
        kCurlPipeKept,
        kWays
    };
    static const char* const kNames[kWays] = {"library_file",   "curl_file", "curl_file_synced",
                                              "library_memory", "curl_pipe", "curl_pipe_kept"};
    std::vector<double> seconds[kWays];
    for (auto _ : state)
    {
        for (int round = 0; round < rounds; ++round)
        {
            for (int k = 0; k < kWays; ++k)
            {
                const int way = (k + round) % kWays;
                // The library's download comes first: it names the folder.
                if (folder.empty() && way != kLibraryFile)
                {
                    continue;
                }
                const std::string other = folder + "/other.bin";
                double s = -1;
                switch (way)
                {
                case kLibraryFile:
                    s = game.Run("download", url);
                    if (s > 0)
                    {
                        folder = game.Path().substr(0, game.Path().rfind('/'));
                        unlink(game.Path().c_str());
                    }
                    break;
                case kCurlFile:
                case kCurlFileSynced:
                    s = CurlToFile(url, other, way == kCurlFileSynced);
                    unlink(other.c_str());
                    break;
                case kLibraryMemory:
                    s = game.Run("fetch", url);
                    break;
                case kCurlPipe:
                case kCurlPipeKept:
                    s = CurlToPipe(url, way == kCurlPipeKept);
                    break;
                }
                if (s <= 0)
                {
                    state.SkipWithError((std::string(kNames[way]) + ": short body").c_str());
                    return;
                }
                seconds[way].push_back(s);
            }
        }
    }
    double rate[kWays];
    for (int way = 0; way < kWays; ++way)
    {
        rate[way] = static_cast<double>(kBody) / 1e6 / Median(seconds[way]);
        state.counters[std::string(kNames[way]) + "_MBps"] = rate[way];
    }
    state.counters["file_vs_curl_file"] = rate[kLibraryFile] / rate[kCurlFile];
    state.counters["file_vs_curl_file_synced"] = rate[kLibraryFile] / rate[kCurlFileSynced];
    state.counters["memory_vs_curl_pipe_kept"] = rate[kLibraryMemory] / rate[kCurlPipeKept];
    state.counters["memory_vs_curl_file"] = rate[kLibraryMemory] / rate[kCurlFile];
    state.counters["memory_vs_curl_pipe"] = rate[kLibraryMemory] / rate[kCurlPipe];
    double load[3] = {};
    if (getloadavg(load, 3) > 0)
    {
        state.counters["load"] = load[0];
    }
}
BENCHMARK(BM_AgainstCurlTool)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// One pump (what the host does each frame) with 20 transfers in flight that
// have nothing new.
void BM_PumpWith20Transfers(benchmark::State& state)
{
    BodyServer server(0);
    Qel::CurlPump pump;
    std::vector<Sink> sinks(20);
    std::vector<CURL*> handles;
    for (Sink& s : sinks)
    {
        handles.push_back(MakeHandle(server.URL(), s));
        pump.Add(handles.back(), &s);
    }
    for (int i = 0; i < 50; ++i)
    {
        pump.Wait(10);
        pump.Pump();
    }
    for (auto _ : state)
    {
        pump.Pump();
    }
    for (CURL* e : handles)
    {
        pump.Remove(e);
        curl_easy_cleanup(e);
    }
}
BENCHMARK(BM_PumpWith20Transfers)->Unit(benchmark::kMicrosecond);

} // namespace
