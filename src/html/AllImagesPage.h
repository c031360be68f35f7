#pragma once

class CHtmlWriter;
class CPageInfo;
class CPublishReport;

// The page with every picture at full size, written to a file just created
// at page.m_strBigHtmlFile (only when that is not empty). It has no links.
void WriteAllImagesPage(CHtmlWriter& writer, const CPageInfo& page, CPublishReport& report);
