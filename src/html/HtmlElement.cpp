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
    writer.WriteLine(std::move(start));
    ++writer.m_nDepth;
    if (!text.empty()) {
        // A half-built element gets no destructor call: undo the deepening
        // here so the writer's depth stays true after a failure.
        try {
            writer.WriteLine(std::move(text));
        } catch (...) {
            --writer.m_nDepth;
            throw;
        }
    }
}

CHtmlElement::~CHtmlElement() noexcept(false)
{
    --m_pWriter->m_nDepth;
    // During unwinding a second throw would end the program; the failure that
    // is already travelling is the one the command reports.
    if (m_bEndTag && std::uncaught_exceptions() <= m_nUncaught)
        m_pWriter->WriteLine("</" + m_strTag + ">");
}
