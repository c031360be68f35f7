#pragma once

#include "framework/Object.h"
#include "doc/PictureInfo.h"

#include <memory>
#include <string>
#include <vector>

// The gallery as a whole: eight page strings and the pictures in page order.
// It owns its pictures; the array never holds a null entry or one record
// twice.
class CPageInfo : public CObject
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

    std::string m_strHtmlFile;
    std::string m_strStyleSheet;
    std::string m_strTitle;
    std::string m_strIntroduction;
    std::string m_strLeftIcon;
    std::string m_strRightIcon;
    std::string m_strHomeIcon;
    std::string m_strBigHtmlFile;
    std::vector<std::unique_ptr<CPictureInfo>> m_pictures;
};

// The eight page fields, each once: what every place that lists, shows,
// sets or checks them reads (the command-line options, their help and
// show, the required-field check, the inputs of a publishing run).
struct PageField
{
    std::string CPageInfo::*member;
    const char* jsonKey;       // in show's JSON
    const char* option;        // the command-line option that sets it
    bool isPath;               // a file's path, made absolute where typed
    const char* requiredLabel; // how the required-field check names it; null when optional
    const char* description;   // what the command line's help says it holds
};

// In the order show and the options list them.
inline constexpr PageField kPageFields[] = {
    { &CPageInfo::m_strHtmlFile, "htmlFile", "--html-file", true, "HTML File", "the gallery page to write" },
    { &CPageInfo::m_strBigHtmlFile, "bigHtmlFile", "--big-html-file", true, nullptr,
      "the page with all full-size images (empty: none)" },
    { &CPageInfo::m_strStyleSheet, "styleSheet", "--style-sheet", true, "Stylesheet",
      "the style sheet every page links to" },
    { &CPageInfo::m_strTitle, "title", "--title", false, nullptr, "the title of every page" },
    { &CPageInfo::m_strIntroduction, "introduction", "--introduction", false, nullptr,
      "the introduction of the gallery page" },
    { &CPageInfo::m_strLeftIcon, "leftIcon", "--left-icon", true, "Left icon",
      "the icon that leads to the previous picture" },
    { &CPageInfo::m_strRightIcon, "rightIcon", "--right-icon", true, "Right icon",
      "the icon that leads to the next picture" },
    { &CPageInfo::m_strHomeIcon, "homeIcon", "--home-icon", true, "Home icon", "the icon that leads back to the gallery" },
};
