#include "html/HtmlAnchor.h"

CHtmlAnchor::CHtmlAnchor(CHtmlWriter& writer, std::string_view href)
    : CHtmlElement(writer, "A", { { "HREF", href } })
{
}
