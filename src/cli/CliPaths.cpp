/*
 * Resolves typed paths by text alone: ../c against /a/b gives /a/c.
 */
#include "cli/CliPaths.h"

#include <filesystem>

std::string AbsolutePath(const std::string& path, const std::string& currentFolder)
{
    // Empty stays empty instead of turning into the current folder.
    if (path.empty())
        return path;
    std::filesystem::path full(path);
    if (!full.is_absolute())
        full = std::filesystem::path(currentFolder) / full;
    std::string normal = full.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}
