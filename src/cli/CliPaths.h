#pragma once

#include <string>

// A path as the user typed it, made absolute against currentFolder and
// tidied without looking at the disk: "." and empty components go, ".."
// folds into the component before it (never above the root), and a
// trailing '/' goes. Symbolic links are not resolved, so the document holds
// the folders the user named, and links between pages stay short.
std::string AbsolutePath(const std::string& path, const std::string& currentFolder);
