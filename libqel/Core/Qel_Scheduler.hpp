#pragma once

#include <atomic>
#include <vector>

namespace Qel
{

class Runtime;
class Scheduler;

// A unit of work run by the scheduler on the main thread at the start of a
// frame. Tasks with fKeep run every frame; the others run once and are deleted.
class Task
{
public:
    Task() : fKeep(false), fNext(nullptr) {}
    virtual ~Task() = default;
    virtual void operator()(Scheduler& sender) = 0;

    bool fKeep;

private:
    friend class Scheduler;
    Task* fNext; // link in the pending list between Append and the next Run
};

// The runtime's task queue. Append is lock-free and may be called from any
// thread; everything else belongs to the main thread.
class Scheduler
{
public:
    explicit Scheduler(Runtime& owner);
    ~Scheduler();

    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Takes ownership. Never blocks, never allocates.
    void Append(Task* task);
    void Run();
    void Remove(Task* task);

    Runtime& GetOwner() const { return fOwner; }
    bool IsRunning() const { return fRunning; }

private:
    void TakePending();

    Runtime& fOwner;
    std::atomic<Task*> fPending;
    std::vector<Task*> fTasks;
    bool fRunning;
};

} // namespace Qel
