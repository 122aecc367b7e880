#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Qel
{

namespace ImageFileReader
{

// The whole of a regular file of at most 1 GiB, read with plain system
// calls: a missing file, a folder, a device or a file cut short while it is
// read gives false and the reason, never an exception.
bool Read(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error);

} // namespace ImageFileReader

} // namespace Qel
