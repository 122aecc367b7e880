/*
 * Builds the readable names of devices and axes on first request and caches them in the
 * descriptor, which owns the returned text.
 */
#include "Qel_InputDeviceDescriptor.hpp"

#include <cstdio>

namespace Qel
{

namespace
{

// Descriptor names are at most 31 characters.
constexpr std::size_t kMaxName = 32;

} // namespace

const char* InputDeviceDescriptor::GetInvariantName() const
{
    if (fName.empty())
    {
        char text[kMaxName];
        std::snprintf(text, sizeof text, "%s %d", fType.GetInvariantName(), fNumber);
        fName = text;
    }
    return fName.c_str();
}

const char* InputAxisDescriptor::GetInvariantName() const
{
    if (fName.empty())
    {
        char text[kMaxName];
        // The device's own name comes first; snprintf cuts the whole to fit the buffer.
        std::snprintf(text, sizeof text, "%s: Axis %d", fDevice.GetInvariantName(), fNumber);
        fName = text;
    }
    return fName.c_str();
}

} // namespace Qel
