#include "HtmlWriter.h"

#include "File.h"

void CHtmlWriter::WriteLine(std::string text)
{
    std::string line;
    line.reserve(static_cast<std::size_t>(m_nDepth) + text.size() + 1);
    line.append(static_cast<std::size_t>(m_nDepth), '\t');
    line += text;
    line += '\n';
    m_pFile.Write(line.data(), line.size());
}
