#pragma once

class CHtmlWriter;
class CPageInfo;
class CPublishReport;

// The slide page of picture i, written to a file just created at that
// picture's SlidePageFile: navigation, title, caption, the picture at full
// size, navigation again. The head names the neighbours as "prev" and "next"
// relations and carries the arrow keys' script. Every link is relative to the
// slide page itself.
void WriteSlidePage(CHtmlWriter& writer, const CPageInfo& page, int i, CPublishReport& report);
