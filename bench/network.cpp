// Network transfers through the host's curl pump, as the network library runs
// them: a body from a server on 127.0.0.1 into memory and into a file, and the
// cost of one pump with transfers in flight that have nothing to say.
#include "KorvelView.hpp"
#include "Qel_CurlPump.hpp"
#include "Qel_LinuxPlatform.hpp"
#include "Qel_LogSwitch.hpp"
#include "Qel_Runtime.hpp"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fstream>
#include <lua.hpp>

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/mman.h>
#include <sys/socket.h>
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

void Transfer(benchmark::State& state, bool toFile)
{
    BodyServer server(kBody);
    Qel::CurlPump pump;
    const std::string path = "/tmp/korvel-bench-download";
    for (auto _ : state)
    {
        Sink sink;
        if (toFile)
        {
            sink.fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        else
        {
            // As the library does: reserved from the announced length, with
            // huge pages asked for under it.
            sink.data.reserve(static_cast<std::size_t>(kBody));
            const std::size_t huge = 2u << 20;
            const auto start = reinterpret_cast<std::uintptr_t>(sink.data.data());
            const std::uintptr_t from = (start + huge - 1) & ~(huge - 1);
            const std::uintptr_t to = (start + sink.data.capacity()) & ~(huge - 1);
            madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
        }
        CURL* e = MakeHandle(server.URL(), sink);
        pump.Add(e, &sink);
        while (!sink.done)
        {
            pump.Wait(16);
            pump.Pump();
        }
        curl_easy_cleanup(e);
        if (sink.fd >= 0)
        {
            close(sink.fd);
        }
        if (sink.bytes != kBody)
        {
            state.SkipWithError("short body");
        }
    }
    unlink(path.c_str());
    state.SetBytesProcessed(state.iterations() * kBody);
}

void BM_DownloadToMemory(benchmark::State& state)
{
    Transfer(state, false);
}
BENCHMARK(BM_DownloadToMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_DownloadToFile(benchmark::State& state)
{
    Transfer(state, true);
}
BENCHMARK(BM_DownloadToFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The library's own path into memory: `network.request` from a game, the
// body kept by the connection and handed to the listener as a Lua string,
// pumped as the host pumps between frames.
const char kFetchMain[] = R"(
local network = require("network")
function fetch(url)
    done, size, failed = false, 0, nil
    network.request(url, "GET", function(e)
        if e.phase == "ended" then
            size, failed, done = #e.response, e.isError, true
        end
    end)
end
)";

void BM_LibraryRequestToMemory(benchmark::State& state)
{
    BodyServer server(kBody);
    char dir[] = "/tmp/korvel-bench-network-XXXXXX";
    if (!mkdtemp(dir))
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string game = dir;
    std::ofstream(game + "/main.lua") << kFetchMain;
    std::ofstream(game + "/config.lua") << "application = {}\n";
    auto* platform = new Qel::LinuxPlatform(game.c_str(), (game + "/home").c_str());
    platform->UseNullRenderer(320, 480);
    {
        KorvelView view;
        Qel_LogDisable();
        view.InitializeRuntime(platform, nullptr);
        Qel::Runtime* runtime = view.GetRuntime();
        runtime->SetProperty(Qel::Runtime::kLoadFromFiles, true);
        runtime->SetProperty(Qel::Runtime::kNoInitialFrame, true);
        if (view.Run(game.c_str(), KorvelView::Parameters()) != 0)
        {
            Qel_LogEnable();
            state.SkipWithError("the game did not load");
            return;
        }
        view.DrawView();
        Qel_LogEnable();
        lua_State* L = runtime->VMContext();
        Qel::CurlPump& pump = platform->GetCurlPump();
        auto global = [L](const char* name)
        {
            lua_getglobal(L, name);
            const double v = lua_toboolean(L, -1) && lua_isnumber(L, -1) ? lua_tonumber(L, -1)
                                                                         : lua_toboolean(L, -1);
            lua_pop(L, 1);
            return v;
        };
        for (auto _ : state)
        {
            lua_getglobal(L, "fetch");
            lua_pushstring(L, server.URL().c_str());
            lua_pcall(L, 1, 0, 0);
            while (!global("done"))
            {
                pump.Wait(16);
                pump.Pump();
            }
            if (global("failed") || global("size") != static_cast<double>(kBody))
            {
                state.SkipWithError("short body");
                break;
            }
            state.PauseTiming();
            lua_gc(L, LUA_GCCOLLECT, 0);
            state.ResumeTiming();
        }
        view.Terminate();
    }
    std::system(("rm -rf '" + game + "'").c_str());
    state.SetBytesProcessed(state.iterations() * kBody);
}
BENCHMARK(BM_LibraryRequestToMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The curl tool on the same server, for comparison.
void BM_CurlTool(benchmark::State& state)
{
    BodyServer server(kBody);
    const std::string command = "curl -s -o /dev/null --noproxy 127.0.0.1 " + server.URL();
    for (auto _ : state)
    {
        if (std::system(command.c_str()) != 0)
        {
            state.SkipWithError("curl failed");
        }
    }
    state.SetBytesProcessed(state.iterations() * kBody);
}
BENCHMARK(BM_CurlTool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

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
