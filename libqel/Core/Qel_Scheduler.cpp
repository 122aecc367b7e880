/*
 * Hands tasks from the appending threads to the main thread through an atomic linked list, which
 * each run empties into the task vector before walking it. A task appended during a run therefore
 * waits for the next one. Tasks still held at destruction are deleted unrun.
 */
#include "Qel_Scheduler.hpp"

#include <algorithm>

namespace Qel
{

Scheduler::Scheduler(Runtime& owner) : fOwner(owner), fPending(nullptr), fRunning(false) {}

Scheduler::~Scheduler()
{
    TakePending();
    for (Task* task : fTasks)
    {
        delete task;
    }
}

void Scheduler::Append(Task* task)
{
    Task* head = fPending.load(std::memory_order_relaxed);
    do
    {
        // A failed exchange reloads head, so the link is written again on each try. The release
        // order pairs with the acquire in TakePending.
        task->fNext = head;
    } while (!fPending.compare_exchange_weak(head, task, std::memory_order_release,
                                             std::memory_order_relaxed));
}

void Scheduler::TakePending()
{
    Task* list = fPending.exchange(nullptr, std::memory_order_acquire);
    const size_t start = fTasks.size();
    for (Task* t = list; t; t = t->fNext)
    {
        fTasks.push_back(t);
    }
    // The pending list is newest first; restore the order of appending.
    std::reverse(fTasks.begin() + static_cast<std::ptrdiff_t>(start), fTasks.end());
}

void Scheduler::Run()
{
    fRunning = true;
    TakePending();
    for (size_t i = 0; i < fTasks.size();)
    {
        Task* task = fTasks[i];
        if (task->fKeep)
        {
            (*task)(*this);
            ++i;
        }
        else
        {
            // The task leaves the vector before it runs, so calling Remove on itself finds nothing
            // and cannot delete it twice. The index stays, as the next task has moved into this
            // place.
            fTasks.erase(fTasks.begin() + static_cast<std::ptrdiff_t>(i));
            (*task)(*this);
            delete task;
        }
    }
    fRunning = false;
}

void Scheduler::Remove(Task* task)
{
    auto it = std::find(fTasks.begin(), fTasks.end(), task);
    if (it != fTasks.end())
    {
        fTasks.erase(it);
        delete task;
    }
}

} // namespace Qel
