/*
 * Builds JSON text by appending to one string. BeforeValue runs ahead of every value, key and
 * opening bracket and decides whether a comma is due, using a stack with one flag for each open
 * container. Key leaves a mark that the next value consumes, so calls must alternate key and value
 * inside an object, and each Begin needs its matching End.
 */
#include "Qel_JsonWriter.hpp"

#include "Qel_Text.hpp"

#include <cmath>
#include <cstdio>

namespace Qel
{

void JsonWriter::BeforeValue()
{
    // The comma, if one was due, went in before the key, and the key already cleared the
    // container's first-member flag.
    if (fAfterKey)
    {
        fAfterKey = false;
        return;
    }
    if (!fFirst.empty())
    {
        // For {"a":1,"b":2} the key "a" finds true and clears it, and the key "b" finds false and
        // adds the comma.
        if (!fFirst.back())
        {
            fText += ',';
        }
        fFirst.back() = false;
    }
}

JsonWriter& JsonWriter::Open(char bracket)
{
    BeforeValue();
    fText += bracket;
    // Pushed after BeforeValue, which must still see the outer container's flag.
    fFirst.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::Close(char bracket)
{
    fText += bracket;
    if (!fFirst.empty())
    {
        fFirst.pop_back();
    }
    return *this;
}

JsonWriter& JsonWriter::Key(std::string_view key)
{
    BeforeValue();
    AppendQuoted(fText, key);
    fText += ':';
    fAfterKey = true;
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view text)
{
    BeforeValue();
    AppendQuoted(fText, text);
    return *this;
}

JsonWriter& JsonWriter::Number(double value)
{
    BeforeValue();
    fText += NumberText(value);
    return *this;
}

JsonWriter& JsonWriter::Integer(std::int64_t value)
{
    BeforeValue();
    fText += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::Boolean(bool value)
{
    BeforeValue();
    fText += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::Null()
{
    BeforeValue();
    fText += "null";
    return *this;
}

std::string JsonWriter::Quote(std::string_view text)
{
    std::string out;
    AppendQuoted(out, text);
    return out;
}

void JsonWriter::AppendQuoted(std::string& out, std::string_view text)
{
    out += '"';
    for (std::size_t i = 0; i < text.size();)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c)
        {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20)
            {
                char buffer[8];
                std::snprintf(buffer, sizeof(buffer), "\\u%04x", c);
                out += buffer;
            }
            else if (c < 0x80)
            {
                out += static_cast<char>(c);
            }
            else
            {
                // A well-formed sequence is copied whole. Otherwise i moves on by one byte, so
                // each bad byte gets its own replacement character.
                const std::size_t n = Text::Utf8SequenceLength(text, i);
                if (n > 0)
                {
                    out.append(text.data() + i, n);
                    i += n;
                    continue;
                }
                out += "\xEF\xBF\xBD";
            }
        }
        ++i;
    }
    out += '"';
}

std::string JsonWriter::NumberText(double value)
{
    if (!std::isfinite(value))
    {
        return "null";
    }
    char buffer[32];
    // Whole values print without fraction or exponent, so 3.0 gives 3. Others get 17 significant
    // digits, enough to read back the same double.
    if (value == std::floor(value) && std::fabs(value) < 1e15)
    {
        std::snprintf(buffer, sizeof(buffer), "%.0f", value);
    }
    else
    {
        std::snprintf(buffer, sizeof(buffer), "%.17g", value);
    }
    return buffer;
}

} // namespace Qel
