#include "HtmlAnchor.h"

CHtmlAnchor::CHtmlAnchor(CHtmlWriter& writer, const std::string& href)
    : CHtmlElement(writer, "A", "", "HREF=\"" + href + "\"", "")
{
}
