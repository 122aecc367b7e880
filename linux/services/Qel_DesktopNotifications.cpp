/*
 * Passes notification texts from the calling threads to one worker thread that talks to libnotify.
 * Notify filters by window state and goes on to Post, which queues the job and starts the worker
 * on first use. Run takes the jobs one at a time, loads the library before the first, and shows
 * them with the lock released. The first failure ends in GiveUp, which records the reason, empties
 * the queue and makes later posts return at once.
 */
#include "Qel_DesktopNotifications.hpp"

#include "Qel_LinuxLog.hpp"

#include <dlfcn.h>

#include <cstdlib>

namespace Qel
{

namespace
{

// libnotify's calls, looked up when the library is loaded. Its objects are
// GObjects; errors are GErrors (domain, code, message).
struct GErrorView
{
    // The fields must keep GError's order and types: libnotify hands back a pointer to its own
    // struct, and ShowNow reads the message through this view.
    unsigned domain;
    int code;
    char* message;
};
using NotifyInit = int (*)(const char* appName);
using NotifyUninit = void (*)();
using NotificationNew = void* (*)(const char* summary, const char* body, const char* icon);
using NotificationShow = int (*)(void* notification, GErrorView** error);
using ObjectUnref = void (*)(void* object);
using ErrorFree = void (*)(GErrorView* error);

struct Calls
{
    NotifyInit init = nullptr;
    NotifyUninit uninit = nullptr;
    NotificationNew create = nullptr;
    NotificationShow show = nullptr;
    ObjectUnref unref = nullptr;
    ErrorFree freeError = nullptr;
};

// Null until Start fills them in on the worker. Start gives up if one is missing, so ShowNow can
// call them unchecked.
Calls gCalls;

} // namespace

DesktopNotifications& DesktopNotifications::Get()
{
    static DesktopNotifications instance;
    return instance;
}

DesktopNotifications::~DesktopNotifications()
{
    std::unique_lock<std::mutex> lock(fMutex);
    if (!fThread.joinable())
    {
        return;
    }
    fStopping = true;
    fJobs.clear();
    fWake.notify_all();
    // Read while the lock is still held. The lock must go before the join, because a worker
    // waiting on fWake needs the mutex to wake and see fStopping.
    const bool busy = fBusy;
    lock.unlock();
    // A call that waits on a daemon that does not answer is left to the
    // process's end rather than holding the exit up.
    if (busy)
    {
        fThread.detach();
    }
    else
    {
        fThread.join();
    }
}

void DesktopNotifications::SetWindow(bool exists)
{
    std::lock_guard<std::mutex> lock(fMutex);
    fWindow = exists;
}

void DesktopNotifications::SetFocused(bool focused)
{
    std::lock_guard<std::mutex> lock(fMutex);
    fFocused = focused;
}

bool DesktopNotifications::Notify(const std::string& title, const std::string& body)
{
    {
        std::lock_guard<std::mutex> lock(fMutex);
        // fWindow starts false and fFocused true, so nothing passes until a window and the loss of
        // its focus have both been reported.
        if (!fWindow || fFocused || fUnavailable)
        {
            return false;
        }
    }
    // Post takes fMutex itself and std::mutex is not recursive, so the block above has to release
    // it first.
    Post(title, body);
    return true;
}

void DesktopNotifications::Post(const std::string& title, const std::string& body)
{
    std::lock_guard<std::mutex> lock(fMutex);
    if (fUnavailable || fStopping)
    {
        return;
    }
    fJobs.push_back(Job{title, body});
    if (!fThread.joinable())
    {
        // The new thread blocks on fMutex in Run until this call lets go, and then finds the job
        // already queued.
        fThread = std::thread(&DesktopNotifications::Run, this);
    }
    fWake.notify_one();
}

void DesktopNotifications::WaitIdle()
{
    std::unique_lock<std::mutex> lock(fMutex);
    // An empty queue is not enough: Run takes a job out before showing it, and fBusy covers that
    // gap. Stopping ends the wait too.
    fIdle.wait(lock, [this] { return (fJobs.empty() && !fBusy) || fStopping; });
}

bool DesktopNotifications::IsAvailable() const
{
    std::lock_guard<std::mutex> lock(fMutex);
    return !fUnavailable;
}

std::string DesktopNotifications::Problem() const
{
    std::lock_guard<std::mutex> lock(fMutex);
    return fProblem;
}

// Locks fMutex, so the worker must call it with the lock released. The queue is cleared in the
// same step as the flag is set, so no waiting job is tried afterwards.
void DesktopNotifications::GiveUp(const std::string& problem)
{
    {
        std::lock_guard<std::mutex> lock(fMutex);
        fUnavailable = true;
        fProblem = problem;
        fJobs.clear();
    }
    QEL_LINUX_LOG("notifications: the desktop cannot show notifications (%s); they reach the "
                  "game only",
                  problem.c_str());
}

bool DesktopNotifications::Start()
{
    // Without an address GLib would try to start a bus of its own.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus)
    {
        GiveUp("no session bus");
        return false;
    }
    fLibrary = dlopen("libnotify.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!fLibrary)
    {
        GiveUp("libnotify is not installed");
        return false;
    }
    gCalls.init = reinterpret_cast<NotifyInit>(dlsym(fLibrary, "notify_init"));
    gCalls.uninit = reinterpret_cast<NotifyUninit>(dlsym(fLibrary, "notify_uninit"));
    gCalls.create = reinterpret_cast<NotificationNew>(dlsym(fLibrary, "notify_notification_new"));
    gCalls.show = reinterpret_cast<NotificationShow>(dlsym(fLibrary, "notify_notification_show"));
    // dlsym on a library handle also searches that library's dependencies, which is how the GLib
    // calls are found through libnotify.
    gCalls.unref = reinterpret_cast<ObjectUnref>(dlsym(fLibrary, "g_object_unref"));
    gCalls.freeError = reinterpret_cast<ErrorFree>(dlsym(fLibrary, "g_error_free"));
    if (!gCalls.init || !gCalls.uninit || !gCalls.create || !gCalls.show || !gCalls.unref ||
        !gCalls.freeError)
    {
        GiveUp("libnotify lacks the calls it should have");
        return false;
    }
    if (!gCalls.init("Korvel"))
    {
        GiveUp("libnotify could not start");
        return false;
    }
    return true;
}

bool DesktopNotifications::ShowNow(const Job& job)
{
    void* notification = gCalls.create(job.title.c_str(), job.body.c_str(), nullptr);
    if (!notification)
    {
        GiveUp("libnotify made no notification");
        return false;
    }
    GErrorView* error = nullptr;
    const bool shown = gCalls.show(notification, &error) != 0;
    gCalls.unref(notification);
    if (!shown)
    {
        // Copied before the GError that owns the message is freed. A refusal without an error or
        // message gets the fixed text.
        const std::string problem =
            error && error->message ? error->message : "the notification was refused";
        if (error)
        {
            gCalls.freeError(error);
        }
        GiveUp(problem);
        return false;
    }
    return true;
}

void DesktopNotifications::Run()
{
    std::unique_lock<std::mutex> lock(fMutex);
    for (;;)
    {
        fWake.wait(lock, [this] { return fStopping || !fJobs.empty(); });
        if (fStopping)
        {
            break;
        }
        // A copy, as the lock is released while it is shown and Post may change the queue
        // meanwhile.
        const Job job = fJobs.front();
        fJobs.pop_front();
        fBusy = true;
        lock.unlock();
        if (!fStarted)
        {
            fStarted = true;
            if (!Start())
            {
                // The wait at the top of the loop needs the lock held, and WaitIdle must see fBusy
                // fall although this job was not shown.
                lock.lock();
                fBusy = false;
                fIdle.notify_all();
                continue;
            }
        }
        // Only GiveUp sets this flag, and it runs on this thread, so the read needs no lock.
        if (!fUnavailable)
        {
            ShowNow(job);
        }
        lock.lock();
        fBusy = false;
        fIdle.notify_all();
    }
    fIdle.notify_all();
    lock.unlock();
    // Pairs with an init that succeeded; skipped once GiveUp was called, even if it was a later
    // show that failed.
    if (fLibrary && gCalls.uninit && fStarted && !fUnavailable)
    {
        gCalls.uninit();
    }
}

} // namespace Qel
