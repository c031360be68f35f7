#include "HtmlElement.h"

#include "HtmlWriter.h"

#include <exception>
#include <utility>

CHtmlElement::CHtmlElement(CHtmlWriter& writer, std::string tag, std::string cssClass,
                           std::string attributes, std::string text)
    : m_pWriter(&writer), m_strTag(std::move(tag)), m_nUncaught(std::uncaught_exceptions())
{
    std::string start = "<" + m_strTag;
    if (!cssClass.empty())
        start += " class=\"" + cssClass + "\"";
    if (!attributes.empty())
        start += " " + attributes;
    start += ">";
    writer.WriteLine(start);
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

CHtmlElement::~CHtmlElement() noexcept(false)
{
    --m_pWriter->m_nDepth;
    // A page left through a failure is thrown away whole: its end tags do
    // not matter, and a second throw during unwinding would end the program.
    if (m_bEndTag && std::uncaught_exceptions() <= m_nUncaught)
        m_pWriter->WriteLine("</" + m_strTag + ">");
}
