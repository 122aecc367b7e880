#include "Qel_InputScript.hpp"

#include "Display/Qel_HitEvent.hpp"
#include "KorvelView.hpp"
#include "Qel_DeviceOrientation.hpp"
#include "Qel_Event.hpp"
#include "Qel_LinuxPlatform.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_ServiceEvents.hpp"
#include "store/Qel_PosixStoreManager.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace Qel
{

namespace
{

struct Kind
{
    const char* name;
    size_t minArgs;
    size_t maxArgs;
};

const Kind kKinds[] = {
    {"touch", 3, 4},     {"tap", 2, 3},           {"mouse", 3, 8},  {"key", 2, 6},
    {"character", 1, 1}, {"suspend", 0, 0},       {"resume", 0, 0}, {"orientation", 1, 1},
    {"resize", 0, 0},    {"memoryWarning", 0, 0}, {"open", 1, 1},   {"accelerometer", 3, 4},
    {"gyroscope", 3, 3}, {"exit", 0, 0},          {"store", 1, 64},
};

const Kind* FindKind(const std::string& name)
{
    for (const Kind& k : kKinds)
    {
        if (name == k.name)
        {
            return &k;
        }
    }
    return nullptr;
}

bool IsNumber(const std::string& s)
{
    char* end = nullptr;
    std::strtod(s.c_str(), &end);
    return !s.empty() && end && *end == '\0';
}

int PhaseForName(const std::string& name)
{
    for (int phase = TouchEvent::kBegan; phase <= TouchEvent::kCancelled; ++phase)
    {
        if (name == TouchEvent::StringForPhase(phase))
        {
            return phase;
        }
    }
    return -1;
}

int MouseTypeForName(const std::string& name)
{
    for (int type = MouseEvent::kGeneric; type <= MouseEvent::kScroll; ++type)
    {
        if (name == MouseEvent::StringForType(type))
        {
            return type;
        }
    }
    return -1;
}

// "id=N" names a finger; touches without one share finger 0.
long TouchNumber(const std::vector<std::string>& w, size_t index)
{
    if (w.size() > index && w[index].compare(0, 3, "id=") == 0)
    {
        return std::strtol(w[index].c_str() + 3, nullptr, 10);
    }
    return 0;
}

// A touch id handed to scripts as an opaque light userdata; never null.
const void* TouchId(long number)
{
    static const char kBase[1] = {0};
    return reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(kBase) + 1 +
                                         static_cast<std::uintptr_t>(number));
}

} // namespace

bool InputScript::Load(const char* path, std::string& error)
{
    std::ifstream in(path);
    if (!in)
    {
        error = std::string("cannot open input script ") + path;
        return false;
    }
    std::string text;
    int lineNumber = 0;
    while (std::getline(in, text))
    {
        ++lineNumber;
        std::istringstream words(text);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
        {
            w.push_back(word);
        }
        if (w.empty() || w[0][0] == '#')
        {
            continue;
        }
        char* end = nullptr;
        const long frame = std::strtol(w[0].c_str(), &end, 10);
        const Kind* kind = w.size() > 1 ? FindKind(w[1]) : nullptr;
        const size_t nargs = w.size() - 2;
        if (!end || *end || frame < 1)
        {
            error = std::string(path) + ":" + std::to_string(lineNumber) +
                    ": a line starts with the frame number (1 or more)";
            return false;
        }
        if (!kind || nargs < kind->minArgs || nargs > kind->maxArgs)
        {
            error = std::string(path) + ":" + std::to_string(lineNumber) + ": unknown event or " +
                    "wrong number of arguments: " + text;
            return false;
        }
        const bool badTouch =
            kind->name == std::string("touch") &&
            (!(IsNumber(w[3]) && IsNumber(w[4])) || PhaseForName(w[2]) < 0 ||
             (w.size() > 5 && (w[5].compare(0, 3, "id=") != 0 || !IsNumber(w[5].substr(3)))));
        const bool badTap =
            kind->name == std::string("tap") &&
            (!(IsNumber(w[2]) && IsNumber(w[3])) || (w.size() > 4 && !IsNumber(w[4])));
        if (kind->name == std::string("mouse"))
        {
            bool ok = IsNumber(w[3]) && IsNumber(w[4]) && MouseTypeForName(w[2]) >= 0;
            for (size_t i = 5; ok && i < w.size(); ++i)
            {
                ok = w[i] == "primary" || w[i] == "secondary" || w[i] == "middle" ||
                     w[i] == "shift" || w[i] == "ctrl";
            }
            if (!ok)
            {
                error =
                    std::string(path) + ":" + std::to_string(lineNumber) +
                    ": expected: mouse TYPE X Y [primary|secondary|middle|shift|ctrl...]: " + text;
                return false;
            }
        }
        if (badTap)
        {
            error = std::string(path) + ":" + std::to_string(lineNumber) +
                    ": expected numbers: " + text;
            return false;
        }
        if (kind->name == std::string("accelerometer") || kind->name == std::string("gyroscope") ||
            badTouch)
        {
            const size_t numbers = kind->name == std::string("touch") ? 0 : 3;
            bool ok = kind->name != std::string("touch");
            for (size_t i = 0; ok && i < numbers; ++i)
            {
                ok = IsNumber(w[2 + i]);
            }
            if (!ok)
            {
                error = std::string(path) + ":" + std::to_string(lineNumber) +
                        ": expected numbers: " + text;
                return false;
            }
        }
        std::string storeError;
        if (kind->name == std::string("store") &&
            !StoreScript::Check(std::vector<std::string>(w.begin() + 2, w.end()), storeError))
        {
            error = std::string(path) + ":" + std::to_string(lineNumber) + ": " + storeError;
            return false;
        }
        fEntries.push_back({frame, lineNumber, std::vector<std::string>(w.begin() + 1, w.end())});
    }
    std::stable_sort(fEntries.begin(), fEntries.end(),
                     [](const Entry& a, const Entry& b) { return a.frame < b.frame; });
    return true;
}

bool InputScript::Apply(long frame, KorvelView& view)
{
    bool running = true;
    Runtime* runtime = view.GetRuntime();
    for (; fNext < fEntries.size() && fEntries[fNext].frame <= frame; ++fNext)
    {
        const std::vector<std::string>& w = fEntries[fNext].words;
        const std::string& kind = w[0];
        if (!runtime)
        {
            break;
        }
        if (kind == "suspend")
        {
            view.Suspend();
        }
        else if (kind == "resume")
        {
            view.Resume();
        }
        else if (kind == "exit")
        {
            running = false;
        }
        else if (kind == "store")
        {
            if (!view.GetPlatform() ||
                !StoreScript::Apply(std::vector<std::string>(w.begin() + 1, w.end()),
                                    *view.GetPlatform()))
            {
                std::fprintf(stderr, "korvel: input line %d: no store payment to act on, skipped\n",
                             fEntries[fNext].line);
            }
        }
        else if (kind == "key")
        {
            const int phase = w[1] == "down" ? KeyEvent::kDown : KeyEvent::kUp;
            const auto has = [&](const char* m)
            { return std::find(w.begin() + 3, w.end(), m) != w.end(); };
            KeyEvent e(phase, w[2].c_str(), 0, has("shift"), has("alt"), has("ctrl"),
                       has("command"));
            view.DispatchEvent(e);
        }
        else if (kind == "character")
        {
            view.DispatchEvent(CharacterEvent(w[1].c_str()));
        }
        else if (kind == "orientation")
        {
            const int next = DeviceOrientation::TypeForString(w[1].c_str());
            static int sPrevious = DeviceOrientation::kUpright;
            runtime->UpdateOrientation(next);
            view.DispatchEvent(OrientationEvent(next, sPrevious));
            sPrevious = next;
        }
        else if (kind == "resize")
        {
            view.DispatchEvent(ResizeEvent());
        }
        else if (kind == "memoryWarning")
        {
            view.DispatchEvent(MemoryWarningEvent());
            runtime->HandleMemoryWarning();
        }
        else if (kind == "open")
        {
            view.DispatchEvent(SystemOpenEvent(w[1].c_str()));
        }
        else if (kind == "accelerometer")
        {
            double g[3] = {std::atof(w[1].c_str()), std::atof(w[2].c_str()),
                           std::atof(w[3].c_str())};
            const bool shake = w.size() > 4 && w[4] == "shake";
            view.DispatchEvent(AccelerometerEvent(g, g, g, shake, 0.0));
        }
        else if (kind == "gyroscope")
        {
            view.DispatchEvent(GyroscopeEvent(std::atof(w[1].c_str()), std::atof(w[2].c_str()),
                                              std::atof(w[3].c_str()), 0.0));
        }
        else if (kind == "touch")
        {
            const int phase = PhaseForName(w[1]);
            const float x = static_cast<float>(std::atof(w[2].c_str()));
            const float y = static_cast<float>(std::atof(w[3].c_str()));
            const long finger = TouchNumber(w, 4);
            if (phase == TouchEvent::kBegan)
            {
                fTouchStarts[finger] = std::make_pair(x, y);
            }
            auto start = fTouchStarts.find(finger);
            const float xStart = start != fTouchStarts.end() ? start->second.first : x;
            const float yStart = start != fTouchStarts.end() ? start->second.second : y;
            TouchEvent e(phase, x, y, xStart, yStart);
            e.SetId(TouchId(finger));
            MultitouchEvent::DispatchTouch(*runtime, e);
            if (phase == TouchEvent::kMoved)
            {
                view.DispatchEvent(DragEvent(xStart, yStart, x, y));
            }
            if (phase == TouchEvent::kEnded || phase == TouchEvent::kCancelled)
            {
                fTouchStarts.erase(finger);
            }
        }
        else if (kind == "mouse")
        {
            const auto has = [&](const char* m)
            { return std::find(w.begin() + 4, w.end(), m) != w.end(); };
            const int type = MouseTypeForName(w[1]);
            view.DispatchEvent(MouseEvent(type, static_cast<float>(std::atof(w[2].c_str())),
                                          static_cast<float>(std::atof(w[3].c_str())), 0.f, 0.f,
                                          type == MouseEvent::kDown ? 1 : 0, has("primary"),
                                          has("secondary"), has("middle"), has("shift"), false,
                                          has("ctrl"), false));
        }
        else if (kind == "tap")
        {
            const int count = w.size() > 3 ? std::atoi(w[3].c_str()) : 1;
            view.DispatchEvent(TapEvent(count, static_cast<float>(std::atof(w[1].c_str())),
                                        static_cast<float>(std::atof(w[2].c_str()))));
        }
    }
    return running;
}

} // namespace Qel
