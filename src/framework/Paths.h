#pragma once

#include "framework/Mbcs.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

// The path rules every layer shares: a tidy absolute path, a path's folder
// and name, and the files that stand beside a picture (its thumbnail and
// its slide page). Paths are full paths with the separator sep (the
// platform's own unless a caller says otherwise). Nothing here looks at the
// file system.

// A path as the user typed it, made absolute against currentFolder and
// tidied without looking at the disk: "." and empty components go, ".."
// folds into the component before it (never above the root), and a
// trailing '/' goes. Symbolic links are not resolved, so the document holds
// the folders the user named, and links between pages stay short. Empty
// stays empty.
std::string AbsolutePath(std::string_view path, const std::string& currentFolder);

// path made absolute against the process's current folder and tidied the
// same way, a trailing separator kept; path itself when there is no current
// folder to read. Empty stays empty.
std::string FullPath(const std::string& path);

// Whether path is absolute and tidy already (no empty, "." or ".."
// component, no trailing separator), as AbsolutePath leaves it.
bool IsTidyAbsolute(std::string_view path);

// A tidy absolute path (or a bare name) as its folder and its name: "/" for
// the root, an empty folder for a bare name.
std::pair<std::string_view, std::string_view> SplitFolderAndName(std::string_view path);

// The file name of a path: what follows its last '/', or the whole path.
std::string_view FileNameOf(std::string_view path);

// Where the file name of a path starts: after its last separator. Paths
// with backslashes are Windows paths, where '/' separates too.
std::size_t FileNameStart(std::string_view path, char sep = mbcs::kNativeSeparator);
// The folder of a path with the separator that ends it ("/a/b/" of
// "/a/b/c.jpg"); empty for a bare name.
std::string_view FolderWithSeparator(std::string_view path, char sep = mbcs::kNativeSeparator);
// The folder of a path as a user names it, without that separator ("/a/b"
// of "/a/b/c.jpg"); empty for a bare name and for a file in the root.
std::string_view FolderPart(std::string_view path, char sep = mbcs::kNativeSeparator);
// Where the file name's extension starts (after its last dot), or npos when
// the name has no dot; nameStart is FileNameStart's.
std::size_t ExtensionStart(std::string_view path, std::size_t nameStart);

// Where the slide page of the picture at picturePath is written, beside it:
// everything after the last dot of its file name replaced by "html", or,
// when the file name has no dot, ".html" appended (so a dot in a folder
// name never decides where the page goes).
std::string SlidePageFile(const std::string& picturePath, char sep = mbcs::kNativeSeparator);
void AppendSlidePageFile(std::string& out, std::string_view picturePath, char sep = mbcs::kNativeSeparator);

// The thumbnail of the picture at picturePath: "tn_" + its file name, beside it.
inline constexpr std::string_view kThumbnailPrefix = "tn_";
std::string ThumbnailFile(const std::string& picturePath, char sep = mbcs::kNativeSeparator);
void AppendThumbnailFile(std::string& out, std::string_view picturePath, char sep = mbcs::kNativeSeparator);
// The picture whose thumbnail the path's name would be ("tn_" and more),
// beside it; empty when the name is no thumbnail's.
std::string PictureOfThumbnail(const std::string& path, char sep = mbcs::kNativeSeparator);
