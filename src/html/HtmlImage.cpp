#include "HtmlImage.h"

CHtmlImage::CHtmlImage(CHtmlWriter& writer, const std::string& src)
    : CHtmlElement(writer, "IMG", "", "SRC=\"" + src + "\"", "")
{
    m_bEndTag = false;
}
