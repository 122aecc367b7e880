// KorvelValue: the reference-counted structured value of include/KorvelValue.h.
#include "Qel_KorvelValue.hpp"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// Dictionary look-up: key hash -> positions in `pairs`; the first `indexed`
// pairs are in it.
struct KorvelValueIndex
{
    // A multimap, because different keys can share a hash: the arrays [1, 2] and [3, 4] both give
    // 0x51 + 2 = 0x53, and FindKey then tells them apart with KorvelValueEqual.
    std::unordered_multimap<std::size_t, std::size_t> positions;
    std::size_t indexed = 0;
};

// Kept within 120 bytes, the largest block the allocator's fast lists serve.
struct KorvelValue
{
    KorvelValueType type = kKorvelValueNull;
    // The creator owns this first reference. When the count reaches zero, KorvelValueRelease or
    // Drop deletes the value.
    int references = 1;
    int width = 0;
    int height = 0;
    bool flag = false;
    double number = 0.0;
    std::string bytes; // string, data or image pixels
    std::vector<KorvelValue*> elements;
    // Pairs are appended or have their value replaced, but are not moved or removed. The positions
    // stored in `index` depend on that: code that erased or reordered pairs would also have to
    // reset the index.
    std::vector<std::pair<KorvelValue*, KorvelValue*>> pairs;
    // Made by the first look-up in a large dictionary and brought up to date
    // by later ones, so that building a dictionary hashes nothing.
    mutable std::unique_ptr<KorvelValueIndex> index;
};
static_assert(sizeof(KorvelValue) <= 120, "a value outgrew the allocator's fast lists");

namespace
{

KorvelValue* Make(KorvelValueType type)
{
    KorvelValue* v = new KorvelValue;
    v->type = type;
    return v;
}

// Containers hash by kind and size only: equal values hash alike.
std::size_t Hash(const KorvelValue* v)
{
    switch (v->type)
    {
    case kKorvelValueBoolean:
        return v->flag ? 0x9e3779b9u : 0x7f4a7c15u;
    case kKorvelValueNumber:
        // Negative zero is turned into 0.0 first. KorvelValueEqual treats the two as equal, so
        // they must hash alike or an indexed look-up would miss the key.
        return std::hash<double>()(v->number == 0.0 ? 0.0 : v->number);
    case kKorvelValueString:
        return std::hash<std::string>()(v->bytes);
    case kKorvelValueData:
    case kKorvelValueImage:
        return std::hash<std::string>()(v->bytes) ^ static_cast<std::size_t>(v->type);
    case kKorvelValueArray:
        return 0x51u + v->elements.size();
    case kKorvelValueDictionary:
        return 0x73u + v->pairs.size();
    default:
        return 0x11u;
    }
}

// Small dictionaries are searched in order; from kIndexed pairs on, a hash
// index is kept.
const std::size_t kIndexed = 16;

// Returns the position of the pair whose key equals `key`, or -1. It may build or extend the index
// of a const dictionary, which is why that field is mutable.
long FindKey(const KorvelValue* d, const KorvelValue* key)
{
    if (d->pairs.size() < kIndexed)
    {
        for (std::size_t i = 0; i < d->pairs.size(); ++i)
        {
            if (KorvelValueEqual(d->pairs[i].first, key))
            {
                return static_cast<long>(i);
            }
        }
        return -1;
    }
    if (!d->index)
    {
        d->index = std::make_unique<KorvelValueIndex>();
    }
    KorvelValueIndex& index = *d->index;
    // Catches up with pairs appended since the last look-up. If 16 pairs are indexed and 4 more
    // were added, this hashes only positions 16 to 19 and leaves `indexed` at 20.
    for (; index.indexed < d->pairs.size(); ++index.indexed)
    {
        index.positions.emplace(Hash(d->pairs[index.indexed].first), index.indexed);
    }
    auto range = index.positions.equal_range(Hash(key));
    for (auto it = range.first; it != range.second; ++it)
    {
        // An equal hash only makes a candidate; the full comparison decides.
        if (KorvelValueEqual(d->pairs[it->second].first, key))
        {
            return static_cast<long>(it->second);
        }
    }
    return -1;
}

} // namespace

KORVEL_EXPORT KorvelValue* KorvelValueCreateNull(void)
{
    return Make(kKorvelValueNull);
}

KORVEL_EXPORT KorvelValue* KorvelValueCreateBoolean(int value)
{
    KorvelValue* v = Make(kKorvelValueBoolean);
    // Any nonzero int becomes true, so values made from 1 and from 5 compare equal and hash alike.
    v->flag = value != 0;
    return v;
}

KORVEL_EXPORT KorvelValue* KorvelValueCreateNumber(double value)
{
    KorvelValue* v = Make(kKorvelValueNumber);
    v->number = value;
    return v;
}

KORVEL_EXPORT KorvelValue* KorvelValueCreateString(const char* bytes, size_t length)
{
    KorvelValue* v = Make(kKorvelValueString);
    // A null pointer or a zero length gives an empty string, not a failure. The length is
    // explicit, so zero bytes inside the text are kept.
    if (bytes && length)
    {
        v->bytes.assign(bytes, length);
    }
    return v;
}

KORVEL_EXPORT KorvelValue* KorvelValueCreateArray(void)
{
    return Make(kKorvelValueArray);
}

KORVEL_EXPORT KorvelValue* KorvelValueCreateDictionary(void)
{
    return Make(kKorvelValueDictionary);
}

KORVEL_EXPORT KorvelValue* KorvelValueCreateData(const void* bytes, size_t length)
{
    KorvelValue* v = Make(kKorvelValueData);
    if (bytes && length)
    {
        v->bytes.assign(static_cast<const char*>(bytes), length);
    }
    return v;
}

KORVEL_EXPORT KorvelValue* KorvelValueCreateImage(const void* rgba, int width, int height)
{
    // Checked before anything is allocated, so a refused image leaves nothing to release. Both
    // sides must be from 1 to 65536.
    if (!rgba || width <= 0 || height <= 0 || width > 65536 || height > 65536)
    {
        return nullptr;
    }
    KorvelValue* v = Make(kKorvelValueImage);
    v->width = width;
    v->height = height;
    // Four bytes per pixel: a 2 by 3 image copies 24 bytes. The sides are widened before
    // multiplying because 65536 * 65536 is 2^32, which does not fit a 32-bit int.
    v->bytes.assign(static_cast<const char*>(rgba),
                    static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u);
    return v;
}

KORVEL_EXPORT KorvelValue* KorvelValueRetain(KorvelValue* value)
{
    if (value)
    {
        ++value->references;
    }
    return value;
}

namespace
{

// An empty array or dictionary is a leaf too: it holds no references, so it can be deleted without
// a walk.
bool IsLeaf(const KorvelValue* v)
{
    return v->elements.empty() && v->pairs.empty();
}

// Drops one reference to a contained value: a leaf goes at once, a
// container that loses its last reference waits in `pending`.
void Drop(KorvelValue* v, std::vector<KorvelValue*>& pending)
{
    // A value held twice by one container is dropped twice. Only the drop that reaches zero goes
    // on, so a container enters `pending` once.
    if (--v->references > 0)
    {
        return;
    }
    if (IsLeaf(v))
    {
        delete v;
    }
    else
    {
        pending.push_back(v);
    }
}

} // namespace

KORVEL_EXPORT void KorvelValueRelease(KorvelValue* value)
{
    if (!value || --value->references > 0)
    {
        return;
    }
    if (IsLeaf(value))
    {
        delete value;
        return;
    }
    // Iterative, so a deep value cannot exhaust the C stack on release.
    std::vector<KorvelValue*> pending(1, value);
    while (!pending.empty())
    {
        // Taken off before its contents are dropped, since Drop may push onto `pending` and the
        // last entry would then be a different value. For [ "a", [1] ], the string goes at once,
        // the inner array is queued, the outer array is deleted, and the next round frees the 1
        // and the inner array.
        KorvelValue* v = pending.back();
        pending.pop_back();
        for (KorvelValue* e : v->elements)
        {
            Drop(e, pending);
        }
        for (auto& p : v->pairs)
        {
            Drop(p.first, pending);
            Drop(p.second, pending);
        }
        // Only now, because the loops above read the element and pair lists that belong to `v`.
        delete v;
    }
}

KORVEL_EXPORT KorvelValueType KorvelValueGetType(const KorvelValue* value)
{
    // A null pointer and a null value give the same answer here.
    return value ? value->type : kKorvelValueNull;
}

KORVEL_EXPORT int KorvelValueGetBoolean(const KorvelValue* value)
{
    return value && value->type == kKorvelValueBoolean && value->flag;
}

KORVEL_EXPORT double KorvelValueGetNumber(const KorvelValue* value)
{
    return value && value->type == kKorvelValueNumber ? value->number : 0.0;
}

KORVEL_EXPORT const char* KorvelValueGetString(const KorvelValue* value, size_t* length)
{
    if (!value || value->type != kKorvelValueString)
    {
        if (length)
        {
            *length = 0;
        }
        return nullptr;
    }
    if (length)
    {
        *length = value->bytes.size();
    }
    // Points into the value, so it lasts no longer than the value does. The text may contain zero
    // bytes; `length` gives its true size.
    return value->bytes.c_str();
}

KORVEL_EXPORT const void* KorvelValueGetData(const KorvelValue* value, size_t* length)
{
    if (!value || value->type != kKorvelValueData)
    {
        if (length)
        {
            *length = 0;
        }
        return nullptr;
    }
    if (length)
    {
        *length = value->bytes.size();
    }
    return value->bytes.data();
}

KORVEL_EXPORT const void* KorvelValueGetImage(const KorvelValue* value, int* width, int* height)
{
    // One test decides all three results, so a wrong kind or a null pointer gives 0, 0 and null
    // together.
    const bool ok = value && value->type == kKorvelValueImage;
    if (width)
    {
        *width = ok ? value->width : 0;
    }
    if (height)
    {
        *height = ok ? value->height : 0;
    }
    return ok ? value->bytes.data() : nullptr;
}

KORVEL_EXPORT size_t KorvelValueGetCount(const KorvelValue* value)
{
    if (!value)
    {
        return 0;
    }
    if (value->type == kKorvelValueArray)
    {
        return value->elements.size();
    }
    return value->type == kKorvelValueDictionary ? value->pairs.size() : 0;
}

KORVEL_EXPORT const KorvelValue* KorvelValueArrayGet(const KorvelValue* array, size_t position)
{
    if (!array || array->type != kKorvelValueArray || position >= array->elements.size())
    {
        return nullptr;
    }
    // Borrowed: no reference is added, so a caller that needs the element beyond the array's life
    // must retain it.
    return array->elements[position];
}

KORVEL_EXPORT int KorvelValueArrayAppend(KorvelValue* array, KorvelValue* element)
{
    if (!array || array->type != kKorvelValueArray || !element || element == array)
    {
        return 0;
    }
    // The array takes its own reference and the caller keeps the one it had. Appending the same
    // element twice takes two.
    array->elements.push_back(KorvelValueRetain(element));
    return 1;
}

KORVEL_EXPORT const KorvelValue* KorvelValueDictionaryKeyAt(const KorvelValue* dictionary,
                                                            size_t position)
{
    if (!dictionary || dictionary->type != kKorvelValueDictionary ||
        position >= dictionary->pairs.size())
    {
        return nullptr;
    }
    return dictionary->pairs[position].first;
}

KORVEL_EXPORT const KorvelValue* KorvelValueDictionaryValueAt(const KorvelValue* dictionary,
                                                              size_t position)
{
    if (!dictionary || dictionary->type != kKorvelValueDictionary ||
        position >= dictionary->pairs.size())
    {
        return nullptr;
    }
    return dictionary->pairs[position].second;
}

KORVEL_EXPORT const KorvelValue* KorvelValueDictionaryGet(const KorvelValue* dictionary,
                                                          const KorvelValue* key)
{
    if (!dictionary || dictionary->type != kKorvelValueDictionary || !key)
    {
        return nullptr;
    }
    const long at = FindKey(dictionary, key);
    return at < 0 ? nullptr : dictionary->pairs[static_cast<std::size_t>(at)].second;
}

KORVEL_EXPORT const KorvelValue* KorvelValueDictionaryGetString(const KorvelValue* dictionary,
                                                                const char* key)
{
    if (!key)
    {
        return nullptr;
    }
    // A temporary on the stack serves as the key. The look-up only compares against it and does
    // not keep it, so its reference count plays no part.
    KorvelValue probe;
    probe.type = kKorvelValueString;
    // Copies up to the first zero byte, so a stored key with a zero byte inside it is not found
    // this way.
    probe.bytes = key;
    return KorvelValueDictionaryGet(dictionary, &probe);
}

KORVEL_EXPORT int KorvelValueDictionarySet(KorvelValue* dictionary, KorvelValue* key,
                                           KorvelValue* value)
{
    if (!dictionary || dictionary->type != kKorvelValueDictionary || !key || !value ||
        key == dictionary || value == dictionary)
    {
        return 0;
    }
    const long at = FindKey(dictionary, key);
    // Retained before the old value is released. If the same value is set again and the dictionary
    // holds its last reference, releasing first would delete it before it is stored.
    KorvelValueRetain(value);
    if (at >= 0)
    {
        // The stored key stays and the caller's equal key is not retained; only the value changes.
        // The position is unchanged, so the index needs no update.
        auto& pair = dictionary->pairs[static_cast<std::size_t>(at)];
        KorvelValueRelease(pair.second);
        pair.second = value;
        return 1;
    }
    dictionary->pairs.emplace_back(KorvelValueRetain(key), value);
    return 1;
}

void Qel::KorvelValueDictionaryAdopt(KorvelValue* dictionary, KorvelValue* key, KorvelValue* value)
{
    // The index is not touched: FindKey sees that `indexed` is behind the pair count and adds the
    // new pair at the next look-up. The arguments are used unchecked, so the caller must pass a
    // real dictionary.
    dictionary->pairs.emplace_back(key, value);
}

void Qel::KorvelValueReserve(KorvelValue* container, std::size_t count)
{
    // Changes capacity only, not the count. For other kinds nothing happens.
    if (container->type == kKorvelValueDictionary)
    {
        container->pairs.reserve(count);
    }
    else if (container->type == kKorvelValueArray)
    {
        container->elements.reserve(count);
    }
}

KORVEL_EXPORT int KorvelValueEqual(const KorvelValue* a, const KorvelValue* b)
{
    // Also makes two null pointers equal, and a number holding NaN equal to itself when both sides
    // are the same object.
    if (a == b)
    {
        return 1;
    }
    // The kind must match first: a string and a data value with identical bytes are different.
    if (!a || !b || a->type != b->type)
    {
        return 0;
    }
    switch (a->type)
    {
    case kKorvelValueNull:
        return 1;
    case kKorvelValueBoolean:
        return a->flag == b->flag;
    case kKorvelValueNumber:
        return a->number == b->number;
    case kKorvelValueString:
    case kKorvelValueData:
        return a->bytes == b->bytes;
    case kKorvelValueImage:
        return a->width == b->width && a->height == b->height && a->bytes == b->bytes;
    case kKorvelValueArray:
        if (a->elements.size() != b->elements.size())
        {
            return 0;
        }
        for (std::size_t i = 0; i < a->elements.size(); ++i)
        {
            if (!KorvelValueEqual(a->elements[i], b->elements[i]))
            {
                return 0;
            }
        }
        return 1;
    case kKorvelValueDictionary:
        if (a->pairs.size() != b->pairs.size())
        {
            return 0;
        }
        // Order does not matter. With equal counts and distinct keys, finding each pair of `a` in
        // `b` is enough. A key missing from `b` gives a null pointer, which does not equal the
        // stored value.
        for (const auto& p : a->pairs)
        {
            if (!KorvelValueEqual(KorvelValueDictionaryGet(b, p.first), p.second))
            {
                return 0;
            }
        }
        return 1;
    }
    return 0;
}
