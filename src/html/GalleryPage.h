#pragma once

class CHtmlWriter;
class CPageInfo;
class CPublishReport;

// The gallery page, written to a file just created at page.m_strHtmlFile:
// title, introduction, the optional link to the all-images page and a table
// with one thumbnail row per picture.
void WriteGalleryPage(CHtmlWriter& writer, const CPageInfo& page, CPublishReport& report);
