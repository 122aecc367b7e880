#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace Qel
{

// Desktop notifications through libnotify, for local notifications that
// fire while the game's window does not have the focus. The library is
// loaded when the first notification is handed over (a run that never
// notifies loads nothing), and every call to it runs on a thread of its
// own, so a missing session bus, a missing notification daemon or one that
// does not answer never holds up a frame. When the desktop cannot show
// them, one log line says why and later notifications are dropped.
class DesktopNotifications
{
public:
    static DesktopNotifications& Get();

    // What the window events say: a window exists, and whether it has the
    // keyboard focus. Headless runs have no window and show nothing.
    void SetWindow(bool exists);
    void SetFocused(bool focused);

    // Shows the notification when there is a window without the focus;
    // true when it was handed over.
    bool Notify(const std::string& title, const std::string& body);
    // Hands it over whatever the window says.
    void Post(const std::string& title, const std::string& body);
    // Waits until every notification handed over was shown or dropped.
    void WaitIdle();
    // False once the desktop was found unable to show notifications.
    bool IsAvailable() const;
    // Why not (empty while available).
    std::string Problem() const;

    DesktopNotifications() = default;
    ~DesktopNotifications();
    DesktopNotifications(const DesktopNotifications&) = delete;
    DesktopNotifications& operator=(const DesktopNotifications&) = delete;

private:
    struct Job
    {
        std::string title;
        std::string body;
    };
    void Run();
    // On the worker: loads the library and starts it; false with fProblem.
    bool Start();
    bool ShowNow(const Job& job);
    void GiveUp(const std::string& problem);

    mutable std::mutex fMutex;
    std::condition_variable fWake;
    std::condition_variable fIdle;
    std::deque<Job> fJobs;
    std::thread fThread;
    bool fStopping = false;
    bool fBusy = false;
    bool fStarted = false;
    bool fUnavailable = false;
    std::string fProblem;
    bool fWindow = false;
    bool fFocused = true;
    void* fLibrary = nullptr;
};

} // namespace Qel
