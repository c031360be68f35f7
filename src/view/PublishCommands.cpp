#include "view/PublishCommands.h"

#include "doc/LumigroveDoc.h"
#include "doc/ResultPresenter.h"
#include "framework/UiServices.h"
#include "html/ProduceHtml.h"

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

ThumbnailResult MakeThumbnailsWithProgress(const CLumigroveDoc& doc)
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
                                           &task.cancel);
    });
    return result;
}

} // namespace

void PublishWithMessages(CLumigroveDoc& doc, const std::function<void()>& openFileInformation)
{
    const ProduceResult result = doc.Publish();
    const Presentation shown = PresentPublishing(doc.GetPageInfo(), result);
    if (result.status == ProduceStatus::incomplete) {
        // Publishing cannot start without these fields: take the user to
        // where they are filled in.
        if (AfxMessageBox(shown.lead + "\nOK opens File Information.", MB_OKCANCEL | MB_ICONERROR) == IDOK)
            openFileInformation();
        return;
    }
    if (shown.offer.empty()) {
        Show(shown);
        return;
    }
    GetUiServices().StatusMessage(shown.summary);
    if (AfxMessageList(shown.lead + "\n" + shown.offer, shown.listed, MB_YESNO | MB_ICONEXCLAMATION) == IDYES) {
        Show(PresentThumbnails(MakeThumbnailsWithProgress(doc)));
        PublishWithMessages(doc, openFileInformation);
    }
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
    if (!doc.HasPublishedGallery())
        return;
    if (!GetUiServices().OpenWithDesktop(doc.GetHtmlFile()))
        AfxMessageBox("No program could open " + doc.GetHtmlFile() + ".", MB_ICONEXCLAMATION);
}

bool AskChangePath(const CLumigroveDoc& doc, std::string& original, std::string& replacement)
{
    original = doc.GalleryFolder();
    replacement = original;
    return GetUiServices().ChangePathDialog(original, replacement);
}
