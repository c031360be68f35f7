#pragma once

#include "framework/Document.h"
#include "framework/Mbcs.h"
#include "model/PageInfo.h"
#include "site/PublishPages.h"
#include "imaging/ThumbnailMaker.h"
#include "site/SiteExport.h"
#include "doc/UpdateHint.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Command numbers the document handles.
enum : unsigned {
    ID_FILE_PRODUCE_HTML = 32777,
    ID_EDIT_CHANGE_PATH = 32780,
    ID_FILE_MAKE_THUMBNAILS = 32781,
    ID_VIEW_PUBLISHED_GALLERY = 32782,
};

// One open gallery document: the page record and the only operations that
// change it. Every change of the picture list marks the document modified
// and tells every view, in the order the views rely on.
class CLumigroveDoc : public CDocument
{
    DECLARE_DYNCREATE(CLumigroveDoc)

public:
    CLumigroveDoc() = default;
    ~CLumigroveDoc() override = default;

    bool OnNewDocument() override;
    void Serialize(CArchive& ar) override;
    // Save As proposes the page title as a file name ("Summer by the Sea"),
    // without its markup or anything a file name cannot hold; the
    // document's own title when that leaves nothing.
    std::string ProposedFileName() const override;

    // --- reading
    int GetPictureCount() const { return m_pageInfo.GetPictureCount(); }
    std::string GetPictureFileName(int i) const;
    std::string GetPictureCaption(int i) const;
    std::string GetHtmlFile() const { return m_pageInfo.m_strHtmlFile; }
    std::string GetStyleSheet() const { return m_pageInfo.m_strStyleSheet; }
    std::string GetPageTitle() const { return m_pageInfo.m_strTitle; }
    std::string GetIntroduction() const { return m_pageInfo.m_strIntroduction; }
    std::string GetLeftIcon() const { return m_pageInfo.m_strLeftIcon; }
    std::string GetRightIcon() const { return m_pageInfo.m_strRightIcon; }
    std::string GetHomeIcon() const { return m_pageInfo.m_strHomeIcon; }
    std::string GetBigHtmlFile() const { return m_pageInfo.m_strBigHtmlFile; }
    const CPageInfo& GetPageInfo() const { return m_pageInfo; }

    // --- editing the picture list. Indexes must be in range: callers pass
    // only positions their list holds (an index out of range is refused
    // before anything happens).
    void AddPicture(const std::string& path);
    // Inserts a picture before position i (i == count appends).
    void InsertPicture(int i, const std::string& path);
    // Inserts a whole record (path and caption) before position i.
    void InsertPicture(int i, std::unique_ptr<CPictureInfo> picture);
    void RemovePicture(int i);
    // Removes picture i and hands its record back, so it can be put back.
    std::unique_ptr<CPictureInfo> TakePicture(int i);
    // Takes the picture at from out of the list and puts it back at to.
    void MovePicture(int from, int to);
    void SwapWithNext(int i);
    // Returns the order it made: entry k of the result is the position
    // the picture now at k had before.
    std::vector<int> SortPictures(bool bAscending);
    // The other sorts (PictureOrder.h), with the same return and effects:
    // as people count the names, and by the moment each was taken (one
    // date or none a picture, in the list's order).
    std::vector<int> SortPicturesNaturally(bool bAscending);
    std::vector<int> SortPicturesByDate(const std::vector<std::optional<std::int64_t>>& taken, bool bAscending);
    // Puts the pictures in the given order (the picture at order[k] goes to
    // k) and rebuilds every view's list; undoes a sort with its inverse.
    void ReorderPictures(const std::vector<int>& order);
    void SetPictureCaption(int i, const std::string& caption);

    // The eight page fields at once, as the File Information dialog edits them.
    using PageFields = PageFieldValues;
    PageFields GetPageFields() const { return m_pageInfo; }
    // Sets each field through its own setter, so only real changes mark
    // the document modified.
    void SetPageFields(const PageFields& fields);

    // Every path Change Path may touch: the path fields, in kPageFields'
    // order, and each picture's.
    struct PathSet
    {
        std::vector<std::string> fields;
        std::vector<std::string> pictures;
    };
    PathSet GetPaths() const;
    // Puts paths taken by GetPaths back (the list must not have changed
    // length since); rebuilds every view's list.
    void SetPaths(const PathSet& paths);

    // --- page fields: each marks the document modified only on a change
    void SetHtmlFile(const std::string& value);
    void SetStyleSheet(const std::string& value);
    void SetPageTitle(const std::string& value);
    void SetIntroduction(const std::string& value);
    void SetIcons(const std::string& left, const std::string& right, const std::string& home);
    // One page field by its member (kPageFields), as its own setter sets it.
    void SetPageField(std::string PageFieldValues::*member, const std::string& value);
    void SetBigHtmlFile(const std::string& value);

    // --- commands: the work alone; the front ends show what came of it
    // (Present, PresentThumbnails).
    // Publishes the document's pages (checkOnly: works out what would be
    // written, writing nothing); changes nothing in the document. Of the
    // pictures whose thumbnails are missing, those that cannot be read are
    // told as unreadable (DiagnosticKind::unreadablePicture), with why.
    PublishResult Publish(bool checkOnly = false) const;
    // Whether the gallery page is there to be opened.
    bool HasPublishedGallery() const;
    // Makes the thumbnails of the pictures (MakeThumbnails), leaving alone
    // every picture whose thumbnail would replace another file of the
    // gallery, as publishing finds them: each is told as a failure. The
    // pictures in leftOut (those publishing found unreadable, say) are not
    // tried and not told.
    ThumbnailResult MakePictureThumbnails(const ThumbnailOptions& options, const ThumbnailProgress& progress,
                                          const std::atomic<bool>* cancel,
                                          const std::vector<std::string>& leftOut = {}) const;
    // Exports the gallery into the folder dir (ExportSite), the document's
    // own file guarded like every source; changes nothing in the document.
    PublishResult ExportSite(const std::string& dir, ExportOptions options, const ExportProgress& progress,
                            const std::atomic<bool>* cancel) const;
    // The folder of the gallery page, where Change Path starts (empty
    // without one).
    std::string GalleryFolder() const;
    // Moves target from the folder oldPath to the folder newPath when it is
    // that folder or lies inside it: oldPath must be the start of target and
    // end where a folder name ends (target ends there, or a separator
    // follows). Byte for byte, case-sensitive; a separator ending either
    // path is ignored; an empty oldPath matches nothing.
    static void ReplacePath(std::string& target, const std::string& oldPath, const std::string& newPath,
                            char sep = mbcs::kNativeSeparator);
    // Moves every path of the document from one folder to another (after
    // the dialog's OK): marks modified and rebuilds every view's list, even
    // when no path was inside the folder. Titles and captions stay.
    void ChangePath(const std::string& originalPath, const std::string& newPath);

private:
    void CheckIndex(int i, int limit) const;
    void Hint(UpdateHint hint) { UpdateAllViews(nullptr, static_cast<long>(hint), nullptr); }
    void ListEdited(CListEditHint::Kind kind, int i, int to = -1);
    void SetField(std::string& field, const std::string& value);

    CPageInfo m_pageInfo;
};
