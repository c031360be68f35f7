#pragma once

#include <string>

class CHtmlWriter;

// One element in the course of being written: construction writes the start
// tag (and a text line, if given) and deepens the writer; destruction
// restores the depth and writes the end tag. Attribute values and texts go
// out verbatim.
class CHtmlElement
{
public:
    CHtmlElement(CHtmlWriter& writer, std::string tag, std::string cssClass,
                 std::string attributes, std::string text);
    // Throws when memory runs out for the end tag.
    virtual ~CHtmlElement() noexcept(false);

    CHtmlElement(const CHtmlElement&) = delete;
    CHtmlElement& operator=(const CHtmlElement&) = delete;

protected:
    bool m_bEndTag = true;

private:
    CHtmlWriter* m_pWriter;
    std::string m_strTag;
    // Exceptions in flight at construction: more at destruction means the
    // scope is being left through a failure.
    int m_nUncaught;
};
