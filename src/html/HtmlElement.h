#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

class CHtmlWriter;

// One element in the course of being written: construction writes the start
// tag (and a text line, if given) and deepens the writer; destruction
// restores the depth and writes the end tag. Attribute values and texts go
// out verbatim.
class CHtmlElement
{
public:
    CHtmlElement(CHtmlWriter& writer, std::string_view tag, std::string_view cssClass,
                 std::string_view attributes, std::string_view text);
    // Throws when memory runs out for the end tag.
    virtual ~CHtmlElement() noexcept(false);

    CHtmlElement(const CHtmlElement&) = delete;
    CHtmlElement& operator=(const CHtmlElement&) = delete;

protected:
    // <tag name="value" ...>: the values go straight into the page, with no
    // attribute text made for them first.
    using Attribute = std::pair<std::string_view, std::string_view>;
    CHtmlElement(CHtmlWriter& writer, std::string_view tag, std::initializer_list<Attribute> attributes);

    bool m_bEndTag = true;

private:
    CHtmlWriter* m_pWriter;
    std::string m_strTag;
    // Exceptions in flight at construction: more at destruction means the
    // scope is being left through a failure.
    int m_nUncaught;
};
