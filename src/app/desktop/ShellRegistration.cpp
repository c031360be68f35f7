/*
 * Installs and removes the per-user files that tell the desktop about the document type, its icon
 * and the program. ShellRegistrationFiles builds the contents in memory, and
 * RegisterShellFileTypes writes those that differ from what is on disk. The results of these
 * writes and removals decide which desktop caches are rebuilt, so a start that changes nothing
 * launches no tool. The path constants are shared by writing, comparing and removing, which keeps
 * the three in step.
 */
#include "app/desktop/ShellRegistration.h"

#include "LumigroveVersion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>

namespace {

constexpr auto kMimeType = "application/x-lumigrove-document";
constexpr auto kIconName = "application-x-lumigrove-document";
constexpr int kToolTimeoutMs = 3000;

// These paths are relative to the data folder, and callers join them to it with a '/'.
const QString kMimePackagePath = QStringLiteral("mime/packages/lumigrove-document.xml");
// The file name must match the icon name given in the MIME package, since the desktop finds the
// icon by that name; both come from kIconName.
const QString kDocumentIconPath = QStringLiteral("icons/hicolor/scalable/mimetypes/%1.svg").arg(QLatin1String(kIconName));
const QString kAppIconPath = QStringLiteral("icons/hicolor/scalable/apps/%1.svg").arg(QLatin1String(kLumigroveAppId));
const QString kDesktopEntryPath = QStringLiteral("applications/%1.desktop").arg(QLatin1String(kLumigroveAppId));
// Where versions before the reverse-DNS id put the application icon and the
// desktop entry; left there, the desktop would list the program twice.
const QString kOldAppIconPath = QStringLiteral("icons/hicolor/scalable/apps/lumigrove.svg");
const QString kOldDesktopEntryPath = QStringLiteral("applications/lumigrove.desktop");

QByteArray MimePackage()
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
               "  <mime-type type=\"%1\">\n"
               "    <comment>Lgrove Document</comment>\n"
               "    <generic-icon name=\"%2\"/>\n"
               "    <icon name=\"%2\"/>\n"
               "    <glob pattern=\"*.lgf\"/>\n"
               "  </mime-type>\n"
               "</mime-info>\n")
        .arg(QLatin1String(kMimeType), QLatin1String(kIconName))
        .toUtf8();
}

// One Exec argument. A launcher first undoes the escapes of a string value,
// then splits at unquoted blanks, so quoting comes first and the string
// escapes go on top of it; a literal '%' is doubled either way.
QString ExecArgument(const QString& argument)
{
    // Any of these characters forces quotes. Inside the quotes only four of them need a backslash
    // as well, which the loop below adds.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    const bool needsQuotes = std::any_of(argument.begin(), argument.end(),
                                         [](QChar c) { return reserved.contains(c); });
    QString quoted;
    if (needsQuotes) {
        quoted += '"';
        for (QChar c : argument) {
            if (c == '"' || c == '`' || c == '$' || c == '\\')
                quoted += '\\';
            quoted += c;
        }
        quoted += '"';
    } else {
        quoted = argument;
    }
    // Second layer, over the quoted text: /opt/my $app first becomes "/opt/my \$app" with its
    // quotes, and here the backslash is doubled, giving "/opt/my \\$app".
    QString value;
    for (QChar c : quoted) {
        if (c == '\\')
            value += QLatin1String("\\\\");
        else if (c == '\n')
            value += QLatin1String("\\n");
        else if (c == '\t')
            value += QLatin1String("\\t");
        else if (c == '\r')
            value += QLatin1String("\\r");
        else if (c == '%')
            value += QLatin1String("%%");
        else
            value += c;
    }
    return value;
}

QByteArray DesktopEntry(const QString& executablePath)
{
    // All values go in through one arg call, so a path containing %2 is not mistaken for a marker.
    // The %f has no digit, so arg leaves it for the launcher to replace with the document.
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Lumigrove\n"
               "Comment=Publish your photographs as a web gallery\n"
               "Exec=%1 -dde %f\n"
               "Icon=%3\n"
               "MimeType=%2;\n"
               "Terminal=false\n"
               "Categories=Graphics;Photography;\n"
               "Keywords=gallery;photo;album;web;HTML;\n")
        .arg(ExecArgument(executablePath), QLatin1String(kMimeType), QLatin1String(kLumigroveAppId))
        .toUtf8();
}

// Keeps "already right" apart from "written", because only a real write calls for a cache refresh.
enum class WriteResult { unchanged, written, failed };

WriteResult WriteIfChanged(const QString& path, const QByteArray& content)
{
    QFile existing(path);
    // The size is compared first, so a file of another length is not read. A file that is missing
    // or can't be opened counts as changed.
    if (existing.open(QIODevice::ReadOnly) && existing.size() == content.size() && existing.readAll() == content)
        return WriteResult::unchanged;
    existing.close();

    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return WriteResult::failed;
    // QSaveFile writes to a temporary file and renames it on commit, so other programs see the old
    // content or the new, not half a file. If a step fails, the old file stays.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        return WriteResult::failed;
    return WriteResult::written;
}

// The caches these tools rebuild only help other programs find the type
// sooner; a missing or stuck tool must not hold up the start.
void RunCacheTool(const QString& tool, const QString& folder)
{
    // Not every desktop has these tools; without one, the files are still in place.
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return;
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, { folder });
    if (!process.waitForStarted(kToolTimeoutMs))
        return;
    // The time limit applies to each wait separately, so a stuck tool can hold the caller for
    // about three seconds to start, three to finish and three more after the kill.
    if (!process.waitForFinished(kToolTimeoutMs)) {
        process.kill();
        process.waitForFinished(kToolTimeoutMs);
    }
}

void RefreshMimeDatabase(const QString& dataHome) { RunCacheTool("update-mime-database", dataHome + "/mime"); }
void RefreshDesktopDatabase(const QString& dataHome)
{
    RunCacheTool("update-desktop-database", dataHome + "/applications");
}

// The files of earlier versions, under names the program no longer uses.
// True when a desktop entry went, so the desktop's cache is refreshed.
bool RemoveOldFiles(const QString& dataHome)
{
    // The icon's result is dropped because the cache refreshed for the caller covers desktop
    // entries only.
    QFile::remove(dataHome + '/' + kOldAppIconPath);
    return QFile::remove(dataHome + '/' + kOldDesktopEntryPath);
}

} // namespace

// Touches no disk, so it can also serve to list or inspect the files. The paths returned are the
// constants that RegisterShellFileTypes compares against.
QList<ShellRegistrationFile> ShellRegistrationFiles(const QString& executablePath,
                                                    const QByteArray& documentIconSvg,
                                                    const QByteArray& appIconSvg)
{
    return {
        { kMimePackagePath, MimePackage() },
        { kDocumentIconPath, documentIconSvg },
        { kAppIconPath, appIconSvg },
        { kDesktopEntryPath, DesktopEntry(executablePath) },
    };
}

bool RegisterShellFileTypes(const QString& dataHome, const QString& executablePath,
                            const QByteArray& documentIconSvg, const QByteArray& appIconSvg)
{
    bool mimeWritten = false;
    // Starts from the removal's result: if an old entry went, the desktop cache is stale even when
    // the new entry is already right.
    bool entryWritten = RemoveOldFiles(dataHome);
    for (const ShellRegistrationFile& file : ShellRegistrationFiles(executablePath, documentIconSvg, appIconSvg)) {
        const WriteResult result = WriteIfChanged(dataHome + '/' + file.path, file.content);
        if (result == WriteResult::failed)
            return false;
        if (result == WriteResult::written && file.path == kMimePackagePath)
            mimeWritten = true;
        if (result == WriteResult::written && file.path == kDesktopEntryPath)
            entryWritten = true;
    }
    // Refreshing waits until the loop is done, so the tools see the complete set of files.
    if (mimeWritten)
        RefreshMimeDatabase(dataHome);
    if (entryWritten)
        RefreshDesktopDatabase(dataHome);
    return true;
}

// Removes files only; the folders stay, as other programs keep their files there too.
void UnregisterShellFileTypes(const QString& dataHome)
{
    const bool mimeRemoved = QFile::remove(dataHome + '/' + kMimePackagePath);
    QFile::remove(dataHome + '/' + kDocumentIconPath);
    QFile::remove(dataHome + '/' + kAppIconPath);
    bool entryRemoved = QFile::remove(dataHome + '/' + kDesktopEntryPath);
    // The call stands on the left of || on purpose: the other way round, a removed current entry
    // would short-circuit it and leave the old files behind.
    entryRemoved = RemoveOldFiles(dataHome) || entryRemoved;
    if (mimeRemoved)
        RefreshMimeDatabase(dataHome);
    if (entryRemoved)
        RefreshDesktopDatabase(dataHome);
}

bool RunsFromBuildTree(const QString& executablePath, const QString& buildTree)
{
    // The canonical path is empty when the file does not exist, and the test below then answers
    // false.
    const QString program = QFileInfo(executablePath).canonicalFilePath();
    const QString tree = QFileInfo(buildTree).canonicalFilePath();
    // The added '/' keeps a sibling from matching: with the tree /src/build, /src/build/app is
    // inside but /src/build-old/app is not.
    return !program.isEmpty() && !tree.isEmpty() && program.startsWith(tree + '/');
}

QString DefaultDataHome()
{
    // The generic location has no application name appended, which matters because the mime, icons
    // and applications folders are shared by all programs.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}
