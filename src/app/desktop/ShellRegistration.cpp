#include "ShellRegistration.h"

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

QString MimePackagePath(const QString& dataHome) { return dataHome + "/mime/packages/lumigrove-document.xml"; }
QString DocumentIconPath(const QString& dataHome)
{
    return dataHome + "/icons/hicolor/scalable/mimetypes/" + kIconName + ".svg";
}
QString AppIconPath(const QString& dataHome) { return dataHome + "/icons/hicolor/scalable/apps/lumigrove.svg"; }
QString DesktopEntryPath(const QString& dataHome) { return dataHome + "/applications/lumigrove.desktop"; }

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
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Lumigrove\n"
               "Comment=Publish your photographs as a web gallery\n"
               "Exec=%1 -dde %f\n"
               "Icon=lumigrove\n"
               "MimeType=%2;\n"
               "Terminal=false\n"
               "Categories=Graphics;Photography;\n")
        .arg(ExecArgument(executablePath), QLatin1String(kMimeType))
        .toUtf8();
}

enum class WriteResult { unchanged, written, failed };

WriteResult WriteIfChanged(const QString& path, const QByteArray& content)
{
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.size() == content.size() && existing.readAll() == content)
        return WriteResult::unchanged;
    existing.close();

    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return WriteResult::failed;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        return WriteResult::failed;
    return WriteResult::written;
}

// The caches these tools rebuild only help other programs find the type
// sooner; a missing or stuck tool must not hold up the start.
void RunCacheTool(const QString& tool, const QString& folder)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return;
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, { folder });
    if (!process.waitForStarted(kToolTimeoutMs))
        return;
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

} // namespace

bool RegisterShellFileTypes(const QString& dataHome, const QString& executablePath,
                            const QByteArray& documentIconSvg, const QByteArray& appIconSvg)
{
    const WriteResult mime = WriteIfChanged(MimePackagePath(dataHome), MimePackage());
    if (mime == WriteResult::failed)
        return false;
    if (WriteIfChanged(DocumentIconPath(dataHome), documentIconSvg) == WriteResult::failed ||
        WriteIfChanged(AppIconPath(dataHome), appIconSvg) == WriteResult::failed)
        return false;
    const WriteResult entry = WriteIfChanged(DesktopEntryPath(dataHome), DesktopEntry(executablePath));
    if (entry == WriteResult::failed)
        return false;

    if (mime == WriteResult::written)
        RefreshMimeDatabase(dataHome);
    if (entry == WriteResult::written)
        RefreshDesktopDatabase(dataHome);
    return true;
}

void UnregisterShellFileTypes(const QString& dataHome)
{
    const bool mimeRemoved = QFile::remove(MimePackagePath(dataHome));
    QFile::remove(DocumentIconPath(dataHome));
    QFile::remove(AppIconPath(dataHome));
    const bool entryRemoved = QFile::remove(DesktopEntryPath(dataHome));
    if (mimeRemoved)
        RefreshMimeDatabase(dataHome);
    if (entryRemoved)
        RefreshDesktopDatabase(dataHome);
}

QString DefaultDataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}
