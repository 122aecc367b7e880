#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Qel
{

// Writes JSON text value by value; what the host stores or hands to games as
// JSON is written here (and read back with the `json` module). Strings are
// escaped as RFC 8259 asks, a byte that starts no well-formed UTF-8 sequence
// becomes U+FFFD; numbers that are not finite become null. Commas and colons
// are placed by the writer: inside an object, Key comes before each value.
class JsonWriter
{
public:
    JsonWriter& BeginObject() { return Open('{'); }
    JsonWriter& EndObject() { return Close('}'); }
    JsonWriter& BeginArray() { return Open('['); }
    JsonWriter& EndArray() { return Close(']'); }
    JsonWriter& Key(std::string_view key);
    JsonWriter& String(std::string_view text);
    JsonWriter& Number(double value);
    JsonWriter& Integer(std::int64_t value);
    JsonWriter& Boolean(bool value);
    JsonWriter& Null();

    const std::string& Text() const { return fText; }

    // A JSON string literal of the bytes, and a number's text.
    static std::string Quote(std::string_view text);
    static std::string NumberText(double value);

private:
    JsonWriter& Open(char bracket);
    JsonWriter& Close(char bracket);
    void BeforeValue();
    static void AppendQuoted(std::string& out, std::string_view text);

    std::string fText;
    // One entry a container still open: true until its first member.
    std::vector<bool> fFirst;
    bool fAfterKey = false;
};

} // namespace Qel
