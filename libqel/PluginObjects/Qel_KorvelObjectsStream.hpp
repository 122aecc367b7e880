#pragma once

#include "KorvelObjects.h"

#include <cstdint>
#include <cstring>

struct lua_State;

namespace Qel
{

// Method streams: the immutable copy of a plugin's method records that a
// plugin object consults on every operation. The block of a full userdata
// (metatable "KorvelObjectsStream"), byte-packed:
//
//   [0]            n, the number of methods (1..23)
//   [1 .. n]       their ids, ascending
//   [1 + n + 32i]  method i's payload (the record without its head)
//
// so 33 n + 1 bytes. Slots are unaligned: Read copies one into a record.
namespace KorvelObjectsStream
{

enum
{
    kMaxMethod = 23,
    kSlotSize = 32,
};

extern const char kMetatableName[];

// Builds a stream from the list and leaves it on the top of the stack; false
// (logged, the stack unchanged) when the list is refused.
bool PushFromList(lua_State* L, const KorvelObjectMethodRecord* list);
// The stream a push names: built from the list, or the one behind the
// reference. On success it is on the top of the stack. A reference to a value
// with another metatable fails silently and leaves that value on the stack.
bool PushFromSource(lua_State* L, const KorvelObjectsStreamSource* source);

// Method id's slot, or null (also for a null stream). Looks at no more than
// min(n, id) ids: ids are distinct, ascending and at least 1.
inline const std::uint8_t* FindMethod(const std::uint8_t* stream, unsigned id)
{
    if (!stream)
    {
        return nullptr;
    }
    const unsigned n = stream[0];
    const unsigned last = n < id ? n : id;
    for (unsigned i = 0; i < last; ++i)
    {
        if (stream[1 + i] == id)
        {
            return stream + 1 + n + kSlotSize * i;
        }
    }
    return nullptr;
}

// Method id's record (head zeroed) in record; false, and record left as it
// was, when the stream does not have it. Record is the id's record type.
template <typename Record> bool Read(const std::uint8_t* stream, unsigned id, Record& record)
{
    static_assert(sizeof(Record) - sizeof(KorvelObjectMethodRecord) <= kSlotSize,
                  "a payload fits its slot");
    const std::uint8_t* slot = FindMethod(stream, id);
    if (!slot)
    {
        return false;
    }
    std::memset(static_cast<void*>(&record), 0, sizeof(Record));
    std::memcpy(reinterpret_cast<char*>(&record) + sizeof(KorvelObjectMethodRecord), slot,
                sizeof(Record) - sizeof(KorvelObjectMethodRecord));
    return true;
}

} // namespace KorvelObjectsStream

} // namespace Qel
