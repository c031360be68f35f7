#pragma once

#include <algorithm>
#include <cstddef>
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
    // Builds into the memory of a page taken before (its text is dropped),
    // so that pages built one after another need no new memory each.
    explicit CHtmlWriter(std::string memory) : m_strText(std::move(memory)) { m_strText.clear(); }
    virtual ~CHtmlWriter() = default;

    CHtmlWriter(const CHtmlWriter&) = delete;
    CHtmlWriter& operator=(const CHtmlWriter&) = delete;

    // Depth tabs, the text and one LF.
    void WriteLine(std::string_view text);

    // Memory for a page of about this many bytes, taken at once rather than
    // grown into.
    void Reserve(std::size_t bytes);

    int GetDepth() const { return m_nDepth; }
    // The text so far, valid until the next write.
    std::string_view GetText() const { return std::string_view(m_strText).substr(0, m_nLength); }
    std::string TakeText();

private:
    friend class CHtmlElement;

    // Lines are indented by copying this many tabs at once, whatever the
    // depth up to it.
    static constexpr std::string_view kTabs = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";

    // Adds a line of depth tabs and n more bytes, for the caller to fill in
    // at the place returned; the line's LF is one of those bytes.
    char* AddLine(std::size_t n)
    {
        const auto depth = static_cast<std::size_t>(m_nDepth);
        const std::size_t length = depth + n;
        if (m_strText.size() - m_nLength < std::max(length, kTabs.size()))
            MakeRoom(std::max(length, kTabs.size()));
        char* const line = m_strText.data() + m_nLength;
        m_nLength += length;
        if (depth <= kTabs.size())
            kTabs.copy(line, kTabs.size());
        else
            std::char_traits<char>::assign(line, depth, '\t');
        return line + depth;
    }

    // Copies text to at, in a line made with room for it, and returns where
    // it ends.
    static char* Put(char* at, std::string_view text)
    {
        std::char_traits<char>::copy(at, text.data(), text.size());
        return at + text.size();
    }

    // At least n bytes of room after the text.
    void MakeRoom(std::size_t n);

    // The text is the first m_nLength bytes; the bytes after them are room
    // made ahead, so that adding a line costs little more than copying its
    // bytes. Taking the text cuts the room off.
    std::string m_strText;
    std::size_t m_nLength = 0;
    int m_nDepth = 0;
};
