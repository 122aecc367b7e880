// The runtime's task queue: order of appending across threads, tasks that
// append tasks, kept tasks, and what happens to tasks nobody ran.

#include "Qel_Runtime.hpp"
#include "Qel_Scheduler.hpp"
#include "app/Qel_LinuxPlatform.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

// What happened to the tasks of one test, in order: "A" when A ran,
// "~A" when A was deleted.
struct Journal
{
    // There is no lock here. Tasks write to it when they run or are deleted, so both must happen
    // on the test's own thread or after a join.
    std::vector<std::string> entries;
    // Clears the entries as it returns them, so each check sees just what happened since the
    // previous one. No entries give an empty string.
    std::string Take()
    {
        std::string text;
        for (const std::string& e : entries)
        {
            text += (text.empty() ? "" : " ") + e;
        }
        entries.clear();
        return text;
    }
};

// Records its name on every run and "~" plus its name on deletion, which makes the scheduler's
// ownership visible. It holds the journal by reference, so the journal must outlive the task.
class NamedTask : public Qel::Task
{
public:
    NamedTask(Journal& journal, std::string name, std::function<void(Qel::Scheduler&)> work = {})
        : fJournal(journal), fName(std::move(name)), fWork(std::move(work))
    {
    }
    ~NamedTask() override { fJournal.entries.push_back("~" + fName); }
    void operator()(Qel::Scheduler& sender) override
    {
        fJournal.entries.push_back(fName);
        // Calling an empty std::function would throw, and most tasks here have no work.
        if (fWork)
        {
            fWork(sender);
        }
    }

private:
    Journal& fJournal;
    std::string fName;
    std::function<void(Qel::Scheduler&)> fWork;
};

class SchedulerTest : public ::testing::Test
{
protected:
    SchedulerTest() : platform("/tmp"), runtime(platform) {}

    // Returns a raw pointer that Append hands over to the scheduler, which then deletes the task.
    // The keep flag is set before the task is appended, so no other thread can see it change.
    NamedTask* Make(const char* name, bool keep = false,
                    std::function<void(Qel::Scheduler&)> work = {})
    {
        NamedTask* task = new NamedTask(journal, name, std::move(work));
        task->fKeep = keep;
        return task;
    }

    // Declaration order matters: the runtime is constructed from the platform. Schedulers are
    // locals of the test bodies, so they die before these members and can still write to the
    // journal while deleting tasks.
    Qel::LinuxPlatform platform;
    Qel::Runtime runtime;
    Journal journal;
};

TEST_F(SchedulerTest, RunsTasksInTheOrderTheyWereAppendedWhicheverThreadAppended)
{
    Qel::Scheduler scheduler(runtime);
    // Joining at once makes the threads run one after another, which fixes the expected order.
    std::thread([&] { scheduler.Append(Make("A")); }).join();
    std::thread([&] { scheduler.Append(Make("B")); }).join();
    scheduler.Append(Make("C"));
    scheduler.Run();
    // Each task is deleted right after its own run; deleting them at the end of the frame would
    // give "A B C ~A ~B ~C".
    EXPECT_EQ("A ~A B ~B C ~C", journal.Take());
    scheduler.Run();
    EXPECT_EQ("", journal.Take());
}

// Tasks that record their producer and sequence number without touching the
// shared journal, so producers on several threads can make them.
class CountingTask : public Qel::Task
{
public:
    CountingTask(std::vector<std::vector<int>>& seen, std::atomic<int>& deleted, int producer,
                 int sequence)
        : fSeen(seen), fDeleted(deleted), fProducer(producer), fSequence(sequence)
    {
    }
    ~CountingTask() override { ++fDeleted; }
    // Runs on the thread that calls Run(), never on a producer, so the vectors need no lock.
    void operator()(Qel::Scheduler&) override { fSeen[fProducer].push_back(fSequence); }

private:
    std::vector<std::vector<int>>& fSeen;
    std::atomic<int>& fDeleted;
    int fProducer;
    int fSequence;
};

TEST_F(SchedulerTest, ConcurrentProducersLoseNothingAndKeepTheirOwnOrder)
{
    const int kProducers = 4;
    const int kPerProducer = 2000;
    std::vector<std::vector<int>> seen(kProducers);
    std::atomic<int> deleted(0);
    {
        Qel::Scheduler scheduler(runtime);
        std::atomic<bool> done(false);
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p)
        {
            producers.emplace_back(
                [&, p]
                {
                    for (int i = 0; i < kPerProducer; ++i)
                    {
                        scheduler.Append(new CountingTask(seen, deleted, p, i));
                    }
                });
        }
        // Frames run on this thread while the producers append.
        std::thread stopper(
            [&]
            {
                // A helper thread does the joining because the test thread has to keep calling
                // Run() meanwhile.
                for (std::thread& t : producers)
                {
                    t.join();
                }
                done = true;
            });
        while (!done)
        {
            scheduler.Run();
        }
        stopper.join();
        // Tasks can arrive after the last Run() in the loop took its batch and before `done` was
        // seen. With the producers joined, one more frame picks up that remainder.
        scheduler.Run();
    }
    EXPECT_EQ(kProducers * kPerProducer, deleted.load());
    for (int p = 0; p < kProducers; ++p)
    {
        ASSERT_EQ(static_cast<size_t>(kPerProducer), seen[p].size()) << "producer " << p;
        for (int i = 0; i < kPerProducer; ++i)
        {
            // Order is checked per producer; how the four streams interleave is left open.
            ASSERT_EQ(i, seen[p][i]) << "producer " << p;
        }
    }
}

TEST_F(SchedulerTest, ATaskAppendedWhileRunningWaitsForTheNextFrame)
{
    Qel::Scheduler scheduler(runtime);
    scheduler.Append(Make("A", false,
                          [&](Qel::Scheduler& s)
                          {
                              EXPECT_TRUE(s.IsRunning());
                              // B joins the queue while the frame is running, so C still finishes
                              // this frame and B waits for the next Run().
                              s.Append(Make("B"));
                          }));
    scheduler.Append(Make("C"));
    scheduler.Run();
    EXPECT_EQ("A ~A C ~C", journal.Take());
    EXPECT_FALSE(scheduler.IsRunning());
    scheduler.Run();
    EXPECT_EQ("B ~B", journal.Take());
}

TEST_F(SchedulerTest, KeptTasksRunEveryFrameBeforeNewOnesAndAreDeletedUnrun)
{
    {
        Qel::Scheduler scheduler(runtime);
        scheduler.Append(Make("K", true));
        scheduler.Append(Make("A"));
        scheduler.Run();
        EXPECT_EQ("K A ~A", journal.Take());
        scheduler.Append(Make("B"));
        scheduler.Run();
        scheduler.Run();
        // Two frames are recorded here: "K B ~B" and then "K" alone, since B was used up in the
        // first.
        EXPECT_EQ("K B ~B K", journal.Take());
    }
    EXPECT_EQ("~K", journal.Take());
}

TEST_F(SchedulerTest, DestructionDeletesPendingTasksWithoutRunningThem)
{
    {
        Qel::Scheduler scheduler(runtime);
        scheduler.Append(Make("K", true));
        scheduler.Run();
        EXPECT_EQ("K", journal.Take());
        scheduler.Append(Make("A"));
        std::thread([&] { scheduler.Append(Make("B")); }).join();
    }
    // K was already taken by a frame while A and B were still waiting. Taken tasks go first, then
    // the waiting ones in the order they were appended.
    EXPECT_EQ("~K ~A ~B", journal.Take());
}

TEST_F(SchedulerTest, RemoveDeletesATakenTaskOnly)
{
    Qel::Scheduler scheduler(runtime);
    NamedTask* kept = Make("K", true);
    scheduler.Append(kept);
    scheduler.Append(Make("L", true));
    scheduler.Run();
    EXPECT_EQ("K L", journal.Take());

    // Deletes the task, so `kept` dangles from here on.
    scheduler.Remove(kept);
    EXPECT_EQ("~K", journal.Take());
    NamedTask* pending = Make("P");
    scheduler.Append(pending);
    scheduler.Remove(pending); // not taken yet: not found, still owned
    EXPECT_EQ("", journal.Take());
    scheduler.Run();
    // P ran normally, which shows that the failed removal left it in the queue; K is gone.
    EXPECT_EQ("L P ~P", journal.Take());
}

} // namespace
