#pragma once

#include "framework/File.h"

#include <utility>

// Installs a CFile fault hook (none by default) and clears it however the
// test ends, so one failing case cannot leave faults behind for the next.
class FaultHookScope
{
public:
    explicit FaultHookScope(CFile::FaultHook hook = {}) { CFile::SetFaultHook(std::move(hook)); }
    ~FaultHookScope() { CFile::SetFaultHook({}); }
    FaultHookScope(const FaultHookScope&) = delete;
    FaultHookScope& operator=(const FaultHookScope&) = delete;
};
