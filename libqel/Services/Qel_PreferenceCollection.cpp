/*
 * Keeps preference entries in a vector for order and ownership, with a map beside it for lookup by
 * key. Both containers hold the same entry pointers, so an insertion or removal has to update the
 * two together. The map's keys are borrowed from the entries, which is why an entry leaves the map
 * before it is deleted.
 */
#include "Qel_PreferenceCollection.hpp"

#include <algorithm>
#include <cstring>

namespace Qel
{

// Orders by text, not by address, with null before any text. Equal pointers, two nulls included,
// are not less, as std::map's strict ordering requires.
bool PreferenceCollection::KeyLess::operator()(const char* a, const char* b) const
{
    if (a == b)
    {
        return false;
    }
    if (!a || !b)
    {
        return !a;
    }
    return std::strcmp(a, b) < 0;
}

PreferenceCollection::PreferenceCollection(const PreferenceCollection& other)
{
    // Merging into an empty collection gives this one entries of its own, in the same order.
    Merge(other);
}

PreferenceCollection& PreferenceCollection::operator=(const PreferenceCollection& other)
{
    if (this != &other)
    {
        Clear();
        Merge(other);
    }
    return *this;
}

PreferenceCollection::~PreferenceCollection()
{
    Clear();
}

// A key already present keeps its old value and the call returns false; Merge replaces values.
bool PreferenceCollection::SetValue(const char* key, const PreferenceValue& value)
{
    return Add(PreferenceCollectionEntry(key, value));
}

bool PreferenceCollection::SetValue(const SharedPtr<std::string>& key, const PreferenceValue& value)
{
    return Add(PreferenceCollectionEntry(key, value));
}

bool PreferenceCollection::Add(const PreferenceCollectionEntry& entry)
{
    if (fIndex.count(entry.GetKeyName()))
    {
        return false;
    }
    // The copy shares the key string and keeps it alive, so the index can point into it after the
    // caller's temporary entry is gone.
    PreferenceCollectionEntry* copy =
        new PreferenceCollectionEntry(entry.GetKey(), entry.GetValue());
    fEntries.push_back(copy);
    fIndex.emplace(copy->GetKeyName(), copy);
    return true;
}

void PreferenceCollection::Merge(const PreferenceCollection& other)
{
    if (&other == this)
    {
        return;
    }
    for (const PreferenceCollectionEntry* entry : other.fEntries)
    {
        auto found = fIndex.find(entry->GetKeyName());
        if (found != fIndex.end())
        {
            found->second->SetValue(entry->GetValue());
        }
        else
        {
            Add(*entry);
        }
    }
}

bool PreferenceCollection::ContainsKey(const char* key) const
{
    return key && fIndex.count(key) != 0;
}

PreferenceCollectionEntry* PreferenceCollection::GetByKey(const char* key) const
{
    if (!key)
    {
        return nullptr;
    }
    auto found = fIndex.find(key);
    return found != fIndex.end() ? found->second : nullptr;
}

PreferenceCollectionEntry* PreferenceCollection::GetByIndex(int index) const
{
    if (index < 0 || index >= GetCount())
    {
        return nullptr;
    }
    return fEntries[static_cast<size_t>(index)];
}

bool PreferenceCollection::RemoveByIndex(int index)
{
    PreferenceCollectionEntry* entry = GetByIndex(index);
    if (!entry)
    {
        return false;
    }
    // Must run while the entry lives: the map compares the key text stored in it.
    fIndex.erase(entry->GetKeyName());
    fEntries.erase(fEntries.begin() + index);
    delete entry;
    return true;
}

bool PreferenceCollection::RemoveByKey(const char* key)
{
    PreferenceCollectionEntry* entry = GetByKey(key);
    if (!entry)
    {
        return false;
    }
    // `key` may point into this very entry, so it is not used again once the entry is deleted.
    fEntries.erase(std::find(fEntries.begin(), fEntries.end(), entry));
    fIndex.erase(entry->GetKeyName());
    delete entry;
    return true;
}

void PreferenceCollection::Clear()
{
    fIndex.clear();
    for (PreferenceCollectionEntry* entry : fEntries)
    {
        delete entry;
    }
    fEntries.clear();
}

} // namespace Qel
