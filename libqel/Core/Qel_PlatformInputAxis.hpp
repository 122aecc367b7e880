#pragma once

#include "Qel_InputDeviceDescriptor.hpp"

struct lua_State;

namespace Qel
{

// One axis of an input device with the range its raw values take.
class PlatformInputAxis
{
public:
    explicit PlatformInputAxis(const InputAxisDescriptor& descriptor) : fDescriptor(descriptor) {}
    virtual ~PlatformInputAxis() = default;

    // Pushes the axis's description table: "descriptor", "number", "type",
    // "minValue", "maxValue", "accuracy".
    virtual void PushTo(lua_State* L) const;
    // The raw value scaled to -1..1 (a range around zero) or 0..1.
    virtual float GetNormalizedValueFor(float rawValue) const;

    const InputAxisDescriptor& GetDescriptor() const { return fDescriptor; }
    const InputAxisType& GetType() const { return fType; }
    void SetType(const InputAxisType& type) { fType = type; }
    float GetMinimumValue() const { return fMinimum; }
    void SetMinimumValue(float value) { fMinimum = value; }
    float GetMaximumValue() const { return fMaximum; }
    void SetMaximumValue(float value) { fMaximum = value; }
    float GetAccuracy() const { return fAccuracy; }
    void SetAccuracy(float value) { fAccuracy = value < 0.f ? 0.f : value; }
    bool IsAbsolute() const { return fAbsolute; }
    void SetIsAbsolute(bool value) { fAbsolute = value; }

private:
    InputAxisDescriptor fDescriptor;
    InputAxisType fType;
    float fMinimum = -1.f;
    float fMaximum = 1.f;
    float fAccuracy = 0.f;
    bool fAbsolute = true;
};

} // namespace Qel
