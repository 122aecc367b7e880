#pragma once

#include "Qel_OperationResult.hpp"

namespace Qel
{

// The outcome of a conversion to one type: a success holding the value, or a
// failure holding a message and the type's zero value.
template <typename T> class ValueResult : public OperationResult
{
public:
    ValueResult(bool success, const char* message, const T& value)
        : OperationResult(success, message), fValue(value)
    {
    }
    ValueResult(bool success, const SharedPtr<std::string>& message, const T& value)
        : OperationResult(success, message), fValue(value)
    {
    }
    ~ValueResult() override = default;

    static ValueResult SucceededWith(const T& value) { return ValueResult(true, nullptr, value); }
    static ValueResult FailedWith(const char* message) { return ValueResult(false, message, T()); }
    static ValueResult FailedWith(const SharedPtr<std::string>& message)
    {
        return ValueResult(false, message, T());
    }

    const T& GetValue() const { return fValue; }

private:
    T fValue;
};

} // namespace Qel
