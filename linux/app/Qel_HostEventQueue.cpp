/*
 * Holds delayed input as closures, each with two gates, a due time and a frame count, plus a
 * serial from one counter. Posting appends to a single vector, so its order is the order of
 * posting, and servicing takes the first entry whose gates are both open. The frame gate opens
 * only if the owner reports the frames it ran.
 */
#include "app/Qel_HostEventQueue.hpp"

#include "app/KorvelView.hpp"

#include <algorithm>
#include <utility>

namespace Qel
{

void HostEventQueue::Post(std::uint64_t due, int tag, Action action)
{
    fEntries.push_back(Entry{due, 0, tag, fNextSerial++, std::move(action)});
}

void HostEventQueue::PostAfterFrame(int tag, Action action)
{
    fEntries.push_back(Entry{0, fFrames + 1, tag, fNextSerial++, std::move(action)});
}

void HostEventQueue::Cancel(int tag)
{
    fEntries.erase(std::remove_if(fEntries.begin(), fEntries.end(),
                                  [tag](const Entry& e) { return e.tag == tag; }),
                   fEntries.end());
}

void HostEventQueue::Service(KorvelView& view, std::uint64_t now)
{
    if (!view.GetRuntime())
    {
        fEntries.clear();
        return;
    }
    // Only what was posted before this call; an action may post or cancel.
    const std::uint64_t last = fNextSerial;
    for (;;)
    {
        auto it = std::find_if(fEntries.begin(), fEntries.end(),
                               [&](const Entry& e)
                               { return e.serial < last && e.due <= now && e.frames <= fFrames; });
        if (it == fEntries.end())
        {
            break;
        }
        // The action is moved out and its entry erased before the call, since the action may
        // itself post or cancel and so invalidate the iterator.
        Action action = std::move(it->action);
        fEntries.erase(it);
        action(view);
        if (!view.GetRuntime())
        {
            fEntries.clear();
            break;
        }
    }
}

} // namespace Qel
