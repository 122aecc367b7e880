#pragma once

#include "Qel_MCrypto.hpp"

#include <memory>

namespace Qel
{

// Digests and HMACs over OpenSSL's libcrypto, from a library context of its
// own with the "default" and "legacy" (MD4) providers, so nothing changes for
// the rest of the process (network TLS keeps the default configuration).
// Every algorithm is fetched once, on first use; then any thread may call.
class PosixCrypto final : public MCrypto
{
public:
    PosixCrypto();
    ~PosixCrypto();

    unsigned int DigestLength(int algorithm) const override;
    bool CalculateDigest(int algorithm, const Data& data, unsigned char* output) const override;
    bool CalculateHmac(int algorithm, const Data& key, const Data& data,
                       unsigned char* output) const override;

private:
    struct Fetched;
    const Fetched& Get() const;

    mutable std::unique_ptr<Fetched> fFetched;
};

} // namespace Qel
