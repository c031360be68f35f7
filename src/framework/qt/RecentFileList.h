#pragma once

#include <QString>
#include <QStringList>

class QSettings;

// The most recently used documents, newest first, kept in the settings
// under one section with one value per entry ("File1", "File2", ...).
class CRecentFileList
{
public:
    CRecentFileList(QString section, QString entryFormat, int nSize, int nMaxDisplayLength);

    int GetSize() const { return m_nSize; }
    const QStringList& Paths() const { return m_paths; }

    // Puts path first; an entry for the same file moves up instead of
    // standing twice; the oldest falls off the end.
    void Add(const QString& path);
    void Remove(int index);

    void ReadList(QSettings& settings);
    void WriteList(QSettings& settings) const;

    // The menu text of entry index: the path, shortened to the display
    // length, numbered from 1 with a mnemonic. currentDir: a file in it is
    // shown by its name alone.
    QString MenuText(int index, const QString& currentDir) const;

    // Shortens a path to at most maxLength characters by keeping the root,
    // "..." and as many trailing folders as fit; the file name is always
    // kept whole.
    static QString AbbreviateName(const QString& path, int maxLength);

private:
    QString m_section;
    QString m_entryFormat;
    int m_nSize;
    int m_nMaxDisplayLength;
    QStringList m_paths;
};
