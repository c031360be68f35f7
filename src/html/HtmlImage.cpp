/*
 * Writes an IMG start tag through the base constructor, then switches off the end tag, which HTML
 * forbids for IMG.
 */
#include "html/HtmlImage.h"

CHtmlImage::CHtmlImage(CHtmlWriter& writer, std::string_view src, std::string_view alt, bool lazy)
    : CHtmlElement(writer, "IMG",
                   lazy ? std::initializer_list<Attribute> { { "SRC", src }, { "ALT", alt }, { "LOADING", "lazy" } }
                        : std::initializer_list<Attribute> { { "SRC", src }, { "ALT", alt } })
{
    m_bEndTag = false;
}
