#pragma once

#include "Qel_PreferenceCollectionEntry.hpp"

#include <map>
#include <vector>

namespace Qel
{

// Preference entries in insertion order, at most one per key (keys compared
// byte-wise and case-sensitively). The collection owns its entries.
class PreferenceCollection
{
public:
    PreferenceCollection() = default;
    PreferenceCollection(const PreferenceCollection& other);
    PreferenceCollection& operator=(const PreferenceCollection& other);
    virtual ~PreferenceCollection();

    bool SetValue(const char* key, const PreferenceValue& value);
    bool SetValue(const SharedPtr<std::string>& key, const PreferenceValue& value);
    // False, changing nothing, when the key is present already.
    bool Add(const PreferenceCollectionEntry& entry);
    // Replaces the values of keys present (keeping their position) and
    // appends the others.
    void Merge(const PreferenceCollection& other);
    bool ContainsKey(const char* key) const;
    // Owned by the collection; valid until removed or cleared.
    PreferenceCollectionEntry* GetByKey(const char* key) const;
    int GetCount() const { return static_cast<int>(fEntries.size()); }
    PreferenceCollectionEntry* GetByIndex(int index) const;
    bool RemoveByIndex(int index);
    bool RemoveByKey(const char* key);
    void Clear();

private:
    struct KeyLess
    {
        bool operator()(const char* a, const char* b) const;
    };

    // The index's keys point into the entries' own key strings.
    std::map<const char*, PreferenceCollectionEntry*, KeyLess> fIndex;
    std::vector<PreferenceCollectionEntry*> fEntries;
};

} // namespace Qel
