#pragma once

#include <map>
#include <string>

namespace Qel
{

// Which URL schemes the desktop has a handler for, as `xdg-mime query default
// x-scheme-handler/SCHEME` says. Each scheme is asked about once and the
// answer kept. The program runs without a shell, in a process group of its
// own, and has kWaitLimitMs to answer and end; past that the group is killed
// and the scheme counts as having none (logged once), so a slow desktop
// never holds a frame for longer.
class SchemeHandlers
{
public:
    static constexpr int kWaitLimitMs = 500;

    // `program` is xdg-mime's path ("" when there is none: no handler);
    // `scheme` in lower case.
    bool Has(const std::string& program, const std::string& scheme);

    // The query itself, unkept: the first line the program prints, when it
    // ends with status 0 within `waitLimitMs`, is not blank.
    static bool Query(const std::string& program, const std::string& scheme, int waitLimitMs);

private:
    std::map<std::string, bool> fAnswers;
};

} // namespace Qel
