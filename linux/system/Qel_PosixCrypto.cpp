/*
 * Computes digests and HMACs with algorithms fetched from a private OpenSSL context. The first
 * call that needs an algorithm goes through Get, which runs Fetch once; later calls only read the
 * fetched pointers. A failed fetch leaves a null pointer, which the public methods turn into a
 * length of 0 or a false result. DigestLength also serves the two calculations as the size their
 * output must have.
 */
#include "system/Qel_PosixCrypto.hpp"

#include "Qel_LinuxLog.hpp"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/provider.h>

#include <mutex>

namespace Qel
{

namespace
{

// Indexed by algorithm number, so the order must match MCrypto's constants.
const char* const kDigestNames[MCrypto::kNumAlgorithms] = {
    "MD4", "MD5", "SHA1", "SHA2-224", "SHA2-256", "SHA2-384", "SHA2-512"};

// Stands in for a null pointer with empty data. EVP_MAC_init reads a null key as "no key given",
// so an empty HMAC key needs a real address.
const unsigned char kNoBytes[1] = {0};

const unsigned char* BytesOf(const MCrypto::Data& data)
{
    return data.fBytes ? data.fBytes : kNoBytes;
}

} // namespace

struct PosixCrypto::Fetched
{
    std::once_flag fOnce;
    OSSL_LIB_CTX* fContext = nullptr;
    OSSL_PROVIDER* fDefault = nullptr;
    OSSL_PROVIDER* fLegacy = nullptr;
    EVP_MD* fDigests[kNumAlgorithms] = {};
    EVP_MAC* fHmac = nullptr;

    void Fetch()
    {
        fContext = OSSL_LIB_CTX_new();
        if (!fContext)
        {
            QEL_LINUX_LOG("ERROR: crypto: cannot create an OpenSSL library context");
            return;
        }
        // Loading any provider into a context turns off OpenSSL's automatic loading of "default",
        // so both are loaded by name.
        fDefault = OSSL_PROVIDER_load(fContext, "default");
        fLegacy = OSSL_PROVIDER_load(fContext, "legacy");
        for (int i = 0; i < kNumAlgorithms; ++i)
        {
            fDigests[i] = EVP_MD_fetch(fContext, kDigestNames[i], nullptr);
        }
        fHmac = EVP_MAC_fetch(fContext, "HMAC", nullptr);
        if (!fDigests[kMD4Algorithm])
        {
            QEL_LINUX_LOG("WARNING: crypto: MD4 is unavailable (OpenSSL's legacy provider could "
                          "not be loaded)");
        }
    }

    ~Fetched()
    {
        // Release runs opposite to Fetch: algorithms, then their providers, then the context they
        // live in. The free functions accept null, so a partly failed Fetch is cleaned up as well.
        EVP_MAC_free(fHmac);
        for (EVP_MD* md : fDigests)
        {
            EVP_MD_free(md);
        }
        if (fLegacy)
        {
            OSSL_PROVIDER_unload(fLegacy);
        }
        if (fDefault)
        {
            OSSL_PROVIDER_unload(fDefault);
        }
        OSSL_LIB_CTX_free(fContext);
    }
};

PosixCrypto::PosixCrypto() : fFetched(new Fetched())
{
    // OpenSSL registers its exit-time clean-up when first initialised; doing
    // that now means a crypto object that lives until exit is freed before it.
    OPENSSL_init_crypto(0, nullptr);
}

PosixCrypto::~PosixCrypto() = default;

const PosixCrypto::Fetched& PosixCrypto::Get() const
{
    // Threads arriving during the first Fetch wait for it. A Fetch that fails still counts as
    // done, so it is not tried again for this object.
    std::call_once(fFetched->fOnce, [this] { fFetched->Fetch(); });
    return *fFetched;
}

unsigned int PosixCrypto::DigestLength(int algorithm) const
{
    if (algorithm < 0 || algorithm >= kNumAlgorithms)
    {
        return 0;
    }
    const EVP_MD* md = Get().fDigests[algorithm];
    const int size = md ? EVP_MD_get_size(md) : 0;
    return size > 0 ? static_cast<unsigned int>(size) : 0;
}

bool PosixCrypto::CalculateDigest(int algorithm, const Data& data, unsigned char* output) const
{
    if (algorithm < 0 || algorithm >= kNumAlgorithms || !output)
    {
        return false;
    }
    const EVP_MD* md = Get().fDigests[algorithm];
    if (!md)
    {
        return false;
    }
    unsigned int length = 0;
    // The caller's buffer must hold DigestLength(algorithm) bytes, 32 for SHA2-256 for example.
    return EVP_Digest(BytesOf(data), data.fLength, output, &length, md, nullptr) == 1 &&
           length == DigestLength(algorithm);
}

bool PosixCrypto::CalculateHmac(int algorithm, const Data& key, const Data& data,
                                unsigned char* output) const
{
    if (algorithm < 0 || algorithm >= kNumAlgorithms || !output)
    {
        return false;
    }
    const Fetched& fetched = Get();
    const EVP_MD* md = fetched.fDigests[algorithm];
    if (!md || !fetched.fHmac)
    {
        return false;
    }
    EVP_MAC_CTX* context = EVP_MAC_CTX_new(fetched.fHmac);
    if (!context)
    {
        return false;
    }
    // HMAC learns its hash by name, here that of the fetched digest. Size 0 makes OpenSSL measure
    // the string itself.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST,
                                         const_cast<char*>(EVP_MD_get0_name(md)), 0),
        OSSL_PARAM_construct_end(),
    };
    const size_t expected = DigestLength(algorithm);
    size_t length = 0;
    // The steps stop at the first failure, and the context is freed either way. Passing `expected`
    // as the buffer size bounds what the final step may write.
    const bool ok = EVP_MAC_init(context, BytesOf(key), key.fLength, params) == 1 &&
                    EVP_MAC_update(context, BytesOf(data), data.fLength) == 1 &&
                    EVP_MAC_final(context, output, &length, expected) == 1 && length == expected;
    EVP_MAC_CTX_free(context);
    return ok;
}

} // namespace Qel
