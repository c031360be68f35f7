#include "HtmlWriter.h"

void CHtmlWriter::WriteLine(std::string_view text)
{
    m_strText.append(static_cast<std::size_t>(m_nDepth), '\t');
    m_strText += text;
    m_strText += '\n';
}
