#include "html/HtmlWriter.h"

namespace {

// Room is made a little at a time, not the whole reserve at once: making it
// means filling it.
constexpr std::size_t kRoomStep = 256;

} // namespace

void CHtmlWriter::Reserve(std::size_t bytes)
{
    m_strText.reserve(bytes);
}

std::string CHtmlWriter::TakeText()
{
    m_strText.resize(m_nLength);
    m_nLength = 0;
    return std::move(m_strText);
}

void CHtmlWriter::MakeRoom(std::size_t n)
{
    const std::size_t size = m_nLength + std::max(n, kRoomStep);
    // Doubling keeps a long page's copying linear in its length.
    if (size > m_strText.capacity())
        m_strText.reserve(std::max(size, 2 * m_strText.capacity()));
    m_strText.resize(size);
}

void CHtmlWriter::WriteLine(std::string_view text)
{
    char* at = AddLine(text.size() + 1);
    at = Put(at, text);
    *at = '\n';
}
