#pragma once

namespace Qel
{

// The six physical orientations of a device, their script names and the
// rotations between the four upright ones.
class DeviceOrientation
{
public:
    enum Type
    {
        kUnknown = 0,
        kUpright = 1, // portrait
        kSidewaysRight = 2,
        kUpsideDown = 3,
        kSidewaysLeft = 4,
        kFaceUp = 5,
        kFaceDown = 6,
        kNumTypes
    };

    static const char* StringForType(int type);
    static Type TypeForString(const char* name);
    static int AngleBetween(int from, int to);
    static bool IsAngleUpsideDown(int degrees);
    static bool IsAngleUpright(int degrees);
    static Type OrientationForAngle(int degrees);
    static int AngleForOrientation(int orientation);
    static Type GetRelativeOrientation(int from, int to);
};

} // namespace Qel
