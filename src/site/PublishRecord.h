#pragma once

#include "framework/Sha256.h"
#include "site/PublishPlan.h"
#include "html/PublishReport.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CPageInfo;

// The stamp of what path names, not followed when it is a symbolic link.
std::optional<FileStamp> StampOfPath(const std::string& path);

// Files that come folder by folder: the folder of the last one is kept
// open, and a file in it is reached from there, without the system walking
// the folder's path again for each.
class FolderAtHand
{
public:
    FolderAtHand() = default;
    ~FolderAtHand();
    FolderAtHand(const FolderAtHand&) = delete;
    FolderAtHand& operator=(const FolderAtHand&) = delete;

    // The folder to reach path from (an open folder, or the current one,
    // CFile::kCurrentFolder) and the name of path in it; the name lives as
    // long as path.
    std::pair<int, const char*> Reach(const std::string& path);
    // The stamp of what path names, as StampOfPath gives it.
    std::optional<FileStamp> StampOf(const std::string& path);

private:
    std::string m_folder;
    int m_fd = -1; // m_folder's, or -1 when it could not be opened
};

// Everything a run's pages and plan depend on besides the file system (the
// program's version, the document's file, the current folder, relative
// paths being resolved against it, the footer's date and every page field
// and picture), in short.
struct InputsDigest
{
    Sha256::Digest hash {};
    // What the plan's findings rest on besides the folders it read: the
    // program, the document's file, the current folder and every path (of
    // the pages, pictures, thumbnails, style sheet and icons); no caption,
    // no text field, no date.
    Sha256::Digest plan {};
    // What every slide page shows besides its own picture and neighbours:
    // the program, the current folder, the footer and the page fields.
    Sha256::Digest slides {};
    // The most bytes a record of a run on these inputs can hold: a larger
    // file is no record of theirs, and is not read.
    std::uint64_t recordLimit = 0;
};

InputsDigest DigestInputs(const CPageInfo& page, const std::string& documentPath);

// A digest of exactly what the page of kind (of the entry picture, for a
// slide page) is built from, the first 64 bits of a SHA-256: a slide page's
// caption, its picture's and neighbours' paths and inputs.slides; for the
// gallery and all-images pages, all of inputs.hash.
std::uint64_t DigestPageContent(const CPageInfo& page, const InputsDigest& inputs, PlannedPage::Kind kind,
                                int picture);

// What made the pages besides the version: a fingerprint of the sources of
// the page writers, the plan and the record, made at build time and part
// of every run's inputs. So a record of another build of the same version
// (a development build, a package rebuilt with a change) answers no run.
std::string_view PageWritersFingerprint();
// Stands in another build's writers, for tests; empty for this build's own.
void SetPageWritersFingerprint(std::string fingerprint);

// What a publishing run that published every page found and left: the
// inputs it was given, the folders its plan rested on, the stamp and content
// digest of every page after the run and the warnings it gave. While all of
// that still holds, publishing again would build the same bytes into the
// same files and warn the same, so the run can be answered from the record
// without building or reading a page. While the plan's inputs and folders
// hold, the plan's findings and the warnings hold; only the pages whose
// content digest or stamp differs are built then.
//
// The record is a cache of the user's: it lives outside the site, losing it
// costs one slower run, and any doubt (a changed input, folder or page, a
// record from another version, a damaged file) sends the run the long way.
// Records nobody uses any more are pruned (RecordFolderHold).
struct PublishRecord
{
    struct Folder
    {
        std::string path;
        int error = 0; // errno of stat, 0 when stamp holds
        FileStamp stamp;
        std::uint64_t contents = 0; // ListedFolder::contents, as the plan read them
    };
    // A page's path is not kept: while the inputs hold, the document gives
    // it again (PathOfPage).
    struct Page
    {
        PlannedPage::Kind kind = PlannedPage::Kind::slide;
        int picture = -1;
        FileStamp stamp;
        std::uint32_t folder = 0; // its place in folders
        std::uint64_t content = 0; // DigestPageContent
    };

    Sha256::Digest inputs {}; // the run's, DigestInputs
    Sha256::Digest plan {};   // InputsDigest::plan
    // The file the record serves, made absolute: the document's, or for a
    // document never saved (which has no file) the gallery page, whose
    // stamp the record needs to answer any run. Once it is gone, the
    // record will answer none.
    std::string document;
    std::int64_t taken = 0; // when the record was made, as the file system's clock tells it
    std::vector<Folder> folders;
    std::vector<Page> pages;
    std::vector<Diagnostic> warnings;
    // When the record was last written or used: its file's modification
    // time when it was loaded (not kept in the file itself).
    std::int64_t used = 0;

    // Best effort: a cache that cannot be written is not worth a failure.
    void Save(const std::string& file) const;
    // Nothing when the file is missing, larger than limit (told by its
    // status, before a byte is read) or damaged, or when stillHolds, asked
    // once the inputs and the folders are read and before the pages (most
    // of the record) are, says the record no longer holds.
    static std::optional<PublishRecord> Load(const std::string& file, std::uint64_t limit,
                                             const std::function<bool(const PublishRecord&)>& stillHolds = {});
    // Tells pruning that the loaded record at file was used now. Its time
    // is set at most once a day: pruning counts in days, and an unchanged
    // run thus writes nothing, not even to the cache.
    void MarkUsed(const std::string& file) const;
};

// A run's hold on the folder of its record, from before the record is read
// until the next one is kept (a shared lock on the folder's marker file,
// "last-pruned"). Pruning takes the marker's lock alone, so it never
// removes a record while a run uses the folder, nor while one writes its
// record there.
//
// Pruning is done by a publishing run when the marker says it was last
// done a day ago or more (one look at the marker's status), and only when
// no other run holds the folder: it removes the records not used for 90
// days, those whose document (PublishRecord::document) is gone, and the
// temporaries of records that a run killed while writing left a day ago or
// more. It looks only at regular files in the folder named as records or
// as their temporaries, never follows a link, and leaves a record whose
// format it does not know to age out.
class RecordFolderHold
{
public:
    // Holds the folder of recordFile (nothing for an empty one). With
    // prune (a publishing run) prunes it first when that is due; without
    // (a check) makes no folder or marker where there is none.
    RecordFolderHold(const std::string& recordFile, bool prune);
    ~RecordFolderHold();
    RecordFolderHold(const RecordFolderHold&) = delete;
    RecordFolderHold& operator=(const RecordFolderHold&) = delete;

    // Whether the run may read and keep its record: false for no record
    // file, or when pruning held the folder longer than a run waits.
    bool Usable() const { return m_usable; }

private:
    int m_fd = -1; // the marker's, locked
    bool m_usable = false;
};

// Puts into path the path of the page kind (of the entry picture, for a
// slide page), as the plan gives it; false when the document has no such
// page. The path's memory is used again from page to page.
bool PathOfPage(const CPageInfo& page, PlannedPage::Kind kind, int picture, std::string& path);

// The folder's stamp as stat (following links) gives it, for a record.
PublishRecord::Folder FolderStateOf(const std::string& path);

// Whether the page stamps of the folders' file systems change with every
// write: on a file system that keeps coarse times (seconds or two) a page
// written twice within one tick looks unchanged, so no record is kept.
bool KeepsFineTimes(const std::vector<PublishRecord::Folder>& folders);

// The record of publishing the gallery page at galleryPath, in the user's
// cache folder ($XDG_CACHE_HOME, or ~/.cache): "lumigrove/published/" and a
// name made from the page's full path. Empty when there is no home.
std::string PublishRecordFile(const std::string& galleryPath);


