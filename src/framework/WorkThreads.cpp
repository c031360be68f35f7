/*
 * Reads the thread cap from the environment and runs queued tasks on helper threads or directly on
 * the owner's. The first QueueTask calls Start, which settles the mode until Stop; the helpers
 * then loop in Serve, taking tasks from the front of one deque. The deque, the running count, the
 * stop flag and the kept exception are shared under m_mutex, while the mode and the helper list
 * are the owner's. What a task throws goes through Keep to the next Drain.
 */
#include "framework/WorkThreads.h"

#include "framework/Exceptions.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

unsigned CWorkThreads::Limit()
{
    const char* value = std::getenv(kVariable);
    if (!value || !*value)
        return 0;
    const std::string_view text(value);
    // More threads than this are no cap at all.
    constexpr unsigned kMost = 4096;
    unsigned limit = 0;
    // A sign, a space or a letter leaves limit at 0 and so ends in the throw below, as 0 itself
    // does. Capping after each digit keeps a long number from overflowing: 99999 goes 9, 99, 999,
    // 4096, 4096.
    if (text.find_first_not_of("0123456789") == std::string_view::npos) {
        for (const char digit : text)
            limit = std::min(limit * 10 + static_cast<unsigned>(digit - '0'), kMost);
    }
    if (limit == 0) {
        throw CSettingException(std::string(kVariable) + " is '" + std::string(text) +
                                "': it takes a whole number of threads from 1, such as 1 to work on one.");
    }
    return limit;
}

unsigned CWorkThreads::LimitOrNone() noexcept
{
    try {
        return Limit();
    } catch (...) {
        return 0;
    }
}

CWorkQueue::CWorkQueue(unsigned threads, std::size_t mostPending, std::function<void()> atThreadEnd)
    : m_threads(std::max(1u, threads)), m_mostPending(mostPending), m_atThreadEnd(std::move(atThreadEnd))
{
}

CWorkQueue::~CWorkQueue()
{
    Stop();
}

bool CWorkQueue::Start()
{
    if (m_mode != Mode::unstarted)
        return m_mode == Mode::helped;
    const unsigned limit = CWorkThreads::LimitOrNone();
    // A limit of 1 means no helper at all, not one helper. With m_threads at 8, a limit of 3 gives
    // 3 helpers; 20 or 0 gives 8.
    const unsigned wanted = limit == 1 ? 0 : limit > 1 ? std::min(m_threads, limit) : m_threads;
    m_helpers.reserve(wanted);
    for (unsigned i = 0; i < wanted; ++i) {
        try {
            m_helpers.emplace_back([this] { Serve(); });
        } catch (const std::system_error&) {
            break; // go on with the helpers there are, or on the owner's thread
        }
    }
    m_mode = m_helpers.empty() ? Mode::onOwner : Mode::helped;
    return m_mode == Mode::helped;
}

void CWorkQueue::QueueTask(std::unique_ptr<Task> task)
{
    if (!Start()) {
        m_ranOnOwner = true;
        try {
            task->Run();
        } catch (...) {
            Keep(std::current_exception());
        }
        return;
    }
    {
        std::unique_lock lock(m_mutex);
        if (m_mostPending > 0)
            m_done.wait(lock, [this] { return m_tasks.size() < m_mostPending; });
        m_tasks.push_back(std::move(task));
    }
    m_work.notify_one();
}

void CWorkQueue::Drain()
{
    std::exception_ptr failure;
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return m_tasks.empty() && m_running == 0; });
        failure = std::exchange(m_failure, nullptr);
    }
    if (failure)
        std::rethrow_exception(failure);
}

void CWorkQueue::Stop() noexcept
{
    // Filled under the lock but emptied outside it, so the tasks' destructors run without the
    // mutex held.
    std::deque<std::unique_ptr<Task>> dropped;
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        dropped.swap(m_tasks);
    }
    m_work.notify_all();
    // Gone before the helpers are waited for: what a dropped task holds may
    // be what a task under way waits on.
    dropped.clear();
    for (std::thread& helper : m_helpers)
        helper.join();
    m_helpers.clear();
    {
        const std::lock_guard lock(m_mutex);
        // Left set, it would make the helpers of a later Start quit at once.
        m_stopping = false;
        m_failure = nullptr;
    }
    if (m_ranOnOwner && m_atThreadEnd)
        m_atThreadEnd();
    m_ranOnOwner = false;
    m_mode = Mode::unstarted;
}

void CWorkQueue::Serve()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_work.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
        if (m_stopping)
            break;
        std::unique_ptr<Task> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        // Counted under the same lock as the pop, or Drain could find the queue empty and nothing
        // running while this task is still in hand.
        ++m_running;
        // The owner waits for room only while the queue is full, so only the pop that ends that
        // state signals: with m_mostPending at 4, going from 4 to 3 does, from 3 to 2 does not.
        const bool roomMade = m_mostPending > 0 && m_tasks.size() + 1 == m_mostPending;
        lock.unlock();
        if (roomMade)
            m_done.notify_one();
        try {
            task->Run();
        } catch (...) {
            Keep(std::current_exception());
        }
        // What the task holds goes before the owner may learn it ran.
        task.reset();
        lock.lock();
        --m_running;
        if (m_running == 0 && m_tasks.empty())
            m_done.notify_one();
    }
    lock.unlock();
    if (m_atThreadEnd)
        m_atThreadEnd();
}

void CWorkQueue::Keep(std::exception_ptr failure)
{
    // Takes the mutex itself, so a caller must not hold it; Serve unlocks before it runs a task.
    const std::lock_guard lock(m_mutex);
    if (!m_failure)
        m_failure = std::move(failure);
}
