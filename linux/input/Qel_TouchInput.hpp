#pragma once

#include <cstdint>
#include <map>

class KorvelView;

namespace Qel
{

// The one path every touch takes, from the window's fingers and mouse and
// from the input player alike: it keeps each finger's start, follows one
// finger at a time unless the game activated multitouch, sends the "touch"
// sets, one "drag" per moved set and a "tap" when a finger lifts near where
// it went down, counting repeated taps and holding them back by the tap
// delay. Positions are in pixels of the view.
class Runtime;

class TouchInput
{
public:
    // The mouse's left button is this finger.
    static constexpr std::int64_t kMouseFinger = -1;
    // A finger may wander this far (pixels) and still tap.
    static constexpr float kTapSlop = 10.f;
    // A tap repeats the previous one when its touch began this close in time
    // (engine-clock milliseconds) and space (pixels) to that tap.
    static constexpr double kRepeatInterval = 500.0;
    static constexpr float kRepeatDistance = 20.f;
    // The longest a tap is held back (seconds), whatever system.setTapDelay
    // was given.
    static constexpr double kMaxTapDelay = 60.0;

    struct Point
    {
        std::int64_t finger;
        float x;
        float y;
        float pressure; // -1: none
    };

    explicit TouchInput(KorvelView& view);

    // One set of fingers that changed together, all in `phase` (a
    // TouchEvent phase).
    void Dispatch(int phase, const Point* points, int count);
    void Dispatch(int phase, const Point& point) { Dispatch(phase, &point, 1); }
    // Every finger still down ends "cancelled", without a tap.
    void CancelAll();
    // Forgets fingers and the last tap.
    void Reset();

    // While above 0 (a native alert is being shown) touches, drags and taps
    // are dropped.
    void SetInhibitCount(int count) { fInhibitCount = count; }
    int GetInhibitCount() const { return fInhibitCount; }

    bool IsDown(std::int64_t finger) const { return fFingers.count(finger) != 0; }
    // The opaque id scripts see for a finger: the same for its whole touch.
    static const void* IdForFinger(std::int64_t finger);

    // The "mouse" scroll amounts of a wheel turned by (wheelX, wheelY)
    // notches, y positive away from the user, as the window reports it
    // (`flipped`: the desktop reverses the direction). Turning the wheel
    // away scrolls the content up: a negative scrollY, as on other desktops.
    static void WheelToScroll(float wheelX, float wheelY, bool flipped, float& scrollX,
                              float& scrollY);

private:
    struct Finger
    {
        float xStart;
        float yStart;
        float x;
        float y;
        bool wandered; // went beyond the tap slop
        double beganMS;
    };
    struct Tap
    {
        int count = 0;
        float x = 0.f;
        float y = 0.f;
        double timeMS = 0.0;
    };

    // The touches the overlay left for the scene.
    void Send(int phase, const Point* points, int count, Runtime& runtime);
    bool Follows(std::int64_t finger, int phase);
    void SendTap(float x, float y, const Finger& finger);

    KorvelView& fView;
    std::map<std::int64_t, Finger> fFingers;
    bool fFollowing;
    std::int64_t fFollowed;
    Tap fLastTap;
    int fInhibitCount;
};

} // namespace Qel
