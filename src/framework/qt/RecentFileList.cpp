/*
 * Keeps an ordered list of document paths in memory and carries it to and from a settings group.
 * Add compares paths in normalised form but stores the full path, so two spellings of one file
 * share an entry. Additions and removals reach the settings only when WriteList runs. MenuText
 * builds a menu label from an entry and relies on AbbreviateName for the shortening.
 */
#include "framework/qt/RecentFileList.h"

#include "framework/DocTemplate.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

CRecentFileList::CRecentFileList(QString section, QString entryFormat, int nSize, int nMaxDisplayLength)
    : m_section(std::move(section))
    , m_entryFormat(std::move(entryFormat))
    , m_nSize(nSize)
    , m_nMaxDisplayLength(nMaxDisplayLength)
{
}

namespace {

QString Normalised(const QString& path)
{
    return QString::fromStdString(CDocTemplate::NormalisedPath(path.toStdString()));
}

QString FullPath(const QString& path)
{
    return QString::fromStdString(CDocTemplate::FullPath(path.toStdString()));
}

} // namespace

void CRecentFileList::Add(const QString& path)
{
    // The same file reached another way moves up instead of standing twice.
    const QString same = Normalised(path);
    for (int i = 0; i < m_paths.size(); ++i) {
        if (Normalised(m_paths[i]) == same) {
            m_paths.removeAt(i);
            break;
        }
    }
    m_paths.prepend(FullPath(path));
    while (m_paths.size() > m_nSize)
        m_paths.removeLast();
}

void CRecentFileList::Remove(int index)
{
    if (index >= 0 && index < m_paths.size())
        m_paths.removeAt(index);
}

void CRecentFileList::ReadList(QSettings& settings)
{
    m_paths.clear();
    settings.beginGroup(m_section);
    for (int i = 1; i <= m_nSize; ++i) {
        const QString value = settings.value(m_entryFormat.arg(i)).toString();
        // Empty or missing values are skipped, so a gap in the stored numbering closes up on
        // reading.
        if (!value.isEmpty())
            m_paths.append(value);
    }
    settings.endGroup();
}

void CRecentFileList::WriteList(QSettings& settings) const
{
    settings.beginGroup(m_section);
    // Slots past the end are removed, or a shortened list would bring old paths back. With four
    // slots and two paths, 1 and 2 are set, 3 and 4 removed.
    for (int i = 1; i <= m_nSize; ++i) {
        if (i <= m_paths.size())
            settings.setValue(m_entryFormat.arg(i), m_paths[i - 1]);
        else
            settings.remove(m_entryFormat.arg(i));
    }
    settings.endGroup();
    settings.sync();
}

// With "/home/docs/pics/a.txt" and a limit of 15, "/pics" still fits but "/docs" would make 20, so
// the result is "/.../pics/a.txt".
QString CRecentFileList::AbbreviateName(const QString& path, int maxLength)
{
    if (path.size() <= maxLength)
        return path;
    const QString sep = QStringLiteral("/");
    const int lastSep = path.lastIndexOf(sep);
    const QString name = path.mid(lastSep + 1);
    // Nothing but the name fits (or the path is only a name): show the name.
    const QString root = path.startsWith(sep) ? sep : QString();
    const QString dots = QStringLiteral("...");
    if (lastSep < 0 || root.size() + dots.size() + 1 + name.size() > maxLength)
        return name;
    // Keep whole trailing folders while the result fits.
    QString tail = path.mid(lastSep);
    int end = lastSep;
    for (;;) {
        const int previous = path.lastIndexOf(sep, end - 1);
        // Stops at -1, when no separator is left, and at the leading "/", which root already
        // supplies.
        if (previous < root.size())
            break;
        const QString longer = path.mid(previous, end - previous) + tail;
        if (root.size() + dots.size() + longer.size() > maxLength)
            break;
        tail = longer;
        end = previous;
    }
    return root + dots + tail;
}

QString CRecentFileList::MenuText(int index, const QString& currentDir) const
{
    // An index outside the list gives an empty path here.
    QString path = m_paths.value(index);
    const QFileInfo info(path);
    if (!currentDir.isEmpty() && QDir::cleanPath(info.absolutePath()) == QDir::cleanPath(currentDir))
        path = info.fileName();
    QString shown = AbbreviateName(path, m_nMaxDisplayLength);
    // Doubled so the menu shows a real "&"; done after shortening, so the extra characters don't
    // count towards the limit.
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // Entries 1 to 9 get their digit as the mnemonic.
    return QStringLiteral("&%1 %2").arg(index + 1).arg(shown);
}
