#pragma once

#include "html/HtmlElement.h"

// <IMG SRC="src" ALT="alt">, without an end tag, and with lazy
// LOADING="lazy" after them, so a browser fetches the picture only when it
// comes near the screen. It still counts as one level of nesting while it
// is alive. alt must be safe inside the quotes already (MakeAltText).
class CHtmlImage : public CHtmlElement
{
public:
    CHtmlImage(CHtmlWriter& writer, std::string_view src, std::string_view alt, bool lazy = false);
};
