/*
 * Implements the MCrypto digest interface without keeping any state; the output buffer must hold
 * DigestLength bytes, which is 0 for an unknown algorithm.
 */
#pragma once

#include "Qel_MCrypto.hpp"

namespace Qel
{

// Digests and HMACs over OpenSSL's libcrypto.
class PosixCrypto final : public MCrypto
{
public:
    unsigned int DigestLength(int algorithm) const override;
    void CalculateDigest(int algorithm, const Data& data, unsigned char* output) const override;
    void CalculateHmac(int algorithm, const Data& key, const Data& data,
                       unsigned char* output) const override;
};

} // namespace Qel
