#pragma once

#include "framework/File.h"

#include <optional>
#include <string>
#include <string_view>

// A new version of a file, written to a temporary file in the same folder
// and renamed over the old one only when it is complete: until Commit the
// old file stays whole, and a failure or an early end leaves no temporary
// file behind. Whatever stands at the target's name (a file, or a symbolic
// link, which is replaced and never written through) is replaced by the
// rename alone.
class CFileReplacement
{
public:
    // Creates the temporary file ".NAME.TAGXXXXXX" beside target; a regular
    // file at target lends its permissions, anything else gives those of a
    // new file. Failures are reported against target.
    // A caller that knows the mode of the file at target passes it.
    explicit CFileReplacement(std::string target, std::string_view tag = {},
                              std::optional<unsigned> targetMode = std::nullopt);
    ~CFileReplacement();

    CFileReplacement(const CFileReplacement&) = delete;
    CFileReplacement& operator=(const CFileReplacement&) = delete;

    CFile& File() { return m_file; }
    const std::string& GetTarget() const { return m_strTarget; }

    // Closes the temporary file and renames it over the target. A durable
    // commit first pushes the bytes to the device and afterwards the folder
    // entry too, so the new version survives a power cut.
    void Commit(bool durable);

    // Removes the temporaries that replacements of target with this tag
    // left behind when their process was killed. Only safe while no other
    // replacement of target with the tag can be under way (under a lock).
    static void RemoveLeftovers(const std::string& target, std::string_view tag);

private:
    void Discard() noexcept;

    CFile m_file;
    std::string m_strTarget;
    std::string m_strTemporary; // empty once renamed or removed
};
