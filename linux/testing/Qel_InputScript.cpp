#include "Qel_InputScript.hpp"

#include "Display/Qel_HitEvent.hpp"
#include "Qel_Clock.hpp"
#include "Qel_DeviceOrientation.hpp"
#include "Qel_Event.hpp"
#include "Qel_LinuxLog.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_ServiceEvents.hpp"
#include "app/KorvelView.hpp"
#include "app/Qel_LinuxPlatform.hpp"
#include "backends/netlink/Qel_RouteMonitor.hpp"
#include "input/Qel_ControllerInput.hpp"
#include "input/Qel_KeyNames.hpp"
#include "input/Qel_TouchInput.hpp"
#include "media/Qel_LinuxMediaProvider.hpp"
#include "services/Qel_ScriptedAnswers.hpp"
#include "store/Qel_PosixStoreManager.hpp"
#include "testing/Qel_PluginScript.hpp"
#include "widgets/Qel_LinuxWebPage.hpp"
#include "widgets/Qel_OverlayLayer.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <initializer_list>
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
    {"touch", 3, 5},
    {"tap", 2, 3},
    {"mouse", 3, 12},
    {"key", 2, 7},
    {"character", 1, 1},
    {"suspend", 0, 0},
    {"resume", 0, 0},
    {"orientation", 1, 1},
    {"resize", 0, 0},
    {"memoryWarning", 0, 0},
    {"open", 1, 1},
    {"accelerometer", 3, 3},
    {"gyroscope", 3, 3},
    {"exit", 0, 0},
    {"controller", 2, 64},
    {"location", 2, 7},
    {"location-error", 2, 64},
    {"heading", 2, 2},
    {"store", 1, 64},
    {"ads", 1, 64},
    {"att", 1, 1},
    {"popup", 1, 2},
    {"notify", 2, 64},
    {"alert", 1, 1},
    {"text", 0, 1024},
    {"web", 2, 1024},
    {"routeChange", 0, 0},
    {"pick", 1, 1},
    {"video", 1, 1},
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

// The engine clock in seconds: the time stamp of scripted sensor samples.
double NowSeconds()
{
    return static_cast<double>(Clock::TicksToMicroseconds(Clock::Now())) / 1e6;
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

// The value of a "NAME=VALUE" word among w[from...], or null.
const char* Option(const std::vector<std::string>& w, size_t from, const char* name)
{
    const size_t n = std::strlen(name);
    for (size_t i = from; i < w.size(); ++i)
    {
        if (w[i].size() > n && w[i].compare(0, n, name) == 0 && w[i][n] == '=')
        {
            return w[i].c_str() + n + 1;
        }
    }
    return nullptr;
}

bool Has(const std::vector<std::string>& w, size_t from, const char* word)
{
    return std::find(w.begin() + static_cast<long>(std::min(from, w.size())), w.end(), word) !=
           w.end();
}

// Every word from `from` on is one of `flags` or a NAME=number option named
// in `options`.
bool OnlyWords(const std::vector<std::string>& w, size_t from,
               std::initializer_list<const char*> flags, std::initializer_list<const char*> options)
{
    for (size_t i = from; i < w.size(); ++i)
    {
        bool ok = false;
        for (const char* f : flags)
        {
            ok = ok || w[i] == f;
        }
        for (const char* o : options)
        {
            const size_t n = std::strlen(o);
            ok = ok || (w[i].size() > n + 1 && w[i].compare(0, n, o) == 0 && w[i][n] == '=' &&
                        IsNumber(w[i].substr(n + 1)));
        }
        if (!ok)
        {
            return false;
        }
    }
    return true;
}

// A key line's key: a name of the key table or "code=N".
int KeyCode(const std::string& word)
{
    if (word.compare(0, 5, "code=") == 0)
    {
        char* end = nullptr;
        const long code = std::strtol(word.c_str() + 5, &end, 10);
        return end && !*end && word.size() > 5 && code >= 0 && code <= 0xffff
                   ? static_cast<int>(code)
                   : -1;
    }
    return KeyNames::CodeForName(word.c_str());
}

bool IsWhole(const std::string& s)
{
    char* end = nullptr;
    std::strtol(s.c_str(), &end, 10);
    return !s.empty() && end && *end == '\0';
}

// What a controller line should look like, or "" when it does.
std::string CheckControllerLine(const std::vector<std::string>& w)
{
    const std::string& op = w[2];
    const size_t n = w.size();
    const bool id = n > 3 && IsWhole(w[3]);
    if (op == "connect" && !(id && n >= 6))
    {
        return "controller connect ID GUID NAME...";
    }
    if (op == "disconnect" && !(id && n == 4))
    {
        return "controller disconnect ID";
    }
    if (op == "button" && !(id && n == 6 && ControllerInput::ButtonForName(w[4].c_str()) > 0 &&
                            (w[5] == "down" || w[5] == "up")))
    {
        return "controller button ID NAME down|up (NAME buttonA, leftShoulderButton1, menu, "
               "up, ...)";
    }
    if (op == "axis" &&
        !(id && n == 6 && ControllerInput::AxisForName(w[4].c_str()) > 0 && IsNumber(w[5])))
    {
        return "controller axis ID NAME VALUE (NAME leftX, leftY, rightX, rightY, leftTrigger, "
               "rightTrigger)";
    }
    if (op == "motion" && !(id && n == 7 && IsNumber(w[4]) && IsNumber(w[5]) && IsNumber(w[6])))
    {
        return "controller motion ID X Y Z";
    }
    if (op != "connect" && op != "disconnect" && op != "button" && op != "axis" && op != "motion")
    {
        return "controller connect|disconnect|button|axis|motion ID ...";
    }
    return std::string();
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
    bool scriptsTracking = false;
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
        const std::string where = std::string(path) + ":" + std::to_string(lineNumber) + ": ";
        const std::string& k = w[1];
        std::string expected;
        if (k == "touch" && (!(IsNumber(w[3]) && IsNumber(w[4])) || PhaseForName(w[2]) < 0 ||
                             !OnlyWords(w, 5, {}, {"id", "pressure"})))
        {
            expected = "touch began|moved|stationary|ended|cancelled X Y [id=N] [pressure=P]";
        }
        else if (k == "tap" &&
                 (!(IsNumber(w[2]) && IsNumber(w[3])) || (w.size() > 4 && !IsNumber(w[4]))))
        {
            expected = "tap X Y [COUNT]";
        }
        else if (k == "mouse" &&
                 (!(IsNumber(w[3]) && IsNumber(w[4])) || MouseTypeForName(w[2]) < 0 ||
                  !OnlyWords(w, 5,
                             {"primary", "secondary", "middle", "shift", "alt", "ctrl", "command"},
                             {"scrollX", "scrollY", "wheelX", "wheelY"})))
        {
            expected = "mouse TYPE X Y [primary|secondary|middle|shift|alt|ctrl|command...] "
                       "[scrollX=N] [scrollY=N] [wheelX=N] [wheelY=N]";
        }
        else if (k == "key" &&
                 ((w[2] != "down" && w[2] != "up") || KeyCode(w[3]) < 0 ||
                  !OnlyWords(w, 4, {"shift", "alt", "ctrl", "command", "capsLock"}, {})))
        {
            expected = "key down|up NAME|code=N [shift] [alt] [ctrl] [command] [capsLock] "
                       "(NAME a key name such as a, enter, leftShift)";
        }
        else if ((k == "accelerometer" || k == "gyroscope") &&
                 (w.size() != 5 || !IsNumber(w[2]) || !IsNumber(w[3]) || !IsNumber(w[4])))
        {
            expected = k + " X Y Z";
        }
        else if (k == "location" &&
                 (!IsNumber(w[2]) || !IsNumber(w[3]) ||
                  !OnlyWords(w, 4, {}, {"altitude", "accuracy", "speed", "direction", "time"})))
        {
            expected = "location LAT LON [altitude=N] [accuracy=N] [speed=N] [direction=N] "
                       "[time=N]";
        }
        else if (k == "location-error" && !IsWhole(w[2]))
        {
            expected = "location-error CODE TEXT...";
        }
        else if (k == "heading" && !(IsNumber(w[2]) && IsNumber(w[3])))
        {
            expected = "heading GEOGRAPHIC MAGNETIC";
        }
        else if (k == "orientation" &&
                 DeviceOrientation::TypeForString(w[2].c_str()) == DeviceOrientation::kUnknown)
        {
            expected = "orientation portrait|portraitUpsideDown|landscapeLeft|landscapeRight|"
                       "faceUp|faceDown";
        }
        else if (k == "controller")
        {
            expected = CheckControllerLine(w);
        }
        else if (PluginScript::IsKind(k))
        {
            expected = PluginScript::Check(std::vector<std::string>(w.begin() + 1, w.end()));
            scriptsTracking = scriptsTracking || k == "att";
        }
        else if (k == "video" && w[2] != "close")
        {
            expected = "video close";
        }
        else if (k == "alert" && !IsWhole(w[2]))
        {
            expected = "alert N (the button to press, from 1)";
        }
        else if (k == "web" && !((w[2] == "link" && w.size() == 4) ||
                                 (w[2] == "fail" && w.size() >= 5 && IsWhole(w[3]))))
        {
            expected = "web link URL | web fail CODE MESSAGE";
        }
        if (!expected.empty())
        {
            error = where + "expected: " + expected + ": " + text;
            return false;
        }
        std::string storeError;
        if (kind->name == std::string("store") &&
            !StoreScript::Check(std::vector<std::string>(w.begin() + 2, w.end()), storeError))
        {
            error = std::string(path) + ":" + std::to_string(lineNumber) + ": " + storeError;
            return false;
        }
        std::string typed;
        if (k == "text")
        {
            // Everything after "text" and one space, spaces included.
            const std::size_t at = text.find("text", text.find(w[0]) + w[0].size());
            typed = at + 4 < text.size() ? text.substr(at + 5) : "";
            if (!typed.empty() && typed.back() == '\r')
            {
                typed.pop_back();
            }
        }
        fChangesRoutes = fChangesRoutes || w[1] == "routeChange";
        if (k == "pick" && w[2] != "cancel")
        {
            // The file to pick, relative to the input file.
            const std::string script(path);
            const std::size_t slash = script.rfind('/');
            typed = w[2][0] == '/' || slash == std::string::npos
                        ? w[2]
                        : script.substr(0, slash + 1) + w[2];
        }
        fEntries.push_back(
            {frame, lineNumber, std::vector<std::string>(w.begin() + 1, w.end()), typed});
    }
    ScriptedAnswers::SetTrackingScripted(scriptsTracking);
    std::stable_sort(fEntries.begin(), fEntries.end(),
                     [](const Entry& a, const Entry& b) { return a.frame < b.frame; });
    return true;
}

void InputScript::ApplyController(const Entry& entry, KorvelView& view)
{
    const std::vector<std::string>& w = entry.words;
    ControllerInput& controllers = view.GetControllerInput();
    const long id = std::atol(w[2].c_str());
    if (w[1] == "connect")
    {
        std::string name = w[4];
        for (size_t i = 5; i < w.size(); ++i)
        {
            name += " " + w[i];
        }
        controllers.Connect(id, w[3], name, nullptr, true);
        return;
    }
    if (!controllers.IsConnected(id))
    {
        QEL_LINUX_LOG("input script line %d: no controller %ld is connected; line skipped",
                      entry.line, id);
        return;
    }
    if (w[1] == "disconnect")
    {
        controllers.Disconnect(id);
    }
    else if (w[1] == "button")
    {
        controllers.SetButton(id, ControllerInput::ButtonForName(w[3].c_str()), w[4] == "down");
    }
    else if (w[1] == "axis")
    {
        controllers.SetAxis(id, ControllerInput::AxisForName(w[3].c_str()),
                            static_cast<float>(std::atof(w[4].c_str())));
    }
    else if (w[1] == "motion")
    {
        controllers.AddMotion(id, std::atof(w[3].c_str()), std::atof(w[4].c_str()),
                              std::atof(w[5].c_str()), NowSeconds());
    }
}

bool InputScript::Apply(long frame, KorvelView& view)
{
    bool running = true;
    Runtime* runtime = view.GetRuntime();
    // A script that changes routes owns them for the whole run: the kernel's
    // own notifications would make the scenario depend on the machine.
    if (fChangesRoutes && !fRoutesTaken && view.GetPlatform())
    {
        view.GetPlatform()->GetRouteMonitor().UseLocalSource();
        fRoutesTaken = true;
    }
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
            view.GetTouchInput().CancelAll();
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
        else if (PluginScript::IsKind(kind))
        {
            if (!PluginScript::Apply(w, view))
            {
                std::fprintf(stderr, "korvel: input line %d: nothing to act on, skipped\n",
                             fEntries[fNext].line);
            }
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
            const int code = KeyCode(w[2]);
            const bool capsLock = Has(w, 3, "capsLock");
            const bool shift = Has(w, 3, "shift");
            const bool alt = Has(w, 3, "alt");
            const bool ctrl = Has(w, 3, "ctrl");
            const bool command = Has(w, 3, "command");
            const bool down = w[1] == "down";
            KeyEvent e(down ? KeyEvent::kDown : KeyEvent::kUp, KeyNames::NameForCode(code), code,
                       shift || capsLock, alt, ctrl, command);
            view.DispatchEvent(e);
            // A keyboard types what its printable keys show, after the key.
            const char* typed = KeyNames::CharacterForCode(code, shift, capsLock);
            if (down && *typed && !alt && !ctrl && !command && view.GetRuntime())
            {
                view.DispatchEvent(CharacterEvent(typed));
            }
        }
        else if (kind == "character")
        {
            view.DispatchEvent(CharacterEvent(w[1].c_str()));
        }
        else if (kind == "orientation")
        {
            view.GetSensorInput().SetDeviceOrientation(
                DeviceOrientation::TypeForString(w[1].c_str()));
        }
        else if (kind == "resize")
        {
            view.DispatchEvent(ResizeEvent());
        }
        else if (kind == "routeChange")
        {
            if (view.GetPlatform())
            {
                view.GetPlatform()->GetRouteMonitor().InjectChange();
            }
        }
        else if (kind == "memoryWarning")
        {
            view.DispatchEvent(MemoryWarningEvent());
            runtime->HandleMemoryWarning();
        }
        else if (kind == "open")
        {
            view.OpenURL(w[1].c_str());
        }
        else if (kind == "accelerometer")
        {
            view.GetSensorInput().AddAccelerometerSample(std::atof(w[1].c_str()),
                                                         std::atof(w[2].c_str()),
                                                         std::atof(w[3].c_str()), NowSeconds());
        }
        else if (kind == "gyroscope")
        {
            view.GetSensorInput().SetGyroscopeRate(std::atof(w[1].c_str()), std::atof(w[2].c_str()),
                                                   std::atof(w[3].c_str()));
        }
        else if (kind == "location")
        {
            const auto option = [&](const char* name)
            {
                const char* v = Option(w, 3, name);
                return v ? std::atof(v) : 0.0;
            };
            const char* time = Option(w, 3, "time");
            view.GetSensorInput().GetResources().UpdateLocation(
                std::atof(w[1].c_str()), std::atof(w[2].c_str()), option("altitude"),
                option("accuracy"), option("speed"), option("direction"),
                time ? std::atof(time) : static_cast<double>(std::time(nullptr)));
        }
        else if (kind == "location-error")
        {
            std::string text;
            for (size_t i = 2; i < w.size(); ++i)
            {
                text += (i > 2 ? " " : "") + w[i];
            }
            view.GetSensorInput().GetResources().FailLocation(std::atoi(w[1].c_str()),
                                                              text.c_str());
        }
        else if (kind == "heading")
        {
            view.GetSensorInput().GetResources().UpdateHeading(std::atof(w[1].c_str()),
                                                               std::atof(w[2].c_str()));
        }
        else if (kind == "touch")
        {
            // Consecutive touch lines of one frame and phase are one set.
            const int phase = PhaseForName(w[1]);
            std::vector<TouchInput::Point> points;
            for (;;)
            {
                const std::vector<std::string>& t = fEntries[fNext].words;
                const char* id = Option(t, 4, "id");
                const char* pressure = Option(t, 4, "pressure");
                points.push_back(TouchInput::Point{
                    id ? std::atol(id) : 0, static_cast<float>(std::atof(t[2].c_str())),
                    static_cast<float>(std::atof(t[3].c_str())),
                    pressure ? static_cast<float>(std::atof(pressure)) : -1.f});
                const size_t next = fNext + 1;
                if (next < fEntries.size() && fEntries[next].frame <= frame &&
                    fEntries[next].words[0] == "touch" &&
                    PhaseForName(fEntries[next].words[1]) == phase)
                {
                    fNext = next;
                    continue;
                }
                break;
            }
            view.GetTouchInput().Dispatch(phase, points.data(), static_cast<int>(points.size()));
        }
        else if (kind == "mouse")
        {
            const auto has = [&](const char* m) { return Has(w, 4, m); };
            const auto number = [&](const char* name)
            {
                const char* v = Option(w, 4, name);
                return v ? static_cast<float>(std::atof(v)) : 0.f;
            };
            float scrollX = number("scrollX");
            float scrollY = number("scrollY");
            if (Option(w, 4, "wheelX") || Option(w, 4, "wheelY"))
            {
                // Notches of a real wheel: the window's amounts.
                TouchInput::WheelToScroll(number("wheelX"), number("wheelY"), false, scrollX,
                                          scrollY);
            }
            const int type = MouseTypeForName(w[1]);
            view.DispatchEvent(MouseEvent(type, static_cast<float>(std::atof(w[2].c_str())),
                                          static_cast<float>(std::atof(w[3].c_str())), scrollX,
                                          scrollY, type == MouseEvent::kDown ? 1 : 0,
                                          has("primary"), has("secondary"), has("middle"),
                                          has("shift"), has("alt"), has("ctrl"), has("command")));
        }
        else if (kind == "controller")
        {
            ApplyController(fEntries[fNext], view);
        }
        else if (kind == "alert" || kind == "text")
        {
            OverlayLayer* overlay =
                view.GetPlatform() ? &view.GetPlatform()->GetOverlay() : nullptr;
            RuntimeGuard guard(*runtime);
            if (kind == "alert" && !(overlay && overlay->PressAlertButton(std::atoi(w[1].c_str()))))
            {
                std::fprintf(stderr,
                             "korvel: input line %d: no alert button %s to press, skipped\n",
                             fEntries[fNext].line, w[1].c_str());
            }
            else if (kind == "text" &&
                     !(overlay && overlay->TakeText(fEntries[fNext].text.c_str())))
            {
                std::fprintf(
                    stderr, "korvel: input line %d: no focused text widget to type into, skipped\n",
                    fEntries[fNext].line);
            }
        }
        else if (kind == "web")
        {
            LinuxWebPage* page =
                view.GetPlatform() ? view.GetPlatform()->GetWebInputPage() : nullptr;
            if (!page)
            {
                std::fprintf(stderr,
                             "korvel: input line %d: no web popup or web view to act on, skipped\n",
                             fEntries[fNext].line);
            }
            else
            {
                RuntimeGuard guard(*runtime);
                if (w[1] == "link")
                {
                    page->FollowLink(w[2]);
                }
                else
                {
                    std::string message = w[3];
                    for (std::size_t i = 4; i < w.size(); ++i)
                    {
                        message += ' ';
                        message += w[i];
                    }
                    page->FailLoad(std::atoi(w[2].c_str()), message);
                }
            }
        }
        else if (kind == "video")
        {
            RuntimeGuard guard(*runtime);
            if (!(view.GetPlatform() && view.GetPlatform()->CloseVideoPlayer()))
            {
                std::fprintf(stderr, "korvel: input line %d: no video player to close, skipped\n",
                             fEntries[fNext].line);
            }
        }
        else if (kind == "pick")
        {
            RuntimeGuard guard(*runtime);
            LinuxMediaProvider* picker = LinuxMediaProvider::Current();
            if (!picker)
            {
                std::fprintf(stderr, "korvel: input line %d: no picker to answer, skipped\n",
                             fEntries[fNext].line);
            }
            else if (w[1] == "cancel")
            {
                picker->AnswerCancel();
            }
            else if (!picker->AnswerWithFile(fEntries[fNext].text))
            {
                std::fprintf(stderr, "korvel: input line %d: no file %s to pick, skipped\n",
                             fEntries[fNext].line, w[1].c_str());
            }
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
