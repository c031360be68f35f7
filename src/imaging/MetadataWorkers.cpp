#include "imaging/MetadataWorkers.h"

#include "imaging/ModulePlaces.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <string_view>

extern char** environ;

namespace {

using image_worker::Answer;

// Where a program run from the build tree finds the worker.
#ifdef LUMIGROVE_IMAGE_WORKER_BUILT
constexpr const char* kWorkerBuilt = LUMIGROVE_IMAGE_WORKER_BUILT;
#else
constexpr const char* kWorkerBuilt = nullptr;
#endif

// The worker's program, looked for as the image module is; empty when
// there is none to run.
const std::string& WorkerProgram()
{
    static const std::string found = [] {
        for (const std::string& place : ModulePlaces("LUMIGROVE_IMAGE_WORKER", image_worker::kProgramName, kWorkerBuilt))
            if (::access(place.c_str(), X_OK) == 0)
                return place;
        return std::string();
    }();
    return found;
}

// How long the calling thread waits for answers before it looks at the
// cancel again.
constexpr int kCancelLookMs = 20;

class CWorker
{
public:
    CWorker() = default;
    CWorker(const CWorker&) = delete;
    CWorker& operator=(const CWorker&) = delete;
    ~CWorker() { End(true); }

    // Starts the program with its input and output on two new pipes and
    // nothing else of ours open: false when it cannot be started.
    bool Start(const std::string& program)
    {
        int in[2] = { -1, -1 }, out[2] = { -1, -1 };
        if (::pipe2(in, O_CLOEXEC) != 0)
            return false;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]), ::close(in[1]);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attributes);
        ::posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        // Exiv2 and the sanitizers have nothing to tell the user here.
        ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // What another thread opened without O_CLOEXEC stays out too.
        ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        // Not the calling thread's mask, which holds SIGPIPE back meanwhile.
        sigset_t none, defaults;
        ::sigemptyset(&none);
        ::sigemptyset(&defaults);
        ::sigaddset(&defaults, SIGPIPE);
        ::posix_spawnattr_setsigmask(&attributes, &none);
        ::posix_spawnattr_setsigdefault(&attributes, &defaults);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        char* const argv[] = { const_cast<char*>(program.c_str()), nullptr };
        const int failed = ::posix_spawn(&m_pid, program.c_str(), &actions, &attributes, argv, environ);
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
        ::close(in[0]);
        ::close(out[1]);
        if (failed != 0) {
            m_pid = -1;
            ::close(in[1]);
            ::close(out[0]);
            return false;
        }
        m_requests = in[1];
        m_answers = out[0];
        m_greeted = false;
        m_outgoing.clear();
        m_sent = 0;
        m_incoming.clear();
        ::fcntl(m_requests, F_SETFL, O_NONBLOCK);
        return true;
    }

    // Kills it (or, when its work is done, lets it end as its input ends)
    // and waits for it.
    void End(bool kill)
    {
        if (m_pid > 0 && kill)
            ::kill(m_pid, SIGKILL);
        if (m_requests >= 0)
            ::close(m_requests);
        if (m_pid > 0)
            while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        if (m_answers >= 0)
            ::close(m_answers);
        m_pid = -1;
        m_requests = m_answers = -1;
    }

    bool Running() const { return m_pid > 0; }

    void Send(const std::vector<std::size_t>& batch, const std::vector<std::string>& pictures)
    {
        image_worker::PutBatchStart(m_outgoing, static_cast<std::uint32_t>(batch.size()));
        for (const std::size_t index : batch)
            image_worker::PutPath(m_outgoing, pictures[index]);
        m_batches.push_back(batch);
        m_queued += batch.size();
        Flush();
    }

    // Writes what the pipe takes of what is to go; a worker that ended
    // takes nothing (its end is seen on its answers).
    void Flush()
    {
        while (m_sent < m_outgoing.size()) {
            const ssize_t n = ::write(m_requests, m_outgoing.data() + m_sent, m_outgoing.size() - m_sent);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN) {
                m_sent = m_outgoing.size();
                break;
            }
            if (n <= 0)
                return;
            m_sent += static_cast<std::size_t>(n);
        }
        m_outgoing.clear();
        m_sent = 0;
    }

    // Reads what came in, handing each whole answer to take; false once
    // the worker's output ended.
    template <class Take>
    bool Receive(const Take& take)
    {
        char piece[1 << 16];
        const ssize_t n = ::read(m_answers, piece, sizeof piece);
        if (n < 0)
            return errno == EINTR || errno == EAGAIN;
        if (n == 0)
            return false;
        m_incoming.append(piece, static_cast<std::size_t>(n));
        std::string_view rest(m_incoming);
        if (!m_greeted && !rest.empty()) {
            m_greeted = rest.front() == image_worker::kHello;
            rest.remove_prefix(1);
        }
        Answer answer;
        while (!m_batches.empty()) {
            const std::size_t used = image_worker::TakeAnswer(rest, answer);
            if (used == 0)
                break;
            rest.remove_prefix(used);
            const std::size_t index = m_batches.front()[m_answeredInFront];
            if (++m_answeredInFront == m_batches.front().size()) {
                m_batches.pop_front();
                m_answeredInFront = 0;
            }
            --m_queued;
            take(index, answer);
        }
        m_incoming.erase(0, m_incoming.size() - rest.size());
        return true;
    }

    int requests() const { return m_requests; }
    int answers() const { return m_answers; }
    bool greeted() const { return m_greeted; }
    bool waitingToSend() const { return !m_outgoing.empty(); }
    std::size_t queued() const { return m_queued; }
    bool Idle() const { return m_batches.empty(); }

    // After its end: the pictures it had not answered, the batch it was on
    // first.
    std::deque<std::vector<std::size_t>> TakeUnanswered()
    {
        if (!m_batches.empty())
            m_batches.front().erase(m_batches.front().begin(),
                                    m_batches.front().begin() + static_cast<std::ptrdiff_t>(m_answeredInFront));
        std::deque<std::vector<std::size_t>> left;
        left.swap(m_batches);
        m_answeredInFront = m_queued = 0;
        return left;
    }

private:
    pid_t m_pid = -1;
    int m_requests = -1;
    int m_answers = -1;
    bool m_greeted = false;
    std::string m_outgoing;
    std::size_t m_sent = 0;
    std::string m_incoming;
    std::deque<std::vector<std::size_t>> m_batches; // sent, not wholly answered, in order
    std::size_t m_answeredInFront = 0;
    std::size_t m_queued = 0;
};

// SIGPIPE held back on the calling thread while it writes to workers that
// may have ended; one raised meanwhile is taken, not delivered.
class CBrokenPipesHeld
{
public:
    CBrokenPipesHeld()
    {
        sigset_t pipe;
        ::sigemptyset(&pipe);
        ::sigaddset(&pipe, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipe, &m_before);
        m_wasHeld = ::sigismember(&m_before, SIGPIPE) == 1;
    }
    ~CBrokenPipesHeld()
    {
        if (m_wasHeld)
            return;
        sigset_t pipe;
        ::sigemptyset(&pipe);
        ::sigaddset(&pipe, SIGPIPE);
        const struct timespec now {};
        while (::sigtimedwait(&pipe, nullptr, &now) == SIGPIPE) {
        }
        ::pthread_sigmask(SIG_SETMASK, &m_before, nullptr);
    }
    CBrokenPipesHeld(const CBrokenPipesHeld&) = delete;
    CBrokenPipesHeld& operator=(const CBrokenPipesHeld&) = delete;

private:
    sigset_t m_before;
    bool m_wasHeld = false;
};

Answer StoppedOn(const std::string& picture)
{
    Answer answer;
    answer.cause = kReaderStoppedOnIt;
    struct stat st {};
    if (::stat(picture.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        answer.kind = Answer::Kind::unread;
        answer.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    }
    return answer;
}

} // namespace

unsigned ReadInWorkers(const std::vector<std::string>& pictures, unsigned processes,
                       const std::function<void(std::size_t, Answer&)>& take, const std::atomic<bool>* cancel)
{
    const std::string& program = WorkerProgram();
    const std::size_t total = pictures.size();
    if (program.empty() || total == 0)
        return 0;
    const auto cancelled = [cancel] { return cancel && cancel->load(); };
    // A batch each worker reads while the next waits for it, small enough
    // that the workers end together; a picture takes about 100 us.
    const std::size_t batch = std::clamp<std::size_t>(total / (std::max(1u, processes) * 8), 1, 32);
    const std::size_t workers = std::clamp<std::size_t>((total + batch - 1) / batch, 1, std::max(1u, processes));

    const CBrokenPipesHeld held;
    std::deque<std::size_t> queue;
    for (std::size_t i = 0; i < total; ++i)
        queue.push_back(i);
    // Pictures a worker ended on while they were in its batch, each then
    // sent alone: one a worker ends on alone is answered unread.
    std::vector<bool> suspect(total);
    std::deque<std::size_t> suspects;
    std::vector<CWorker> pool(workers);
    unsigned started = 0;
    std::size_t answered = 0;
    bool starting = true; // until a worker could not be started
    const auto taking = [&](std::size_t index, Answer& answer) {
        ++answered;
        take(index, answer);
    };
    while (answered < total && !cancelled()) {
        bool busy = false;
        for (CWorker& worker : pool) {
            const bool work = !queue.empty() || !suspects.empty();
            if (!worker.Running() && work && starting) {
                if (!worker.Start(program)) {
                    starting = false;
                    break;
                }
                ++started;
            }
            while (worker.Running() && worker.queued() < 2 * batch && (!queue.empty() || !suspects.empty())) {
                std::vector<std::size_t> next;
                if (!suspects.empty()) {
                    next.push_back(suspects.front());
                    suspects.pop_front();
                } else {
                    while (!queue.empty() && next.size() < batch) {
                        next.push_back(queue.front());
                        queue.pop_front();
                    }
                }
                worker.Send(next, pictures);
            }
            busy = busy || !worker.Idle();
        }
        if (!busy)
            break; // none under way, none to start: the rest is the caller's
        std::vector<pollfd> looks;
        std::vector<CWorker*> of;
        for (CWorker& worker : pool) {
            if (!worker.Running())
                continue;
            looks.push_back({ worker.answers(), POLLIN, 0 });
            of.push_back(&worker);
            if (worker.waitingToSend()) {
                looks.push_back({ worker.requests(), POLLOUT, 0 });
                of.push_back(&worker);
            }
        }
        if (::poll(looks.data(), looks.size(), kCancelLookMs) < 0 && errno != EINTR)
            break;
        for (std::size_t i = 0; i < looks.size() && !cancelled(); ++i) {
            CWorker& worker = *of[i];
            if (looks[i].revents == 0 || !worker.Running())
                continue;
            if (looks[i].events == POLLOUT) {
                worker.Flush();
                continue;
            }
            if (worker.Receive(taking))
                continue;
            // It ended. One that never greeted could not start: the rest is
            // read in the calling process.
            const bool greeted = worker.greeted();
            worker.End(true);
            std::deque<std::vector<std::size_t>> left = worker.TakeUnanswered();
            if (!greeted)
                starting = false;
            for (auto b = left.rbegin(); b != left.rend(); ++b) {
                const bool on = b == std::prev(left.rend());
                if (on && greeted && b->size() == 1 && suspect[b->front()]) {
                    Answer stopped = StoppedOn(pictures[b->front()]);
                    taking(b->front(), stopped);
                    continue;
                }
                for (auto p = b->rbegin(); p != b->rend(); ++p) {
                    if (on && greeted) {
                        suspect[*p] = true;
                        suspects.push_front(*p);
                    } else {
                        queue.push_front(*p);
                    }
                }
            }
        }
    }
    // Done, or cancelled: a worker with nothing left ends as its input
    // ends; one still reading is killed.
    for (CWorker& worker : pool)
        worker.End(!worker.Idle());
    return started;
}
