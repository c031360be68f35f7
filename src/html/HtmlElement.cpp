#include "html/HtmlElement.h"

#include "html/HtmlWriter.h"

#include <exception>

namespace {

constexpr std::string_view kClassStart = " class=\"";

} // namespace

CHtmlElement::CHtmlElement(CHtmlWriter& writer, std::string_view tag, std::string_view cssClass,
                           std::string_view attributes, std::string_view text)
    : m_pWriter(&writer), m_strTag(tag), m_nUncaught(std::uncaught_exceptions())
{
    // <tag class="cssClass" attributes>
    std::size_t length = tag.size() + 3;
    if (!cssClass.empty())
        length += kClassStart.size() + cssClass.size() + 1;
    if (!attributes.empty())
        length += attributes.size() + 1;
    char* at = writer.AddLine(length);
    *at++ = '<';
    at = CHtmlWriter::Put(at, tag);
    if (!cssClass.empty()) {
        at = CHtmlWriter::Put(at, kClassStart);
        at = CHtmlWriter::Put(at, cssClass);
        *at++ = '"';
    }
    if (!attributes.empty()) {
        *at++ = ' ';
        at = CHtmlWriter::Put(at, attributes);
    }
    CHtmlWriter::Put(at, ">\n");
    ++writer.m_nDepth;
    if (!text.empty()) {
        // A half-built element gets no destructor call: undo the deepening
        // here so the writer's depth stays true if memory runs out.
        try {
            writer.WriteLine(text);
        } catch (...) {
            --writer.m_nDepth;
            throw;
        }
    }
}

CHtmlElement::CHtmlElement(CHtmlWriter& writer, std::string_view tag, std::initializer_list<Attribute> attributes)
    : m_pWriter(&writer), m_strTag(tag), m_nUncaught(std::uncaught_exceptions())
{
    // <tag name="value" ...>
    std::size_t length = tag.size() + 3;
    for (const auto& [name, value] : attributes)
        length += name.size() + value.size() + 4;
    char* at = writer.AddLine(length);
    *at++ = '<';
    at = CHtmlWriter::Put(at, tag);
    for (const auto& [name, value] : attributes) {
        *at++ = ' ';
        at = CHtmlWriter::Put(at, name);
        at = CHtmlWriter::Put(at, "=\"");
        at = CHtmlWriter::Put(at, value);
        *at++ = '"';
    }
    CHtmlWriter::Put(at, ">\n");
    ++writer.m_nDepth;
}

CHtmlElement::~CHtmlElement() noexcept(false)
{
    --m_pWriter->m_nDepth;
    // A page left through a failure is thrown away whole: its end tags do
    // not matter, and a second throw during unwinding would end the program.
    if (m_bEndTag && std::uncaught_exceptions() <= m_nUncaught) {
        char* at = m_pWriter->AddLine(m_strTag.size() + 4);
        at = CHtmlWriter::Put(at, "</");
        at = CHtmlWriter::Put(at, m_strTag);
        CHtmlWriter::Put(at, ">\n");
    }
}
