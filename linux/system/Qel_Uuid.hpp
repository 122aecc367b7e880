#pragma once

#include <cstdint>
#include <string>

namespace Qel
{
namespace Uuid
{

// The 36-character upper-case text of a random (version 4, RFC 4122
// variant) UUID made of `bytes`: the version and variant bits are set in
// them first.
std::string FormatRandom(std::uint8_t bytes[16]);

// A new random UUID from OpenSSL's generator; empty when the system has no
// randomness to give (never a predictable one).
std::string NewRandom();

} // namespace Uuid
} // namespace Qel
