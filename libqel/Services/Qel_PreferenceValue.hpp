#pragma once

#include "Qel_SharedPtr.hpp"
#include "Qel_ValueResult.hpp"

#include <cstdint>
#include <locale>
#include <string>

struct lua_State;

namespace Qel
{

class PreferenceValueResult;

// The typed value of one preference. Copies share a string value's bytes.
class PreferenceValue
{
public:
    enum Type : std::int32_t
    {
        kTypeBoolean = 0,
        kTypeSignedInt8 = 1,
        kTypeSignedInt16 = 2,
        kTypeSignedInt32 = 3,
        kTypeSignedInt64 = 4,
        kTypeUnsignedInt8 = 5,
        kTypeUnsignedInt16 = 6,
        kTypeUnsignedInt32 = 7,
        kTypeUnsignedInt64 = 8,
        kTypeFloatSingle = 9,
        kTypeFloatDouble = 10,
        kTypeString = 11,
    };

    // Type tags kept once each, in ascending order.
    class TypeSet
    {
    public:
        TypeSet() : fMask(0) {}
        void Add(Type type);
        void Remove(Type type);
        void Clear() { fMask = 0; }
        bool Contains(Type type) const;
        int GetCount() const;
        bool ContainsIntegerType() const;
        bool ContainsFloatingPointType() const;
        // The index-th tag in ascending order; "Index out of range." otherwise.
        ValueResult<Type> GetByIndex(int index) const;

    private:
        std::uint32_t fMask;
    };

    PreferenceValue();
    PreferenceValue(bool value);
    PreferenceValue(std::int8_t value);
    PreferenceValue(std::int16_t value);
    PreferenceValue(std::int32_t value);
    PreferenceValue(std::int64_t value);
    PreferenceValue(std::uint8_t value);
    PreferenceValue(std::uint16_t value);
    PreferenceValue(std::uint32_t value);
    PreferenceValue(std::uint64_t value);
    PreferenceValue(float value);
    PreferenceValue(double value);
    // The text up to its zero byte; null gives the empty string.
    PreferenceValue(const char* text);
    // Shares the string; an empty pointer gives a new empty string.
    PreferenceValue(const SharedPtr<std::string>& text);
    PreferenceValue(const PreferenceValue&) = default;
    PreferenceValue& operator=(const PreferenceValue&) = default;
    virtual ~PreferenceValue() = default;

    Type GetType() const { return static_cast<Type>(fType); }

    bool Equals(const PreferenceValue& other) const;
    bool operator==(const PreferenceValue& other) const { return Equals(other); }
    bool operator!=(const PreferenceValue& other) const { return !Equals(other); }

    ValueResult<bool> ToBoolean() const;
    ValueResult<std::int8_t> ToInt8() const;
    ValueResult<std::int16_t> ToInt16() const;
    ValueResult<std::int32_t> ToInt32() const;
    ValueResult<std::int64_t> ToInt64() const;
    ValueResult<std::uint8_t> ToUInt8() const;
    ValueResult<std::uint16_t> ToUInt16() const;
    ValueResult<std::uint32_t> ToUInt32() const;
    ValueResult<std::uint64_t> ToUInt64() const;
    ValueResult<float> ToFloat() const;
    ValueResult<double> ToDouble() const;
    ValueResult<SharedPtr<std::string>> ToString() const;
    ValueResult<SharedPtr<std::string>> ToString(const std::locale& locale) const;
    PreferenceValueResult ToValueType(Type type) const;
    PreferenceValueResult ToValueType(const TypeSet& types) const;

    // The value at a Lua stack index (read without changing the stack).
    static PreferenceValueResult FromLua(lua_State* L, int index);

    // The name the conversion messages use for a type ("type" for none).
    static const char* GetTypeName(int type);

private:
    template <typename T> ValueResult<T> ToInteger(Type target) const;
    template <typename T> ValueResult<T> ToReal(Type target) const;

    std::int32_t fType;
    union
    {
        bool fBoolean;
        std::int8_t fInt8;
        std::int16_t fInt16;
        std::int32_t fInt32;
        std::int64_t fInt64;
        std::uint8_t fUInt8;
        std::uint16_t fUInt16;
        std::uint32_t fUInt32;
        std::uint64_t fUInt64;
        float fFloat;
        double fDouble;
    } fCell;
    SharedPtr<std::string> fString;
};

} // namespace Qel

#include "Qel_PreferenceValueResult.hpp"
