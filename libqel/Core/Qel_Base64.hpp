#pragma once

#include <cstddef>

extern "C"
{
    // Decodes the standard alphabet, skipping every other byte; a length of
    // (size_t)-1 reads up to the terminating zero. The result (not
    // terminated) comes from malloc; null only when allocation fails.
    void* Qel_NewBase64Decode(const char* text, size_t length, size_t* outLength);

    // Encodes; with separateLines the output is broken every 64 characters by
    // "\r\n" (never at the end). The result is zero-terminated, from malloc;
    // outLength gets the character count without the terminator.
    char* Qel_NewBase64Encode(const void* bytes, size_t length, bool separateLines,
                              size_t* outLength);
}
