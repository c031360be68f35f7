#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

// What a publishing run has to tell the user, collected while it works and
// shown once, by the command that started it.
enum class DiagnosticKind {
    // Errors: the run stopped, or never started.
    incomplete,     // a required page field is empty; nothing was written
    conflict,       // the plan found a page that would harm a file; nothing was written
    fileError,      // a page could not be written; the run stopped there
    // Warnings: the pages were written, but will show something broken.
    missingInput,   // a picture, style sheet or icon is not there
    missingThumbnail, // a picture's thumbnail is not there (it can be made); names it, then its picture
    noCommonFolder, // no relative link between two files; the link is empty
    thumbnailClash, // a picture's thumbnail is another file of the gallery (a picture, say)
    pictureFailed,  // a picture of an exported site could not be read by the image module (it is left out)
    unreadablePicture, // a picture whose thumbnail is missing cannot be read, so none can be made of it
};

struct Diagnostic
{
    DiagnosticKind kind;
    std::vector<std::string> files; // the files it names, in the order named
    std::string cause;              // why, in a few words (the system's reason for a file error)
    std::string text;               // the whole message as the user reads it

    bool IsError() const { return kind <= DiagnosticKind::fileError; }
};

class CPublishReport
{
public:
    // Each warning is kept once, however often the run meets it.
    void Add(Diagnostic diagnostic);

    const std::vector<Diagnostic>& Items() const { return m_items; }
    // Forgets what was added after the first count items, as if never met.
    void Rewind(std::size_t count);
    std::vector<Diagnostic> Take() { return std::move(m_items); }

    // The written messages, with what they name.
    void NoCommonFolder(const std::string& from, const std::string& to);

private:
    std::vector<Diagnostic> m_items;
    std::unordered_set<std::string> m_seenWarnings;
};
