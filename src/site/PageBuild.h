#pragma once

#include "framework/File.h"
#include "site/PublishPlan.h"
#include "site/PublishResult.h"

#include <memory>
#include <vector>

class CPageInfo;
class CPublishReport;
class PageBuildAhead;

struct PageWriteOptions
{
    // Works out what writing would run into, writing nothing; pages that
    // would be written are counted as written.
    bool checkOnly = false;
    // Called before each page written takes its name (on a thread of the
    // run's own); a failure it throws fails that page.
    NamingNotice beforeNaming = {};
    // With stamps (one a page), each page's status after the run goes
    // into its place there.
    std::vector<FileStamp>* stamps = nullptr;
};

// The pages of a run, built and written: what publishing beside the
// pictures and an exported site's pages both go through.
//
// The pages are built on a thread of their own, a little ahead of the
// writing, from the moment this is made (so while the caller plans). A
// page that already holds its bytes is left alone; any other is written
// whole to a temporary beside it and renamed into place. The first
// failure stops the writing; later pages are not touched.
class PageWriting
{
public:
    // With only, builds just those pages (in that order) ahead, not every
    // page the document could give.
    explicit PageWriting(const CPageInfo& page, const std::vector<PlannedPage>* only = nullptr);
    ~PageWriting();
    PageWriting(const PageWriting&) = delete;
    PageWriting& operator=(const PageWriting&) = delete;

    // Writes pages, in the order given: the gallery page, the all-images
    // page when the document names one, then slide pages in entry order
    // (any entry may be left out). What building each page found, and the
    // failure that stopped the run, go into report; the pages written and
    // left alone are counted in result.
    void Write(const std::vector<PlannedPage>& pages, const PageWriteOptions& options, CPublishReport& report,
               PublishResult& result);

private:
    std::unique_ptr<PageBuildAhead> m_ahead;
};

// Whether the file at planned.path holds exactly the bytes of that page of
// page now (a file that cannot be read does not); counts the page as built
// and read back in counts, when given.
bool PageHoldsItsBytes(const CPageInfo& page, const PlannedPage& planned, PublishResult* counts = nullptr);
