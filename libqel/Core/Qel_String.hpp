#pragma once

#include <cstddef>
#include <cstdint>

struct Qel_Allocator;

// NULL-tolerant comparisons: NULL sorts before any string, two NULLs are equal.
int Qel_StringCompare(const char* a, const char* b);
int Qel_StringCompareNoCase(const char* a, const char* b);
bool Qel_StringStartsWith(const char* text, const char* prefix);
bool Qel_StringEndsWith(const char* text, const char* suffix);
bool Qel_StringEndsWithNoCase(const char* text, const char* suffix);
bool Qel_StringIsEmpty(const char* text);

namespace Qel
{

// The engine's growable NUL-terminated string, also a path builder over a
// configurable set of separator characters. It may read a borrowed text
// (fLiteral) until it is first modified.
class String
{
public:
    String();
    explicit String(Qel_Allocator* allocator);
    explicit String(const char* text);
    String(Qel_Allocator* allocator, const char* text);
    String(const String& other);
    String(String&& other) noexcept;
    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;
    ~String();

    // Text as stored: the borrowed literal when set, else the owned buffer
    // (null for a string never set).
    const char* GetString() const { return fLiteral ? fLiteral : fBuffer; }
    size_t GetLength() const;
    bool IsEmpty() const;
    Qel_Allocator* GetAllocator() const { return fAllocator; }

    // Copies text (which may lie inside this string) before releasing the old buffer.
    void Set(const char* text);
    // Reads text without copying it until the next modification; the caller
    // keeps it alive.
    void SetLiteral(const char* text);
    void Append(const char* text);
    // Replaces the contents with a buffer of length + 1 bytes for the caller to
    // fill (the first byte is a terminator).
    char* Reserve(size_t length);
    char* GetMutableString();

    std::uint32_t GetHash() const;
    std::uint64_t GetHash64() const;

    void Trim(const char* set);
    void TrimLeft(const char* set);
    void TrimRight(const char* set);

    void SetSeparators(const char* separators) { fSeparators = separators; }
    const char* GetSeparators() const { return fSeparators; }
    void AppendPathComponent(const char* component);
    void EnsureTrailingSeparator() { AppendPathComponent(""); }
    void TrimTrailingSeparators() { TrimRight(fSeparators); }
    void RemoveLastPathComponent();
    const char* GetLastPathComponent();

private:
    void MakeOwned();
    void Adopt(char* buffer);

    char* fBuffer;
    const char* fLiteral;
    Qel_Allocator* fAllocator;
    const char* fSeparators;
};

} // namespace Qel
