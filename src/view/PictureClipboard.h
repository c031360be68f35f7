#pragma once

#include <memory>
#include <string>
#include <vector>

class CPictureInfo;
class QMimeData;

// Pictures on the clipboard. The program's own type carries each picture's
// path bytes and caption exactly, so a paste into any document (of this or
// another running copy) gives the same records; text/uri-list and plain text
// carry the files for file managers and editors, and file URLs copied in a
// file manager paste as pictures in turn.
inline constexpr char kPicturesMimeType[] = "application/x-lumigrove-pictures";

struct ClipboardPicture
{
    std::string path;
    std::string caption;
};

QMimeData* MakePicturesMimeData(const std::vector<ClipboardPicture>& pictures);

// What a paste would bring: the program's own pictures, or else the local
// files of a URL list (uncaptioned, still to be sorted by the picture rule).
struct PastedPictures
{
    bool bOwn = false;
    std::vector<ClipboardPicture> pictures;
};
PastedPictures ReadPicturesMimeData(const QMimeData* pMime);

// Whether a paste could bring pictures, from the formats alone: the
// clipboard's data is not fetched, so this is cheap enough for every
// command-state refresh.
bool MayHoldPictures(const QMimeData* pMime);
