#pragma once

#include "Qel_PlatformData.hpp"

#include <cstddef>
#include <vector>

namespace Qel
{

// A byte source over a buffer it owns; scripts read it in chunks through the
// PlatformData reader. The read position always stays within 0..Length().
class PosixDataStream final : public PlatformData
{
public:
    explicit PosixDataStream(std::vector<unsigned char> bytes);
    PosixDataStream(const void* bytes, size_t length);

    const unsigned char* Read(size_t maxBytes, size_t& length) override;
    void Seek(Origin origin, long offset) override;
    size_t Length() const override { return fBytes.size(); }

    size_t Position() const { return fPosition; }

private:
    std::vector<unsigned char> fBytes;
    size_t fPosition = 0;
};

} // namespace Qel
