#pragma once

#include <string>

class CFile;
class CHtmlElement;

// The output context of one HTML file: the file the lines go to and the
// current nesting depth. The writer neither opens nor closes the file.
class CHtmlWriter
{
public:
    explicit CHtmlWriter(CFile& file) : m_pFile(file) {}
    virtual ~CHtmlWriter() = default;

    CHtmlWriter(const CHtmlWriter&) = delete;
    CHtmlWriter& operator=(const CHtmlWriter&) = delete;

    // Depth tabs, the text and one LF, handed to the file in a single write
    // so that everything written before a failure is already in the file.
    void WriteLine(std::string text);

    int GetDepth() const { return m_nDepth; }

private:
    friend class CHtmlElement;

    CFile& m_pFile;
    int m_nDepth = 0;
};
