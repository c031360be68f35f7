#pragma once

#include "html/HtmlElement.h"

// <IMG SRC="src">, without an end tag. It still counts as one level of
// nesting while it is alive.
class CHtmlImage : public CHtmlElement
{
public:
    CHtmlImage(CHtmlWriter& writer, std::string_view src);
};
