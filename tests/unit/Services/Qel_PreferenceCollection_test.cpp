/*
 * Exercises an ordered, keyed collection of preferences and the result type of a lookup through
 * their public calls. Each test builds its own objects, so no test relies on another's state or on
 * run order. The collection tests flatten the keys into one string through a shared helper and
 * pair that with lookups by key, which holds position and lookup to the same answer.
 */
#include "Qel_PreferenceCollection.hpp"
#include "Qel_PreferenceLookupResult.hpp"

#include <gtest/gtest.h>

#include <string>

using Qel::PreferenceCollection;
using Qel::PreferenceCollectionEntry;
using Qel::PreferenceLookupResult;
using Qel::PreferenceValue;

namespace
{

// One comparison of this string checks count, order and names together: entries a and b give
// "a;b;", and an empty collection gives "".
std::string Keys(const PreferenceCollection& collection)
{
    std::string keys;
    for (int i = 0; i < collection.GetCount(); ++i)
    {
        keys += collection.GetByIndex(i)->GetKeyName();
        keys += ";";
    }
    return keys;
}

TEST(PreferenceCollection, AddKeepsTheFirstValueAndMergeReplacesInPlace)
{
    PreferenceCollection collection;
    EXPECT_TRUE(collection.SetValue("a", PreferenceValue(true)));
    EXPECT_TRUE(collection.SetValue("b", PreferenceValue(1.5)));
    // A second SetValue on a present key returns false and leaves the stored true alone.
    EXPECT_FALSE(collection.SetValue("a", PreferenceValue(false)));
    EXPECT_EQ(PreferenceValue(true), collection.GetByKey("a")->GetValue());

    PreferenceCollection other;
    other.SetValue("c", PreferenceValue("x"));
    other.SetValue("a", PreferenceValue(false));
    // "a" is overwritten at index 0 and "c" is appended, so the order c, a in the other collection
    // does not carry over.
    collection.Merge(other);
    EXPECT_EQ("a;b;c;", Keys(collection));
    EXPECT_EQ(PreferenceValue(false), collection.GetByKey("a")->GetValue());
}

TEST(PreferenceCollection, KeysAreCaseSensitiveAndNullKeysFindNothing)
{
    PreferenceCollection collection;
    collection.SetValue("Volume", PreferenceValue(1.0));
    collection.SetValue("volume", PreferenceValue(2.0));
    // The null name is stored under the empty key as a third entry, so "" is found while a null
    // lookup still matches nothing.
    collection.Add(PreferenceCollectionEntry(static_cast<const char*>(nullptr)));
    EXPECT_EQ(3, collection.GetCount());
    EXPECT_TRUE(collection.ContainsKey(""));
    EXPECT_FALSE(collection.ContainsKey(nullptr));
    EXPECT_EQ(nullptr, collection.GetByKey(nullptr));
    EXPECT_FALSE(collection.RemoveByKey(nullptr));
}

TEST(PreferenceCollection, RemovingClosesTheGap)
{
    PreferenceCollection collection;
    collection.SetValue("a", PreferenceValue(true));
    collection.SetValue("b", PreferenceValue(true));
    collection.SetValue("c", PreferenceValue(true));
    EXPECT_EQ(nullptr, collection.GetByIndex(-1));
    EXPECT_EQ(nullptr, collection.GetByIndex(3));
    EXPECT_FALSE(collection.RemoveByIndex(3));
    EXPECT_TRUE(collection.RemoveByIndex(0));
    EXPECT_EQ("b;c;", Keys(collection));
    EXPECT_FALSE(collection.ContainsKey("a"));
    // Removing "a" moved "c" from index 2 to 1, so this fails if lookup by key keeps stale
    // positions.
    EXPECT_TRUE(collection.RemoveByKey("c"));
    EXPECT_FALSE(collection.RemoveByKey("c"));
    EXPECT_EQ("b;", Keys(collection));
    collection.Clear();
    EXPECT_EQ(0, collection.GetCount());
    EXPECT_FALSE(collection.ContainsKey("b"));
}

TEST(PreferenceCollection, CopiesHaveTheirOwnEntriesAndShareKeys)
{
    PreferenceCollection source;
    source.SetValue("a", PreferenceValue(std::int32_t(1)));
    PreferenceCollection copy(source);
    copy.GetByKey("a")->SetValue(PreferenceValue(std::int32_t(2)));
    EXPECT_EQ(PreferenceValue(std::int32_t(1)), source.GetByKey("a")->GetValue());
    // Both entries yield the same key pointer, although the value changed above stayed in the
    // copy.
    EXPECT_EQ(source.GetByKey("a")->GetKey().Get(), copy.GetByKey("a")->GetKey().Get());

    PreferenceCollection assigned;
    assigned.SetValue("z", PreferenceValue(true));
    assigned = source;
    EXPECT_EQ("a;", Keys(assigned));

    // Assigned to itself, a collection keeps every entry and value.
    source.SetValue("b", PreferenceValue("two"));
    PreferenceCollection& same = source;
    source = same;
    EXPECT_EQ("a;b;", Keys(source));
    EXPECT_EQ(PreferenceValue("two"), source.GetByKey("b")->GetValue());
}

TEST(PreferenceLookupResult, NotFoundIsAFailureOfItsOwnKind)
{
    // Not-found must survive copying, so it cannot depend on the address of the constant.
    PreferenceLookupResult copy = PreferenceLookupResult::kPreferenceNotFound;
    EXPECT_TRUE(copy.HasFailed());
    EXPECT_STREQ("Preference not found.", copy.GetMessage());
    EXPECT_TRUE(copy.WasNotFound());
    // A failed result still yields a value equal to false, so only the status tells it from a
    // stored false.
    EXPECT_EQ(PreferenceValue(false), copy.GetValue());

    PreferenceLookupResult failed = PreferenceLookupResult::FailedWith("disk on fire");
    EXPECT_TRUE(failed.HasFailed());
    EXPECT_FALSE(failed.WasNotFound());

    PreferenceLookupResult found = PreferenceLookupResult::SucceededWith(PreferenceValue(2.0));
    EXPECT_TRUE(found.HasSucceeded());
    EXPECT_STREQ("", found.GetMessage());
    EXPECT_EQ(PreferenceValue(2.0), found.GetValue());
}

} // namespace
