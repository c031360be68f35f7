/*
 * Separates the pictures among the chosen files from the thumbnails and slide pages that stand
 * beside pictures. Each path is judged by its name and by what is on disk at that moment, so the
 * answer can change when a neighbouring file comes or goes. ChoosePictures keeps the given order
 * in both of its lists, and the note functions word what was skipped.
 */
#include "doc/PictureChoice.h"

#include "framework/Paths.h"
#include "site/GalleryClaims.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether another file of the folder has path as its slide page.
bool HasPictureBeside(const std::string& path)
{
    // The folder keeps the spelling used in path, and is empty for a bare name, so the candidates
    // built from it can be compared with path as strings.
    const std::string folder(FolderWithSeparator(path));
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string candidate = folder + entry->d_name;
        // A page never counts as its own picture. The file system is asked last, only about names
        // that already match.
        if (candidate != path && SlidePageFile(candidate) == path && IsRegularFile(candidate)) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

bool IsSlidePageOfPictureBeside(const std::string& path)
{
    // The extension begins after the dot and is compared with case, so "a.HTML" is no slide page.
    // The cheap name test spares other files the reading of their bytes and the folder scan.
    const std::size_t name = FileNameStart(path);
    const std::size_t extension = ExtensionStart(path, name);
    // Slide pages are named as SlidePageFile names them.
    if (extension == std::string::npos || std::string_view(path).substr(extension) != "html" || !IsRegularFile(path))
        return false;
    return !HomeOfSlidePage(ReadSlidePageHead(path), path).empty() && HasPictureBeside(path);
}

} // namespace

BesidePicture WhatIsBesidePicture(const std::string& path)
{
    // An empty result means the name is not a thumbnail's. A tn_ file whose picture is missing
    // falls through and can still be added as a picture.
    const std::string picture = PictureOfThumbnail(path);
    struct stat st {};
    if (!picture.empty() && ::stat(picture.c_str(), &st) == 0)
        return BesidePicture::thumbnail;
    if (IsSlidePageOfPictureBeside(path))
        return BesidePicture::slidePage;
    return BesidePicture::none;
}

PictureChoice ChoosePictures(const std::vector<std::string>& paths)
{
    PictureChoice choice;
    for (const std::string& path : paths) {
        const BesidePicture what = WhatIsBesidePicture(path);
        if (what == BesidePicture::none)
            choice.pictures.push_back(path);
        else
            choice.skipped.push_back({ path, what });
    }
    return choice;
}

std::string SkippedNote(const PictureChoice::Skipped& skipped)
{
    // Only two kinds need wording, because ChoosePictures never puts none into skipped.
    const char* what = skipped.what == BesidePicture::thumbnail ? "the thumbnail" : "the slide page";
    return "Skipped " + skipped.path + ": it is " + what + " of the picture beside it.";
}

std::string SkippedSummary(const PictureChoice& choice)
{
    if (choice.skipped.size() == 1)
        return SkippedNote(choice.skipped.front());
    return "Skipped " + std::to_string(choice.skipped.size()) +
           " files: they are the thumbnails and slide pages of the pictures beside them.";
}
