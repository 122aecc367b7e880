#pragma once

#include <string>
#include <vector>

class KorvelView;

namespace Qel
{

// A script of timed input for the headless runner: one event a line,
// "FRAME KIND ARGUMENTS...", applied just before frame FRAME runs. Blank
// lines and lines starting with '#' are skipped. See docs/input-script.md.
class InputScript
{
public:
    struct Entry
    {
        long frame;
        int line;
        std::vector<std::string> words; // the kind, then its arguments
        std::string text;               // a "text" line: the rest after one space
    };

    // Reads and checks the whole script; on failure returns false with a
    // message naming the line.
    bool Load(const char* path, std::string& error);

    // Applies the events of `frame`. Returns false once an "exit" event ran.
    bool Apply(long frame, KorvelView& view);

    bool IsEmpty() const { return fEntries.empty(); }

    // What applying one entry acts on (the player's own).
    struct Step;

private:
    std::vector<Entry> fEntries;
    size_t fNext = 0;
    bool fChangesRoutes = false;
    bool fRoutesTaken = false;
};

} // namespace Qel
