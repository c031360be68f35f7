#include "ProduceHtml.h"

#include "AllImagesPage.h"
#include "Exceptions.h"
#include "File.h"
#include "GalleryPage.h"
#include "HtmlWriter.h"
#include "PageInfo.h"
#include "PathRules.h"
#include "SlidePage.h"
#include "UiServices.h"

namespace {

bool HasRequiredPaths(const CPageInfo& page)
{
    return !page.m_strHtmlFile.empty() && !page.m_strHomeIcon.empty() && !page.m_strLeftIcon.empty() &&
           !page.m_strRightIcon.empty() && !page.m_strStyleSheet.empty();
}

// Creates path, writes one page into it and closes it before the caller
// goes on, so that only one output file is ever open. On a failure the
// file's destructor closes it with what it had received.
template <typename WritePage>
void WritePageFile(const std::string& path, WritePage writePage)
{
    CFile file(path, CFile::modeCreate | CFile::modeWrite);
    {
        CHtmlWriter writer(file);
        writePage(writer);
    }
    file.Close();
}

} // namespace

ProduceResult ProduceHtml(const CPageInfo& page)
{
    if (!HasRequiredPaths(page)) {
        AfxMessageBox("Not All File Information Is Complete", MB_ICONERROR);
        return { ProduceStatus::incomplete, 0 };
    }

    int written = 0;
    try {
        WritePageFile(page.m_strHtmlFile, [&](CHtmlWriter& writer) { WriteGalleryPage(writer, page); });
        ++written;
        if (!page.m_strBigHtmlFile.empty()) {
            WritePageFile(page.m_strBigHtmlFile, [&](CHtmlWriter& writer) { WriteAllImagesPage(writer, page); });
            ++written;
        }
        for (int i = 0; i < page.GetPictureCount(); ++i) {
            WritePageFile(SlidePageFile(page.Picture(i).m_strFileName),
                          [&](CHtmlWriter& writer) { WriteSlidePage(writer, page, i); });
            ++written;
        }
    } catch (const CFileException&) {
        // The cause and the file are not shown: one message for the whole run.
        AfxMessageBox("Failed to create all HTML files.", MB_OK);
        return { ProduceStatus::fileError, written };
    }
    return { ProduceStatus::ok, written };
}
