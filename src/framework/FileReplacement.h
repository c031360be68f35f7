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
    // Creates the temporary file ".NAME.TAGXXXXXX" beside target (held
    // while it is written, see CFile::CreateUnique); a regular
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

    // The tag of the temporaries of new files (CFile::StartNewFile): pages,
    // thumbnails and the starter style. A sweep takes only those, so a
    // document's or a record's temporaries are left to their own.
    static constexpr std::string_view kNewFileTag = "lumigrove-";

    // The name of target's temporaries, ".NAME.TAGXXXXXX", beside it, its
    // "XXXXXX" still to be made unique.
    static std::string TemporaryPattern(const std::string& target, std::string_view tag);
    // Whether name (without a folder) is a temporary of any file, with tag.
    static bool IsTemporaryName(std::string_view name, std::string_view tag);

    // Removes the temporary file at path unless a live writer holds it (a
    // file system that makes no file without a name gives new files a
    // temporary name, held while written); anything but a regular file is
    // left alone. A temporary that holds a complete new file for the moment
    // it takes to rename it is not held: its writer, which still has the
    // file open, puts it in again.
    static void RemoveLeftover(const std::string& path);
    // Removes the temporaries with tag in folder that no live writer holds.
    static void RemoveLeftoversIn(const std::string& folder, std::string_view tag);
    // Removes the temporaries of target with tag that no live writer holds.
    static void RemoveLeftovers(const std::string& target, std::string_view tag);

private:
    void Discard() noexcept;

    CFile m_file;
    std::string m_strTarget;
    std::string m_strTemporary; // empty once renamed or removed
};
