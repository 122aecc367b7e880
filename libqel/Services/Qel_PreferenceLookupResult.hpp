#pragma once

#include "Qel_PreferenceValueResult.hpp"

namespace Qel
{

// The outcome of reading one preference: tells an absent preference (the
// not-found result) from one that could not be read.
class PreferenceLookupResult : public PreferenceValueResult
{
public:
    static const PreferenceLookupResult kPreferenceNotFound;

    PreferenceLookupResult(bool success, const char* message, const PreferenceValue& value,
                           bool notFound);
    PreferenceLookupResult(bool success, const SharedPtr<std::string>& message,
                           const PreferenceValue& value, bool notFound);
    PreferenceLookupResult(const PreferenceLookupResult&) = default;
    PreferenceLookupResult& operator=(const PreferenceLookupResult&) = default;
    ~PreferenceLookupResult() override = default;

    static PreferenceLookupResult SucceededWith(const PreferenceValue& value);
    static PreferenceLookupResult FailedWith(const char* message);
    static PreferenceLookupResult FailedWith(const SharedPtr<std::string>& message);

    bool WasNotFound() const { return fNotFound; }

private:
    bool fNotFound;
};

} // namespace Qel
