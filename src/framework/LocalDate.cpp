/*
 * Answers date queries from one process-wide replaceable function, or from the system clock while
 * that function is empty.
 */
#include "framework/LocalDate.h"

#include <ctime>

namespace {

std::function<LocalDate()>& Source()
{
    static std::function<LocalDate()> source;
    return source;
}

} // namespace

LocalDate GetLocalDate()
{
    if (auto& source = Source())
        return source();
    const std::time_t now = std::time(nullptr);
    std::tm tm {};
    localtime_r(&now, &tm);
    // tm_mon counts from 0 and tm_year from 1900, so 0 and 70 become 1 and 1970.
    return LocalDate { tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900 };
}

void SetLocalDateSource(std::function<LocalDate()> source)
{
    Source() = std::move(source);
}
