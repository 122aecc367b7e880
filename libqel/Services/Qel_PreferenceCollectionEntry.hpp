#pragma once

#include "Qel_PreferenceValue.hpp"

namespace Qel
{

// One key and its value, as a script hands them to the preference store.
class PreferenceCollectionEntry
{
public:
    // A null key text counts as empty; an empty shared key becomes a new
    // empty string. Without a value the entry holds boolean false.
    explicit PreferenceCollectionEntry(const char* key);
    explicit PreferenceCollectionEntry(const SharedPtr<std::string>& key);
    PreferenceCollectionEntry(const char* key, const PreferenceValue& value);
    PreferenceCollectionEntry(const SharedPtr<std::string>& key, const PreferenceValue& value);
    virtual ~PreferenceCollectionEntry() = default;

    const char* GetKeyName() const { return fKey->c_str(); }
    SharedPtr<std::string> GetKey() const { return fKey; }
    PreferenceValue GetValue() const { return fValue; }
    void SetValue(const PreferenceValue& value) { fValue = value; }

private:
    SharedPtr<std::string> fKey;
    PreferenceValue fValue;
};

} // namespace Qel
