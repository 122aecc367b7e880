/*
 * Builds the outcomes of reading a preference on top of the general value result, adding a flag
 * for absence. A failure made by FailedWith leaves the flag off, so callers can tell a read error
 * from a missing key.
 */
#include "Qel_PreferenceLookupResult.hpp"

namespace Qel
{

// Counts as a failure too, so a caller that checks just for success need not know about the flag.
// Its value is the default, boolean false.
const PreferenceLookupResult PreferenceLookupResult::kPreferenceNotFound(false,
                                                                         "Preference not found.",
                                                                         PreferenceValue(), true);

PreferenceLookupResult::PreferenceLookupResult(bool success, const char* message,
                                               const PreferenceValue& value, bool notFound)
    : PreferenceValueResult(success, message, value), fNotFound(notFound)
{
}

PreferenceLookupResult::PreferenceLookupResult(bool success, const SharedPtr<std::string>& message,
                                               const PreferenceValue& value, bool notFound)
    : PreferenceValueResult(success, message, value), fNotFound(notFound)
{
}

PreferenceLookupResult PreferenceLookupResult::SucceededWith(const PreferenceValue& value)
{
    // The cast selects the plain-text constructor, since a null message could otherwise suit
    // either overload.
    return PreferenceLookupResult(true, static_cast<const char*>(nullptr), value, false);
}

PreferenceLookupResult PreferenceLookupResult::FailedWith(const char* message)
{
    return PreferenceLookupResult(false, message, PreferenceValue(), false);
}

PreferenceLookupResult PreferenceLookupResult::FailedWith(const SharedPtr<std::string>& message)
{
    return PreferenceLookupResult(false, message, PreferenceValue(), false);
}

} // namespace Qel
