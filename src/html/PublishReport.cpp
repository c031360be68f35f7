#include "html/PublishReport.h"

void CPublishReport::Add(Diagnostic diagnostic)
{
    if (!diagnostic.IsError() && !m_seenWarnings.insert(diagnostic.text).second)
        return;
    m_items.push_back(std::move(diagnostic));
}

void CPublishReport::NoCommonFolder(const std::string& from, const std::string& to)
{
    Add({ DiagnosticKind::noCommonFolder, { from, to }, "the two files share no folder",
          "Files are not in the same FileSystem:\n" + from + " and\n" + to });
}
