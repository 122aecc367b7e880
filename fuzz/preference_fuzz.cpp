// Two readers of outside bytes: text read as a preference value of every
// type (a number that converts must convert back to the same number), and a
// preference database file, which the store must read and update without
// crashing whatever it holds. Inputs starting with 'S' (as SQLite files do)
// are databases; the rest are text.
#include "Qel_OperationResult.hpp"
#include "Qel_PreferenceCollection.hpp"
#include "Qel_PreferenceLookupResult.hpp"
#include "system/Qel_LinuxPreferenceStore.hpp"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using Qel::PreferenceValue;

namespace
{

template <typename Result> void RoundTrips(const Result& result)
{
    if (result.HasFailed())
    {
        return;
    }
    // A converted integer written as text reads back as itself.
    const PreferenceValue number(result.GetValue());
    const PreferenceValue text(number.ToString().GetValue());
    if (text.ToValueType(number.GetType()).GetValue() != number)
    {
        std::abort();
    }
}

void FuzzText(const std::string& bytes)
{
    const PreferenceValue value(Qel::SharedPtr<std::string>(new std::string(bytes)));
    value.ToBoolean();
    RoundTrips(value.ToInt8());
    RoundTrips(value.ToInt16());
    RoundTrips(value.ToInt32());
    RoundTrips(value.ToInt64());
    RoundTrips(value.ToUInt8());
    RoundTrips(value.ToUInt16());
    RoundTrips(value.ToUInt32());
    RoundTrips(value.ToUInt64());
    value.ToFloat();
    value.ToDouble();
    // Every set of types, picked by the first two bytes.
    PreferenceValue::TypeSet set;
    const unsigned mask = bytes.size() >= 2 ? static_cast<unsigned char>(bytes[0]) |
                                                  (static_cast<unsigned char>(bytes[1]) << 8)
                                            : 0x7FFu;
    for (int type = 0; type < 11; ++type)
    {
        if (mask & (1u << type))
        {
            set.Add(static_cast<PreferenceValue::Type>(type));
        }
    }
    Qel::PreferenceValueResult picked = value.ToValueType(set);
    if (picked.HasSucceeded() && !set.Contains(picked.GetValue().GetType()))
    {
        std::abort();
    }
}

void FuzzDatabase(const std::string& bytes)
{
    static const std::string path =
        "/tmp/korvel-preference-fuzz-" + std::to_string(getpid()) + ".sqlite3";
    std::remove(path.c_str());
    if (FILE* file = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    {
        Qel::LinuxPreferenceStore store(path);
        for (const char* key : {"volume", "name", "flag", "big"})
        {
            store.Get("app", key);
        }
        Qel::PreferenceCollection values;
        values.SetValue("volume", PreferenceValue(0.5));
        values.SetValue("name", PreferenceValue("x"));
        store.Set("app", values);
        const char* keys[] = {"flag"};
        store.Delete("app", keys, 1);
        store.Get("app", "volume");
    }
    std::remove(path.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (size > 0 && data[0] == 'S')
    {
        FuzzDatabase(bytes);
    }
    else
    {
        FuzzText(bytes);
    }
    return 0;
}
