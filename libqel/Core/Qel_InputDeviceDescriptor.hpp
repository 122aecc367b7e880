#pragma once

#include "Qel_InputDeviceType.hpp"

#include <cstdint>
#include <string>

namespace Qel
{

// Names one device: its type and its 1-based number among the devices of
// that type ("gamepad 2").
class InputDeviceDescriptor
{
public:
    InputDeviceDescriptor(InputDeviceType type, int number) : fType(type), fNumber(number) {}

    const InputDeviceType& GetDeviceType() const { return fType; }
    int GetDeviceNumber() const { return fNumber; }
    const char* GetInvariantName() const;
    std::uint64_t GetPackedId() const
    {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(fType.GetIntegerId())) |
               (static_cast<std::uint64_t>(static_cast<std::uint32_t>(fNumber)) << 32);
    }
    bool operator==(const InputDeviceDescriptor& other) const
    {
        return fType == other.fType && fNumber == other.fNumber;
    }

private:
    InputDeviceType fType;
    int fNumber;
    mutable std::string fName;
};

// Names one axis of a device by its 1-based number ("gamepad 1: Axis 3").
class InputAxisDescriptor
{
public:
    InputAxisDescriptor(const InputDeviceDescriptor& device, int number)
        : fDevice(device), fNumber(number)
    {
    }

    const InputDeviceDescriptor& GetDeviceDescriptor() const { return fDevice; }
    int GetAxisNumber() const { return fNumber; }
    const char* GetInvariantName() const;
    bool operator==(const InputAxisDescriptor& other) const
    {
        return fDevice == other.fDevice && fNumber == other.fNumber;
    }

private:
    InputDeviceDescriptor fDevice;
    int fNumber;
    mutable std::string fName;
};

} // namespace Qel
