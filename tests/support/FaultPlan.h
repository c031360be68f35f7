#pragma once

#include "FaultHookScope.h"
#include "framework/File.h"

#include <csignal>
#include <functional>
#include <string>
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

// Runs work in a child process that is killed (SIGKILL: no clean-up of any
// kind) just before its nth file call (from 1), whatever the call is. True
// when it was killed there; false when work made fewer calls and ended.
inline bool KilledAtCall(int nth, const std::function<void()>& work)
{
    const pid_t child = ::fork();
    if (child == 0) {
        int seen = 0;
        CFile::SetFaultHook([&seen, nth](CFile::Op, const std::string&) {
            if (++seen == nth)
                ::raise(SIGKILL);
            return 0;
        });
        try {
            work();
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}
