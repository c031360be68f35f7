#pragma once

#include <string>
#include <vector>

// Which of the files a user chose to add are pictures. A folder Lumigrove
// has published into also holds what it keeps beside each picture, and a
// choice of "everything in the folder" names those too; both front ends
// leave them out by this one rule.

// What a file beside a picture is, when it is not a picture of its own.
enum class BesidePicture {
    none,      // a picture, or a file of the user's: it is added
    thumbnail, // tn_NAME with the picture NAME beside it
    slidePage, // NAME.html that Lumigrove wrote for the picture NAME.ext beside it
};

// Looks at the file and its folder. A page counts as a slide page only when
// its bytes are one of Lumigrove's slide pages (with their way home) and its
// picture is there: a page of the user's own, or one whose picture is gone,
// is left to the user.
BesidePicture WhatIsBesidePicture(const std::string& path);

struct PictureChoice
{
    std::vector<std::string> pictures; // in the order chosen
    struct Skipped
    {
        std::string path;
        BesidePicture what;
    };
    std::vector<Skipped> skipped;
};
PictureChoice ChoosePictures(const std::vector<std::string>& paths);

// "Skipped PATH: it is the thumbnail of the picture beside it."
std::string SkippedNote(const PictureChoice::Skipped& skipped);
// One line for all that a choice left out: the note of the one file, or
// how many were skipped.
std::string SkippedSummary(const PictureChoice& choice);
