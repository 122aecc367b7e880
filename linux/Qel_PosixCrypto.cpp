#include "Qel_PosixCrypto.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/provider.h>

#include <climits>
#include <mutex>

namespace Qel
{

namespace
{

const unsigned int kDigestLengths[MCrypto::kNumAlgorithms] = {16, 16, 20, 28, 32, 48, 64};

// MD4 lives in OpenSSL's legacy provider. It is fetched from a library
// context of our own, so loading that provider changes nothing for the rest
// of the process (network TLS keeps the default configuration).
const EVP_MD* FetchMD4()
{
    static const EVP_MD* sMD4 = nullptr;
    static std::once_flag sOnce;
    std::call_once(sOnce,
                   []
                   {
                       OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
                       if (!context)
                       {
                           return;
                       }
                       if (OSSL_PROVIDER_load(context, "legacy") &&
                           OSSL_PROVIDER_load(context, "default"))
                       {
                           sMD4 = EVP_MD_fetch(context, "MD4", nullptr);
                       }
                       // The context stays alive as long as the digest it made.
                   });
    return sMD4;
}

const EVP_MD* DigestFor(int algorithm)
{
    switch (algorithm)
    {
    case MCrypto::kMD4Algorithm:
        return FetchMD4();
    case MCrypto::kMD5Algorithm:
        return EVP_md5();
    case MCrypto::kSHA1Algorithm:
        return EVP_sha1();
    case MCrypto::kSHA224Algorithm:
        return EVP_sha224();
    case MCrypto::kSHA256Algorithm:
        return EVP_sha256();
    case MCrypto::kSHA384Algorithm:
        return EVP_sha384();
    case MCrypto::kSHA512Algorithm:
        return EVP_sha512();
    default:
        return nullptr;
    }
}

} // namespace

unsigned int PosixCrypto::DigestLength(int algorithm) const
{
    if (algorithm < 0 || algorithm >= kNumAlgorithms)
    {
        return 0;
    }
    return kDigestLengths[algorithm];
}

void PosixCrypto::CalculateDigest(int algorithm, const Data& data, unsigned char* output) const
{
    const EVP_MD* md = DigestFor(algorithm);
    if (!md || !output)
    {
        return;
    }
    static const unsigned char kNoBytes[1] = {0};
    unsigned int length = 0;
    EVP_Digest(data.fBytes ? data.fBytes : kNoBytes, data.fLength, output, &length, md, nullptr);
}

void PosixCrypto::CalculateHmac(int algorithm, const Data& key, const Data& data,
                                unsigned char* output) const
{
    // No HMAC is offered over MD4.
    if (algorithm == kMD4Algorithm || !output)
    {
        return;
    }
    const EVP_MD* md = DigestFor(algorithm);
    if (!md)
    {
        return;
    }
    static const unsigned char kNoBytes[1] = {0};
    Data usedKey = key;
    // HMAC replaces a key longer than the block by its digest; doing that
    // here keeps keys beyond OpenSSL's int length correct.
    unsigned char keyDigest[EVP_MAX_MD_SIZE];
    if (key.fLength > static_cast<size_t>(INT_MAX))
    {
        unsigned int keyLength = 0;
        EVP_Digest(key.fBytes, key.fLength, keyDigest, &keyLength, md, nullptr);
        usedKey = Data{keyDigest, keyLength};
    }
    unsigned int length = 0;
    HMAC(md, usedKey.fBytes ? usedKey.fBytes : kNoBytes, static_cast<int>(usedKey.fLength),
         data.fBytes ? data.fBytes : kNoBytes, data.fLength, output, &length);
}

} // namespace Qel
