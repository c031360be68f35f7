#pragma once

#include <string>
#include <string_view>

class CHtmlElement;

// The text of one HTML page in the making, and the current nesting depth.
// Pages are built whole in memory, so that a page file is replaced in one
// step or not at all, and an unchanged page can be recognised.
class CHtmlWriter
{
public:
    CHtmlWriter() = default;
    virtual ~CHtmlWriter() = default;

    CHtmlWriter(const CHtmlWriter&) = delete;
    CHtmlWriter& operator=(const CHtmlWriter&) = delete;

    // Depth tabs, the text and one LF.
    void WriteLine(std::string_view text);

    int GetDepth() const { return m_nDepth; }
    const std::string& GetText() const { return m_strText; }
    std::string TakeText() { return std::move(m_strText); }

private:
    friend class CHtmlElement;

    std::string m_strText;
    int m_nDepth = 0;
};
