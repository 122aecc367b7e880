/*
 * Assembles archive bytes field by field in little-endian order, whatever the host's byte order.
 * The small appenders return the object so that calls chain, and Make uses them to write header,
 * index, data records and closing record, with offsets computed in advance.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Builds archive bytes by hand, so tests can state layouts and damage them.
class ArchiveBytes
{
public:
    ArchiveBytes& U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
        {
            fBytes.push_back((char)((v >> (8 * i)) & 0xFF));
        }
        return *this;
    }
    ArchiveBytes& Raw(const std::string& s)
    {
        fBytes += s;
        return *this;
    }
    ArchiveBytes& Name(const std::string& s)
    {
        U32((uint32_t)s.size());
        fBytes += s;
        // Pads to a multiple of four with at least one zero, so a terminator is present: 9
        // characters get 3 zeros, 8 get 4.
        fBytes.append(((s.size() + 4) & ~(size_t)3) - s.size(), '\0');
        return *this;
    }
    ArchiveBytes& Data(const std::string& s)
    {
        size_t padded = (s.size() + 3) & ~(size_t)3;
        // The record length counts the inner size field and the padding, while the inner size is
        // exact: 10 bytes give 16 and 10.
        U32(2).U32((uint32_t)padded + 4).U32((uint32_t)s.size());
        fBytes += s;
        fBytes.append(padded - s.size(), '\0');
        return *this;
    }
    const std::string& Str() const { return fBytes; }

    // A well-formed archive of (name, bytes) pairs laid out as the writer does.
    static std::string Make(const std::vector<std::pair<std::string, std::string>>& files)
    {
        uint32_t indexLength = 4;
        for (const auto& f : files)
        {
            // Must match what Name and the two fields before it write: "config.lu" takes 8 + 16 =
            // 24 bytes.
            indexLength += (uint32_t)(f.first.size() & ~(size_t)3) + 16;
        }
        ArchiveBytes b;
        b.Raw(std::string("kpz\x01", 4)).U32(1).U32(indexLength).U32((uint32_t)files.size());
        uint32_t offset = 12 + indexLength;
        for (const auto& f : files)
        {
            b.U32(1).U32(offset).Name(f.first);
            // Advances by 12 header bytes plus padded data, in the same order as the loop that
            // writes the records.
            offset += 12 + (uint32_t)((f.second.size() + 3) & ~(size_t)3);
        }
        for (const auto& f : files)
        {
            b.Data(f.second);
        }
        b.U32(0xFFFFFFFF).U32(0);
        return b.Str();
    }

private:
    std::string fBytes;
};
