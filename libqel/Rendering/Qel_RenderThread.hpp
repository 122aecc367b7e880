#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace Qel
{

// The thread that owns the graphics context when frames are pipelined: the
// main thread records frame N+1 while this one replays frame N and presents
// it. Everything that touches the graphics API goes through it: `Post` for
// work the caller need not wait for (the replay, the present), `Call` for
// work whose result the caller needs (a resource upload, a read back).
// Jobs run in the order given. Nothing here allocates once started.
class RenderThread
{
public:
    typedef void (*Job)(void* context);

    RenderThread();
    // Finishes the queued jobs, runs the detach job and joins.
    ~RenderThread();
    RenderThread(const RenderThread&) = delete;
    RenderThread& operator=(const RenderThread&) = delete;

    // Starts the thread: `attach` runs on it first (it makes the context
    // current there) and its result is returned; `detach` runs last.
    bool Start(bool (*attach)(void*), Job detach, void* context);

    // Queues a job; waits only while the queue is full.
    void Post(Job job, void* context);
    // Runs a job on the thread after everything queued, and waits for it.
    // On the render thread itself the job runs at once.
    void Call(Job job, void* context);
    // Returns when every queued job has run.
    void Finish();
    // True on the render thread.
    bool IsCurrent() const;

    // The process's render thread, or null when frames are drawn on the
    // thread that records them.
    static RenderThread* Active();
    static void SetActive(RenderThread* thread);

    // Runs `job` where the context is current: on the active render thread
    // (waiting for it), or right here when there is none.
    static void Run(Job job, void* context);
    template <class F> static void Run(F& function)
    {
        Run([](void* f) { (*static_cast<F*>(f))(); }, &function);
    }
    // Waits for the active render thread's queued work, if any.
    static void WaitIdle();

private:
    struct Entry
    {
        Job fJob;
        void* fContext;
    };
    static constexpr std::uint32_t kCapacity = 8;

    void Main(bool (*attach)(void*), Job detach, void* context);

    std::mutex fMutex;
    std::condition_variable fWork;
    std::condition_variable fDone;
    Entry fQueue[kCapacity];
    std::uint32_t fHead;
    std::uint32_t fCount;
    bool fBusy;
    bool fStop;
    int fAttached; // -1 until the attach job ran, then 0 or 1
    std::thread fThread;
    std::thread::id fId;
};

} // namespace Qel
