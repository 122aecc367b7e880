/*
 * Plays a text script of input events into a KorvelView at set frame numbers. Load splits each
 * line into words, finds its kind in kKinds, lets that kind's check judge the arguments and stores
 * an Entry, then sorts the entries by frame. Apply runs the entries that are due through their
 * kind's apply function, handing each a Step. Load refuses a script with a malformed line, so the
 * apply functions convert words without checking them again; what they test is the state of the
 * run, such as a connected controller or an open picker.
 */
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
#include "services/Qel_TestAdService.hpp"
#include "store/Qel_PosixStoreManager.hpp"
#include "testing/Qel_PluginScript.hpp"
#include "widgets/Qel_LinuxWebPage.hpp"
#include "widgets/Qel_OverlayLayer.hpp"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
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

using Words = std::vector<std::string>;

// What one step of the player acts on. `next` is the entry being applied; a
// kind that takes several entries at once (a set of touches) moves it on.
struct InputScript::Step
{
    std::vector<Entry>& entries;
    size_t& next;
    // The frame being played, which can be later than the entry's own frame when the entry had to
    // wait.
    long frame;
    KorvelView& view;
    Runtime& runtime;
    // Refers to the local variable that InputScript::Apply returns; ApplyExit clears it.
    bool& running;

    // Looks the entry up through `next` on each call, so once ApplyTouch has moved `next` on, this
    // is the last line it took.
    const Entry& entry() const { return entries[next]; }
    const Words& words() const { return entries[next].words; }
    // Reported on standard error with the line number; the run goes on.
    void Skipped(const char* what) const
    {
        std::fprintf(stderr, "korvel: input line %d: %s, skipped\n", entry().line, what);
    }
};

namespace
{

// ------------------------------------------------------------------- words

// Numbers of a line are finite and fit a float, whatever they end up as: a
// NaN, an infinity or 1e40 is a malformed line, not a value to convert.
bool ParseNumber(const std::string& s, double& value)
{
    // Without this test an empty string would pass as 0: strtod takes nothing, and the end pointer
    // already stands on the terminator.
    if (s.empty())
    {
        return false;
    }
    char* end = nullptr;
    value = std::strtod(s.c_str(), &end);
    // The whole word has to be consumed, so "12px" fails at the "p".
    return end && *end == '\0' && std::isfinite(value) && std::fabs(value) <= double(FLT_MAX);
}

// Whole numbers fit an int.
bool ParseWhole(const std::string& s, long& value)
{
    if (s.empty())
    {
        return false;
    }
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    value = std::strtol(s.c_str(), &end, 10);
    // Where long has 64 bits, 3000000000 parses without an error, and only the comparison with
    // INT_MAX (2147483647) turns it down.
    return end && *end == '\0' && errno == 0 && value >= INT_MIN && value <= INT_MAX;
}

// A line's words while they are checked: the kind, then its arguments.
class Args
{
public:
    // Keeps a reference, not a copy: the words have to outlive this object. Index 0 is the kind,
    // so a kind's first argument is at 1.
    explicit Args(const Words& words) : w(words) {}

    const Words& w;
    // What is wrong with the first word that looked like a number but was not
    // one this line can take ("nan is not a finite number..."), or empty.
    std::string badNumber;
    // A more precise form than the kind's grammar, for a kind with several.
    std::string grammar;

    size_t size() const { return w.size(); }
    const std::string& operator[](size_t i) const { return w[i]; }

    // A missing word is false without a note in badNumber, so the message then shows the grammar
    // alone.
    bool Number(size_t i) { return i < w.size() && Number(w[i]); }
    bool Number(const std::string& s)
    {
        double v = 0;
        return ParseNumber(s, v) ||
               Bad(s, "is not a finite number within the float range (+-3.4e38)");
    }
    bool Whole(size_t i)
    {
        long v = 0;
        return i < w.size() &&
               (ParseWhole(w[i], v) || Bad(w[i], "is not a whole number within the int range"));
    }

    // Every word from `from` on is one of `flags` or a NAME=number option
    // named in `options`.
    bool OnlyWords(size_t from, std::initializer_list<const char*> flags,
                   std::initializer_list<const char*> options)
    {
        // Having no words left is fine, since flags and options are optional. They may come in any
        // order and may be repeated.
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
                // For "id=3" and the option "id", n is 2, the "=" stands at index 2 and "3" is
                // checked as a number. "id=" is too short to pass, and "idx=3" has no "=" at index
                // 2.
                ok = ok || (w[i].size() > n + 1 && w[i].compare(0, n, o) == 0 && w[i][n] == '=' &&
                            Number(w[i].substr(n + 1)));
            }
            if (!ok)
            {
                return false;
            }
        }
        return true;
    }

private:
    // Notes a word that reads as a number (strtod takes all of it) as the
    // culprit; false.
    bool Bad(const std::string& s, const char* why)
    {
        char* end = nullptr;
        std::strtod(s.c_str(), &end);
        // Only the first culprit is kept. "1.5" given as a whole number is noted, because strtod
        // takes all of it; "abc" is not, because strtod stops at once and the grammar explains the
        // mistake better.
        if (badNumber.empty() && !s.empty() && end && *end == '\0')
        {
            badNumber = s + " " + why;
        }
        return false;
    }
};

// The value of a "NAME=VALUE" word among w[from...], or null.
const char* Option(const Words& w, size_t from, const char* name)
{
    // The first match wins, so "id=2 id=5" gives "2". The result points into the word itself and
    // is valid only while that word is left unchanged.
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

bool Has(const Words& w, size_t from, const char* word)
{
    // Clamping `from` to the size keeps the start iterator within the words when the line has no
    // optional part.
    return std::find(w.begin() + static_cast<long>(std::min(from, w.size())), w.end(), word) !=
           w.end();
}

// The words from `from` on, joined by single spaces.
std::string Rest(const Words& w, size_t from)
{
    std::string text;
    for (size_t i = from; i < w.size(); ++i)
    {
        text += (i > from ? " " : "") + w[i];
    }
    return text;
}

// Like Double and Int below, this converts without reporting errors, because the kind's check has
// already parsed the word. ParseNumber's limit of FLT_MAX is what keeps the narrowing to float in
// range.
float Float(const std::string& s)
{
    return static_cast<float>(std::strtod(s.c_str(), nullptr));
}

double Double(const std::string& s)
{
    return std::strtod(s.c_str(), nullptr);
}

int Int(const std::string& s)
{
    return static_cast<int>(std::strtol(s.c_str(), nullptr, 10));
}

// Compares the name with the engine's own string for each phase from kBegan to kCancelled, so the
// script accepts exactly those strings. The -1 for an unknown name makes CheckTouch refuse the
// line.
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

// Works as PhaseForName does, over the types from kGeneric to kScroll; CheckMouse refuses the -1.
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

// A key line's key: a name of the key table or "code=N".
int KeyCode(const std::string& word)
{
    // "code=65" gives 65, while "code=70000" is above 0xffff and gives -1, which CheckKey refuses.
    // ApplyKey calls this again and relies on a result of 0 or more.
    if (word.compare(0, 5, "code=") == 0)
    {
        long code = 0;
        return ParseWhole(word.substr(5), code) && code >= 0 && code <= 0xffff
                   ? static_cast<int>(code)
                   : -1;
    }
    return KeyNames::CodeForName(word.c_str());
}

// The engine clock in seconds: the time stamp of scripted sensor samples.
double NowSeconds()
{
    // Microseconds to seconds: 2500000 becomes 2.5.
    return static_cast<double>(Clock::TicksToMicroseconds(Clock::Now())) / 1e6;
}

// ------------------------------------------------------------- the checks

bool CheckTouch(Args& a)
{
    // The checks index the required words directly, which is sound because Load compares the count
    // with minArgs before it calls them. Here that guarantees words 1 to 3.
    return PhaseForName(a[1]) >= 0 && a.Number(2) && a.Number(3) &&
           a.OnlyWords(4, {}, {"id", "pressure"});
}

bool CheckTap(Args& a)
{
    // The size counts the kind too, so below 4 there is no COUNT to check.
    return a.Number(1) && a.Number(2) && (a.size() < 4 || a.Whole(3));
}

bool CheckMouse(Args& a)
{
    return MouseTypeForName(a[1]) >= 0 && a.Number(2) && a.Number(3) &&
           a.OnlyWords(4, {"primary", "secondary", "middle", "shift", "alt", "ctrl", "command"},
                       {"scrollX", "scrollY", "wheelX", "wheelY"});
}

bool CheckKey(Args& a)
{
    // The key has to resolve to a code now, so a misspelt name stops the load instead of being
    // lost in mid-run.
    return (a[1] == "down" || a[1] == "up") && KeyCode(a[2]) >= 0 &&
           a.OnlyWords(3, {"shift", "alt", "ctrl", "command", "capsLock"}, {});
}

bool CheckOrientation(Args& a)
{
    return DeviceOrientation::TypeForString(a[1].c_str()) != DeviceOrientation::kUnknown;
}

bool CheckThreeNumbers(Args& a)
{
    return a.Number(1) && a.Number(2) && a.Number(3);
}

bool CheckLocation(Args& a)
{
    return a.Number(1) && a.Number(2) &&
           a.OnlyWords(3, {}, {"altitude", "accuracy", "speed", "direction", "time"});
}

bool CheckFirstWhole(Args& a)
{
    return a.Whole(1);
}

bool CheckTwoNumbers(Args& a)
{
    return a.Number(1) && a.Number(2);
}

bool CheckController(Args& a)
{
    const std::string& op = a[1];
    const size_t n = a.size();
    struct Form
    {
        const char* op;
        const char* grammar;
    };
    static const Form kForms[] = {
        {"connect", "controller connect ID GUID NAME..."},
        {"disconnect", "controller disconnect ID"},
        {"button", "controller button ID NAME down|up (NAME buttonA, leftShoulderButton1, menu, "
                   "up, ...)"},
        {"axis", "controller axis ID NAME VALUE (NAME leftX, leftY, rightX, rightY, leftTrigger, "
                 "rightTrigger)"},
        {"motion", "controller motion ID X Y Z"},
    };
    const Form* form = nullptr;
    for (const Form& f : kForms)
    {
        // Keeps the form whose operation matches, or null when none does.
        form = op == f.op ? &f : form;
    }
    if (!form)
    {
        return false; // the kind's grammar names the operations
    }
    // Set before the arguments are checked, so that a mistake in a button line is answered with
    // the button form and not with the general one.
    a.grammar = form->grammar;
    if (!a.Whole(2))
    {
        return false;
    }
    if (op == "connect")
    {
        // The five words are controller, connect, ID, GUID and at least one word of the name;
        // ApplyController joins further words into the name.
        return n >= 5;
    }
    if (op == "disconnect")
    {
        return n == 3;
    }
    if (op == "button")
    {
        // Names are looked up here and again in ApplyController; a result of 0 or less counts as
        // unknown.
        return n == 5 && ControllerInput::ButtonForName(a[3].c_str()) > 0 &&
               (a[4] == "down" || a[4] == "up");
    }
    if (op == "axis")
    {
        return n == 5 && ControllerInput::AxisForName(a[3].c_str()) > 0 && a.Number(4);
    }
    return n == 6 && a.Number(3) && a.Number(4) && a.Number(5); // motion
}

bool CheckStore(Args& a)
{
    const std::string& verb = a[1];
    const size_t n = a.size();
    // An approval or a cancellation names exactly one product, a failure may add a message, and
    // restore-fails takes whatever follows it.
    return ((verb == "approve" || verb == "cancel") && n == 3) || (verb == "fail" && n >= 3) ||
           verb == "restore-fails";
}

bool CheckAds(Args& a)
{
    // Needed only as the output argument of KindFromName; the check asks whether the name is known
    // and drops the value.
    TestAdService::Kind kind;
    return (a.size() >= 3 && a[1] == "fail" && TestAdService::KindFromName(a[2], kind)) ||
           (a.size() == 2 && (a[1] == "click" || a[1] == "close"));
}

bool CheckAtt(Args& a)
{
    return a[1] == "allow" || a[1] == "deny";
}

bool CheckPopup(Args& a)
{
    return (a.size() == 2 && a[1] == "cancelled") || a[1] == "sent";
}

bool CheckNotify(Args& a)
{
    // Splitting at white space yields no empty words, so the first character can be read. Only the
    // opening brace is tested here.
    return a[1] == "remote" && a[2][0] == '{';
}

bool CheckVideo(Args& a)
{
    return a[1] == "close";
}

bool CheckWeb(Args& a)
{
    // The code has to be a whole number, as ApplyWeb converts it with Int, and at least one word
    // of message has to follow it.
    return (a[1] == "link" && a.size() == 3) || (a[1] == "fail" && a.size() >= 4 && a.Whole(2));
}

// ------------------------------------------------------------ the actions

using Step = InputScript::Step;

void ApplySuspend(Step& s)
{
    // Touches are cancelled before the view suspends, so the cancellation reaches it while it is
    // still running.
    s.view.GetTouchInput().CancelAll();
    s.view.Suspend();
}

void ApplyResume(Step& s)
{
    s.view.Resume();
}

void ApplyExit(Step& s)
{
    // Does not stop the loop in InputScript::Apply: entries due on the same frame still run before
    // it returns false.
    s.running = false;
}

void ApplyPlugin(Step& s)
{
    // Serves the ads, att, popup and notify lines. PluginScript gets the words with the kind in
    // front, which tells them apart, whereas ApplyStore drops the kind first.
    if (!PluginScript::Apply(s.words(), s.view))
    {
        s.Skipped("nothing to act on");
    }
}

void ApplyStore(Step& s)
{
    const Words& w = s.words();
    if (!s.view.GetPlatform() ||
        !StoreScript::Apply(Words(w.begin() + 1, w.end()), *s.view.GetPlatform()))
    {
        s.Skipped("no store payment to act on");
    }
}

void ApplyKey(Step& s)
{
    const Words& w = s.words();
    const int code = KeyCode(w[2]);
    const bool capsLock = Has(w, 3, "capsLock");
    const bool shift = Has(w, 3, "shift");
    const bool alt = Has(w, 3, "alt");
    const bool ctrl = Has(w, 3, "ctrl");
    const bool command = Has(w, 3, "command");
    const bool down = w[1] == "down";
    // The event reports shift when either shift or capsLock is given. The character lookup below
    // gets the two separately.
    KeyEvent e(down ? KeyEvent::kDown : KeyEvent::kUp, KeyNames::NameForCode(code), code,
               shift || capsLock, alt, ctrl, command);
    s.view.DispatchEvent(e);
    // A keyboard types what its printable keys show, after the key.
    const char* typed = KeyNames::CharacterForCode(code, shift, capsLock);
    // Only a key going down types, and not together with alt, ctrl or command. The runtime is
    // asked for again because the key event has been dispatched in between.
    if (down && *typed && !alt && !ctrl && !command && s.view.GetRuntime())
    {
        s.view.DispatchEvent(CharacterEvent(typed));
    }
}

void ApplyCharacter(Step& s)
{
    s.view.DispatchEvent(CharacterEvent(s.words()[1].c_str()));
}

void ApplyOrientation(Step& s)
{
    s.view.GetSensorInput().SetDeviceOrientation(
        DeviceOrientation::TypeForString(s.words()[1].c_str()));
}

void ApplyResize(Step& s)
{
    s.view.DispatchEvent(ResizeEvent());
}

void ApplyRouteChange(Step& s)
{
    if (s.view.GetPlatform())
    {
        s.view.GetPlatform()->GetRouteMonitor().InjectChange();
    }
}

void ApplyMemoryWarning(Step& s)
{
    s.view.DispatchEvent(MemoryWarningEvent());
    s.runtime.HandleMemoryWarning();
}

void ApplyOpen(Step& s)
{
    s.view.OpenURL(s.words()[1].c_str());
}

void ApplyAccelerometer(Step& s)
{
    const Words& w = s.words();
    s.view.GetSensorInput().AddAccelerometerSample(Double(w[1]), Double(w[2]), Double(w[3]),
                                                   NowSeconds());
}

void ApplyGyroscope(Step& s)
{
    const Words& w = s.words();
    s.view.GetSensorInput().SetGyroscopeRate(Double(w[1]), Double(w[2]), Double(w[3]));
}

void ApplyLocation(Step& s)
{
    const Words& w = s.words();
    // An option that is not on the line counts as 0.
    const auto option = [&](const char* name)
    {
        const char* v = Option(w, 3, name);
        return v ? Double(v) : 0.0;
    };
    // Without time=N the sample carries the system's calendar time in seconds, unlike the
    // accelerometer and controller motion samples, which use the engine clock.
    const char* time = Option(w, 3, "time");
    s.view.GetSensorInput().GetResources().UpdateLocation(
        Double(w[1]), Double(w[2]), option("altitude"), option("accuracy"), option("speed"),
        option("direction"), time ? Double(time) : static_cast<double>(std::time(nullptr)));
}

void ApplyLocationError(Step& s)
{
    const Words& w = s.words();
    s.view.GetSensorInput().GetResources().FailLocation(Int(w[1]), Rest(w, 2).c_str());
}

void ApplyHeading(Step& s)
{
    const Words& w = s.words();
    s.view.GetSensorInput().GetResources().UpdateHeading(Double(w[1]), Double(w[2]));
}

void ApplyTouch(Step& s)
{
    // Consecutive touch lines of one frame and phase are one set.
    const int phase = PhaseForName(s.words()[1]);
    std::vector<TouchInput::Point> points;
    for (;;)
    {
        const Words& t = s.words();
        const char* id = Option(t, 4, "id");
        const char* pressure = Option(t, 4, "pressure");
        // A line without id is touch 0, and one without pressure passes -1, which keeps it apart
        // from a given pressure of 0.
        points.push_back(TouchInput::Point{id ? static_cast<std::int64_t>(Double(id)) : 0,
                                           Float(t[2]), Float(t[3]),
                                           pressure ? Float(pressure) : -1.f});
        const size_t next = s.next + 1;
        // Two "touch began" lines due now become one Dispatch with two points. A different phase,
        // another kind between them or a later frame ends the set.
        if (next < s.entries.size() && s.entries[next].frame <= s.frame &&
            s.entries[next].words[0] == "touch" && PhaseForName(s.entries[next].words[1]) == phase)
        {
            // Moves the player's own position to the line just joined. The loop in
            // InputScript::Apply then steps past it, so no touch is sent twice.
            s.next = next;
            continue;
        }
        break;
    }
    s.view.GetTouchInput().Dispatch(phase, points.data(), static_cast<int>(points.size()));
}

void ApplyMouse(Step& s)
{
    const Words& w = s.words();
    const auto has = [&](const char* m) { return Has(w, 4, m); };
    const auto number = [&](const char* name)
    {
        const char* v = Option(w, 4, name);
        return v ? Float(v) : 0.f;
    };
    float scrollX = number("scrollX");
    float scrollY = number("scrollY");
    // One wheel option is enough to take this path; the other then counts as 0.
    if (Option(w, 4, "wheelX") || Option(w, 4, "wheelY"))
    {
        // Notches of a real wheel: the window's amounts.
        TouchInput::WheelToScroll(number("wheelX"), number("wheelY"), false, scrollX, scrollY);
    }
    const int type = MouseTypeForName(w[1]);
    s.view.DispatchEvent(MouseEvent(type, Float(w[2]), Float(w[3]), scrollX, scrollY,
                                    type == MouseEvent::kDown ? 1 : 0, has("primary"),
                                    has("secondary"), has("middle"), has("shift"), has("alt"),
                                    has("ctrl"), has("command")));
}

void ApplyTap(Step& s)
{
    const Words& w = s.words();
    const int count = w.size() > 3 ? Int(w[3]) : 1;
    s.view.DispatchEvent(TapEvent(count, Float(w[1]), Float(w[2])));
}

void ApplyController(Step& s)
{
    const Words& w = s.words();
    ControllerInput& controllers = s.view.GetControllerInput();
    const long id = std::strtol(w[2].c_str(), nullptr, 10);
    // Handled before the connection test, since a new ID is not connected yet. The other
    // operations need an earlier connect line for the same ID.
    if (w[1] == "connect")
    {
        controllers.Connect(id, w[3], Rest(w, 4), nullptr, true);
        return;
    }
    if (!controllers.IsConnected(id))
    {
        QEL_LINUX_LOG("input script line %d: no controller %ld is connected; line skipped",
                      s.entry().line, id);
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
        controllers.SetAxis(id, ControllerInput::AxisForName(w[3].c_str()), Float(w[4]));
    }
    else if (w[1] == "motion")
    {
        controllers.AddMotion(id, Double(w[3]), Double(w[4]), Double(w[5]), NowSeconds());
    }
}

void ApplyAlert(Step& s)
{
    // Without a platform there is no overlay, and the line is reported as skipped, as it is when
    // no button takes the press.
    OverlayLayer* overlay = s.view.GetPlatform() ? &s.view.GetPlatform()->GetOverlay() : nullptr;
    RuntimeGuard guard(s.runtime);
    if (!(overlay && overlay->PressAlertButton(Int(s.words()[1]))))
    {
        std::fprintf(stderr, "korvel: input line %d: no alert button %s to press, skipped\n",
                     s.entry().line, s.words()[1].c_str());
    }
}

void ApplyText(Step& s)
{
    OverlayLayer* overlay = s.view.GetPlatform() ? &s.view.GetPlatform()->GetOverlay() : nullptr;
    RuntimeGuard guard(s.runtime);
    // Uses the text kept by Load and not the split words, so runs of spaces reach the widget as
    // written.
    if (!(overlay && overlay->TakeText(s.entry().text.c_str())))
    {
        s.Skipped("no focused text widget to type into");
    }
}

void ApplyWeb(Step& s)
{
    const Words& w = s.words();
    LinuxWebPage* page = s.view.GetPlatform() ? s.view.GetPlatform()->GetWebInputPage() : nullptr;
    if (!page)
    {
        s.Skipped("no web popup or web view to act on");
        return;
    }
    RuntimeGuard guard(s.runtime);
    if (w[1] == "link")
    {
        page->FollowLink(w[2]);
    }
    else
    {
        // CheckWeb admits only link and fail, so this branch is the failure: the code, then the
        // message joined from the remaining words.
        page->FailLoad(Int(w[2]), Rest(w, 3));
    }
}

void ApplyVideo(Step& s)
{
    RuntimeGuard guard(s.runtime);
    if (!(s.view.GetPlatform() && s.view.GetPlatform()->CloseVideoPlayer()))
    {
        s.Skipped("no video player to close");
    }
}

void ApplyPick(Step& s)
{
    RuntimeGuard guard(s.runtime);
    LinuxMediaProvider* picker = LinuxMediaProvider::Current();
    if (!picker)
    {
        s.Skipped("no picker to answer");
    }
    else if (s.words()[1] == "cancel")
    {
        // Load keeps no path for this word, so it has to be tested before the text is used as a
        // file name.
        picker->AnswerCancel();
    }
    else if (!picker->AnswerWithFile(s.entry().text))
    {
        // Shows the path as the script gives it, which may differ from the resolved one that was
        // tried.
        std::fprintf(stderr, "korvel: input line %d: no file %s to pick, skipped\n", s.entry().line,
                     s.words()[1].c_str());
    }
}

// ------------------------------------------------------------ the kinds

// What a line keeps beyond its words, read when the script loads.
enum Keeps
{
    kWords,
    kRestOfLine, // the rest after the kind and one space, spaces included
    kPathBeside  // a file named relative to the input file ("cancel" as it is)
};

struct Kind
{
    const char* name;
    // Counts the arguments after the kind, without the frame number: "5 tap 10 20" has two.
    size_t minArgs;
    size_t maxArgs;
    // What a line of the kind looks like, shown when one does not.
    const char* grammar;
    bool (*check)(Args&); // null: any words within the count
    // Runs only for lines that passed the count and the check, so it may index the required words
    // freely.
    void (*apply)(Step&);
    Keeps keeps;
};

// The one list of what a script can say. A new kind needs a row here with its argument counts, and
// a check if its words can be wrong; Load and Apply find it by name. A bare "text" line is allowed
// because its minimum is 0, and it types an empty string.
const Kind kKinds[] = {
    {"touch", 3, 5, "touch began|moved|stationary|ended|cancelled X Y [id=N] [pressure=P]",
     &CheckTouch, &ApplyTouch, kWords},
    {"tap", 2, 3, "tap X Y [COUNT]", &CheckTap, &ApplyTap, kWords},
    {"mouse", 3, 12,
     "mouse TYPE X Y [primary|secondary|middle|shift|alt|ctrl|command...] [scrollX=N] "
     "[scrollY=N] [wheelX=N] [wheelY=N]",
     &CheckMouse, &ApplyMouse, kWords},
    {"key", 2, 7,
     "key down|up NAME|code=N [shift] [alt] [ctrl] [command] [capsLock] (NAME a key name such "
     "as a, enter, leftShift)",
     &CheckKey, &ApplyKey, kWords},
    {"character", 1, 1, "character TEXT", nullptr, &ApplyCharacter, kWords},
    {"suspend", 0, 0, "suspend", nullptr, &ApplySuspend, kWords},
    {"resume", 0, 0, "resume", nullptr, &ApplyResume, kWords},
    {"orientation", 1, 1,
     "orientation portrait|portraitUpsideDown|landscapeLeft|landscapeRight|faceUp|faceDown",
     &CheckOrientation, &ApplyOrientation, kWords},
    {"resize", 0, 0, "resize", nullptr, &ApplyResize, kWords},
    {"memoryWarning", 0, 0, "memoryWarning", nullptr, &ApplyMemoryWarning, kWords},
    {"open", 1, 1, "open URL", nullptr, &ApplyOpen, kWords},
    {"accelerometer", 3, 3, "accelerometer X Y Z", &CheckThreeNumbers, &ApplyAccelerometer, kWords},
    {"gyroscope", 3, 3, "gyroscope X Y Z", &CheckThreeNumbers, &ApplyGyroscope, kWords},
    {"exit", 0, 0, "exit", nullptr, &ApplyExit, kWords},
    {"controller", 2, 64, "controller connect|disconnect|button|axis|motion ID ...",
     &CheckController, &ApplyController, kWords},
    {"location", 2, 7,
     "location LAT LON [altitude=N] [accuracy=N] [speed=N] [direction=N] [time=N]", &CheckLocation,
     &ApplyLocation, kWords},
    {"location-error", 2, 64, "location-error CODE TEXT...", &CheckFirstWhole, &ApplyLocationError,
     kWords},
    {"heading", 2, 2, "heading GEOGRAPHIC MAGNETIC", &CheckTwoNumbers, &ApplyHeading, kWords},
    {"store", 1, 64,
     "store approve PRODUCT | store cancel PRODUCT | store fail PRODUCT [MESSAGE] | store "
     "restore-fails [MESSAGE]",
     &CheckStore, &ApplyStore, kWords},
    {"ads", 1, 64, "ads fail interstitial|rewarded|banner [MESSAGE], ads click or ads close",
     &CheckAds, &ApplyPlugin, kWords},
    {"att", 1, 1, "att allow|deny", &CheckAtt, &ApplyPlugin, kWords},
    {"popup", 1, 2, "popup sent [ACTIVITY] or popup cancelled", &CheckPopup, &ApplyPlugin, kWords},
    {"notify", 2, 64, "notify remote JSON (an object)", &CheckNotify, &ApplyPlugin, kWords},
    {"alert", 1, 1, "alert N (the button to press, from 1)", &CheckFirstWhole, &ApplyAlert, kWords},
    {"text", 0, 1024, "text STRING", nullptr, &ApplyText, kRestOfLine},
    {"web", 2, 1024, "web link URL | web fail CODE MESSAGE", &CheckWeb, &ApplyWeb, kWords},
    {"routeChange", 0, 0, "routeChange", nullptr, &ApplyRouteChange, kWords},
    {"pick", 1, 1, "pick PATH|cancel", nullptr, &ApplyPick, kPathBeside},
    {"video", 1, 1, "video close", &CheckVideo, &ApplyVideo, kWords},
};

// Returns a pointer into the constant table, which stays valid for the whole run, or null for an
// unknown name.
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
        std::istringstream split(text);
        Words w;
        for (std::string word; split >> word;)
        {
            w.push_back(word);
        }
        // Blank lines and comment lines are passed over but still counted, so reported line
        // numbers match the file.
        if (w.empty() || w[0][0] == '#')
        {
            continue;
        }
        const std::string where = std::string(path) + ":" + std::to_string(lineNumber) + ": ";
        char* end = nullptr;
        errno = 0;
        const long frame = std::strtol(w[0].c_str(), &end, 10);
        // Refuses "10x", "0" and numbers too large for a long.
        if (!end || *end || errno != 0 || frame < 1)
        {
            error = where + "a line starts with the frame number (1 or more)";
            return false;
        }
        const Kind* kind = w.size() > 1 ? FindKind(w[1]) : nullptr;
        // With a frame number alone this wraps round to a huge value, but `kind` is null then and
        // the test below ends there.
        const size_t nargs = w.size() - 2;
        if (!kind || nargs < kind->minArgs || nargs > kind->maxArgs)
        {
            error = where + "unknown event or wrong number of arguments: " + text;
            return false;
        }
        // Drops the frame number, which puts the kind at index 0 for the checks and the apply
        // functions.
        const Words words(w.begin() + 1, w.end());
        Args args(words);
        if (kind->check && !kind->check(args))
        {
            error = where + (args.badNumber.empty() ? std::string() : args.badNumber + "; ") +
                    "expected: " + (args.grammar.empty() ? kind->grammar : args.grammar) + ": " +
                    text;
            return false;
        }
        std::string kept;
        if (kind->keeps == kRestOfLine)
        {
            // The search starts behind the frame number. In "30 text  hi" the kind is found at 3,
            // so the kept part starts at 8 and is " hi", with the second space preserved.
            const std::size_t at = text.find(kind->name, text.find(w[0]) + w[0].size());
            const std::size_t from = at + std::strlen(kind->name) + 1;
            // For a line ending right after the kind, `from` is one past the size, and substr
            // would throw.
            kept = from <= text.size() ? text.substr(from) : "";
            // getline removes only the line feed, so a file with Windows line ends would otherwise
            // type a carriage return.
            if (!kept.empty() && kept.back() == '\r')
            {
                kept.pop_back();
            }
        }
        else if (kind->keeps == kPathBeside && words[1] != "cancel")
        {
            const std::string script(path);
            const std::size_t slash = script.rfind('/');
            // With the script at "scripts/a.txt", "pic.png" becomes "scripts/pic.png". An absolute
            // path, or a script path without a slash, leaves the word as it is.
            kept = words[1][0] == '/' || slash == std::string::npos
                       ? words[1]
                       : script.substr(0, slash + 1) + words[1];
        }
        // A script that changes routes owns them; one that answers the
        // tracking prompt answers it alone.
        fChangesRoutes = fChangesRoutes || words[0] == "routeChange";
        scriptsTracking = scriptsTracking || words[0] == "att";
        fEntries.push_back({frame, lineNumber, words, kept});
    }
    // Reached only when each line has passed, so a refused script does not touch this setting. A
    // script without att lines sets it to false.
    ScriptedAnswers::SetTrackingScripted(scriptsTracking);
    // The sort has to be stable: lines of one frame keep their order in the file, on which key
    // sequences and the joining of touches depend.
    std::stable_sort(fEntries.begin(), fEntries.end(),
                     [](const Entry& a, const Entry& b) { return a.frame < b.frame; });
    return true;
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
        // Makes the switch happen once. While there is no platform the flag stays false, and the
        // next call tries again.
        fRoutesTaken = true;
    }
    // Nothing is consumed without a runtime. Entries that fall due meanwhile run on the first call
    // that has one.
    if (!runtime)
    {
        return running;
    }
    // With entries at frames 2, 2 and 5, a call for frame 3 runs the first two and leaves fNext at
    // the third. The position only moves forward, so an entry runs once.
    for (; fNext < fEntries.size() && fEntries[fNext].frame <= frame; ++fNext)
    {
        Step step{fEntries, fNext, frame, view, *runtime, running};
        // The lookup needs no null test, because Load stores only lines whose kind it found in the
        // same table.
        FindKind(fEntries[fNext].words[0])->apply(step);
    }
    return running;
}

} // namespace Qel
