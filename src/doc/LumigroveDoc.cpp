/*
 * Edits, sorts, re-paths and publishes one gallery, whose whole state is the page record
 * m_pageInfo. Picture edits check positions against the current count before touching the list.
 * Inserting, taking, swapping and moving send a preview hint and set the modified flag first, then
 * change the list and report through ListEdited; sorts and captions change the record, tell the
 * views, then set the flag. Page fields go through SetField, which ignores equal values.
 * Publishing, export and thumbnail making are const: they hand the record to the site and imaging
 * functions and return their results.
 */
#include "doc/LumigroveDoc.h"

#include "doc/PictureOrder.h"

#include "framework/Archive.h"
#include "framework/Mbcs.h"
#include "site/PublishPages.h"
#include "site/PublishPlan.h"
#include "site/PublishRecord.h"
#include "framework/Paths.h"

#include "imaging/PhotoMetadata.h"

#include <algorithm>
#include <sys/stat.h>
#include <stdexcept>
#include <string_view>
#include <unordered_set>

// Pairs with DECLARE_DYNCREATE in the class; creating the document by its runtime class relies on
// the public default constructor.
IMPLEMENT_DYNCREATE(CLumigroveDoc)
IMPLEMENT_DYNAMIC(CListEditHint)

bool CLumigroveDoc::OnNewDocument()
{
    return CDocument::OnNewDocument();
}

void CLumigroveDoc::Serialize(CArchive& ar)
{
    // The class record comes before the page data in the archive, so loading must consume it
    // before m_pageInfo reads its own fields. Changing this order on one side only would shift
    // everything read after it.
    if (ar.IsStoring())
        ar.WriteClass(RUNTIME_CLASS(CPageInfo));
    else
        ar.ReadClass(RUNTIME_CLASS(CPageInfo));
    m_pageInfo.Serialize(ar);
}

// The limit is exclusive, and callers choose it to fit the operation: the count for an existing
// picture, count + 1 for an insert position, count - 1 for a picture that needs a successor. A
// zero or negative limit refuses every index, which is what covers the empty list.
void CLumigroveDoc::CheckIndex(int i, int limit) const
{
    if (i < 0 || i >= limit)
        throw std::out_of_range("picture index out of range");
}

std::string CLumigroveDoc::GetPictureFileName(int i) const
{
    CheckIndex(i, GetPictureCount());
    return m_pageInfo.Picture(i).m_strFileName;
}

std::string CLumigroveDoc::GetPictureCaption(int i) const
{
    CheckIndex(i, GetPictureCount());
    return m_pageInfo.Picture(i).m_strCaption;
}

void CLumigroveDoc::AddPicture(const std::string& path)
{
    InsertPicture(GetPictureCount(), path);
}

void CLumigroveDoc::InsertPicture(int i, const std::string& path)
{
    // The caption keeps whatever a fresh record holds; the position is checked by the overload
    // that takes the record.
    auto picture = std::make_unique<CPictureInfo>();
    picture->m_strFileName = path;
    InsertPicture(i, std::move(picture));
}

void CLumigroveDoc::InsertPicture(int i, std::unique_ptr<CPictureInfo> picture)
{
    // One more than the count, so i == count passes and appends; in an empty list only 0 is
    // accepted.
    CheckIndex(i, GetPictureCount() + 1);
    // The list must never hold a null record: sorting, path collection and thumbnail making
    // dereference the entries without testing them. The test runs before the hint and the flag, so
    // a refused insert leaves no trace.
    if (!picture)
        throw std::invalid_argument("no picture to insert");
    Hint(UpdateHint::HINT_REFRESH_PREVIEW);
    SetModifiedFlag(true);
    auto& pictures = m_pageInfo.m_pictures;
    pictures.insert(pictures.begin() + i, std::move(picture));
    ListEdited(CListEditHint::Kind::added, i);
}

void CLumigroveDoc::RemovePicture(int i)
{
    TakePicture(i);
}

std::unique_ptr<CPictureInfo> CLumigroveDoc::TakePicture(int i)
{
    CheckIndex(i, GetPictureCount());
    Hint(UpdateHint::HINT_REFRESH_PREVIEW);
    SetModifiedFlag(true);
    auto& pictures = m_pageInfo.m_pictures;
    // Ownership leaves the slot before the erase. Erasing first would destroy the record that the
    // caller is meant to get back, caption included.
    std::unique_ptr<CPictureInfo> taken = std::move(pictures[static_cast<std::size_t>(i)]);
    pictures.erase(pictures.begin() + i);
    ListEdited(CListEditHint::Kind::removed, i);
    return taken;
}

void CLumigroveDoc::SwapWithNext(int i)
{
    // The last picture has no successor. With three pictures 0 and 1 are accepted; with one
    // picture or none the limit is 0 or -1 and nothing is.
    CheckIndex(i, GetPictureCount() - 1);
    Hint(UpdateHint::HINT_REFRESH_PREVIEW);
    SetModifiedFlag(true);
    auto& pictures = m_pageInfo.m_pictures;
    // Only the owning pointers trade places, so the records stay at their addresses.
    std::swap(pictures[static_cast<std::size_t>(i)], pictures[static_cast<std::size_t>(i) + 1]);
    ListEdited(CListEditHint::Kind::swapped, i);
}

void CLumigroveDoc::MovePicture(int from, int to)
{
    CheckIndex(from, GetPictureCount());
    CheckIndex(to, GetPictureCount());
    // Moving a picture onto itself is not an edit: no hint is sent and the document is not marked
    // modified.
    if (from == to)
        return;
    Hint(UpdateHint::HINT_REFRESH_PREVIEW);
    SetModifiedFlag(true);
    auto& pictures = m_pageInfo.m_pictures;
    // A rotation by one place over the span between the two positions shifts the pictures in
    // between and leaves the others alone. With A B C D, moving 0 to 2 gives B C A D, and moving 3
    // to 1 gives A D B C. In both directions "to" is the final position of the moved picture.
    const auto first = pictures.begin();
    if (from < to)
        std::rotate(first + from, first + from + 1, first + to + 1);
    else
        std::rotate(first + to, first + from, first + from + 1);
    ListEdited(CListEditHint::Kind::moved, from, to);
}

void CLumigroveDoc::ListEdited(CListEditHint::Kind kind, int i, int to)
{
    // The hint object lives on this stack frame, so a view may read it during the update but must
    // not keep the pointer. For kinds other than moved, "to" stays at its default of -1.
    CListEditHint edit(kind, i, to);
    UpdateAllViews(nullptr, static_cast<long>(UpdateHint::HINT_LIST_EDITED), &edit);
}

namespace {

// A sort key kept beside the record: the path, and the 16 bytes that follow
// the prefix every path shares, as two big-endian numbers (zero-padded).
// Comparing the numbers gives the byte order of that window; only paths
// equal in it are compared in full. Paths in one gallery share long folder
// prefixes, so most comparisons never touch the path bytes themselves.
struct SortEntry
{
    std::uint64_t window[2];
    // A view into the record's own string. It stays valid while records change slots, because the
    // list moves pointers and not the records themselves.
    std::string_view key;
    // Index in the list before the sort, used to fetch the record and to report the order.
    std::size_t position;
};

// Packs eight bytes, first byte highest, so comparing two numbers compares the bytes from left to
// right. For "/p/ab" from 3 the result is 0x6162000000000000: two real bytes, then six zeros past
// the end. The cast to unsigned char matters, since a negative char would sign-extend and
// overwrite the higher bytes.
std::uint64_t BigEndianWindow(std::string_view key, std::size_t from)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i)
        value = (value << 8) | (from + i < key.size() ? static_cast<unsigned char>(key[from + i]) : 0u);
    return value;
}

std::size_t CommonPrefixLength(const std::vector<std::unique_ptr<CPictureInfo>>& pictures)
{
    if (pictures.empty())
        return 0;
    // The candidate starts as the whole first path and can only shrink. For "/p/a1.jpg",
    // "/p/a2.jpg" and "/p/b.jpg" it goes from the full first path to "/p/a" and then to "/p/",
    // giving 3.
    std::string_view prefix = pictures.front()->m_strFileName;
    for (const auto& picture : pictures) {
        const std::string_view key = picture->m_strFileName;
        std::size_t n = 0;
        const std::size_t limit = prefix.size() < key.size() ? prefix.size() : key.size();
        while (n < limit && prefix[n] == key[n])
            ++n;
        prefix = prefix.substr(0, n);
    }
    return prefix.size();
}

int CompareEntries(const SortEntry& a, const SortEntry& b)
{
    for (int i = 0; i < 2; ++i) {
        if (a.window[i] != b.window[i])
            return a.window[i] < b.window[i] ? -1 : 1;
    }
    // Equal windows do not mean equal paths: they may differ after the 16 bytes, and zero padding
    // looks the same as real zero bytes. The full comparison must order paths the same way as the
    // windows do, or the sort would be given an inconsistent ordering.
    return mbcs::Compare(a.key, b.key);
}

} // namespace

std::vector<int> CLumigroveDoc::SortPictures(bool bAscending)
{
    // A stable sort on the byte order of the paths gives exactly the order
    // of repeated neighbour exchanges that never swap equal keys, in
    // O(n log n). Path and caption travel together: the records are put in
    // the order found for their keys.
    auto& pictures = m_pageInfo.m_pictures;
    const std::size_t shared = CommonPrefixLength(pictures);
    std::vector<SortEntry> entries;
    entries.reserve(pictures.size());
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const std::string_view key = pictures[i]->m_strFileName;
        // The second window starts where the first one ends, so together they cover 16 consecutive
        // bytes after the shared prefix.
        entries.push_back(SortEntry { { BigEndianWindow(key, shared), BigEndianWindow(key, shared + 8) }, key, i });
    }
    if (bAscending) {
        std::stable_sort(entries.begin(), entries.end(),
                         [](const SortEntry& a, const SortEntry& b) { return CompareEntries(a, b) < 0; });
    } else {
        // Descending reverses the comparison instead of reversing an ascending result, so equal
        // paths keep their list order in both directions.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const SortEntry& a, const SortEntry& b) { return CompareEntries(a, b) > 0; });
    }
    std::vector<std::unique_ptr<CPictureInfo>> sorted;
    sorted.reserve(pictures.size());
    std::vector<int> order;
    order.reserve(pictures.size());
    for (const SortEntry& entry : entries) {
        // Each position occurs once in entries, so no slot is emptied twice. The old list holds
        // null pointers from here until the swap, and no view may be told before then.
        sorted.push_back(std::move(pictures[entry.position]));
        // For paths c, a, b sorted ascending, order becomes 1, 2, 0: the picture now first was at
        // 1 before.
        order.push_back(static_cast<int>(entry.position));
    }
    pictures.swap(sorted);

    CListEditHint reordered(order);
    UpdateAllViews(nullptr, static_cast<long>(UpdateHint::HINT_REBUILD_LIST), &reordered);
    SetModifiedFlag(true);
    return order;
}

std::vector<int> CLumigroveDoc::SortPicturesNaturally(bool bAscending)
{
    // The order is worked out on a copy of the paths; ReorderPictures does the change, the view
    // update and the modified flag.
    std::vector<int> order = NaturalOrder(GetPaths().pictures, bAscending);
    ReorderPictures(order);
    return order;
}

std::vector<int> CLumigroveDoc::SortPicturesByDate(const std::vector<std::optional<std::int64_t>>& taken,
                                                   bool bAscending)
{
    // The dates are matched to the pictures by position, so they must have been collected from the
    // list in its present order. The paths are passed along with them.
    std::vector<int> order = DateOrder(taken, GetPaths().pictures, bAscending);
    ReorderPictures(order);
    return order;
}

void CLumigroveDoc::ReorderPictures(const std::vector<int>& order)
{
    auto& pictures = m_pageInfo.m_pictures;
    // Checked before any record moves, so an order made for a list of another length changes
    // nothing.
    if (order.size() != pictures.size())
        throw std::invalid_argument("the order does not match the pictures");
    std::vector<std::unique_ptr<CPictureInfo>> reordered;
    reordered.reserve(pictures.size());
    for (int from : order) {
        CheckIndex(from, GetPictureCount());
        if (!pictures[static_cast<std::size_t>(from)])
            throw std::invalid_argument("a position is named twice in the order");
        reordered.push_back(std::move(pictures[static_cast<std::size_t>(from)]));
    }
    pictures.swap(reordered);
    CListEditHint edit(order);
    UpdateAllViews(nullptr, static_cast<long>(UpdateHint::HINT_REBUILD_LIST), &edit);
    SetModifiedFlag(true);
}

void CLumigroveDoc::SetPictureCaption(int i, const std::string& caption)
{
    CheckIndex(i, GetPictureCount());
    // Unlike the page fields, the caption is not compared first: setting the same text again still
    // tells the views and marks the document modified.
    m_pageInfo.Picture(i).m_strCaption = caption;
    CListEditHint edit(CListEditHint::Kind::captioned, i);
    UpdateAllViews(nullptr, static_cast<long>(UpdateHint::HINT_CAPTION_CHANGED), &edit);
    SetModifiedFlag(true);
}

// The shared path for single page fields. The comparison keeps a dialog confirmed without changes
// from marking the document modified. No view is told here.
void CLumigroveDoc::SetField(std::string& field, const std::string& value)
{
    if (mbcs::Compare(field, value) != 0) {
        SetModifiedFlag(true);
        field = value;
    }
}

void CLumigroveDoc::SetHtmlFile(const std::string& value) { SetField(m_pageInfo.m_strHtmlFile, value); }
void CLumigroveDoc::SetStyleSheet(const std::string& value) { SetField(m_pageInfo.m_strStyleSheet, value); }
void CLumigroveDoc::SetPageTitle(const std::string& value) { SetField(m_pageInfo.m_strTitle, value); }
void CLumigroveDoc::SetIntroduction(const std::string& value) { SetField(m_pageInfo.m_strIntroduction, value); }
void CLumigroveDoc::SetBigHtmlFile(const std::string& value) { SetField(m_pageInfo.m_strBigHtmlFile, value); }
void CLumigroveDoc::SetPageField(std::string PageFieldValues::*member, const std::string& value)
{
    SetField(m_pageInfo.*member, value);
}

void CLumigroveDoc::SetPageFields(const PageFields& fields)
{
    // The same member pointer reads the new value and names the target, so a field added to
    // kPageFields is covered without touching this loop.
    for (const PageField& field : kPageFields)
        SetField(m_pageInfo.*field.member, fields.*field.member);
}

void CLumigroveDoc::SetIcons(const std::string& left, const std::string& right, const std::string& home)
{
    // The three icons are compared and stored as one group; a difference in any of them writes all
    // three and sets the flag once.
    if (mbcs::Compare(m_pageInfo.m_strLeftIcon, left) != 0 ||
        mbcs::Compare(m_pageInfo.m_strRightIcon, right) != 0 ||
        mbcs::Compare(m_pageInfo.m_strHomeIcon, home) != 0) {
        SetModifiedFlag(true);
        m_pageInfo.m_strLeftIcon = left;
        m_pageInfo.m_strRightIcon = right;
        m_pageInfo.m_strHomeIcon = home;
    }
}

// ---------------------------------------------------------------- generation

namespace {

// A picture whose thumbnail is missing may be one that cannot be read at
// all, whose thumbnail making it would only fail again: it is told as that
// instead, in the image library's words. Only these pictures are read, their
// headers alone, so a gallery with all its thumbnails pays nothing; one
// already told missing is not told again.
void TellUnreadablePictures(std::vector<Diagnostic>& diagnostics)
{
    // Pictures already reported as missing inputs, looked up by the path in files[0].
    std::unordered_set<std::string> missing;
    for (const Diagnostic& d : diagnostics)
        if (d.kind == DiagnosticKind::missingInput && !d.files.empty())
            missing.insert(d.files[0]);
    std::vector<std::string> pictures;
    std::vector<std::size_t> where;
    for (std::size_t i = 0; i < diagnostics.size(); ++i) {
        const Diagnostic& d = diagnostics[i];
        // For a missing thumbnail the picture's path is files[1], so the size test must come
        // before that access.
        if (d.kind == DiagnosticKind::missingThumbnail && d.files.size() > 1 && !missing.contains(d.files[1])) {
            // The two vectors grow in step: where[k] is the index of the diagnostic that
            // pictures[k] came from.
            pictures.push_back(d.files[1]);
            where.push_back(i);
        }
    }
    if (pictures.empty())
        return;
    const std::vector<PhotoMetadata> read = ReadPhotoMetadata(pictures);
    // Entries are overwritten in place, never added or removed, so the saved indexes stay valid
    // and the diagnostics keep their order and number.
    for (std::size_t k = 0; k < pictures.size(); ++k)
        if (!read[k].readable)
            diagnostics[where[k]] = { DiagnosticKind::unreadablePicture, { pictures[k] }, read[k].cause,
                                      "The picture " + pictures[k] + " cannot be read: " + read[k].cause + "." };
}

} // namespace

PublishResult CLumigroveDoc::Publish(bool checkOnly) const
{
    PublishResult result =
        PublishPages(m_pageInfo, { GetPathName(), checkOnly, PublishRecordFile(m_pageInfo.m_strHtmlFile) });
    // Runs for a check-only pass as well, so both kinds of publishing report unreadable pictures
    // the same way.
    TellUnreadablePictures(result.diagnostics);
    return result;
}

PublishResult CLumigroveDoc::ExportSite(const std::string& dir, ExportOptions options, const ExportProgress& progress,
                                       const std::atomic<bool>* cancel) const
{
    // Options arrives by value, so this replaces any path the caller set without altering the
    // caller's copy.
    options.documentPath = GetPathName();
    // The leading :: is needed because the member of the same name hides the free function inside
    // the class.
    return ::ExportSite(m_pageInfo, dir, options, progress, cancel);
}

// ---------------------------------------------------------------- thumbnails

ThumbnailResult CLumigroveDoc::MakePictureThumbnails(const ThumbnailOptions& options,
                                                     const ThumbnailProgress& progress,
                                                     const std::atomic<bool>* cancel,
                                                     const std::vector<std::string>& leftOut) const
{
    std::vector<std::string> pictures;
    pictures.reserve(m_pageInfo.m_pictures.size());
    // Pictures are matched by their exact file name, so a path in leftOut excludes every list
    // entry that has it.
    for (const auto& picture : m_pageInfo.m_pictures)
        if (std::find(leftOut.begin(), leftOut.end(), picture->m_strFileName) == leftOut.end())
            pictures.push_back(picture->m_strFileName);
    std::vector<ThumbnailFailure> refused;
    // clash.picture is an index into the picture list; the failure carries the file name instead,
    // with a sentence saying which file is in the way.
    for (ThumbnailClash& clash : FindThumbnailClashes(m_pageInfo, GetPathName()))
        refused.push_back({ m_pageInfo.Picture(clash.picture).m_strFileName,
                            clash.thumbnail + " is " + clash.file + ", which no thumbnail replaces" });
    return MakeThumbnails(pictures, options, progress, cancel, refused);
}

bool CLumigroveDoc::HasPublishedGallery() const
{
    struct stat st {};
    // An empty name means no page and is ruled out before stat is asked. Because stat follows
    // symbolic links, a link to a regular file counts, while a folder of that name does not.
    return !m_pageInfo.m_strHtmlFile.empty() && ::stat(m_pageInfo.m_strHtmlFile.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// ---------------------------------------------------------------- Change Path

namespace {

// A folder as typed, without the separators that may end it: "/old/" names
// the same folder as "/old". The root keeps its one separator.
std::string_view FolderAsTyped(std::string_view folder, char sep)
{
    // Stopping at one character is what keeps the root: "/old//" becomes "/old", but "//" becomes
    // "/" and not an empty string, which would match nothing.
    while (folder.size() > 1 && folder.back() == sep)
        folder.remove_suffix(1);
    return folder;
}

} // namespace

void CLumigroveDoc::ReplacePath(std::string& target, const std::string& oldPath, const std::string& newPath, char sep)
{
    // An empty original names no folder, so nothing lies inside it (matching
    // everywhere would put the new path in front of every path, and turn
    // an empty field, which means "none", into a path).
    const std::string_view folder = FolderAsTyped(oldPath, sep);
    if (folder.empty() || !std::string_view(target).starts_with(folder))
        return;
    // Whole folders only: "/trip" moves "/trip" and "/trip/a.jpg", never
    // "/trip-2019/b.jpg". The root ends with its own separator.
    const std::size_t end = folder.size();
    // The match must end at the end of target or right before a separator. For folder "/trip" and
    // target "/trip-2019/b.jpg", end is 5 and the next separator is at 10, so the path is left
    // alone. A root folder already ends in a separator and skips this test.
    if (end != target.size() && folder.back() != sep && mbcs::FindChar(target, sep, end) != end)
        return;
    std::string_view rest = std::string_view(target).substr(end);
    const std::string_view moved = FolderAsTyped(newPath, sep);
    // Exactly one separator where the new folder meets the rest.
    std::string result(moved);
    // Moving "/old/a.jpg" from "/old" to "/" drops one of two separators and gives "/a.jpg";
    // moving "/a.jpg" from "/" to "/new" adds the missing one and gives "/new/a.jpg". When either
    // side is empty nothing is adjusted, so a target that is the folder itself becomes exactly the
    // new folder.
    if (!rest.empty() && !moved.empty()) {
        const bool restStartsWithSep = rest.front() == sep;
        const bool movedEndsWithSep = moved.back() == sep;
        if (restStartsWithSep && movedEndsWithSep)
            rest.remove_prefix(1);
        else if (!restStartsWithSep && !movedEndsWithSep)
            result += sep;
    }
    result += rest;
    // rest is a view into target, so the result must be complete before target is overwritten.
    target = std::move(result);
}

std::string CLumigroveDoc::GalleryFolder() const
{
    return std::string(FolderPart(m_pageInfo.m_strHtmlFile));
}

CLumigroveDoc::PathSet CLumigroveDoc::GetPaths() const
{
    // Fields are collected in kPageFields order without their names; SetPaths walks the same table
    // with the same IsPath filter, and the two must stay in step.
    PathSet paths;
    for (const PageField& field : kPageFields)
        if (field.IsPath())
            paths.fields.push_back(m_pageInfo.*field.member);
    paths.pictures.reserve(m_pageInfo.m_pictures.size());
    for (const auto& picture : m_pageInfo.m_pictures)
        paths.pictures.push_back(picture->m_strFileName);
    return paths;
}

void CLumigroveDoc::SetPaths(const PathSet& paths)
{
    CPageInfo& p = m_pageInfo;
    const auto pathFields = static_cast<std::size_t>(
        std::count_if(std::begin(kPageFields), std::end(kPageFields), [](const PageField& f) { return f.IsPath(); }));
    // Both counts are checked before the first write, so a mismatched set leaves the document as
    // it was.
    if (paths.fields.size() != pathFields || paths.pictures.size() != p.m_pictures.size())
        throw std::invalid_argument("the paths do not match the document");
    auto given = paths.fields.begin();
    // The iterator advances only on path fields, which keeps the values aligned with the filtered
    // order and within the count checked above.
    for (const PageField& field : kPageFields)
        if (field.IsPath())
            p.*field.member = *given++;
    for (std::size_t i = 0; i < paths.pictures.size(); ++i)
        p.m_pictures[i]->m_strFileName = paths.pictures[i];
    SetModifiedFlag(true);
    // This rebuild carries no hint object, unlike the one after a sort, as no picture changed
    // position.
    Hint(UpdateHint::HINT_REBUILD_LIST);
}

void CLumigroveDoc::ChangePath(const std::string& originalPath, const std::string& newPath)
{
    // Works on a copy and stores it in one step, so the views are told once, after all paths have
    // been moved.
    PathSet paths = GetPaths();
    for (std::string& field : paths.fields)
        ReplacePath(field, originalPath, newPath);
    for (std::string& picture : paths.pictures)
        ReplacePath(picture, originalPath, newPath);
    SetPaths(paths);
}

std::string CLumigroveDoc::ProposedFileName() const
{
    // Long enough for any title worth a file name, short of every file
    // system's limit however many bytes its characters take.
    constexpr std::size_t kMostBytes = 80;
    std::string name;
    bool inTag = false;
    bool space = false;
    // Tags and forbidden characters act as word breaks: "Sea<br>side" gives "Sea side". A '<' that
    // is never closed drops the rest of the title.
    for (const char ch : m_pageInfo.m_strTitle) {
        if (ch == '<' || (inTag && ch == '>')) {
            inTag = ch == '<';
            space = true;
            continue;
        }
        if (inTag)
            continue;
        // With a signed char, bytes above 0x7F would be negative and fall under the
        // control-character test, which would strip accented and other multi-byte letters.
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte == 0x7F || std::string_view("/\\:*?\"<>|").find(ch) != std::string_view::npos || ch == ' ') {
            space = true;
            continue;
        }
        // A pending space is written only in front of a kept character that follows another, so
        // runs collapse to one space and none is added at either end.
        if (space && !name.empty())
            name += ' ';
        space = false;
        name += ch;
    }
    // A name of dots alone, or one ending in a dot, reads as something else.
    while (!name.empty() && (name.back() == '.' || name.back() == ' '))
        name.pop_back();
    while (!name.empty() && name.front() == '.')
        name.erase(0, 1);
    if (name.size() > kMostBytes) {
        // Cut where a character starts, never inside one.
        std::size_t cut = kMostBytes;
        // Steps back until the cut lies on a character start. If a two-byte character occupies
        // bytes 79 and 80, a cut at 80 would split it, so the cut moves to 79 and the whole
        // character is dropped.
        while (cut > 0 && mbcs::NextCharStart(name, cut) != cut)
            --cut;
        name.resize(cut);
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
    }
    return name.empty() ? CDocument::ProposedFileName() : name;
}
