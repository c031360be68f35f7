#pragma once

#include "FaultHookScope.h"
#include "framework/File.h"
#include "framework/LocalDate.h"
#include "model/PageInfo.h"
#include "TempDir.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A page as (tabs, text) per line, each line ending in one LF.
using PageLines = std::vector<std::pair<int, std::string>>;
std::string Bytes(const PageLines& lines);

// Fixes the footer date for the lifetime of the object.
class FixedDate
{
public:
    explicit FixedDate(LocalDate date) { SetLocalDateSource([date] { return date; }); }
    FixedDate() : FixedDate(LocalDate { 5, 3, 2002 }) {}
    ~FixedDate() { SetLocalDateSource({}); }
    FixedDate(const FixedDate&) = delete;
    FixedDate& operator=(const FixedDate&) = delete;
};


void AddPicture(CPageInfo& page, const std::string& path, const std::string& caption = {});

// The worked document of the gallery page, with root standing where the
// written example has its drive: root/Web/index.html, root/Web/big.html,
// root/Web/style.css, icons in root/Web/icons, pictures root/Web/photos/
// beach.jpg ("The beach") and boat.jpg (no caption). Creates the folders
// Web and Web/photos, and every file the pages link to (CreateInputs).
std::unique_ptr<CPageInfo> WorkedDocument(const TempDir& root);

// Creates the style sheet, the icons, every picture and its thumbnail that
// do not exist yet (a few bytes each, folders as needed), so a run has
// nothing to warn about.
void CreateInputs(const CPageInfo& page);

// Every file and folder under root (relative names), with its bytes and
// modification time: a run that writes nothing leaves this unchanged.
std::string TreeSnapshot(const TempDir& root);

// The head lines every page has after the charset line, and the slide
// pages' arrow-key script, byte for byte: a change to either changes every
// published page.
extern const char* const kViewportLine;
// The empty icon every page names after it (and after its description).
extern const char* const kIconLine;
extern const char* const kKeyScriptLine;

// The worked pages, dated 05/03/2002.
PageLines WorkedGallery();
PageLines WorkedBeachSlide();
PageLines WorkedBoatSlide();
PageLines WorkedAllImages();

// The lines of text (tabs, text, LF) of a file, without their LFs.
std::vector<std::string> SplitLines(const std::string& bytes);
