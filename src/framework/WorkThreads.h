#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

// The threads the program's own work runs on besides the caller's:
// publishing builds, lists and finishes on helper threads, and thumbnails
// are made on a pool, each through a CWorkQueue. LUMIGROVE_THREADS (a whole
// number from 1) caps them; 1 runs publishing and thumbnails on the calling
// thread alone, one thing at a time, for debugging. Unset or empty: as the
// work and the cores call for.
class CWorkThreads
{
public:
    static constexpr const char* kVariable = "LUMIGROVE_THREADS";

    // The cap LUMIGROVE_THREADS sets, 0 for none; a value that is not a
    // whole number from 1 throws CSettingException, naming the variable.
    static unsigned Limit();
    // Limit(), where a value that cannot be read counts as none: the front
    // ends tell of it once at start.
    static unsigned LimitOrNone() noexcept;
};

// Tasks run on helper threads of the queue's own, begun in the order they
// were queued. One thread owns the queue: it queues, drains and stops it;
// the tasks themselves do not.
//
// The helpers start with the first task (a run with nothing to hand over
// starts no thread). Without a helper (LUMIGROVE_THREADS=1, or the system
// has no thread to spare) each task runs on the owner's thread as it is
// queued, and everything else behaves alike: what a task throws still waits
// for Drain.
class CWorkQueue
{
public:
    // Up to threads helpers, fewer when LUMIGROVE_THREADS caps them. With
    // mostPending, Queue waits while that many tasks are queued and not yet
    // begun: each may hold what is scarce (open files, say). atThreadEnd,
    // when given, runs on each helper as it ends, and on the owner's thread
    // at Stop when tasks ran there: for a library that keeps state a thread
    // must give back. It must not throw.
    explicit CWorkQueue(unsigned threads = 1, std::size_t mostPending = 0, std::function<void()> atThreadEnd = {});
    // Stops.
    ~CWorkQueue();
    CWorkQueue(const CWorkQueue&) = delete;
    CWorkQueue& operator=(const CWorkQueue&) = delete;

    // Starts the helpers unless they run: true when tasks go to them, false
    // when each runs on the owner's thread as it is queued. Work that is
    // only worth doing on another thread asks first.
    bool Start();
    // Runs task (any callable, which may own what it works on) on a
    // helper, or at once when there is none. A task that throws ends alone;
    // the first exception thrown waits for Drain.
    template <class F>
    void Queue(F&& task)
    {
        QueueTask(std::make_unique<Held<std::decay_t<F>>>(std::forward<F>(task)));
    }
    // Waits until every task queued has run, then rethrows the first
    // exception one threw since the last Drain.
    void Drain();
    // Drops the tasks not yet begun, waits for those under way and ends the
    // helpers; an exception no Drain told is dropped with them. The next
    // task queued starts the helpers again.
    void Stop() noexcept;

private:
    struct Task
    {
        virtual ~Task() = default;
        virtual void Run() = 0;
    };
    template <class F>
    struct Held final : Task
    {
        explicit Held(F&& f) : work(std::move(f)) {}
        explicit Held(const F& f) : work(f) {}
        void Run() override { work(); }
        F work;
    };

    void QueueTask(std::unique_ptr<Task> task);
    void Serve();
    void Keep(std::exception_ptr failure);

    const unsigned m_threads;
    const std::size_t m_mostPending;
    const std::function<void()> m_atThreadEnd;
    enum class Mode { unstarted, helped, onOwner };
    Mode m_mode = Mode::unstarted; // the owner's alone, as are the two below
    bool m_ranOnOwner = false;
    std::vector<std::thread> m_helpers;

    std::mutex m_mutex;
    std::condition_variable m_work; // helpers: a task, or the stop
    std::condition_variable m_done; // owner: room in the queue, or every task run
    std::deque<std::unique_ptr<Task>> m_tasks;
    std::size_t m_running = 0; // tasks under way
    bool m_stopping = false;
    std::exception_ptr m_failure;
};
