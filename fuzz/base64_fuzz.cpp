// Decodes arbitrary text (with an explicit length and up to a terminator) and
// checks that encoding any bytes decodes back to them, with and without line
// breaks.
#include "Qel_Base64.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    size_t decodedLength = 0;
    void* decoded = Qel_NewBase64Decode(text, size, &decodedLength);
    if (!decoded || decodedLength > (size / 4 + 1) * 3)
    {
        std::abort();
    }
    std::free(decoded);

    std::string terminated(text, size);
    decoded = Qel_NewBase64Decode(terminated.c_str(), static_cast<size_t>(-1), &decodedLength);
    std::free(decoded);

    for (bool lines : {false, true})
    {
        size_t encodedLength = 0;
        char* encoded = Qel_NewBase64Encode(data, size, lines, &encodedLength);
        if (!encoded || std::strlen(encoded) != encodedLength)
        {
            std::abort();
        }
        size_t backLength = 0;
        void* back = Qel_NewBase64Decode(encoded, encodedLength, &backLength);
        if (backLength != size || (size && std::memcmp(back, data, size) != 0))
        {
            std::abort();
        }
        std::free(back);
        std::free(encoded);
    }
    return 0;
}
