/*
 * Runs jobs in order on one dedicated thread, through a ring of eight entries guarded by fMutex.
 * Post adds an entry and signals fWork; Main takes it, runs it unlocked and signals fDone, on
 * which Post waits for a free slot and Finish for an idle queue. Start must have returned true
 * before jobs are posted, and the static functions go to whichever instance SetActive named.
 */
#include "Qel_RenderThread.hpp"

#include <atomic>

namespace Qel
{

namespace
{
std::atomic<RenderThread*> sActive{nullptr};
} // namespace

RenderThread::RenderThread()
    : fQueue(), fHead(0), fCount(0), fBusy(false), fStop(false), fAttached(-1)
{
}

RenderThread::~RenderThread()
{
    if (!fThread.joinable())
    {
        return;
    }
    {
        std::unique_lock<std::mutex> lock(fMutex);
        fStop = true;
    }
    fWork.notify_all();
    fThread.join();
    RenderThread* self = this;
    // Clears the active pointer only if it still names this instance, so that another one made
    // active meanwhile stays.
    sActive.compare_exchange_strong(self, nullptr);
}

bool RenderThread::Start(bool (*attach)(void*), Job detach, void* context)
{
    if (fThread.joinable())
    {
        return false;
    }
    fThread = std::thread(&RenderThread::Main, this, attach, detach, context);
    std::unique_lock<std::mutex> lock(fMutex);
    fDone.wait(lock, [this] { return fAttached >= 0; });
    if (fAttached == 0)
    {
        fStop = true;
        lock.unlock();
        fWork.notify_all();
        fThread.join();
        return false;
    }
    return true;
}

void RenderThread::Main(bool (*attach)(void*), Job detach, void* context)
{
    {
        std::unique_lock<std::mutex> lock(fMutex);
        // Set before attach runs and before Start returns, so IsCurrent gives the right answer
        // both inside attach and to the starting thread.
        fId = std::this_thread::get_id();
    }
    const bool attached = attach ? attach(context) : true;
    {
        std::unique_lock<std::mutex> lock(fMutex);
        fAttached = attached ? 1 : 0;
    }
    fDone.notify_all();
    if (!attached)
    {
        return;
    }
    std::unique_lock<std::mutex> lock(fMutex);
    for (;;)
    {
        fWork.wait(lock, [this] { return fCount > 0 || fStop; });
        if (fCount == 0)
        {
            break; // stopping, and everything queued has run
        }
        const Entry entry = fQueue[fHead];
        fHead = (fHead + 1) % kCapacity;
        --fCount;
        fBusy = true;
        // The job runs without the lock, so Post can fill freed slots meanwhile; fBusy keeps
        // Finish waiting although fCount may already be 0.
        lock.unlock();
        fDone.notify_all(); // a slot is free
        entry.fJob(entry.fContext);
        lock.lock();
        fBusy = false;
        fDone.notify_all();
    }
    lock.unlock();
    if (detach)
    {
        detach(context);
    }
}

void RenderThread::Post(Job job, void* context)
{
    if (IsCurrent())
    {
        // A post from the render thread itself runs at once: waiting for a free slot there would
        // block the one thread that frees slots.
        job(context);
        return;
    }
    std::unique_lock<std::mutex> lock(fMutex);
    fDone.wait(lock, [this] { return fCount < kCapacity; });
    // With fHead = 6 and fCount = 3 the new entry goes to slot 9 % 8 = 1.
    fQueue[(fHead + fCount) % kCapacity] = Entry{job, context};
    ++fCount;
    lock.unlock();
    fWork.notify_one();
}

void RenderThread::Call(Job job, void* context)
{
    if (IsCurrent())
    {
        job(context);
        return;
    }
    // Only the recording thread queues work, so once the queue drained the
    // job has run.
    Post(job, context);
    Finish();
}

void RenderThread::Finish()
{
    if (IsCurrent())
    {
        return;
    }
    std::unique_lock<std::mutex> lock(fMutex);
    fDone.wait(lock, [this] { return fCount == 0 && !fBusy; });
}

bool RenderThread::IsCurrent() const
{
    return std::this_thread::get_id() == fId;
}

RenderThread* RenderThread::Active()
{
    return sActive.load(std::memory_order_acquire);
}

void RenderThread::SetActive(RenderThread* thread)
{
    sActive.store(thread, std::memory_order_release);
}

void RenderThread::Run(Job job, void* context)
{
    RenderThread* thread = Active();
    if (thread)
    {
        thread->Call(job, context);
    }
    else
    {
        job(context);
    }
}

void RenderThread::WaitIdle()
{
    if (RenderThread* thread = Active())
    {
        thread->Finish();
    }
}

} // namespace Qel
