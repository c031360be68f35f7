/*
 * Turns hex text and integers into byte strings for building and checking binary files. The
 * results are std::string values that may contain zero bytes, so they can be joined with + to text
 * and to each other.
 */
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

// "FF FE 41" -> the three bytes; spaces are ignored. Keeps the byte tables of
// the tests readable next to the dumps they come from.
inline std::string Hex(std::string_view text)
{
    std::string out;
    // Holds the first digit of a pair, or -1 between pairs: "FE" stores 15, then pushes 15 * 16 +
    // 14 = 254.
    int high = -1;
    for (const char c : text) {
        if (c == ' ')
            continue;
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else
            throw std::invalid_argument("not a hex digit");
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<char>(high * 16 + v));
            high = -1;
        }
    }
    if (high >= 0)
        throw std::invalid_argument("odd number of hex digits");
    return out;
}

inline std::string LeWord(std::uint16_t v)
{
    // Low byte first: 0x1234 gives 34 12. The braces build a string of two characters.
    return { static_cast<char>(v & 0xFF), static_cast<char>(v >> 8) };
}

inline std::string LeDWord(std::uint32_t v)
{
    // The cast drops the upper half, which the shift then supplies.
    return LeWord(static_cast<std::uint16_t>(v)) + LeWord(static_cast<std::uint16_t>(v >> 16));
}

inline std::string LeQWord(std::uint64_t v)
{
    return LeDWord(static_cast<std::uint32_t>(v)) + LeDWord(static_cast<std::uint32_t>(v >> 32));
}
