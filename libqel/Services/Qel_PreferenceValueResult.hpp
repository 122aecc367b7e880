#pragma once

#include "Qel_OperationResult.hpp"
#include "Qel_PreferenceValue.hpp"

namespace Qel
{

// A success holding a preference value, or a failure with a message holding
// the default value (boolean false).
class PreferenceValueResult : public OperationResult
{
public:
    PreferenceValueResult(bool success, const char* message, const PreferenceValue& value)
        : OperationResult(success, message), fValue(value)
    {
    }
    PreferenceValueResult(bool success, const SharedPtr<std::string>& message,
                          const PreferenceValue& value)
        : OperationResult(success, message), fValue(value)
    {
    }
    PreferenceValueResult(const PreferenceValueResult&) = default;
    PreferenceValueResult& operator=(const PreferenceValueResult&) = default;
    ~PreferenceValueResult() override = default;

    static PreferenceValueResult SucceededWith(const PreferenceValue& value)
    {
        // `nullptr` picks the `const char*` constructor, since a plain pointer conversion beats
        // building a `SharedPtr`.
        return PreferenceValueResult(true, nullptr, value);
    }
    static PreferenceValueResult FailedWith(const char* message)
    {
        return PreferenceValueResult(false, message, PreferenceValue());
    }
    static PreferenceValueResult FailedWith(const SharedPtr<std::string>& message)
    {
        return PreferenceValueResult(false, message, PreferenceValue());
    }

    // The reference is valid only while this result lives.
    const PreferenceValue& GetValue() const { return fValue; }

private:
    PreferenceValue fValue;
};

} // namespace Qel
