// crypto.digest and crypto.hmac from Lua against the bare OpenSSL calls they
// stand on, for a small and a large message.

#include "Qel_LuaContext.hpp"
#include "Qel_LuaLibCrypto.hpp"
#include "app/Qel_LinuxPlatform.hpp"

#include <benchmark/benchmark.h>
#include <lua.hpp>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <string>

namespace
{

// A Lua context with the crypto library opened. The context is built on platform, so platform is
// declared first, and the destructor deletes the context while platform still exists.
struct LuaCrypto
{
    LuaCrypto()
        : platform("/tmp", "/tmp/korvel-bench-home"),
          context(Qel::LuaContext::New(platform.GetAllocator(), platform, nullptr))
    {
        L = context->L();
        luaL_openlibs(L);
        lua_pushcfunction(L, &Qel::LuaLibCrypto::Open);
        lua_call(L, 0, 0);
    }
    ~LuaCrypto() { Qel::LuaContext::Delete(context); }
    Qel::LinuxPlatform platform;
    Qel::LuaContext* context;
    lua_State* L = nullptr;
};

// Looks up the function, the algorithm and the message once and keeps them in fixed stack slots.
// The loop then times pushing copies and making the call, without table lookups or making the
// message string again.
void RunLua(benchmark::State& state, const char* function, bool hmac)
{
    LuaCrypto lua;
    lua_State* L = lua.L;
    const std::string data(size_t(state.range(0)), 'a');
    lua_getglobal(L, "crypto");
    lua_getfield(L, -1, function);
    const int f = lua_gettop(L);
    // The function now lies on top, so the crypto table is at -2.
    lua_getfield(L, -2, "sha256");
    const int algorithm = lua_gettop(L);
    lua_pushlstring(L, data.data(), data.size());
    const int message = lua_gettop(L);
    for (auto _ : state)
    {
        lua_pushvalue(L, f);
        lua_pushvalue(L, algorithm);
        lua_pushvalue(L, message);
        if (hmac)
        {
            // The same three-byte key as in BM_BareHmacSHA256, so both sides do equal hashing
            // work.
            lua_pushliteral(L, "key");
        }
        lua_call(L, hmac ? 3 : 2, 1);
        benchmark::DoNotOptimize(lua_tostring(L, -1));
        // Drops the result, leaving the three kept slots on top for the next round.
        lua_pop(L, 1);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_LuaDigestSHA256(benchmark::State& state)
{
    RunLua(state, "digest", false);
}
void BM_LuaHmacSHA256(benchmark::State& state)
{
    RunLua(state, "hmac", true);
}

void BM_BareDigestSHA256(benchmark::State& state)
{
    const std::string data(size_t(state.range(0)), 'a');
    unsigned char out[EVP_MAX_MD_SIZE];
    for (auto _ : state)
    {
        unsigned int n = 0;
        EVP_Digest(data.data(), data.size(), out, &n, EVP_sha256(), nullptr);
        benchmark::DoNotOptimize(out);
    }
    // Gives throughput in message bytes: 10 iterations at 64 bytes count as 640.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_BareHmacSHA256(benchmark::State& state)
{
    const std::string data(size_t(state.range(0)), 'a');
    unsigned char out[EVP_MAX_MD_SIZE];
    for (auto _ : state)
    {
        unsigned int n = 0;
        HMAC(EVP_sha256(), "key", 3, reinterpret_cast<const unsigned char*>(data.data()),
             data.size(), out, &n);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

} // namespace

// At 64 bytes the fixed cost per call weighs most; at 1 << 20, which is 1,048,576 bytes, the
// hashing itself does. Each Lua benchmark uses the same sizes as its bare counterpart so that the
// pairs compare directly.
BENCHMARK(BM_LuaDigestSHA256)->Arg(64)->Arg(1 << 20);
BENCHMARK(BM_BareDigestSHA256)->Arg(64)->Arg(1 << 20);
BENCHMARK(BM_LuaHmacSHA256)->Arg(64)->Arg(1 << 20);
BENCHMARK(BM_BareHmacSHA256)->Arg(64)->Arg(1 << 20);
