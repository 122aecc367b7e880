// The render thread's queue: order, waiting, work queued from the thread
// itself, a refused start and the drain at the end; a program outliving the
// frame being drawn.
#include "Qel_NullGPUResource.hpp"
#include "Qel_Program.hpp"
#include "Qel_RenderThread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{

using Qel::RenderThread;

struct Log
{
    std::vector<int> order;
    std::thread::id where;
    RenderThread* thread = nullptr;
};

struct Step
{
    Log* log;
    int value;
};

void Record(void* context)
{
    Step& step = *static_cast<Step*>(context);
    step.log->order.push_back(step.value);
    step.log->where = std::this_thread::get_id();
}

bool Attach(void* context)
{
    static_cast<Log*>(context)->order.push_back(-1);
    return true;
}

void Detach(void* context)
{
    static_cast<Log*>(context)->order.push_back(-2);
}

TEST(RenderThread, RunsJobsInOrderOnItsThreadAndDrainsAtTheEnd)
{
    Log log;
    std::vector<Step> steps;
    for (int i = 0; i < 20; ++i) // more than the queue holds: Post waits for room
    {
        steps.push_back(Step{&log, i});
    }
    {
        RenderThread thread;
        ASSERT_TRUE(thread.Start(Attach, Detach, &log));
        EXPECT_FALSE(thread.IsCurrent());
        for (int i = 0; i < 10; ++i)
        {
            thread.Post(Record, &steps[i]);
        }
        thread.Finish();
        ASSERT_EQ(log.order.size(), 11u);
        EXPECT_NE(log.where, std::this_thread::get_id());

        // Call runs after what is queued, and returns when its job ran.
        thread.Post(Record, &steps[10]);
        thread.Call(Record, &steps[11]);
        EXPECT_EQ(log.order.back(), 11);

        // Work queued from the render thread runs there at once (no deadlock).
        Step inner{&log, 12};
        Step outer{&log, 13};
        struct Nested
        {
            RenderThread* thread;
            Step* inner;
            Step* outer;
        } nested{&thread, &inner, &outer};
        thread.Call(
            [](void* n)
            {
                Nested& self = *static_cast<Nested*>(n);
                EXPECT_TRUE(self.thread->IsCurrent());
                self.thread->Call(Record, self.inner);
                self.thread->Post(Record, self.outer);
            },
            &nested);
        for (int i = 14; i < 20; ++i)
        {
            thread.Post(Record, &steps[i]);
        }
        // The destructor runs what is still queued, then the detach job.
    }
    std::vector<int> expected{-1};
    for (int i = 0; i < 20; ++i)
    {
        expected.push_back(i);
    }
    expected.push_back(-2);
    EXPECT_EQ(log.order, expected);
}

TEST(RenderThread, ARefusedAttachLeavesNoThreadAndRunWorksWithoutOne)
{
    Log log;
    RenderThread thread;
    EXPECT_FALSE(thread.Start([](void*) { return false; }, Detach, &log));
    EXPECT_TRUE(log.order.empty()); // no detach after a failed attach

    // Without an active render thread, Run runs here.
    ASSERT_EQ(RenderThread::Active(), nullptr);
    std::thread::id where;
    auto job = [&] { where = std::this_thread::get_id(); };
    RenderThread::Run(job);
    EXPECT_EQ(where, std::this_thread::get_id());

    // With one, Run runs there and waits.
    RenderThread active;
    ASSERT_TRUE(active.Start(nullptr, nullptr, nullptr));
    RenderThread::SetActive(&active);
    RenderThread::Run(job);
    EXPECT_NE(where, std::this_thread::get_id());
    RenderThread::SetActive(nullptr);
}

TEST(RenderThread, AProgramWithAGPUSideOutlivesTheFrameBeingDrawn)
{
    // The frame being drawn may compile the program from its sources: the
    // program waits for it before it lets them go. The frame here is held
    // until the line before the delete; whatever the threads' speeds, the
    // delete returns only after the frame.
    RenderThread thread;
    ASSERT_TRUE(thread.Start(nullptr, nullptr, nullptr));
    RenderThread::SetActive(&thread);
    std::atomic<bool> released{false};
    std::atomic<bool> drawn{false};
    struct Frame
    {
        std::atomic<bool>* released;
        std::atomic<bool>* drawn;
    } frame{&released, &drawn};
    thread.Post(
        [](void* context)
        {
            Frame& f = *static_cast<Frame*>(context);
            while (!*f.released)
            {
                std::this_thread::yield();
            }
            *f.drawn = true;
        },
        &frame);
    Qel::NullGPUResource gpu;
    auto* program = new Qel::Program(nullptr);
    program->SetVertexShaderSource("void main() {}");
    program->SetGPUResource(&gpu);
    released = true;
    delete program;
    EXPECT_TRUE(drawn);
    RenderThread::SetActive(nullptr);
}

} // namespace
