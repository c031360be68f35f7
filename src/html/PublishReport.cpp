/*
 * Keeps a run's messages in the order they came, beside a set of warning texts that adding and
 * rewinding must keep in step with the list.
 */
#include "html/PublishReport.h"

void CPublishReport::Add(Diagnostic diagnostic)
{
    // Errors skip the set, so a repeated one is kept again; warnings count as the same by text
    // alone.
    if (!diagnostic.IsError() && !m_seenWarnings.insert(diagnostic.text).second)
        return;
    m_items.push_back(std::move(diagnostic));
}

void CPublishReport::Rewind(std::size_t count)
{
    // A warning kept after count was met there first: it is unmet again.
    for (std::size_t i = count; i < m_items.size(); ++i)
        if (!m_items[i].IsError())
            m_seenWarnings.erase(m_items[i].text);
    // With count beyond the end, the erase range would be invalid; nothing is dropped then.
    if (count < m_items.size())
        m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(count), m_items.end());
}

void CPublishReport::NoCommonFolder(const std::string& from, const std::string& to)
{
    Add({ DiagnosticKind::noCommonFolder, { from, to }, "the two files share no folder",
          "Files are not in the same FileSystem:\n" + from + " and\n" + to });
}
