#pragma once

#include "TempDir.h"

#include <cstdlib>
#include <optional>
#include <string>

// The user's cache folder, where the programs keep their records, is a
// test folder while this lives.
class CacheHomeScope
{
public:
    explicit CacheHomeScope(const TempDir& cache)
    {
        if (const char* was = std::getenv("XDG_CACHE_HOME"))
            m_previous = was;
        ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    }
    ~CacheHomeScope()
    {
        if (m_previous)
            ::setenv("XDG_CACHE_HOME", m_previous->c_str(), 1);
        else
            ::unsetenv("XDG_CACHE_HOME");
    }
    CacheHomeScope(const CacheHomeScope&) = delete;
    CacheHomeScope& operator=(const CacheHomeScope&) = delete;

private:
    std::optional<std::string> m_previous;
};
