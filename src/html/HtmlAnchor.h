#pragma once

#include "html/HtmlElement.h"

// <A HREF="href"> ... </A>. The href is written as given; callers encode
// links made from paths first (EncodeLink).
class CHtmlAnchor : public CHtmlElement
{
public:
    CHtmlAnchor(CHtmlWriter& writer, std::string_view href);
};
