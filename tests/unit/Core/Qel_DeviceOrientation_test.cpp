/*
 * Table-driven checks of the static functions that turn an orientation into a name, an angle or an
 * orientation relative to another one, and back. In the tables upright is 0 degrees, right 90,
 * upside down 180 and left 270. Unknown, face up and face down have no turn of their own and count
 * as 0.
 */
#include "Qel_DeviceOrientation.hpp"

#include <gtest/gtest.h>

#include <string>

using Qel::DeviceOrientation;

namespace
{

const int kUnknown = DeviceOrientation::kUnknown;
const int kPortrait = DeviceOrientation::kUpright;
const int kRight = DeviceOrientation::kSidewaysRight;
const int kUpsideDown = DeviceOrientation::kUpsideDown;
const int kLeft = DeviceOrientation::kSidewaysLeft;
const int kFaceUp = DeviceOrientation::kFaceUp;
const int kFaceDown = DeviceOrientation::kFaceDown;

TEST(DeviceOrientation, NamesConvertBothWays)
{
    const struct
    {
        int type;
        const char* name;
    } names[] = {
        {kUnknown, "unknown"},      {kPortrait, "portrait"},
        {kRight, "landscapeRight"}, {kUpsideDown, "portraitUpsideDown"},
        {kLeft, "landscapeLeft"},   {kFaceUp, "faceUp"},
        {kFaceDown, "faceDown"},
    };
    for (const auto& n : names)
    {
        EXPECT_STREQ(n.name, DeviceOrientation::StringForType(n.type));
        EXPECT_EQ(n.type, DeviceOrientation::TypeForString(n.name)) << n.name;
    }
    // Numbers outside the known range get the name "unknown" instead of a null pointer.
    for (int outside : {-1, 7, 255})
    {
        EXPECT_STREQ("unknown", DeviceOrientation::StringForType(outside)) << outside;
    }

    // Parsing ignores case but needs the whole word, so a trailing blank or an extra letter gives
    // kUnknown. The bare "landscape" is accepted as right, so it comes back as "landscapeRight"
    // when converted to a name again.
    const struct
    {
        const char* text;
        int type;
    } parsed[] = {
        {"LANDSCAPE", kRight},
        {"landscape", kRight},
        {"PortraitUpsideDown", kUpsideDown},
        {"PORTRAIT", kPortrait},
        {"LandscapeLeft", kLeft},
        {"FACEDOWN", kFaceDown},
        {"", kUnknown},
        {"portrait ", kUnknown},
        {"upsideDown", kUnknown},
        {"landscapeLeftX", kUnknown},
    };
    for (const auto& p : parsed)
    {
        EXPECT_EQ(p.type, DeviceOrientation::TypeForString(p.text)) << '"' << p.text << '"';
    }
    EXPECT_EQ(kUnknown, DeviceOrientation::TypeForString(nullptr));
}

TEST(DeviceOrientation, AngleBetweenTakesTheShorterWayWithHalfTurnsSigned)
{
    // The result is the second angle minus the first, brought into the range -180 to 180. Left to
    // upright is 0 - 270 = -270, which becomes 90. Half turns keep their sign: right to left is
    // 270 - 90 = 180, and the way back is -180.
    const struct
    {
        int from, to, degrees;
    } cases[] = {
        {kPortrait, kPortrait, 0},      {kPortrait, kRight, 90}, {kPortrait, kUpsideDown, 180},
        {kUpsideDown, kPortrait, -180}, {kPortrait, kLeft, -90}, {kLeft, kPortrait, 90},
        {kRight, kLeft, 180},           {kLeft, kRight, -180},   {kRight, kPortrait, -90},
        {kUpsideDown, kLeft, 90},       {kFaceUp, kPortrait, 0}, {kPortrait, kFaceDown, 0},
        {kUnknown, kLeft, 0},           {kLeft, 7, 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.degrees, DeviceOrientation::AngleBetween(c.from, c.to))
            << c.from << " -> " << c.to;
    }
}

TEST(DeviceOrientation, AnglesAndOrientations)
{
    // Angles are matched by value and not reduced modulo 360. So 450 gives upright although it is
    // a full turn plus 90, and so does 45, which lies between two orientations.
    const struct
    {
        int degrees, orientation;
    } forAngle[] = {
        {0, kPortrait},    {90, kRight},       {-270, kRight},      {270, kLeft},
        {-90, kLeft},      {180, kUpsideDown}, {-180, kUpsideDown}, {360, kPortrait},
        {-360, kPortrait}, {45, kPortrait},    {450, kPortrait},
    };
    for (const auto& c : forAngle)
    {
        EXPECT_EQ(c.orientation, DeviceOrientation::OrientationForAngle(c.degrees)) << c.degrees;
    }

    // Left comes back as 270, not -90. An angle of 0 does not prove upright, since three other
    // values share it.
    const struct
    {
        int orientation, degrees;
    } forOrientation[] = {
        {kPortrait, 0}, {kRight, 90},   {kUpsideDown, 180}, {kLeft, 270},
        {kFaceUp, 0},   {kFaceDown, 0}, {kUnknown, 0},
    };
    for (const auto& c : forOrientation)
    {
        EXPECT_EQ(c.degrees, DeviceOrientation::AngleForOrientation(c.orientation))
            << c.orientation;
    }

    for (int d : {180, -180})
    {
        EXPECT_TRUE(DeviceOrientation::IsAngleUpsideDown(d)) << d;
    }
    // 540 is also a half turn, but only 180 and -180 count.
    for (int d : {0, 90, 360, 540})
    {
        EXPECT_FALSE(DeviceOrientation::IsAngleUpsideDown(d)) << d;
    }
    for (int d : {0, 360, -360})
    {
        EXPECT_TRUE(DeviceOrientation::IsAngleUpright(d)) << d;
    }
    // 720 is refused in the same way: two full turns are not taken as upright.
    for (int d : {90, 180, 720})
    {
        EXPECT_FALSE(DeviceOrientation::IsAngleUpright(d)) << d;
    }
}

TEST(DeviceOrientation, RelativeOrientationTakesTheFirstAsUpright)
{
    // The result is the turn from the first to the second, read as an orientation. From left to
    // upright the turn is 90, hence right; from right to upright it is -90, hence left. A side
    // without an angle gives a turn of 0, hence upright.
    const struct
    {
        int from, to, relative;
    } cases[] = {
        {kLeft, kPortrait, kRight},
        {kRight, kRight, kPortrait},
        {kFaceDown, kLeft, kPortrait},
        {kPortrait, kRight, kRight},
        {kPortrait, kLeft, kLeft},
        {kRight, kPortrait, kLeft},
        {kUpsideDown, kPortrait, kUpsideDown},
        {kLeft, kRight, kUpsideDown},
        {kPortrait, kUnknown, kPortrait},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.relative, DeviceOrientation::GetRelativeOrientation(c.from, c.to))
            << c.from << " -> " << c.to;
    }
}

} // namespace
