#include "input/Qel_TouchInput.hpp"

#include "Display/Qel_HitEvent.hpp"
#include "Qel_Clock.hpp"
#include "Qel_MPlatformDevice.hpp"
#include "Qel_Runtime.hpp"
#include "app/KorvelView.hpp"
#include "app/Qel_HostEventQueue.hpp"
#include "app/Qel_LinuxPlatform.hpp"
#include "widgets/Qel_OverlayLayer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Qel
{

namespace
{

double TouchNowMS()
{
    return static_cast<double>(Clock::TicksToMicroseconds(Clock::Now())) / 1000.0;
}

float Distance(float x0, float y0, float x1, float y1)
{
    return std::hypot(x1 - x0, y1 - y0);
}

} // namespace

TouchInput::TouchInput(KorvelView& view)
    : fView(view), fFollowing(false), fFollowed(0), fInhibitCount(0)
{
}

const void* TouchInput::IdForFinger(std::int64_t finger)
{
    static const char kBase[1] = {0};
    return reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(kBase) + 2 +
                                         static_cast<std::uintptr_t>(finger));
}

void TouchInput::WheelToScroll(float wheelX, float wheelY, bool flipped, float& scrollX,
                               float& scrollY)
{
    const float sign = flipped ? 1.f : -1.f;
    scrollX = -sign * wheelX;
    scrollY = sign * wheelY;
}

void TouchInput::Reset()
{
    fFingers.clear();
    fFollowing = false;
    fLastTap = Tap();
}

bool TouchInput::Follows(std::int64_t finger, int phase)
{
    if (!fFollowing)
    {
        if (phase == TouchEvent::kBegan)
        {
            fFollowing = true;
            fFollowed = finger;
        }
        return true; // a touch never seen begin passes with its own start
    }
    return finger == fFollowed;
}

void TouchInput::Dispatch(int phase, const Point* points, int count)
{
    Runtime* runtime = fView.GetRuntime();
    if (!runtime || count <= 0 || fInhibitCount > 0)
    {
        return;
    }
    // The overlay has the first refusal: a modal part takes every touch, a
    // native object the touches that begin on it.
    if (LinuxPlatform* platform = fView.GetPlatform())
    {
        OverlayLayer& overlay = platform->GetOverlay();
        if (overlay.HasContent())
        {
            std::vector<Point> kept;
            {
                RuntimeGuard guard(*runtime);
                for (int i = 0; i < count; ++i)
                {
                    if (!overlay.TakeTouch(phase, points[i].finger, points[i].x, points[i].y))
                    {
                        kept.push_back(points[i]);
                    }
                }
            }
            if (int(kept.size()) < count)
            {
                if (!kept.empty() && fView.GetRuntime())
                {
                    Send(phase, kept.data(), int(kept.size()), *runtime);
                }
                return;
            }
        }
    }
    Send(phase, points, count, *runtime);
}

void TouchInput::Send(int phase, const Point* points, int count, Runtime& runtimeRef)
{
    Runtime* runtime = &runtimeRef;
    const bool multitouch =
        runtime->Platform().GetDevice().DoesNotify(MPlatformDevice::kMultitouchEvent);
    const double now = TouchNowMS();

    std::vector<TouchEvent> events;
    std::vector<Finger> fingers; // the state of each sent touch, before it ends
    std::vector<bool> kept;      // down since multitouch was on, not the followed one
    events.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        const Point& p = points[i];
        // Without multitouch one finger is followed; a finger that came down
        // while multitouch was on is still seen through to its end.
        const bool known = fFingers.count(p.finger) != 0;
        const bool followed = fFollowing && fFollowed == p.finger;
        if (!multitouch && !known && !Follows(p.finger, phase))
        {
            continue;
        }
        kept.push_back(!multitouch && known && !followed);
        if (phase == TouchEvent::kBegan)
        {
            fFingers[p.finger] = Finger{p.x, p.y, p.x, p.y, false, now};
        }
        auto it = fFingers.find(p.finger);
        Finger f = it != fFingers.end() ? it->second : Finger{p.x, p.y, p.x, p.y, true, now};
        f.x = p.x;
        f.y = p.y;
        if (Distance(f.xStart, f.yStart, p.x, p.y) > kTapSlop)
        {
            f.wandered = true;
        }
        if (it != fFingers.end())
        {
            it->second = f;
        }
        events.emplace_back(phase, p.x, p.y, f.xStart, f.yStart, p.pressure);
        events.back().SetId(IdForFinger(p.finger));
        fingers.push_back(f);
        if (phase == TouchEvent::kEnded || phase == TouchEvent::kCancelled)
        {
            fFingers.erase(p.finger);
            if (fFollowing && fFollowed == p.finger)
            {
                fFollowing = false;
            }
        }
    }
    if (events.empty())
    {
        return;
    }
    const Finger first = fingers.front();

    // A finger coming down where a tap may repeat drops the tap still
    // waiting out its delay: the repeat will be sent instead.
    HostEventQueue& queue = fView.GetEventQueue();
    if (phase == TouchEvent::kBegan && fLastTap.count > 0 &&
        now - fLastTap.timeMS <= kRepeatInterval &&
        Distance(fLastTap.x, fLastTap.y, first.x, first.y) <= kRepeatDistance)
    {
        queue.Cancel(HostEventQueue::kTap);
    }

    if (multitouch)
    {
        runtime->DispatchEvent(MultitouchEvent(events.data(), static_cast<int>(events.size())));
    }
    else
    {
        // A kept finger goes as a set of one, as it would have with
        // multitouch on: to the object holding its own focus, which it
        // lets go when it ends.
        for (std::size_t i = 0; i < events.size() && fView.GetRuntime() == runtime; ++i)
        {
            if (kept[i])
            {
                runtime->DispatchEvent(MultitouchEvent(&events[i], 1));
            }
            else
            {
                runtime->DispatchEvent(events[i]);
            }
        }
    }
    // A listener that stopped the game (its error put up the runtime-error
    // alert) gets no drag or tap after its touch.
    if (!fView.GetRuntime() || fView.GetRuntime()->IsSuspended())
    {
        return;
    }
    if (phase == TouchEvent::kMoved)
    {
        fView.DispatchEvent(DragEvent(first.xStart, first.yStart, first.x, first.y));
    }
    else if (phase == TouchEvent::kEnded && !first.wandered)
    {
        SendTap(first.x, first.y, first);
    }
}

void TouchInput::SendTap(float x, float y, const Finger& finger)
{
    int count = 1;
    if (fLastTap.count > 0 && finger.beganMS - fLastTap.timeMS <= kRepeatInterval &&
        Distance(fLastTap.x, fLastTap.y, finger.xStart, finger.yStart) <= kRepeatDistance)
    {
        count = fLastTap.count + 1;
    }
    const double now = TouchNowMS();
    fLastTap.count = count;
    fLastTap.x = x;
    fLastTap.y = y;
    fLastTap.timeMS = now;

    const double delay = std::min(
        fView.GetPlatform() ? double(fView.GetPlatform()->GetTapDelay()) : 0.0, kMaxTapDelay);
    if (delay > 0.0)
    {
        const std::uint64_t due = Clock::Now() + static_cast<std::uint64_t>(delay * 1e9);
        fView.GetEventQueue().Post(due, HostEventQueue::kTap,
                                   [count, x, y](KorvelView& view)
                                   { view.DispatchEvent(TapEvent(count, x, y)); });
    }
    else
    {
        fView.DispatchEvent(TapEvent(count, x, y));
    }
}

void TouchInput::CancelAll()
{
    if (fFingers.empty())
    {
        return;
    }
    std::vector<Point> points;
    // Every finger seen beginning, followed or kept from multitouch.
    for (const auto& entry : fFingers)
    {
        points.push_back(Point{entry.first, entry.second.x, entry.second.y, -1.f});
    }
    const int saved = fInhibitCount;
    fInhibitCount = 0;
    Dispatch(TouchEvent::kCancelled, points.data(), static_cast<int>(points.size()));
    fInhibitCount = saved;
    fFingers.clear();
    fFollowing = false;
}

} // namespace Qel
