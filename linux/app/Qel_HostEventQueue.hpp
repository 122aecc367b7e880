#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class KorvelView;

namespace Qel
{

// Input the host delivers later than it arrived: a tap waiting out the tap
// delay, a controller's "menu" release on the next frame. Entries run from
// the frame step once their engine-clock time has come; they are dropped
// when there is no runtime to take them and when the view terminates.
class HostEventQueue
{
public:
    enum Tag
    {
        kTap = 1,
        kMenuRelease = 2,
    };

    using Action = std::function<void(KorvelView&)>;

    // Runs `action` at the first Service at or after `due` (engine-clock
    // ticks, Qel::Clock); never within the Service call that is running now.
    void Post(std::uint64_t due, int tag, Action action);
    // Runs `action` at the first Service after the next frame ran, wherever
    // the input came from: the input player's lines (applied just before a
    // frame) and the window's events (pumped between frames) alike.
    void PostAfterFrame(int tag, Action action);
    // The view ran a frame.
    void FrameRan() { ++fFrames; }
    // Drops every waiting entry with the tag.
    void Cancel(int tag);
    // Runs the entries that are due, in the order they were posted.
    void Service(KorvelView& view, std::uint64_t now);
    void Clear() { fEntries.clear(); }
    std::size_t Size() const { return fEntries.size(); }

private:
    struct Entry
    {
        std::uint64_t due;
        std::uint64_t frames; // runs once this many frames ran
        int tag;
        std::uint64_t serial;
        Action action;
    };
    std::vector<Entry> fEntries;
    std::uint64_t fNextSerial = 0;
    std::uint64_t fFrames = 0;
};

} // namespace Qel
