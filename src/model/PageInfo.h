#pragma once

#include "framework/Object.h"
#include "model/PictureInfo.h"

#include <memory>
#include <string>
#include <vector>

// The eight page strings of a gallery, as the document holds them and the
// File Information dialog edits them; kPageFields says what each is.
struct PageFieldValues
{
    std::string m_strHtmlFile;
    std::string m_strStyleSheet;
    std::string m_strTitle;
    std::string m_strIntroduction;
    std::string m_strLeftIcon;
    std::string m_strRightIcon;
    std::string m_strHomeIcon;
    std::string m_strBigHtmlFile;

    bool operator==(const PageFieldValues&) const = default;
};

// The gallery as a whole: the page strings and the pictures in page order.
// It owns its pictures; the array never holds a null entry or one record
// twice.
class CPageInfo : public CObject, public PageFieldValues
{
    DECLARE_SERIAL(CPageInfo)

public:
    CPageInfo() = default;
    CPageInfo(const CPageInfo&) = delete;
    CPageInfo& operator=(const CPageInfo&) = delete;
    // Destroys the pictures first to last.
    ~CPageInfo() override;

    void Serialize(CArchive& ar) override;

    int GetPictureCount() const { return static_cast<int>(m_pictures.size()); }
    CPictureInfo& Picture(int i) { return *m_pictures[static_cast<std::size_t>(i)]; }
    const CPictureInfo& Picture(int i) const { return *m_pictures[static_cast<std::size_t>(i)]; }

    std::vector<std::unique_ptr<CPictureInfo>> m_pictures;
};

// What a page field is to publishing.
enum class FieldUse {
    text,       // words on the pages
    linkedFile, // a file the pages link to (the style sheet, an icon)
    page,       // a page publishing writes
};

// The eight page fields, each once: what every place that lists, shows,
// sets or checks them reads (the command-line options, their help and
// show, File Information's starter style, the required-field check, the
// plan and the record of a publishing run).
struct PageField
{
    std::string PageFieldValues::*member;
    const char* jsonKey;       // in show's JSON
    const char* option;        // the command-line option that sets it
    FieldUse use;
    const char* requiredLabel; // how the required-field check names it; null when optional
    const char* role;          // how a publishing message names its file: "the style sheet"
    const char* starterName;   // its file in the starter style's folder; null for none
    const char* description;   // what the command line's help says it holds

    constexpr bool IsPath() const { return use != FieldUse::text; } // made absolute where typed
};

// In the order show and the options list them.
inline constexpr PageField kPageFields[] = {
    { &PageFieldValues::m_strHtmlFile, "htmlFile", "--html-file", FieldUse::page, "HTML File", "the gallery page",
      "index.html", "the gallery page to write" },
    { &PageFieldValues::m_strBigHtmlFile, "bigHtmlFile", "--big-html-file", FieldUse::page, nullptr,
      "the all-images page", nullptr, "the page with all full-size images (empty: none)" },
    { &PageFieldValues::m_strStyleSheet, "styleSheet", "--style-sheet", FieldUse::linkedFile, "Stylesheet",
      "the style sheet", "style.css", "the style sheet every page links to" },
    { &PageFieldValues::m_strTitle, "title", "--title", FieldUse::text, nullptr, nullptr, nullptr,
      "the title of every page" },
    { &PageFieldValues::m_strIntroduction, "introduction", "--introduction", FieldUse::text, nullptr, nullptr,
      nullptr, "the introduction of the gallery page" },
    { &PageFieldValues::m_strLeftIcon, "leftIcon", "--left-icon", FieldUse::linkedFile, "Left icon", "the left icon",
      "icons/left.svg", "the icon that leads to the previous picture" },
    { &PageFieldValues::m_strRightIcon, "rightIcon", "--right-icon", FieldUse::linkedFile, "Right icon",
      "the right icon", "icons/right.svg", "the icon that leads to the next picture" },
    { &PageFieldValues::m_strHomeIcon, "homeIcon", "--home-icon", FieldUse::linkedFile, "Home icon", "the home icon",
      "icons/home.svg", "the icon that leads back to the gallery" },
};

// The place of a field in kPageFields.
constexpr std::size_t PageFieldIndex(std::string PageFieldValues::*member)
{
    for (std::size_t i = 0; i < std::size(kPageFields); ++i)
        if (kPageFields[i].member == member)
            return i;
    return std::size(kPageFields);
}
