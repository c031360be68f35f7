#include "view/PublishCommands.h"

#include "view/DocumentHistory.h"
#include "view/ExportSiteDlg.h"
#include "view/PublishedWindow.h"
#include "doc/LumigroveDoc.h"
#include "site/ResultPresenter.h"
#include "framework/UiServices.h"
#include "site/PublishPages.h"

#include <algorithm>

namespace {

unsigned BoxType(Presentation::Look look)
{
    switch (look) {
    case Presentation::Look::information:
        return MB_ICONINFORMATION;
    case Presentation::Look::warning:
        return MB_ICONEXCLAMATION;
    case Presentation::Look::error:
        return MB_ICONERROR;
    case Presentation::Look::plain:
        break;
    }
    return MB_OK;
}

// The status line, then the box when there is more to say.
void Show(const Presentation& shown)
{
    if (!shown.summary.empty())
        GetUiServices().StatusMessage(shown.summary);
    if (!shown.lead.empty())
        AfxMessageList(shown.lead, shown.listed, BoxType(shown.look));
}

ThumbnailResult MakeThumbnailsWithProgress(const CLumigroveDoc& doc, const std::vector<std::string>& leftOut = {})
{
    ProgressTask task;
    task.total = doc.GetPictureCount();
    ThumbnailResult result;
    GetUiServices().RunWithProgress("Making thumbnails...", task, [&] {
        result = doc.MakePictureThumbnails(ThumbnailOptions {},
                                           [&task](int done, int total) {
                                               task.total = total;
                                               task.done = done;
                                           },
                                           &task.cancel, leftOut);
    });
    return result;
}

} // namespace

std::optional<std::vector<PhotoMetadata>> ReadMetadataWithProgress(const std::vector<std::string>& pictures)
{
    ProgressTask task;
    task.total = static_cast<int>(pictures.size());
    std::vector<PhotoMetadata> metadata;
    bool bCancelled = false;
    GetUiServices().RunWithProgress("Reading the photos' metadata...", task, [&] {
        metadata = ReadPhotoMetadata(
            pictures,
            [&task](int done, int total) {
                task.total = total;
                task.done = done;
            },
            &task.cancel);
        // Asked while the work ran: the progress window's closing afterwards
        // counts as a cancel too.
        bCancelled = task.cancel;
    });
    if (bCancelled)
        return std::nullopt;
    return metadata;
}

namespace {

// Opens a page in the web browser, or says that nothing could.
void OpenInBrowser(const std::string& page)
{
    if (!GetUiServices().OpenWithDesktop(page))
        AfxMessageBox(NoProgramCouldOpen(page) + "\n\n" + page, MB_ICONEXCLAMATION);
}

// Nothing can be made without the required page fields: the box names the
// empty ones and OK takes the user to where they are filled in.
void OfferFileInformation(const Presentation& shown, const std::function<void()>& openFileInformation)
{
    if (AfxMessageBox(shown.lead + "\nOK opens File Information.", MB_OKCANCEL | MB_ICONERROR) == IDOK)
        openFileInformation();
}

// A run that wrote its pages ends in the window that says where they are.
void ShowWhereItIs(const CLumigroveDoc& doc, const PublishResult& result, const Presentation& shown)
{
    if (Published(result.status))
        CPublishedWindow::ShowFor(shown.summary, doc.GetHtmlFile(), doc.GetBigHtmlFile());
}

} // namespace

namespace {

// Every entry of the pictures, in one step the user can undo.
void RemovePictures(CLumigroveDoc& doc, const std::vector<std::string>& pictures)
{
    std::vector<int> rows;
    for (int i = 0; i < doc.GetPictureCount(); ++i)
        if (std::find(pictures.begin(), pictures.end(), doc.GetPictureFileName(i)) != pictures.end())
            rows.push_back(i);
    CDocumentHistory::Of(doc).Remove(rows, rows.size() == 1 ? QStringLiteral("Remove Unreadable Picture")
                                                            : QStringLiteral("Remove Unreadable Pictures"));
}

} // namespace

void PublishWithMessages(CLumigroveDoc& doc, const std::function<void()>& openFileInformation)
{
    const PublishResult result = doc.Publish();
    const Presentation shown = Present(doc.GetPageInfo(), result);
    if (result.status == PublishStatus::incomplete) {
        OfferFileInformation(shown, openFileInformation);
        return;
    }
    if (shown.offer.empty() && shown.removal.empty()) {
        Show(shown);
        ShowWhereItIs(doc, result, shown);
        return;
    }
    GetUiServices().StatusMessage(shown.summary);
    // One question in the box; the pictures that cannot be read are asked
    // about after the thumbnails, by the run that follows them or, when the
    // thumbnails were declined, in a box of their own.
    const std::string& question = shown.offer.empty() ? shown.removal : shown.offer;
    const bool bYes = AfxMessageList(shown.lead + "\n" + question, shown.listed, MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
    if (bYes && !shown.offer.empty()) {
        Show(PresentThumbnails(MakeThumbnailsWithProgress(doc, shown.unreadable)));
        PublishWithMessages(doc, openFileInformation);
        return;
    }
    const bool bRemove = shown.offer.empty()
                             ? bYes
                             : !shown.removal.empty() &&
                                   AfxMessageList(shown.removal, shown.unreadable, MB_YESNO | MB_ICONQUESTION) == IDYES;
    if (bRemove) {
        RemovePictures(doc, shown.unreadable);
        PublishWithMessages(doc, openFileInformation);
        return;
    }
    ShowWhereItIs(doc, result, shown);
}

void MakeThumbnailsWithMessages(const CLumigroveDoc& doc)
{
    if (doc.GetPictureCount() == 0) {
        AfxMessageBox("The document has no pictures to make thumbnails of.", MB_ICONINFORMATION);
        return;
    }
    Show(PresentThumbnails(MakeThumbnailsWithProgress(doc)));
}

void ViewPublishedGallery(const CLumigroveDoc& doc)
{
    if (doc.HasPublishedGallery() && !GetUiServices().OpenWithDesktop(doc.GetHtmlFile()))
        CPublishedWindow::ShowOpenFailure(doc.GetHtmlFile(), doc.GetBigHtmlFile());
}

void ExportSiteWithMessages(const CLumigroveDoc& doc, QWidget* pParent, const std::function<void()>& openFileInformation)
{
    if (!MissingRequiredFields(doc.GetPageInfo()).empty()) {
        // Told before the dialog asks for anything: a run that only checks
        // stops at the empty fields and writes nothing.
        ExportOptions check;
        check.checkOnly = true;
        const PublishResult result = doc.ExportSite(RememberedExport(doc).folder, check, {}, nullptr);
        OfferFileInformation(Present(doc.GetPageInfo(), result, { .site = true, .checkOnly = true }), openFileInformation);
        return;
    }
    ExportChoice choice;
    if (!AskExportSite(doc, pParent, choice))
        return;
    ProgressTask task;
    task.total = doc.GetPictureCount();
    PublishResult result;
    GetUiServices().RunWithProgress("Exporting the site...", task, [&] {
        result = doc.ExportSite(choice.folder, choice.options,
                                [&task](int done, int total) {
                                    task.total = total;
                                    task.done = done;
                                },
                                &task.cancel);
    });
    const Presentation shown = Present(doc.GetPageInfo(), result, { .site = true, .checkOnly = false });
    const bool bSiteThere = Published(result.status);
    if (!bSiteThere || result.galleryPage.empty()) {
        Show(shown);
        return;
    }
    // The site is whole: the box that tells of it, or a short one of its
    // own when all went well, asks whether to look at it.
    if (!shown.summary.empty())
        GetUiServices().StatusMessage(shown.summary);
    const std::string question = "Open the exported gallery page in the web browser?";
    const unsigned icon = shown.lead.empty() ? MB_ICONQUESTION : BoxType(shown.look);
    const std::string text = (shown.lead.empty() ? shown.summary : shown.lead) + "\n" + question;
    if (AfxMessageList(text, shown.listed, MB_YESNO | icon) == IDYES)
        OpenInBrowser(result.galleryPage);
}

bool AskChangePath(const CLumigroveDoc& doc, std::string& original, std::string& replacement)
{
    original = doc.GalleryFolder();
    replacement = original;
    return GetUiServices().ChangePathDialog(original, replacement);
}
