#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CPageInfo;
class CPublishReport;
struct stat;

// What a file's status says about its content: while the same file (device
// and inode) has the same size and times, nothing has written it. The
// change time cannot be set back by a program, so a file written and then
// given its old modification time again still shows as changed.
struct FileStamp
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::uint32_t mode = 0; // type and permissions
    std::int64_t modified = 0; // nanoseconds since 1970
    std::int64_t changed = 0;  // nanoseconds since 1970

    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const struct stat& st);
// The coarse real-time clock that stamps files, in nanoseconds since 1970.
std::int64_t FileClockNow();


// A picture whose thumbnail ("tn_" beside it) is another file of the
// gallery: a picture, the document, the style sheet or an icon. Making the
// thumbnail would replace that file.
struct ThumbnailClash
{
    int picture;           // the entry
    std::string thumbnail; // its thumbnail's path
    std::string file;      // what the thumbnail is: "the picture PATH"
    std::string text;      // the whole warning as the user reads it
};

// Every page a publishing run would write, worked out before the first
// write, and what stands at each page's path now.
struct PlannedPage
{
    enum class Kind { gallery, allImages, slide };
    // What the path names now, seen without following a symbolic link
    // (anything else there refuses the run).
    enum class Existing { none, regularFile, symbolicLink };

    Kind kind;
    int picture = -1; // the slide page's entry in the picture list
    std::string path;
    Existing existing = Existing::none;
};

// A folder a plan read, as it stood then: its stamp, taken just before it
// was listed, and a digest of what it held besides the run's own pages and
// the temporaries of new files.
struct ListedFolder
{
    std::string path;
    int error = 0; // errno of its stat, 0 when stamp holds
    FileStamp stamp;
    std::int64_t listedAt = 0; // FileClockNow() as it was stamped
    std::uint64_t contents = 0;
    // The names of the run's pages in it and of the document's file, in
    // order: left out of contents.
    std::vector<std::string> pages;
};

// What a plan's findings rest on: the folders it read. When exact, it read
// nothing else, so while none of those folders changes (the same folder,
// with the same times: adding, removing or renaming a file in a folder
// changes its times) a new plan would find the same.
struct PlanBasis
{
    std::vector<ListedFolder> folders;
    bool exact = true;
};

// The digest a plan would take of folder now (ListedFolder::contents), its
// pages left out; nothing when it cannot be listed.
std::optional<std::uint64_t> DigestFolderNow(const ListedFolder& folder);

// Plans the pages of page, in the order they are written: the gallery page,
// the all-images page (if named), then one slide page per picture in list
// order. A picture listed more than once gets its page at its last entry,
// the page that would have stood at the end anyway.
//
// Looks at every page and every file the pages need (documentPath, when not
// empty, the pictures, thumbnails, style sheet and icons) and adds to report
//  - a conflict when two pages are one file, a page is one of those files,
//    or a page's path holds something other than a file or a symbolic link;
//  - a warning for each file the pages need that is not there;
//  - a warning for each thumbnail that is another file of the gallery.
// Two paths are one file when they are equal once made absolute and
// lexically normal, or when both exist and are the same device and inode.
// Nothing is written. With basis, says what the findings rest on; with
// leftovers, which temporary files that earlier runs left (when killed)
// stand in the folders of the pages (CFileReplacement::kNewFileTag).
std::vector<PlannedPage> PlanPublishing(const CPageInfo& page, const std::string& documentPath,
                                        CPublishReport& report, PlanBasis* basis = nullptr,
                                        std::vector<std::string>* leftovers = nullptr);

// The thumbnails of page that are other files of the gallery, found as
// PlanPublishing finds them: what making thumbnails must leave alone.
std::vector<ThumbnailClash> FindThumbnailClashes(const CPageInfo& page, const std::string& documentPath);
