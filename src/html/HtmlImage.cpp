/*
 * Writes an image's single tag at construction.
 */
#include "html/HtmlImage.h"

CHtmlImage::CHtmlImage(CHtmlWriter& writer, std::string_view src)
    : CHtmlElement(writer, "IMG", "SRC", src)
{
    // The base destructor tests this before writing "</IMG>".
    m_bEndTag = false;
}
