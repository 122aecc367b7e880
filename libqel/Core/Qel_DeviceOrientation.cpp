/*
 * Converts between orientation values, script names and rotation angles, without keeping any
 * state. The arithmetic relies on the four upright values being consecutive, 1 to 4, a quarter
 * turn apart, so that a difference times 90 is an angle. Input outside the expected values gets a
 * neutral answer, not an error.
 */
#include "Qel_DeviceOrientation.hpp"

#include <strings.h>

namespace Qel
{

namespace
{
// Indexed by Type, so the order has to follow the enum.
const char* const kOrientationNames[] = {
    "unknown",       "portrait", "landscapeRight", "portraitUpsideDown",
    "landscapeLeft", "faceUp",   "faceDown"};

bool IsUprightType(int type)
{
    return type >= DeviceOrientation::kUpright && type <= DeviceOrientation::kSidewaysLeft;
}
} // namespace

const char* DeviceOrientation::StringForType(int type)
{
    return (type >= kUpright && type < kNumTypes) ? kOrientationNames[type]
                                                  : kOrientationNames[kUnknown];
}

DeviceOrientation::Type DeviceOrientation::TypeForString(const char* name)
{
    if (!name)
    {
        return kUnknown;
    }
    if (!strcasecmp(name, "portrait"))
    {
        return kUpright;
    }
    if (!strcasecmp(name, "landscapeLeft"))
    {
        return kSidewaysLeft;
    }
    if (!strcasecmp(name, "portraitUpsideDown"))
    {
        return kUpsideDown;
    }
    // "landscape" alone is an alias, so StringForType gives it back as "landscapeRight".
    if (!strcasecmp(name, "landscape") || !strcasecmp(name, "landscapeRight"))
    {
        return kSidewaysRight;
    }
    if (!strcasecmp(name, "faceUp"))
    {
        return kFaceUp;
    }
    if (!strcasecmp(name, "faceDown"))
    {
        return kFaceDown;
    }
    return kUnknown;
}

int DeviceOrientation::AngleBetween(int from, int to)
{
    if (!IsUprightType(from) || !IsUprightType(to))
    {
        return 0;
    }
    // From kUpright to kSidewaysLeft the difference is 4 - 1 = 3, and the shorter turn of -90 is
    // returned. Half turns keep their sign, as 180 or -180.
    const int d = to - from;
    if (d == 3)
    {
        return -90;
    }
    if (d == -3)
    {
        return 90;
    }
    return d * 90;
}

bool DeviceOrientation::IsAngleUpsideDown(int degrees)
{
    return degrees == 180 || degrees == -180;
}

bool DeviceOrientation::IsAngleUpright(int degrees)
{
    return degrees == 0 || degrees == 360 || degrees == -360;
}

DeviceOrientation::Type DeviceOrientation::OrientationForAngle(int degrees)
{
    switch (degrees)
    {
    case 90:
    case -270:
        return kSidewaysRight;
    case 270:
    case -90:
        return kSidewaysLeft;
    case 180:
    case -180:
        return kUpsideDown;
    default:
        return kUpright;
    }
}

int DeviceOrientation::AngleForOrientation(int orientation)
{
    switch (orientation)
    {
    case kSidewaysRight:
        return 90;
    case kUpsideDown:
        return 180;
    case kSidewaysLeft:
        return 270;
    default:
        return 0;
    }
}

DeviceOrientation::Type DeviceOrientation::GetRelativeOrientation(int from, int to)
{
    if (!IsUprightType(from) || !IsUprightType(to))
    {
        return kUpright;
    }
    // The product runs from -270 to 270, and the switch knows both signs: from kSidewaysLeft to
    // kUpright is -270, which gives kSidewaysRight.
    return OrientationForAngle((to - from) * 90);
}

} // namespace Qel
