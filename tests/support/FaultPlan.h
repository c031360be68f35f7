#pragma once

#include "FaultHookScope.h"
#include "framework/File.h"

#include <csignal>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

// Fault points of the file layer: a test runs an operation once cleanly to
// learn which file calls it makes, then fails each of them in turn.

inline const char* OpName(CFile::Op op)
{
    switch (op) {
    case CFile::Op::open: return "open";
    case CFile::Op::read: return "read";
    case CFile::Op::write: return "write";
    case CFile::Op::flush: return "flush";
    case CFile::Op::rename: return "rename";
    case CFile::Op::close: return "close";
    }
    return "?";
}

// Records every file call made while it lives, in order, with its path.
class FileCallLog
{
public:
    FileCallLog()
        : m_hook([this](CFile::Op op, const std::string& path) {
              m_calls.emplace_back(op, path);
              return 0;
          })
    {
    }

    int Count(CFile::Op op) const
    {
        int n = 0;
        for (const auto& call : m_calls)
            n += call.first == op;
        return n;
    }
    const std::vector<std::pair<CFile::Op, std::string>>& Calls() const { return m_calls; }

private:
    std::vector<std::pair<CFile::Op, std::string>> m_calls;
    FaultHookScope m_hook;
};

// Fails the nth call (from 1) of one operation with error; every other call
// goes through. Remembers whether it struck and on which file.
class InjectFault
{
public:
    InjectFault(CFile::Op op, int nth, int error)
        : m_hook([this, op, nth, error](CFile::Op called, const std::string& path) {
              if (called != op || ++m_seen != nth)
                  return 0;
              m_struckPath = path;
              m_struck = true;
              return error;
          })
    {
    }

    bool Struck() const { return m_struck; }
    const std::string& StruckPath() const { return m_struckPath; }

private:
    int m_seen = 0;
    bool m_struck = false;
    std::string m_struckPath;
    FaultHookScope m_hook;
};

// Runs work in a child process, which ends when work returns; with
// killAt, it is killed (SIGKILL: no clean-up of any kind) just before its
// killAt-th file call (from 1), whatever the call is. How it ended: 0 when
// work returned, SIGKILL when killed, -1 otherwise. A child starts with
// this thread alone: work must not need what other threads of the test
// hold (libvips' own threads, once it started, for one). usage, when
// given, receives what the child used (its peak memory, say).
inline int RunInChild(const std::function<void()>& work, int killAt = 0, struct rusage* usage = nullptr)
{
    const pid_t child = ::fork();
    if (child == 0) {
        int seen = 0;
        if (killAt > 0)
            CFile::SetFaultHook([&seen, killAt](CFile::Op, const std::string&) {
                if (++seen == killAt)
                    ::raise(SIGKILL);
                return 0;
            });
        try {
            work();
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    struct rusage used {};
    if (child < 0 || ::wait4(child, &status, 0, &used) != child)
        return -1;
    if (usage)
        *usage = used;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        return SIGKILL;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

// Whether work, run in a child process, was killed just before its nth
// file call; false when it made fewer calls and ended.
inline bool KilledAtCall(int nth, const std::function<void()>& work)
{
    return RunInChild(work, nth) == SIGKILL;
}
