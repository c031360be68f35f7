#pragma once

#include "site/PublishPlan.h"

#include <string>
#include <vector>

class CPageInfo;
class CPublishReport;

// Two galleries made from the same pictures would write the same slide
// pages beside them, and the second to publish would take the first one's
// pages over without a word: its title, its captions, its way home.
//
// Reads the way home of every slide page of the plan already on disk (the
// first anchor of its navigation, or the second when it has a previous
// picture) and reports, as a conflict, each that leads to another gallery
// page that is still there. A page whose gallery is gone (the gallery page
// renamed, say) and a page that cannot be read are left to the run, as
// they were before: the run replaces them.
void FindSlidePagesOfOtherGalleries(const CPageInfo& page, const std::vector<PlannedPage>& pages,
                                    CPublishReport& report);

// The gallery page a slide page's bytes lead home to, resolved against the
// slide page's own path; empty when the bytes show no way home (not a
// slide page, or one whose way home cannot be told from its neighbours).
std::string HomeOfSlidePage(std::string_view bytes, const std::string& slidePagePath);

// The bytes of the file at path, as far as a slide page's navigation goes
// (the way home is in it), at most a megabyte; empty when it cannot be read.
// A symbolic link is not followed.
std::string ReadSlidePageHead(const std::string& path);
