/*
 * Splits, tidies and derives paths by working on their text alone; only FullPath asks the system
 * for anything, the current folder. FileNameStart decides where a name begins, and the folder,
 * slide page and thumbnail functions build on it, so they agree on what the folder is. Functions
 * that return a string_view return a part of the caller's string, which must outlive it.
 */
#include "framework/Paths.h"

#include <filesystem>

namespace {

constexpr char kLinkSeparator = '/';

} // namespace

std::string AbsolutePath(std::string_view path, const std::string& currentFolder)
{
    if (path.empty())
        return std::string();
    std::filesystem::path full(path);
    // The result is absolute only if currentFolder is.
    if (!full.is_absolute())
        full = std::filesystem::path(currentFolder) / full;
    std::string normal = full.lexically_normal().string();
    // lexically_normal can leave a slash at the end ("/a/b/.." becomes "/a/"). The size test keeps
    // the root's own.
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

std::string FullPath(const std::string& path)
{
    if (path.empty())
        return path;
    std::error_code ec;
    // The error_code form reports a failure through ec, so an unreadable current folder does not
    // throw.
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    return ec ? path : full.lexically_normal().string();
}

bool IsTidyAbsolute(std::string_view path)
{
    if (path.empty() || path.front() != '/')
        return false;
    // The root must be let through here, since the loop would take the nothing after its slash for
    // an empty component.
    if (path.size() == 1)
        return true;
    for (std::size_t slash = 0; slash < path.size(); ++slash) {
        if (path[slash] != '/')
            continue;
        const std::string_view part = path.substr(slash + 1);
        // Counts up to two leading dots; the component is bad if it ends right after them. In
        // "/a/..b" a 'b' follows, so it passes; in "/a//b" the count is 0 and a '/' follows, so it
        // fails.
        const std::size_t dots = part.starts_with("..") ? 2 : part.starts_with('.') ? 1 : 0;
        if (dots == part.size() || part[dots] == '/')
            return false; // an empty part (or a slash at the end), "." or ".."
    }
    return true;
}

std::pair<std::string_view, std::string_view> SplitFolderAndName(std::string_view path)
{
    const std::size_t name = FileNameStart(path, kLinkSeparator);
    // A path that ends in a slash has no name to split off, and comes back whole as the name, like
    // a bare name.
    if (name == 0 || name == path.size())
        return { std::string_view(), path };
    // name is 1 when the only slash is the root's: "/c.jpg" gives "/" and "c.jpg", where cutting
    // the slash off would leave an empty folder.
    return { name == 1 ? std::string_view("/") : path.substr(0, name - 1), path.substr(name) };
}

std::string_view FileNameOf(std::string_view path)
{
    return path.substr(FileNameStart(path, kLinkSeparator));
}

std::size_t FileNameStart(std::string_view path, char sep)
{
    std::size_t last = mbcs::ReverseFindChar(path, sep);
    // With a backslash as sep, the later of the two separators wins: in "C:\a/b.jpg" they stand at
    // 2 and 4, so the name starts at 5.
    if (sep != kLinkSeparator) {
        const std::size_t slash = mbcs::ReverseFindChar(path, kLinkSeparator);
        if (slash != mbcs::npos && (last == mbcs::npos || slash > last))
            last = slash;
    }
    return last == mbcs::npos ? 0 : last + 1;
}

std::string_view FolderWithSeparator(std::string_view path, char sep)
{
    return path.substr(0, FileNameStart(path, sep));
}

std::string_view FolderPart(std::string_view path, char sep)
{
    const std::size_t name = FileNameStart(path, sep);
    return name == 0 ? std::string_view() : path.substr(0, name - 1);
}

std::size_t ExtensionStart(std::string_view path, std::size_t nameStart)
{
    const std::size_t dot = mbcs::ReverseFindChar(path.substr(nameStart), '.');
    // The dot was found relative to the name, so nameStart is added back. A name that ends in a
    // dot gives path.size(), not npos.
    return dot == mbcs::npos ? mbcs::npos : nameStart + dot + 1;
}

void AppendSlidePageFile(std::string& out, std::string_view picturePath, char sep)
{
    const std::size_t extension = ExtensionStart(picturePath, FileNameStart(picturePath, sep));
    if (extension == mbcs::npos) {
        out += picturePath;
        out += ".html";
    } else {
        // The part kept includes the dot: "/a/b.jpg" has its extension at 5, giving "/a/b." and
        // then "html".
        out += picturePath.substr(0, extension);
        out += "html";
    }
}

std::string SlidePageFile(const std::string& picturePath, char sep)
{
    std::string path;
    AppendSlidePageFile(path, picturePath, sep);
    return path;
}

// Adds to what out already holds. picturePath must not point into out, which may move its bytes as
// it grows.
void AppendThumbnailFile(std::string& out, std::string_view picturePath, char sep)
{
    const std::size_t name = FileNameStart(picturePath, sep);
    out.append(picturePath.substr(0, name)).append(kThumbnailPrefix).append(picturePath.substr(name));
}

std::string ThumbnailFile(const std::string& picturePath, char sep)
{
    std::string path;
    path.reserve(picturePath.size() + kThumbnailPrefix.size());
    AppendThumbnailFile(path, picturePath, sep);
    return path;
}

std::string PictureOfThumbnail(const std::string& path, char sep)
{
    const std::size_t name = FileNameStart(path, sep);
    const std::string_view fileName = std::string_view(path).substr(name);
    // A name that is just the prefix is refused, as no picture name would be left.
    if (fileName.size() <= kThumbnailPrefix.size() || !fileName.starts_with(kThumbnailPrefix))
        return std::string();
    return path.substr(0, name) + std::string(fileName.substr(kThumbnailPrefix.size()));
}
