#pragma once

#include <functional>

// The local calendar date. Tests fix the clock through SetClock so that
// dated output can be compared byte for byte.
struct LocalDate
{
    int day = 1;   // 1..31
    int month = 1; // 1..12
    int year = 1970;
};

LocalDate GetLocalDate();

// Replaces the clock; an empty function restores the system clock.
void SetLocalDateSource(std::function<LocalDate()> source);
