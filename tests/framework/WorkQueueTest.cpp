#include "framework/WorkThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// LUMIGROVE_THREADS as a case sets it, for the case alone.
class ThreadsVariable
{
public:
    explicit ThreadsVariable(const char* value)
    {
        if (value)
            ::setenv(CWorkThreads::kVariable, value, 1);
        else
            ::unsetenv(CWorkThreads::kVariable);
    }
    ~ThreadsVariable() { ::unsetenv(CWorkThreads::kVariable); }
    ThreadsVariable(const ThreadsVariable&) = delete;
    ThreadsVariable& operator=(const ThreadsVariable&) = delete;
};

struct QueueCase
{
    const char* what;
    unsigned threads;
    const char* variable; // LUMIGROVE_THREADS, or nullptr for unset
    bool onCaller;        // every task runs on the thread that queues it
};

const QueueCase kQueueCases[] = {
    { "one helper", 1, nullptr, false },
    { "four helpers", 4, nullptr, false },
    { "four helpers, two allowed", 4, "2", false },
    { "LUMIGROVE_THREADS=1", 4, "1", true },
};

// Every task queued has run when Drain returns, on the helpers or else on
// the caller's thread; what one threw comes out of Drain once, after the
// others ran, and the queue goes on working.
TEST(WorkQueueTest, DrainWaitsForEveryTaskAndThrowsWhatOneThrew)
{
    for (const QueueCase& c : kQueueCases) {
        SCOPED_TRACE(c.what);
        const ThreadsVariable variable(c.variable);
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<int> ran { 0 };
        std::atomic<int> onCaller { 0 };
        CWorkQueue queue(c.threads);
        EXPECT_EQ(queue.Start(), !c.onCaller);
        for (int i = 0; i < 200; ++i) {
            queue.Queue([&, i] {
                if (std::this_thread::get_id() == caller)
                    ++onCaller;
                ++ran;
                if (i % 50 == 7)
                    throw std::runtime_error("task " + std::to_string(i));
            });
        }
        std::string thrown;
        try {
            queue.Drain();
        } catch (const std::runtime_error& e) {
            thrown = e.what();
        }
        EXPECT_EQ(ran.load(), 200);
        EXPECT_EQ(onCaller.load(), c.onCaller ? 200 : 0);
        // One helper, or none, runs the tasks in order: the first to throw is the first queued.
        if (c.threads == 1 || c.onCaller)
            EXPECT_EQ(thrown, "task 7");
        else
            EXPECT_TRUE(thrown == "task 7" || thrown == "task 57" || thrown == "task 107" || thrown == "task 157")
                << thrown;

        queue.Queue([&] { ++ran; });
        EXPECT_NO_THROW(queue.Drain());
        EXPECT_EQ(ran.load(), 201);
    }
}

// Stop drops the tasks not yet begun and waits for the one under way. The
// task under way waits for a task behind it to be dropped: were that task
// run instead, or waited for, the first would never end.
TEST(WorkQueueTest, StopDropsTheTasksNotBegunAndWaitsForThoseUnderWay)
{
    const ThreadsVariable variable(nullptr);
    struct Releaser
    {
        explicit Releaser(std::promise<void>& promise) : released(promise) {}
        ~Releaser() { released.set_value(); }
        Releaser(const Releaser&) = delete;
        Releaser& operator=(const Releaser&) = delete;
        std::promise<void>& released;
    };
    std::promise<void> started;
    std::promise<void> released;
    std::future<void> releasedFuture = released.get_future();
    std::atomic<int> ran { 0 };
    std::atomic<bool> firstEnded { false };
    CWorkQueue queue(1);
    queue.Queue([&] {
        started.set_value();
        releasedFuture.wait();
        firstEnded = true;
    });
    queue.Queue([&ran, releaser = std::make_unique<Releaser>(released)] { ++ran; });
    for (int i = 0; i < 3; ++i)
        queue.Queue([&ran] { ++ran; });
    started.get_future().wait();
    queue.Stop();
    EXPECT_TRUE(firstEnded.load());
    EXPECT_EQ(ran.load(), 0);

    // A stopped queue starts again with its next task.
    queue.Queue([&ran] { ++ran; });
    queue.Drain();
    EXPECT_EQ(ran.load(), 1);
}

struct EndCase
{
    const char* what;
    const char* variable;
    int helperEnds; // on threads other than the caller's
    int callerEnds;
};

// The hook for the end of a thread runs once on each helper as it ends,
// not after each task, and on the caller's thread when the tasks ran there.
TEST(WorkQueueTest, AtThreadEndRunsOnceOnEveryThreadThatServed)
{
    for (const EndCase& c : { EndCase { "three helpers", nullptr, 3, 0 }, EndCase { "LUMIGROVE_THREADS=1", "1", 0, 1 } }) {
        SCOPED_TRACE(c.what);
        const ThreadsVariable variable(c.variable);
        const std::thread::id caller = std::this_thread::get_id();
        std::mutex mutex;
        std::vector<std::thread::id> ends;
        CWorkQueue queue(3, 0, [&] {
            const std::lock_guard lock(mutex);
            ends.push_back(std::this_thread::get_id());
        });
        std::atomic<int> ran { 0 };
        for (int i = 0; i < 20; ++i)
            queue.Queue([&ran] { ++ran; });
        queue.Drain();
        EXPECT_EQ(ran.load(), 20);
        {
            const std::lock_guard lock(mutex);
            EXPECT_TRUE(ends.empty());
        }
        queue.Stop();
        int helperEnds = 0;
        int callerEnds = 0;
        for (const std::thread::id id : ends)
            ++(id == caller ? callerEnds : helperEnds);
        EXPECT_EQ(helperEnds, c.helperEnds);
        EXPECT_EQ(callerEnds, c.callerEnds);
        // Each helper once: no thread is told twice.
        std::sort(ends.begin(), ends.end());
        EXPECT_EQ(std::adjacent_find(ends.begin(), ends.end()), ends.end());
    }
}

} // namespace
