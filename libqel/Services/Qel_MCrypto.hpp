#pragma once

#include <cstddef>

namespace Qel
{

// Message digests and HMACs computed by the host. The object has no state, so
// any thread may call it; it belongs to the platform and lives as long as it.
class MCrypto
{
public:
    // Algorithm numbers, also the positions of the `crypto` library's tokens.
    enum Algorithm
    {
        kMD4Algorithm = 0,
        kMD5Algorithm = 1,
        kSHA1Algorithm = 2,
        kSHA224Algorithm = 3,
        kSHA256Algorithm = 4,
        kSHA384Algorithm = 5,
        kSHA512Algorithm = 6,
        kNumAlgorithms = 7
    };

    // A borrowed byte range (a Lua string's bytes, embedded zeros included).
    struct Data
    {
        const unsigned char* fBytes;
        size_t fLength;
    };

    // Output size in bytes; 0 for numbers outside the algorithms above and
    // for an algorithm this host cannot compute.
    virtual unsigned int DigestLength(int algorithm) const = 0;
    // Writes DigestLength(algorithm) bytes to output and answers true; false
    // (output unspecified) for unknown algorithms and failed computations.
    virtual bool CalculateDigest(int algorithm, const Data& data, unsigned char* output) const = 0;
    // The HMAC of data under key, answered as CalculateDigest does.
    virtual bool CalculateHmac(int algorithm, const Data& key, const Data& data,
                               unsigned char* output) const = 0;

protected:
    ~MCrypto() = default;
};

} // namespace Qel
