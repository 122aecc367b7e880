/*
 * Builds an entry from a key, given as plain text or as a shared string, with or without a value.
 * The constructors route the key through two helpers, so fKey is never null and GetKeyName can
 * dereference it unchecked.
 */
#include "Qel_PreferenceCollectionEntry.hpp"

namespace Qel
{

namespace
{

SharedPtr<std::string> KeyFromText(const char* key)
{
    return SharedPtr<std::string>(new std::string(key ? key : ""));
}

// A non-null key is shared with the caller, not copied.
SharedPtr<std::string> KeyFromShared(const SharedPtr<std::string>& key)
{
    return key.NotNull() ? key : SharedPtr<std::string>(new std::string());
}

} // namespace

PreferenceCollectionEntry::PreferenceCollectionEntry(const char* key)
    : fKey(KeyFromText(key)), fValue()
{
}

PreferenceCollectionEntry::PreferenceCollectionEntry(const SharedPtr<std::string>& key)
    : fKey(KeyFromShared(key)), fValue()
{
}

PreferenceCollectionEntry::PreferenceCollectionEntry(const char* key, const PreferenceValue& value)
    : fKey(KeyFromText(key)), fValue(value)
{
}

PreferenceCollectionEntry::PreferenceCollectionEntry(const SharedPtr<std::string>& key,
                                                     const PreferenceValue& value)
    : fKey(KeyFromShared(key)), fValue(value)
{
}

} // namespace Qel
